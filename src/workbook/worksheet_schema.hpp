// The order of a worksheet's elements, as the schema gives it: new elements go where Excel expects them.
#pragma once

#include <initializer_list>
#include <string_view>

namespace workbook {

// Children of <worksheet> in the order the schema gives them.
inline const std::initializer_list<std::string_view> kWorksheetOrder = {
    "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
    "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate",
    "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting", "dataValidations", "hyperlinks",
    "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks", "customProperties",
    "cellWatches", "ignoredErrors", "smartTags", "drawing", "legacyDrawing", "legacyDrawingHF", "drawingHF",
    "picture", "oleObjects", "controls", "webPublishItems", "tableParts", "extLst"};

inline const std::initializer_list<std::string_view> kSheetViewsOrder = {"sheetView", "extLst"};

}  // namespace workbook

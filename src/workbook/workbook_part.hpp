// The workbook part (xl/workbook.xml): the list of sheets, the active tab and defined names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "error.hpp"

namespace workbook {

class WorkbookPart {
 public:
  struct SheetEntry {
    std::string name;
    std::string rel_id;
  };

  // One sheet list without sheets, one workbook view.
  static WorkbookPart New();
  // Errors: "PART: <parser message> at offset N".
  static Result<WorkbookPart> Read(std::string_view xml, std::string_view part);

  std::vector<SheetEntry> Sheets() const;
  void AddSheet(std::string_view name, std::string_view rel_id);
  int ActiveTab() const;
  void SetActiveTab(int position);
  // Sets the hidden _xlnm._FilterDatabase name of the sheet at `position`, which Excel keeps beside
  // every auto filter; an empty `range` removes it.
  void SetFilterName(int position, std::string_view sheet_name, std::string_view range);

  std::string Write() const;

 private:
  pugi::xml_node SheetsNode();
  std::string RelPrefix();

  pugi::xml_document doc_;
};

}  // namespace workbook

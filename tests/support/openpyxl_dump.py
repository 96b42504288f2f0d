"""Prints what openpyxl reads from a workbook as JSON: sheets, active sheet, cells, view and filter.

Usage: openpyxl_dump.py FILE
"""
import json
import sys
import warnings

import openpyxl


def cell_value(value):
    if isinstance(value, str):
        return value
    if hasattr(value, "isoformat"):
        return value.isoformat()
    return str(value)


def main():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        book = openpyxl.load_workbook(sys.argv[1])
        sheets = []
        for ws in book.worksheets:
            cells = []
            for row in ws.iter_rows():
                for cell in row:
                    if cell.value is None:
                        continue
                    cells.append({
                        "ref": cell.coordinate,
                        "value": cell_value(cell.value),
                        "type": cell.data_type,
                        "bold": bool(cell.font is not None and cell.font.b),
                    })
            widths = {}
            for letter, dimension in ws.column_dimensions.items():
                if dimension.customWidth:
                    widths[letter] = dimension.width
            sheets.append({
                "title": ws.title,
                "cells": cells,
                "freeze_panes": ws.freeze_panes or "",
                "auto_filter": ws.auto_filter.ref or "",
                "column_widths": widths,
                "tab_selected": bool(ws.sheet_view.tabSelected),
                "merged": sorted(str(r) for r in ws.merged_cells.ranges),
            })
        active = book.active.title if book.active is not None else ""
    out = {
        "sheets": sheets,
        "active": active,
        "warnings": [str(w.message) for w in caught],
    }
    json.dump(out, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Compares a workbook written by ltm-export with the expected rows, cell by cell, through openpyxl.

    compare_workbook.py WORKBOOK EXPECTED.tsv

EXPECTED.tsv holds one row per line, the twelve cells of columns A to L separated by tabs, the
header first. Every cell must be a text cell holding exactly the expected text (ltm-export writes
empty fields as empty text cells), and the sheet must hold nothing beyond the expected rows.
Prints the number of cells compared; exits 1 and names every differing cell otherwise.
"""

import sys
import warnings

import openpyxl


def main():
    workbook, expected_path = sys.argv[1], sys.argv[2]
    with open(expected_path, encoding="utf-8") as f:
        expected = [line.rstrip("\n").split("\t") for line in f if line.strip("\n")]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        book = openpyxl.load_workbook(workbook)
    problems = [f"openpyxl warned: {w.message}" for w in caught]
    if book.sheetnames != ["Sheet1"]:
        problems.append(f"sheets {book.sheetnames}, expected ['Sheet1']")
    sheet = book["Sheet1"]
    compared = 0
    for row_index, row in enumerate(expected, start=1):
        if len(row) != 12:
            problems.append(f"{expected_path}: line {row_index} has {len(row)} cells, not 12")
            continue
        for column_index, text in enumerate(row, start=1):
            cell = sheet.cell(row=row_index, column=column_index)
            compared += 1
            if cell.value != text or cell.data_type != "s":
                problems.append(f"{cell.coordinate}: {cell.value!r} ({cell.data_type}), expected {text!r}")
    if sheet.max_row > len(expected) or sheet.max_column > 12:
        problems.append(f"cells up to {sheet.cell(row=sheet.max_row, column=sheet.max_column).coordinate}, "
                        f"beyond the {len(expected)} expected rows of 12 columns")
    for problem in problems:
        print(f"compare_workbook: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"compare_workbook: {compared} cells as expected in {workbook}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

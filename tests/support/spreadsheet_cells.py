#!/ usr / bin / python3
"""Opens a workbook with a spreadsheet program and prints the first sheet's cells as it read them,
as JSON: {"cells": {"A1": text, ...}, "messages": [what the program said on stderr]}.

Usage: spreadsheet_cells.py libreoffice|gnumeric FILE

Both programs are asked for CSV (UTF-8, every text quoted) and the CSV is read back; empty cells
are left out. LibreOffice runs headless with a profile of its own in a temp folder, so that
several runs at once do not share one.
"""
import csv
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

#LibreOffice 's launcher prints this when no Java runtime is installed; it is about the program' s
#set - up, not about the file, and Calc needs no Java to read a workbook.
LAUNCHER_NOISE = {"Warning: failed to launch javaldx - java may not function correctly"}

#Separator 44 ",", text delimiter 34 '"', character set 76 UTF - 8, start at line 1, default cell
#formats, language 0, quote every text cell, no special - number detection, values not as shown,
#no formulas, no space removal, every sheet.
LIBREOFFICE_CSV = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,false,false,false,false,-1"


def run(argv):
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, timeout=170)
    messages = [line for line in done.stderr.decode("utf-8", "replace").splitlines()
                if line.strip() and line not in LAUNCHER_NOISE]
    return done.returncode, messages


def convert(program, workbook, folder):
    if program == "libreoffice":
        if shutil.which("soffice") is None:
            sys.exit("libreoffice: soffice not found (scripts/setup.sh --tests installs libreoffice-calc-nogui)")
        status, messages = run(["soffice", "-env:UserInstallation=file://" + os.path.join(folder, "profile"),
                                "--headless", "--convert-to", LIBREOFFICE_CSV, "--outdir", folder, workbook])
        written = glob.glob(os.path.join(folder, "*-Sheet1.csv"))
    elif program == "gnumeric":
        if shutil.which("ssconvert") is None:
            sys.exit("gnumeric: ssconvert not found (scripts/setup.sh --tests installs gnumeric)")
        out = os.path.join(folder, "sheet.csv")
        status, messages = run(["ssconvert", "--export-type=Gnumeric_stf:stf_csv", workbook, out])
        written = [out] if os.path.exists(out) else []
    else:
        sys.exit("unknown program " + program)
    if status != 0 or len(written) != 1:
        sys.exit(f"{program}: exit status {status}, {len(written)} CSV files: " + " | ".join(messages))
    return written[0], messages


def column_letters(index):
    letters = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return letters


def main():
    program, workbook = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="ltm-reader-") as folder:
        path, messages = convert(program, workbook, folder)
        with open(path, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
    cells = {}
    for r, row in enumerate(rows, start=1):
        for c, text in enumerate(row):
            if text != "":
                cells[column_letters(c) + str(r)] = text
    json.dump({"cells": cells, "messages": messages}, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()

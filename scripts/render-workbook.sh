#!/usr/bin/env bash
# Makes docs/workbook.png, the README's picture of the workbook: the demo's export
# (scripts/demo.sh against the scripted device) opened by LibreOffice Calc, headless, and its sheet
# saved as a picture with the column letters, row numbers and grid that Calc shows around it.
#
# usage: scripts/render-workbook.sh [PNG]      (default: docs/workbook.png)
set -euo pipefail
cd "$(dirname "$0")/.."
picture=$(realpath -m "${1:-docs/workbook.png}")

scripts/setup.sh --render
work=$(mktemp -d /tmp/ltm-export-render-XXXXXX)
trap 'rm -rf "$work"' EXIT
scripts/demo.sh "$work/ltm-inventory.xlsx" >"$work/demo.log" 2>&1 || { cat "$work/demo.log" >&2; exit 1; }

# Calc draws a sheet the way it prints it, so the page style asks for what the screen shows (the
# column letters, row numbers and grid) on one page just large enough for the used cells, at 100 %.
# The page goes out as PDF (the nogui LibreOffice has no picture export) and pdftoppm turns it into
# the picture at a screen's 96 dots per inch.
/usr/bin/python3 - "$work/ltm-inventory.xlsx" "$work/sheet.pdf" "$work" <<'PY'
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

workbook, pdf, work = sys.argv[1:]


def props(**values):
    out = []
    for name, value in values.items():
        p = PropertyValue()
        p.Name, p.Value = name, value
        out.append(p)
    return tuple(out)


pipe = "ltm-export-render-%d" % os.getpid()
office = subprocess.Popen(["soffice", "-env:UserInstallation=" + uno.systemPathToFileUrl(os.path.join(work, "profile")),
                           "--headless", "--invisible", "--norestore", "--nologo",
                           "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(300):
        try:
            context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except NoConnectException:
            time.sleep(0.2)
    else:
        sys.exit("render-workbook: LibreOffice did not start")
    desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(workbook), "_blank", 0, props(Hidden=True))
    sheet = document.Sheets.getByIndex(0)
    cursor = sheet.createCursor()
    cursor.gotoEndOfUsedArea(False)
    used = sheet.getCellRangeByPosition(0, 0, cursor.RangeAddress.EndColumn, cursor.RangeAddress.EndRow)
    style = document.StyleFamilies.getByName("PageStyles").getByName(sheet.PageStyle)
    style.PrintHeaders = True
    style.PrintGrid = True
    style.HeaderIsOn = False
    style.FooterIsOn = False
    margin = 300  # 1/100 mm
    for side in ("LeftMargin", "RightMargin", "TopMargin", "BottomMargin"):
        setattr(style, side, margin)
    # The used cells plus room for the row numbers and column letters.
    style.Width = used.Size.Width + 2 * margin + 1500
    style.Height = used.Size.Height + 2 * margin + 800
    style.ScaleToPagesX = 1
    style.ScaleToPagesY = 1
    document.storeToURL(uno.systemPathToFileUrl(pdf), props(FilterName="calc_pdf_Export"))
    document.close(True)
    desktop.terminate()
finally:
    try:
        office.wait(timeout=60)
    except subprocess.TimeoutExpired:
        office.terminate()
        office.wait()
PY
pdftoppm -png -r 96 -singlefile "$work/sheet.pdf" "${picture%.png}"
echo "render-workbook: $picture"

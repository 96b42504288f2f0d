#!/usr/bin/env bash
# Run by scripts/render-workbook.sh inside its root (LibreOffice Calc with the plain X11 plugin, a
# virtual screen, xdotool, xwd and netpbm): opens WORKBOOK in Calc in a real window that fills a
# screen of WIDTH x HEIGHT pixels and writes that screen to PNG once the sheet is drawn.
#
# usage: calc-window.sh WORKBOOK PNG WIDTH HEIGHT
set -euo pipefail
workbook=$1
picture=$2
width=$3
height=$4
work=$(mktemp -d /tmp/calc-window-XXXXXX)
screen_pid=""
calc_pid=""
cleanup() {
  if [[ -n $calc_pid ]]; then kill -- -"$calc_pid" 2>/dev/null || true; fi
  if [[ -n $screen_pid ]]; then kill "$screen_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
}
trap cleanup EXIT

# A screen of its own; Xvfb writes its number once it listens.
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -dpi 96 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
screen_pid=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
[[ -s $work/display ]] || { cat "$work/xvfb.log" >&2; echo "calc-window: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

# A profile of its own, so that neither a user's settings shape the picture nor the run changes
# them: no tip of the day over the sheet, and Calc's window over the whole screen (no window
# manager places it). The sheet keeps the zoom, the frozen header and the filter the workbook has.
profile="$work/profile"
mkdir -p "$profile/user"
cat >"$profile/user/registrymodifications.xcu" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Setup/Factories/org.openoffice.Setup:Factory['com.sun.star.sheet.SpreadsheetDocument']"><prop oor:name="ooSetupFactoryWindowAttributes" oor:op="fuse"><value>0,0,${width},${height};4;0,0,${width},${height};</value></prop></item>
</oor:items>
SETTINGS

setsid env HOME="$work" SAL_USE_VCLPLUGIN=gen soffice -env:UserInstallation="file://$profile" \
  --calc --norestore --nologo --nolockcheck "$workbook" >"$work/calc.log" 2>&1 &
calc_pid=$!
title="$(basename "$workbook") - LibreOffice Calc"
window=""
for _ in $(seq 600); do
  window=$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1 || true)
  [[ -n $window ]] && break
  sleep 0.2
done
[[ -n $window ]] || { cat "$work/calc.log" >&2; xwininfo -root -tree >&2; echo "calc-window: Calc did not show the workbook" >&2; exit 1; }
# The window shows once the workbook is read; the grid is drawn soon after.
sleep 4
xwd -root -silent >"$work/screen.xwd"
xwdtopnm "$work/screen.xwd" 2>/dev/null | pnmtopng -compression 9 >"$picture"

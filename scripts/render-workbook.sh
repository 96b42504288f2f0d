#!/usr/bin/env bash
# Makes docs/workbook.png, the README's picture of the workbook: the demo's export
# (scripts/demo.sh against the scripted device) opened by Gnumeric in a real window on a virtual
# screen (Xvfb), as an operator sees it: the bold header row frozen above the rows (Gnumeric reads
# the filter but draws no buttons for it), the standard toolbar and formula bar, the sheet's tab,
# and the columns an operator reads first, at a size that stays legible at a README's width.
# Gnumeric rather than LibreOffice: the suite's LibreOffice is the build without a window
# (libreoffice-calc-nogui), which the one with a window would replace.
#
# usage: scripts/render-workbook.sh [PNG]      (default: docs/workbook.png)
set -euo pipefail
cd "$(dirname "$0")/.."
picture=$(realpath -m "${1:-docs/workbook.png}")

# The window, in pixels: the columns an operator reads first (partition, name, destination,
# description, source, protocol) and every row of the demo, at a size a README shows at about
# four fifths, still legible.
width=1100
height=380

scripts/setup.sh --render
work=$(mktemp -d /tmp/ltm-export-render-XXXXXX)
screen_pid=""
sheet_pid=""
# Gnumeric and its D-Bus session run in a process group of their own, ended as one.
cleanup() {
  if [[ -n $sheet_pid ]]; then kill -- -"$sheet_pid" 2>/dev/null || true; fi
  if [[ -n $screen_pid ]]; then kill "$screen_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
scripts/demo.sh "$work/ltm-inventory.xlsx" >"$work/demo.log" 2>&1 || { cat "$work/demo.log" >&2; exit 1; }

# A screen of its own on the first free display; Xvfb writes its number once it listens.
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
screen_pid=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
[[ -s $work/display ]] || { cat "$work/xvfb.log" >&2; echo "render-workbook: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

# A home of its own, so that neither the user's Gnumeric settings shape the picture nor the run
# changes them; its settings show only the standard toolbar, leaving the room to the sheet. No
# window manager: the window is placed and sized by its geometry alone.
mkdir -p "$work/home/.config/glib-2.0/settings"
cat >"$work/home/.config/glib-2.0/settings/keyfile" <<'SETTINGS'
[org/gnome/gnumeric/core/gui/toolbars]
format-visible=false
object-visible=false
SETTINGS
setsid env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
  GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
  dbus-run-session -- gnumeric --geometry="${width}x${height}+0+0" --no-splash "$work/ltm-inventory.xlsx" \
  >"$work/gnumeric.log" 2>&1 &
sheet_pid=$!
# The window shows once the workbook is read; the grid is drawn soon after.
for _ in $(seq 300); do
  xwininfo -root -tree 2>/dev/null | grep -q 'ltm-inventory.xlsx' && break
  sleep 0.2
done
xwininfo -root -tree 2>/dev/null | grep -q 'ltm-inventory.xlsx' ||
  { cat "$work/gnumeric.log" >&2; echo "render-workbook: Gnumeric did not show the workbook" >&2; exit 1; }
sleep 3
xwd -root -silent >"$work/screen.xwd"
xwdtopnm "$work/screen.xwd" 2>/dev/null | pnmtopng -compression 9 >"$picture"
echo "render-workbook: $picture"

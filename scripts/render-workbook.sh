#!/usr/bin/env bash
# Makes docs/workbook.png, the README's picture of the workbook: the demo's export
# (scripts/demo.sh against the scripted device) opened by LibreOffice Calc in a real window on a
# virtual screen (Xvfb), as an operator sees it: the bold header row frozen above the rows with the
# filter's buttons in it, the menus, toolbars and formula bar, the sheet's tab, and the columns an
# operator reads first, at a size that stays legible at a README's width.
# Calc with a window replaces the suite's Calc without one (libreoffice-calc-nogui), so it runs in a
# minimal Debian 12 root that mmdebstrap makes for this one picture and throws away (with the plain
# X11 plugin of libreoffice-core, Xvfb, xdotool and xwininfo to find the window, xwd and netpbm to
# take it as PNG, Carlito, Calibri's metric twin, so that columns look as wide as in Excel, and
# DejaVu for the menus); scripts/calc-window.sh does the work inside. Needs a subordinate id range
# in /etc/subuid and /etc/subgid (scripts/setup.sh --render gives root one).
#
# usage: scripts/render-workbook.sh [PNG]      (default: docs/workbook.png)
set -euo pipefail
picture=$(realpath -m "${1:-$(dirname "$0")/../docs/workbook.png}")
cd "$(dirname "$0")/.."

# The screen, in pixels: the columns an operator reads first (partition, name, destination,
# description, source, protocol) and every row of the demo, at a size a README shows at about
# four fifths, still legible.
width=1100
height=380

scripts/setup.sh --render
work=$(mktemp -d /tmp/ltm-export-render-XXXXXX)
trap 'rm -rf "$work"' EXIT
scripts/demo.sh "$work/ltm-inventory.xlsx" >"$work/demo.log" 2>&1 || { cat "$work/demo.log" >&2; exit 1; }
cp scripts/calc-window.sh "$work/"

mmdebstrap --variant=apt --mode=unshare --quiet \
  --include=libreoffice-calc,xvfb,x11-utils,x11-apps,xdotool,netpbm,fonts-crosextra-carlito,fonts-dejavu-core \
  --customize-hook="copy-in $work/calc-window.sh $work/ltm-inventory.xlsx /tmp" \
  --customize-hook="chroot \"\$1\" env -i HOME=/root PATH=/usr/bin:/bin LANG=C.UTF-8 \
    bash /tmp/calc-window.sh /tmp/ltm-inventory.xlsx /tmp/workbook.png $width $height" \
  --customize-hook="copy-out /tmp/workbook.png $work" \
  bookworm /dev/null
cp "$work/workbook.png" "$picture"
echo "render-workbook: $picture"

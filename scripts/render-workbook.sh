#!/usr/bin/env bash
# Makes docs/workbook.png, the README's picture of the workbook: the demo's export
# (scripts/demo.sh against the scripted device) opened by LibreOffice Calc in a real window on a
# virtual screen (Xvfb), as an operator sees it: the bold header row frozen above the rows with the
# filter's buttons in it, the menus, toolbars and formula bar, the sheet's tab, and the columns an
# operator reads first, at a size that stays legible at a README's width.
# Calc with a window replaces the suite's Calc without one (libreoffice-calc-nogui), so it runs in a
# minimal Debian 12 root of its own (scripts/debian_root.sh, layer `render`), in a fresh overlay
# that leaves the machine as it was; scripts/calc-window.sh does the work inside. Needs root
# (debootstrap, chroot, mounts).
#
# usage: scripts/render-workbook.sh [PNG]      (default: docs/workbook.png)
set -euo pipefail
source "$(dirname "$0")/debian_root.sh"
private_mounts render-workbook "$@"
picture=$(realpath -m "${1:-$(dirname "$0")/../docs/workbook.png}")
cd "$(dirname "$0")/.."

# The screen, in pixels: the columns an operator reads first (partition, name, destination,
# description, source, protocol) and every row of the demo, at a size a README shows at about
# four fifths, still legible.
width=1100
height=380

scripts/setup.sh --render
work=$(mktemp -d /tmp/ltm-export-render-XXXXXX)
trap 'umount -R "$work/root" 2>/dev/null; rm -rf --one-file-system "$work"' EXIT
scripts/demo.sh "$work/ltm-inventory.xlsx" >"$work/demo.log" 2>&1 || { cat "$work/demo.log" >&2; exit 1; }

release_layer bookworm render
open_root "$work" bookworm "$layer"
mkdir "$work/root/tmp/render"
cp scripts/calc-window.sh "$work/ltm-inventory.xlsx" "$work/root/tmp/render/"
in_root "$work" bash /tmp/render/calc-window.sh /tmp/render/ltm-inventory.xlsx /tmp/render/workbook.png "$width" "$height"
cp "$work/root/tmp/render/workbook.png" "$picture"
echo "render-workbook: $picture"

#!/usr/bin/env bash
# Makes the day's minimal root of a release and the layers named (scripts/debian_root.sh), unless
# they are cached; the scripts that use them make them just the same when missing. The test command
# runs this in the background while it builds on the machine itself, since making a root mostly
# waits for the registry. Needs root.
#
# usage: scripts/make-roots.sh bookworm|trixie build|check|tests ...
set -euo pipefail
source "$(dirname "$0")/debian_root.sh"
if (($# < 1)); then
  echo "usage: scripts/make-roots.sh bookworm|trixie build|check|tests ..." >&2
  exit 2
fi
private_mounts make-roots "$@"
cd "$(dirname "$0")/.."
release=$1
shift
case $release in
  bookworm | trixie) ;;
  *) echo "usage: scripts/make-roots.sh bookworm|trixie build|check|tests ..." >&2; exit 2 ;;
esac
release_minbase "$release"
for name in "$@"; do release_layer "$release" "$name"; done
echo "make-roots: $release ready ($root_made_seconds s spent making it)" >&2

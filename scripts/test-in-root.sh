#!/usr/bin/env bash
# The whole test suite in a minimal root of one release, with that release's compiler and
# libraries: the root holds what `scripts/setup.sh --tests` installs there, from that release only
# (made once a day, scripts/debian_root.sh); the checkout is copied into a fresh overlay over it,
# built with warnings as errors (the build stays warning-free on that compiler too), and ctest runs
# every test in the root, as root. Needs root (debootstrap, chroot, mounts).
#
# usage: scripts/test-in-root.sh [bookworm|trixie]      (default: trixie)
set -euo pipefail
source "$(dirname "$0")/debian_root.sh"
release=${1:-trixie}
case $release in
  bookworm | trixie) ;;
  *) echo "usage: scripts/test-in-root.sh [bookworm|trixie]" >&2; exit 2 ;;
esac
private_mounts test-in-root "$@"
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_dir"
who="test-in-root($release)"
started=$SECONDS
scripts/setup.sh --package

release_layer "$release" tests
work=$(mktemp -d /tmp/ltm-export-test-XXXXXX)
trap 'umount -R "$work/root" 2>/dev/null; rm -rf --one-file-system "$work"' EXIT
open_root "$work" "$release" "$layer"
echo "$who: $(in_root "$work" g++ --version | head -n 1)"

mkdir -p "$work/root/src/ltm-export"
tar -c --exclude=./.git --exclude='./build*' . | tar -x -C "$work/root/src/ltm-export"
t0=$SECONDS
# The `dev` preset, as on the machine itself, less the benchmarks (the root has no libxlsxwriter).
in_root "$work" sh -c "cd /src/ltm-export &&
  cmake --preset dev -DLTM_BUILD_BENCH=OFF >/dev/null && cmake --build --preset dev -j $(nproc)" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; echo "$who: the build failed" >&2; exit 1; }
echo "$who: built in $((SECONDS - t0)) s"
t0=$SECONDS
in_root "$work" sh -c "cd /src/ltm-export && ctest --preset dev -j $(nproc)"
echo "$who: tests ran in $((SECONDS - t0)) s; passed in $((SECONDS - started)) s ($root_made_seconds s of it making the root)"

#!/usr/bin/env bash
# Builds the Debian package for one release the way Debian builds its own: from debian/, by
# `dpkg-buildpackage -b`, in the day's minimal root of that release (scripts/debian_root.sh) that
# holds build-essential and the build dependencies debian/control names, installed from that
# release by `apt-get build-dep`. Then that release's lintian checks the package in the same root;
# an error or a warning, like a compiler warning, fails the build.
#
# The version is the project's with the release in it, as Debian's own updates carry it
# (1.0+deb12u1 for Debian 12, 1.0+deb13u1 for Debian 13), so the two packages never clash: the
# root's copy of the source gets a changelog entry for the release on top of debian/changelog.
#
# The package, its debug symbols, the .buildinfo and .changes, the build log and lintian's report
# land in build-package/; the package's path is the last line printed. Needs root (debootstrap,
# chroot, mounts).
#
# usage: scripts/package.sh [bookworm|trixie]      (default: the release this machine runs)
set -euo pipefail
source "$(dirname "$0")/debian_root.sh"
release=${1:-$(. /etc/os-release && echo "${VERSION_CODENAME:-}")}
case $release in
  bookworm) debian=12 ;;
  trixie) debian=13 ;;
  *) echo "usage: scripts/package.sh [bookworm|trixie]" >&2; exit 2 ;;
esac
private_mounts package "$@"
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_dir"
started=$SECONDS
scripts/setup.sh --package >&2

# debian/changelog names the version CMake gives the program and its manual page.
project_version=$(sed -n 's/^project(ltm_export VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
upstream_version=$(sed -n '1s/^ltm-export (\([^)]*\)).*/\1/p' debian/changelog)
if [[ "$project_version" != "$upstream_version" ]]; then
  echo "package: debian/changelog is at $upstream_version, CMakeLists.txt at $project_version" >&2
  exit 1
fi
version="$upstream_version+deb${debian}u1"

# The build root: build-essential and what debian/control asks for.
release_layer "$release" build >&2
build_layer=$layer

work=$(mktemp -d /tmp/ltm-export-package-XXXXXX)
trap 'umount -R "$work/root" 2>/dev/null; rm -rf --one-file-system "$work"' EXIT
open_root "$work" "$release" "$build_layer"
mkdir -p "$work/root/build/ltm-export"
tar -c --exclude=./.git --exclude='./build*' . | tar -x -C "$work/root/build/ltm-export"
# The entry is signed like the version's own entry and dated by the newest commit, so that a
# commit builds the same package whenever it is built (dpkg takes the files' time stamps from the
# top entry); lintian wants it later than the entry below it.
date=$(git log -1 --format=%cD 2>/dev/null || date -R)
{
  echo "ltm-export ($version) $release; urgency=medium"
  echo
  echo "  * Built for Debian $debian ($release)."
  echo
  echo "$(grep -m 1 '^ -- ' debian/changelog | sed 's/>  .*/>/')  $date"
  echo
  cat debian/changelog
} >"$work/root/build/ltm-export/debian/changelog"

out="$source_dir/build-package"
mkdir -p "$out"
rm -f "$out"/ltm-export*_"$version"_*
t0=$SECONDS
if ! in_root "$work" sh -c 'cd /build/ltm-export && dpkg-buildpackage -b -us -uc' >"$out/ltm-export_${version}_amd64.build" 2>&1; then
  tail -n 15 "$out/ltm-export_${version}_amd64.build" >&2
  echo "package: dpkg-buildpackage failed; the whole log is $out/ltm-export_${version}_amd64.build" >&2
  exit 1
fi
echo "package: built $version in its $release root in $((SECONDS - t0)) s" >&2
if grep -E '^[^ :]+:[0-9]+:([0-9]+:)? warning: ' "$out/ltm-export_${version}_amd64.build" >&2; then
  echo "package: the compiler warned (above)" >&2
  exit 1
fi
cp "$work/root/build/"ltm-export*_"$version"_* "$out/"

in_root "$work" apt-get install -y -q --no-install-recommends lintian >"$work/lintian-install.log" 2>&1 ||
  { cat "$work/lintian-install.log" >&2; exit 1; }
in_root "$work" lintian --pedantic --display-info --display-experimental "/build/ltm-export_${version}_amd64.changes" 2>&1 |
  grep -v '^running with root privileges' >"$out/ltm-export_${version}_amd64.lintian" || true
echo "package: $(in_root "$work" lintian --version) says:" >&2
sed 's/^/  /' "$out/ltm-export_${version}_amd64.lintian" >&2
if grep -q '^[EW]:' "$out/ltm-export_${version}_amd64.lintian"; then
  echo "package: lintian reports errors or warnings" >&2
  exit 1
fi
echo "package: done in $((SECONDS - started)) s ($root_made_seconds s of it making the root)" >&2
echo "$out/ltm-export_${version}_amd64.deb"

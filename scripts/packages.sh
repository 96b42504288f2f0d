#!/usr/bin/env bash
# Builds the Debian package of one release and proves it with Debian's own tools, each in a clean
# root of that release: mmdebstrap makes the root as a tarball in this run's own folder, sbuild
# (scripts/sbuild.conf) builds the package there with the release in its version (1.0+deb12u1,
# 1.0+deb13u1), then that release's lintian checks the source and the binary package, piuparts
# installs and purges it, and autopkgtest runs debian/tests/control, both in schroot sessions of
# the same root, as the real root: the suite's fault tests make device nodes and act as other users,
# which no user namespace allows. The packages, the build log (with every check's report) and the
# .changes land in build-package/. sbuild needs a subordinate id range in /etc/subuid and
# /etc/subgid (scripts/setup.sh --package gives root one); piuparts and autopkgtest need root, or
# sudo. Further words go to autopkgtest (--skip-test=suite, say).
#
# usage: scripts/packages.sh bookworm|trixie [AUTOPKGTEST-OPTION...]
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in
  bookworm) debian=12 ;;
  trixie) debian=13 ;;
  *) echo "usage: scripts/packages.sh bookworm|trixie [AUTOPKGTEST-OPTION...]" >&2; exit 2 ;;
esac
release=$1
shift
sudo=sudo
[[ $(id -u) -ne 0 ]] || sudo=
work=$(mktemp -d "${TMPDIR:-/tmp}/ltm-export-$release-XXXXXX")
# The test bed's schroot, named after this run's folder, so that runs at once never share one.
test_bed=${work##*/}
trap '$sudo rm -f "/etc/schroot/chroot.d/$test_bed"; rm -rf "$work"' EXIT
mkdir -p build-package

(cd "$work" && dpkg-source -b "$OLDPWD" >/dev/null)
mmdebstrap --variant=buildd --mode=unshare --quiet "$release" "$work/root.tar"
printf '[%s]\ntype=file\nfile=%s\nroot-users=root\nprofile=sbuild\n' "$test_bed" "$work/root.tar" |
  $sudo tee "/etc/schroot/chroot.d/$test_bed" >/dev/null

version=$(dpkg-parsechangelog -SVersion)+deb${debian}u1
status=0
# The added changelog entry is dated as the one below it, so that a source always builds the same
# bytes. Debian 13's debconf leaves its own scratch folder behind, which Debian 12's piuparts does
# not yet know.
SBUILD_CONFIG=scripts/sbuild.conf sbuild --dist="$release" --chroot="$work/root.tar" --build-dir="$PWD/build-package" \
  --append-to-version="+deb${debian}u1" --binNMU-timestamp="$(dpkg-parsechangelog -STimestamp)" \
  --maintainer="$(dpkg-parsechangelog -SMaintainer)" \
  --piuparts-opt=--schroot="$test_bed" --piuparts-opt=--distribution="$release" \
  --piuparts-opt=--mirror="http://deb.debian.org/debian main" \
  --piuparts-opt=--ignore=/var/cache/debconf/tmp.ci/ \
  --autopkgtest-opt=--no-built-binaries --autopkgtest-opt=--apt-upgrade "${@/#/--autopkgtest-opt=}" \
  --autopkgtest-opt=-- --autopkgtest-opt=schroot --autopkgtest-opt="$test_bed" \
  "$work"/ltm-export_*.dsc || status=$?
# The verdicts in sbuild's log: lintian's tags, piuparts', autopkgtest's summary and sbuild's own.
sed -n -e '/^[EWIPXO]: ltm-export/p' -e '/ INFO: PASS: \| ERROR: /p' -e '/@@@@@@@@@@@@@@@@@@@@ summary/,/^$/p' \
  -e '/^| Summary/,/^Build needed/p' "build-package/ltm-export_${version}_amd64.build"
# What failed, with its context, for a run whose folder is gone afterwards (CI's).
((status == 0)) || grep -E -B 3 -A 12 '\*\*\*Failed|: Failure$|\bFAIL\b|\bERROR\b|^E: ' "build-package/ltm-export_${version}_amd64.build" | head -n 300
exit "$status"

#!/usr/bin/env bash
# Proof of the Debian packages on clean systems, one release after the other. For each: builds
# the release's package in its own root (scripts/package.sh, which runs lintian there), makes a
# fresh minimal root of the same release (scripts/debian_root.sh: minbase with ca-certificates and
# man-db, cached for the day), installs the package there with apt-get so that only its declared
# dependencies come in, runs the installed program inside the root against the scripted test
# device on 127.0.0.1 (the test CA in the root's own trust store), checks the workbook cell by
# cell, checks that man finds the page, and that purging the package leaves the root as it was.
# Needs root (debootstrap, chroot, mounts).
#
# usage: scripts/check-package.sh [bookworm|trixie ...]      (default: both)
set -euo pipefail
source "$(dirname "$0")/debian_root.sh"

releases=("$@")
((${#releases[@]} > 0)) || releases=(bookworm trixie)
if ((${#releases[@]} > 1)); then
  for release in "${releases[@]}"; do "$0" "$release"; done
  exit 0
fi
release=${releases[0]}
case $release in
  bookworm | trixie) ;;
  *) echo "usage: scripts/check-package.sh [bookworm|trixie ...]" >&2; exit 2 ;;
esac
private_mounts check-package "$@"
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_dir"
who="check-package($release)"

started=$SECONDS
scripts/setup.sh --package
deb=$(scripts/package.sh "$release" | tail -n 1)
echo "$who: built the package in $((SECONDS - started)) s"
t_check=$SECONDS
echo "$who: package $deb ($(stat -c %s "$deb") bytes)"
echo "$who: Depends: $(dpkg-deb -f "$deb" Depends)"
echo "$who: Installed-Size: $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "$who: lintian of $release (pedantic, info and experimental tags shown; errors and warnings fail):"
sed 's/^/  /' "${deb%.deb}.lintian"
[[ -s "${deb%.deb}.lintian" ]] || echo "  (nothing)"

release_layer "$release" check
work=$(mktemp -d /tmp/ltm-export-check-XXXXXX)
root="$work/root"
device_pid=""
cleanup() {
  [[ -n "$device_pid" ]] && kill "$device_pid" 2>/dev/null && wait "$device_pid" 2>/dev/null
  umount -R "$root" 2>/dev/null
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
open_root "$work" "$release" "$layer"

# Every path in the root apart from the package system's own records, caches and logs.
root_files() {
  (cd "$root" && find . -xdev \( -path ./var/lib/dpkg -o -path ./var/lib/apt -o -path ./var/cache/apt -o -path ./var/cache/man -o -path ./var/cache/debconf \
    -o -path ./var/cache/ldconfig -o -path ./var/log \
    -o -path ./tmp -o -path ./proc -o -path ./dev -o -path ./etc/ld.so.cache \) -prune -o -print | LC_ALL=C sort)
}

# The packages installed in the root, one a line.
installed_packages() {
  # shellcheck disable=SC2016  # dpkg-query's format, not the shell's
  in_root "$work" dpkg-query -W -f='${db:Status-Status} ${Package}\n' | sed -n 's/^installed //p' | LC_ALL=C sort
}

mkdir "$work/certificates"
tools/make_certificates.sh "$work/certificates"
cp "$work/certificates/ca.pem" "$root/usr/local/share/ca-certificates/ltm-export-test-ca.crt"
in_root "$work" update-ca-certificates >"$work/ca.log" 2>&1 || { cat "$work/ca.log" >&2; exit 1; }
root_files >"$work/files-before"
packages_before=$(installed_packages)

cp "$deb" "$root/tmp/"
t0=$SECONDS
install="apt-get install -y -q /tmp/$(basename "$deb")"
# The root's package lists are from the day it was made; a registry that has moved on since then
# no longer serves what they name, so a failed install is tried once more on fresh lists.
if ! in_root "$work" sh -c "$install" >"$work/install.log" 2>&1; then
  in_root "$work" sh -c "apt-get update -q && $install" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
fi
echo "$who: installed in $((SECONDS - t0)) s"
new_packages=$(comm -13 <(echo "$packages_before") <(installed_packages))
# shellcheck disable=SC2086  # one word per package
echo "$who: packages the install brought in ($(wc -w <<<"$new_packages")):" $new_packages
if grep -q -- '-dev$' <<<"$new_packages"; then
  echo "$who: a development package came in" >&2
  exit 1
fi

# The installed program against the test device, which runs outside the root on 127.0.0.1.
source tools/sample_device.sh
start_sample_device "$work/certificates" "$who"
status=0
in_root "$work" /usr/bin/ltm-export -a "127.0.0.1:$port" -u admin -p demo-password -f /tmp/inventory.xlsx \
  >"$work/export.out" 2>"$work/export.err" || status=$?
if ((status != 0)) || [[ -s "$work/export.out" || -s "$work/export.err" ]]; then
  echo "$who: the installed ltm-export ended with status $status" >&2
  cat "$work/export.out" "$work/export.err" >&2
  exit 1
fi
/usr/bin/python3 tools/compare_workbook.py "$root/tmp/inventory.xlsx" tests/fixtures/sample-inventory.tsv
rm "$root/tmp/inventory.xlsx"

page=$(in_root "$work" man -w ltm-export)
if [[ "$page" != /usr/share/man/man1/ltm-export.1.gz ]]; then
  echo "$who: man -w ltm-export gave [$page]" >&2
  exit 1
fi
# groff 1.23 (Debian 13) justifies the NAME line, which can widen its blanks.
in_root "$work" man ltm-export 2>&1 | grep -Eq 'ltm-export +- write an F5' ||
  { echo "$who: man ltm-export does not show the page" >&2; exit 1; }
echo "$who: man finds $page"

in_root "$work" apt-get purge -y -q --autoremove ltm-export >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log" >&2; exit 1; }
# apt keeps a package it installed automatically while an installed one recommends it: on Debian 13
# libc6 recommends libidn2-0, which a minimal root lacks and a full system has anyway.
kept=$(comm -12 <(echo "$new_packages") <(installed_packages))
# shellcheck disable=SC2086  # one word per package
if [[ -n "$kept" ]]; then
  echo "$who: kept by apt after the purge, since an installed package recommends them, so purged by name:" $kept
  in_root "$work" apt-get purge -y -q $kept >>"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; exit 1; }
fi
rm "$root/tmp/$(basename "$deb")"
root_files >"$work/files-after"
if ! diff "$work/files-before" "$work/files-after" >"$work/files.diff"; then
  echo "$who: purging left the root changed:" >&2
  cat "$work/files.diff" >&2
  exit 1
fi
echo "$who: purge left nothing behind ($(wc -l <"$work/files-before") paths compared)"
echo "$who: checked in $((SECONDS - t_check)) s ($root_made_seconds s of it making the clean root); passed in $((SECONDS - started)) s"

#!/usr/bin/env bash
# Proof of the Debian package on a clean system: builds the package, makes a minimal Debian 12 root
# (debootstrap --variant=minbase, cached for the day under /var/cache/ltm-export-check), installs
# the package there with apt-get so that only its declared dependencies come in, runs the installed
# program inside the root against the scripted test device on 127.0.0.1 (the test CA in the root's
# own trust store), checks the workbook cell by cell, checks that man finds the page, and that
# purging the package leaves the root as it was. Needs root (debootstrap, chroot, mounts).
#
# usage: scripts/check-package.sh [DEB]      (default: build it with scripts/package.sh)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_dir"

if [[ $(id -u) -ne 0 ]]; then
  echo "check-package: needs root for debootstrap, chroot and mounts" >&2
  exit 1
fi
started=$SECONDS
scripts/setup.sh --package

deb=${1:-$(scripts/package.sh | tail -n 1)}
deb=$(realpath "$deb")
echo "check-package: package $deb ($(stat -c %s "$deb") bytes)"
echo "check-package: Depends: $(dpkg-deb -f "$deb" Depends)"
echo "check-package: Installed-Size: $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "check-package: lintian:"
lintian --display-info --display-experimental --pedantic "$deb" 2>&1 | grep -v '^running with root privileges' | sed 's/^/  /' || true
if lintian "$deb" 2>/dev/null | grep -q '^E:'; then
  echo "check-package: lintian reports errors" >&2
  exit 1
fi

# The clean root, made once a day: apt's lists inside it stay current with the registry.
cache=/var/cache/ltm-export-check
# The registry apt uses here (deb822 sources or the one-line form), else Debian's own.
mirror=$({ cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's/^URIs: *//p'
           cat /etc/apt/sources.list 2>/dev/null | sed -n 's/^deb  *\(\[[^]]*\]  *\)\{0,1\}\([^ ]*\) .*/\2/p'; } |
         grep -m 1 '/debian/\{0,1\}$' || true)
mirror=${mirror:-http://deb.debian.org/debian}
base="$cache/bookworm-minbase-$(date +%Y%m%d)"
if [[ ! -f "$base/.complete" ]]; then
  rm -rf "$cache"/bookworm-minbase-*
  mkdir -p "$base"
  t0=$SECONDS
  debootstrap --variant=minbase bookworm "$base" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log" >&2; exit 1; }
  echo "deb $mirror bookworm main" >"$base/etc/apt/sources.list"
  # ca-certificates gives the root a trust store; man-db is only there to ask man for the page.
  unshare -m --propagation private sh -c 'mount --rbind /dev "$0/dev" && mount -t proc proc "$0/proc" &&
    chroot "$0" sh -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends ca-certificates man-db && apt-get clean"' \
    "$base" >"$cache/base-packages.log" 2>&1 || { tail -n 20 "$cache/base-packages.log" >&2; exit 1; }
  touch "$base/.complete"
  echo "check-package: made the clean root in $((SECONDS - t0)) s"
else
  echo "check-package: clean root from the cache ($base)"
fi

work=$(mktemp -d /tmp/ltm-export-check-XXXXXX)
root="$work/root"
device_pid=""
cleanup() {
  [[ -n "$device_pid" ]] && kill "$device_pid" 2>/dev/null && wait "$device_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp -a "$base" "$root"

# Runs a command inside the root, with /dev and /proc mounted in a private mount namespace that
# ends with the command.
in_root() {
  unshare -m --propagation private sh -c 'mount --rbind /dev "$0/dev" && mount -t proc proc "$0/proc" && exec chroot "$0" "$@"' \
    "$root" "$@"
}
# Every path in the root apart from the package system's own records, caches and logs.
root_files() {
  (cd "$root" && find . -xdev \( -path ./var/lib/dpkg -o -path ./var/lib/apt -o -path ./var/cache/apt -o -path ./var/cache/man -o -path ./var/cache/debconf \
    -o -path ./var/cache/ldconfig -o -path ./var/log \
    -o -path ./tmp -o -path ./proc -o -path ./dev -o -path ./etc/ld.so.cache \) -prune -o -print | LC_ALL=C sort)
}

tools/make_certificates.sh "$work"
cp "$work/ca.pem" "$root/usr/local/share/ca-certificates/ltm-export-test-ca.crt"
in_root update-ca-certificates >"$work/ca.log" 2>&1 || { cat "$work/ca.log" >&2; exit 1; }
root_files >"$work/files-before"
packages_before=$(in_root dpkg-query -W -f='${Package}\n' | LC_ALL=C sort)

cp "$deb" "$root/tmp/"
t0=$SECONDS
install="DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/$(basename "$deb")"
# The root's package lists are from the day it was made; a registry that has moved on since then
# no longer serves what they name, so a failed install is tried once more on fresh lists.
if ! in_root sh -c "$install" >"$work/install.log" 2>&1; then
  in_root sh -c "apt-get update -q && $install" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
fi
echo "check-package: installed in $((SECONDS - t0)) s"
new_packages=$(comm -13 <(echo "$packages_before") <(in_root dpkg-query -W -f='${Package}\n' | LC_ALL=C sort))
echo "check-package: packages the install brought in:" $new_packages
if grep -q -- '-dev$' <<<"$new_packages"; then
  echo "check-package: a development package came in" >&2
  exit 1
fi

# The installed program against the test device, which runs outside the root on 127.0.0.1.
source tools/sample_device.sh
start_sample_device "$work" check-package
status=0
in_root /usr/bin/ltm-export -a "127.0.0.1:$port" -u admin -p demo-password -f /tmp/inventory.xlsx \
  >"$work/export.out" 2>"$work/export.err" || status=$?
if ((status != 0)) || [[ -s "$work/export.out" || -s "$work/export.err" ]]; then
  echo "check-package: the installed ltm-export ended with status $status" >&2
  cat "$work/export.out" "$work/export.err" >&2
  exit 1
fi
/usr/bin/python3 tools/compare_workbook.py "$root/tmp/inventory.xlsx" tests/fixtures/sample-inventory.tsv
rm "$root/tmp/inventory.xlsx"

page=$(in_root man -w ltm-export)
if [[ "$page" != /usr/share/man/man1/ltm-export.1.gz ]]; then
  echo "check-package: man -w ltm-export gave [$page]" >&2
  exit 1
fi
in_root man ltm-export 2>&1 | grep -q 'ltm-export - write an F5' ||
  { echo "check-package: man ltm-export does not show the page" >&2; exit 1; }
echo "check-package: man finds $page"

in_root sh -c "DEBIAN_FRONTEND=noninteractive apt-get purge -y -q --autoremove ltm-export" >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log" >&2; exit 1; }
rm "$root/tmp/$(basename "$deb")"
root_files >"$work/files-after"
if ! diff "$work/files-before" "$work/files-after" >"$work/files.diff"; then
  echo "check-package: purging left the root changed:" >&2
  cat "$work/files.diff" >&2
  exit 1
fi
echo "check-package: purge left nothing behind ($(wc -l <"$work/files-before") paths compared)"
echo "check-package: passed in $((SECONDS - started)) s"

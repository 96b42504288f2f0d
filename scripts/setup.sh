#!/usr/bin/env bash
# Installs the Debian packages a command needs. With no option, what building ltm-export needs;
# each option adds what one more command needs, so that building and running the program never
# pulls in a web server or an office suite:
#   --demo     scripts/demo.sh: openpyxl to show the workbook, openssl and unshare for the test CA
#   --tests    the test suite: GoogleTest, openpyxl, LibreOffice Calc and gnumeric as readers, curl
#              for the guide's commands, strace to fail a system call
#   --bench    scripts/bench.sh: libxlsxwriter to compare with, nginx as a fast device, curl
#   --fuzz     the `fuzz` preset: clang 16 with its libFuzzer and sanitizer run-times
#   --render   scripts/render-workbook.sh: mmdebstrap (LibreOffice Calc with a window, its
#              virtual screen and the fonts come in the root it makes)
#   --package  scripts/packages.sh: sbuild, mmdebstrap, piuparts, autopkgtest and schroot (the
#              roots bring their own build tools and lintian), and a subordinate id range for
#              root, onto which the user namespaces of sbuild and mmdebstrap map the root's users
#   --lint     the `clang` preset and its lint tests: clang 16, clang-tidy 16 and clang-format 16,
#              the headers the tests and benchmarks include, and shellcheck
# Idempotent: installs only what is missing, and runs apt-get update once, only then.
#
# usage: scripts/setup.sh [--demo] [--tests] [--bench] [--fuzz] [--render] [--package] [--lint]
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libcurl4-openssl-dev libsimdjson-dev libzip-dev)
# The scripted test device, the test certificates and the private trust store.
device=(python3 openssl util-linux mount)
for option in "$@"; do
  case $option in
    --demo) packages+=("${device[@]}" python3-openpyxl) ;;
    --tests) packages+=("${device[@]}" libgtest-dev libgmock-dev python3-openpyxl libreoffice-calc-nogui gnumeric curl strace) ;;
    --bench) packages+=("${device[@]}" libxlsxwriter-dev nginx-light curl python3-requests) ;;
    --fuzz) packages+=(clang-16 libclang-rt-16-dev) ;;
    --render) packages+=(mmdebstrap uidmap) ;;
    --package) packages+=(sbuild mmdebstrap uidmap piuparts autopkgtest schroot) ;;
    --lint) packages+=(clang-format-16 clang-tidy-16 clang-16 libgtest-dev libgmock-dev libxlsxwriter-dev shellcheck) ;;
    *) echo "usage: scripts/setup.sh [--demo] [--tests] [--bench] [--fuzz] [--render] [--package] [--lint]" >&2; exit 2 ;;
  esac
done

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# sbuild, mmdebstrap and autopkgtest map their user namespaces onto the caller's subordinate ids.
# useradd gives each new user a range; root has none unless given one, here the next free range.
if [[ " $* " == *" --package "* || " $* " == *" --render "* ]] && [[ $(id -u) -eq 0 ]] &&
  ! { grep -q '^root:' /etc/subuid && grep -q '^root:' /etc/subgid; } 2>/dev/null; then
  touch /etc/subuid /etc/subgid
  first=$(awk -F: 'BEGIN { next_free = 100000 } $2 + $3 > next_free { next_free = $2 + $3 } END { print next_free }' /etc/subuid /etc/subgid)
  usermod --add-subuids "$first-$((first + 65535))" --add-subgids "$first-$((first + 65535))" root
fi

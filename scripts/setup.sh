#!/usr/bin/env bash
# Installs the Debian packages a command needs. With no option, what building ltm-export needs;
# each option adds what one more command needs, so that building and running the program never
# pulls in a web server or an office suite:
#   --demo     scripts/demo.sh: openpyxl to show the workbook, openssl and unshare for the test CA
#   --tests    the test suite: GoogleTest, openpyxl, LibreOffice Calc and gnumeric as readers, curl
#              for the guide's commands, strace to fail a system call
#   --bench    scripts/bench.sh: libxlsxwriter to compare with, nginx as a fast device, curl
#   --fuzz     the `fuzz` preset: clang 16 with its libFuzzer and sanitizer run-times
#   --render   scripts/render-workbook.sh: debootstrap (LibreOffice Calc with a window, its
#              virtual screen and the fonts come in the root's own layer)
#   --package  scripts/package.sh, check-package.sh and test-in-root.sh: debootstrap (the roots
#              bring their own build tools and lintian)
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
    --render) packages+=(debootstrap) ;;
    --package) packages+=("${device[@]}" debootstrap python3-openpyxl) ;;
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

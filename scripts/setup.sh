#!/usr/bin/env bash
# Installs the Debian packages that building, testing, benchmarking and the demo need.
# Idempotent: installs only what is missing, and runs apt-get update once, only then.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libcurl4-openssl-dev libsimdjson-dev libzip-dev libpugixml-dev
  libgtest-dev libgmock-dev
  python3 python3-openpyxl python3-requests openssl curl util-linux mount
  libxlsxwriter-dev nginx-light
  clang-16 libclang-rt-16-dev
)

missing=()
for package in "${packages[@]}"; do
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

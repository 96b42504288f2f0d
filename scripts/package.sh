#!/usr/bin/env bash
# Builds the Debian package in one command: a Release build without tests or benchmarks, with
# Debian's hardening flags, wrapped by CPack into build-package/ltm-export_VERSION_amd64.deb.
# Prints the package's path as its last line.
#
# usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --package >&2

# Debian's flags for packaged programs: stack protector, fortified calls, full RELRO with immediate binding.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DLTM_BUILD_TESTS=OFF -DLTM_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
cmake --build build-package >&2
rm -f build-package/ltm-export_*.deb
(cd build-package && cpack -G DEB >&2)
ls "$PWD"/build-package/ltm-export_*_amd64.deb

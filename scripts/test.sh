#!/usr/bin/env bash
# The test command: set-up of everything the tests need, the plain build, the lint check (formatting
# and clang-tidy, scripts/lint.sh), then the whole suite twice, once in the plain build and once under
# AddressSanitizer + UndefinedBehaviorSanitizer (the end-to-end suite includes LibreOffice and
# gnumeric reading the workbooks), a short run of every fuzz target, and the package check on a fresh
# minimal Debian 12 root. Fails when the lint check finds anything, any test fails or a fuzz target
# finds anything.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests --bench --fuzz --package --lint

jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLTM_BUILD_TESTS=ON -DLTM_BUILD_BENCH=ON
cmake --build build -j "$jobs"
scripts/lint.sh
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLTM_SANITIZE=ON -DLTM_BUILD_TESTS=ON -DLTM_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")

# Inputs from outside (device answers, workbook files, the command line) under libFuzzer.
scripts/fuzz.sh 30

# The Debian package installed, run and purged on a fresh minimal Debian 12 root.
if [[ $(id -u) -eq 0 ]]; then
  scripts/check-package.sh
else
  echo "test: the package check needs root (debootstrap, chroot); run scripts/check-package.sh as root"
fi

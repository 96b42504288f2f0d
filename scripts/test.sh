#!/usr/bin/env bash
# The test command: set-up, then the whole suite twice, once in a plain build and once under
# AddressSanitizer + UndefinedBehaviorSanitizer, then a short run of every fuzz target. Fails when
# any test fails or a fuzz target finds anything.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLTM_SANITIZE=ON -DLTM_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")

# Inputs from outside (device answers, workbook files, the command line) under libFuzzer.
scripts/fuzz.sh 30

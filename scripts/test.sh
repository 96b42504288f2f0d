#!/usr/bin/env bash
# The test command: set-up of everything the tests need, the plain build, the lint check
# (scripts/lint.sh: clang-format and clang-tidy), then the whole suite twice, once in a plain build and once under
# AddressSanitizer + UndefinedBehaviorSanitizer (the end-to-end suite includes LibreOffice and
# gnumeric reading the workbooks), a short run of every fuzz target, then, as root, the package
# check for Debian 12 and Debian 13 (each package built, lintian-checked, installed, run and purged
# in clean roots of its own release) and the whole suite once more in a Debian 13 root. Fails when
# the lint check finds anything, any test fails or a fuzz target finds anything.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests --bench --fuzz --package --lint
started=$SECONDS
lap() { echo "test: $1 after $((SECONDS - started)) s"; }

# As root, the Debian roots of the package checks and of the suite on Debian 13 are made in the
# background meanwhile (making a root mostly waits for the registry, the builds below for the CPU).
if [[ $(id -u) -eq 0 ]]; then
  roots_log=$(mktemp /tmp/ltm-export-roots-XXXXXX.log)
  { scripts/make-roots.sh bookworm build check && scripts/make-roots.sh trixie build check tests; } >"$roots_log" 2>&1 &
  roots_pid=$!
fi

jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLTM_WERROR=ON -DLTM_BUILD_TESTS=ON -DLTM_BUILD_BENCH=ON
cmake --build build -j "$jobs"
lap "the build"
scripts/lint.sh
lap "the lint check"
(cd build && ctest --output-on-failure -j "$jobs")
lap "the suite"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLTM_WERROR=ON -DLTM_SANITIZE=ON -DLTM_BUILD_TESTS=ON \
  -DLTM_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")
lap "the suite under ASan + UBSan"

# Inputs from outside (device answers, workbook files, the command line) under libFuzzer.
scripts/fuzz.sh 30
lap "fuzzing"

# The Debian packages built, installed, run and purged on fresh minimal roots of their releases,
# and the suite on Debian 13's compiler and libraries.
if [[ $(id -u) -eq 0 ]]; then
  wait "$roots_pid" || { cat "$roots_log" >&2; echo "test: making the Debian roots failed" >&2; exit 1; }
  cat "$roots_log"
  rm "$roots_log"
  lap "the Debian roots"
  scripts/check-package.sh bookworm trixie
  lap "the package checks"
  scripts/test-in-root.sh trixie
  lap "the suite on Debian 13"
else
  echo "test: the package checks and the suite on Debian 13 need root (debootstrap, chroot, mounts);" \
    "run scripts/check-package.sh and scripts/test-in-root.sh as root"
fi

#!/usr/bin/env bash
# The test command: set-up of everything the tests need, then every preset of CMakePresets.json
# built and its tests run: `dev`, `release` (the program alone), `clang` (clang-tidy on every unit
# as it compiles, then the lint tests: clang-format and shellcheck), the suite of `dev`, `asan`
# (the suite under AddressSanitizer + UndefinedBehaviorSanitizer) and `fuzz` (every fuzz target for
# 30 s). As root, the Debian packages of Debian 12 and Debian 13, each built by sbuild in a clean
# root of its own release and proven there by lintian, piuparts and autopkgtest
# (scripts/packages.sh; on Debian 13 the package's tests include the whole suite on that release's
# compiler and libraries), start first, in the background, and report at the end. Fails at the
# first build, finding, test or package check that fails.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
lap() { echo "test: $1 after $((SECONDS - started)) s"; }

# Making a release's root mostly waits for the registry: started before anything else, with only
# the package tools installed ahead of it, one chain per release.
as_root=0
if [[ $(id -u) -eq 0 ]]; then
  as_root=1
  scripts/setup.sh --package
  roots_logs=$(mktemp -d /tmp/ltm-export-packages-XXXXXX)
  # In a process group of its own, so that a failure here ends it with everything it started.
  set -m
  {
    # chain LOG NAME COMMAND: runs COMMAND in the background, its report in LOG, at a lower
    # priority: the checks on the machine itself come first, and these take the cores whenever
    # those wait, so that a slow registry delays neither.
    chain_pids=()
    chain() {
      local log=$1 name=$2 command=$3
      {
        if nice -n 10 sh -c "$command"; then
          echo "test: $name done after $((SECONDS - started)) s"
        else
          echo "test: $name failed after $((SECONDS - started)) s"
          exit 1
        fi
      } >"$roots_logs/$log" 2>&1 &
      chain_pids+=($!)
    }
    # The suite on Debian 12 is the one this machine runs below.
    chain 1-bookworm.log "the package of Debian 12" 'scripts/packages.sh bookworm --skip-test=suite'
    chain 2-trixie.log "the package of Debian 13 and the suite there" 'scripts/packages.sh trixie'
    failed=0
    for chain_pid in "${chain_pids[@]}"; do wait "$chain_pid" || failed=1; done
    exit "$failed"
  } &
  roots_pid=$!
  set +m
  trap 'kill -- -"$roots_pid" 2>/dev/null || true; rm -rf "$roots_logs"' EXIT
fi

scripts/setup.sh --tests --bench --fuzz --package --lint
lap "the set-up"
jobs=$(nproc)

# build PRESET: configures and builds it.
build() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$jobs"
}
build dev
lap "the build"
build release
lap "the release build"
build clang
ctest --preset lint -j "$jobs"
lap "the lint check"
ctest --preset dev -j "$jobs"
lap "the suite"
build asan
ctest --preset asan -j "$jobs"
lap "the suite under ASan + UBSan"
build fuzz
ctest --preset fuzz -j "$jobs"
lap "fuzzing"

# The Debian packages built and proven in clean roots of their releases, and the suite on Debian
# 13's compiler and libraries.
if ((as_root)); then
  status=0
  wait "$roots_pid" || status=$?
  trap - EXIT
  cat "$roots_logs"/*.log
  rm -r "$roots_logs"
  if ((status != 0)); then
    echo "test: the package checks failed (the report above; the whole logs are in build-package/)" >&2
    exit 1
  fi
  lap "the package checks"
else
  echo "test: the package checks need root here (piuparts, and a subordinate id range that" \
    "scripts/setup.sh --package gives root); run scripts/packages.sh bookworm and trixie with sudo at hand"
fi

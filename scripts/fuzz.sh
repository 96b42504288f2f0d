#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset: clang 16, ASan + UBSan) and runs each for
# SECONDS (default 30), as many at a time as there are cores (each run is one process on one core,
# so every target still gets its SECONDS of a core).
#   scripts/fuzz.sh [SECONDS] [NAME...]     NAME as in tests/fuzz/fuzz_NAME.cpp; all when none given
# Each target starts from its seeds in tests/fuzz/corpus/NAME/ plus what earlier runs on this machine
# kept in build-fuzz/corpus/NAME/. A crash, leak, sanitizer report, timeout or out-of-memory is saved
# under build-fuzz/findings/NAME/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --fuzz

seconds=${1:-30}
shift || true

build="build-fuzz"
# A folder configured earlier for another compiler loses its cache and is configured afresh.
if [[ -f $build/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-16$' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

names=("$@")
if ((${#names[@]} == 0)); then
  for source in tests/fuzz/fuzz_*.cpp; do
    [[ -e $source ]] || continue
    name=${source##*/fuzz_}
    names+=("${name%.cpp}")
  done
fi

# One target's run; its status goes to build-fuzz/fuzz_NAME.status for the summary below.
run() {
  local name=$1 status=0
  local corpus=$build/corpus/$name findings=$build/findings/$name seeds=tests/fuzz/corpus/$name
  mkdir -p "$corpus" "$findings" "$seeds"
  "$build/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds" >"$build/fuzz_$name.log" 2>&1 || status=$?
  echo "$status" >"$build/fuzz_$name.status"
}

at_once=$(nproc)
for name in "${names[@]}"; do
  rm -f "$build/fuzz_$name.status"
  while (($(jobs -rp | wc -l) >= at_once)); do wait -n || true; done
  echo "fuzz: $name for ${seconds}s"
  run "$name" &
done
wait

failed=()
for name in "${names[@]}"; do
  log=$build/fuzz_$name.log
  if [[ $(cat "$build/fuzz_$name.status" 2>/dev/null) == 0 ]]; then
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added)' "$log" |
      sed "s/^/fuzz: $name: /"
  else
    echo "fuzz: $name: FINDING (see $log and $build/findings/$name/)"
    tail -n 40 "$log"
    failed+=("$name")
  fi
done

if ((${#failed[@]} > 0)); then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
echo "fuzz: ${#names[@]} targets, no findings"

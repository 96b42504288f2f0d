#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 16, ASan + UBSan) and runs each for SECONDS (default 30).
#   scripts/fuzz.sh [SECONDS] [NAME...]     NAME as in tests/fuzz/fuzz_NAME.cpp; all when none given
# Each target starts from its seeds in tests/fuzz/corpus/NAME/ plus what earlier runs on this machine
# kept in build-fuzz/corpus/NAME/. A crash, leak, sanitizer report, timeout or out-of-memory is saved
# under build-fuzz/findings/NAME/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --fuzz

seconds=${1:-30}
shift || true

build=build-fuzz
CC=clang-16 CXX=clang++-16 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLTM_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

names=("$@")
if ((${#names[@]} == 0)); then
  for source in tests/fuzz/fuzz_*.cpp; do
    [[ -e $source ]] || continue
    name=${source##*/fuzz_}
    names+=("${name%.cpp}")
  done
fi

failed=()
for name in "${names[@]}"; do
  corpus=$build/corpus/$name
  findings=$build/findings/$name
  seeds=tests/fuzz/corpus/$name
  mkdir -p "$corpus" "$findings" "$seeds"
  log=$build/fuzz_$name.log
  echo "fuzz: $name for ${seconds}s"
  if "$build/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1; then
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added)' "$log" |
      sed "s/^/fuzz: $name: /"
  else
    echo "fuzz: $name: FINDING (see $log and $findings/)"
    tail -n 40 "$log"
    failed+=("$name")
  fi
done

if ((${#failed[@]} > 0)); then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
echo "fuzz: ${#names[@]} targets, no findings"

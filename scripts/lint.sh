#!/usr/bin/env bash
# The lint check: clang-format-16 over every C++ file in src/, tests/ and bench/ (nothing may need
# reformatting, .clang-format), then clang-tidy-16 (.clang-tidy, every warning an error) over every
# translation unit: the library, the program, the tests and the benchmarks from the compile database
# of the `clang` preset (build-tidy/, which editors read too), the fuzz targets from the `fuzz`
# preset's (build-fuzz/, the build scripts/fuzz.sh runs). Both are made with clang 16, the compiler
# clang-tidy-16 understands, and configured again on each run so new files are seen; nothing is built.
# Fails on any finding; the last line sums up. The full reports stay in build-tidy/lint-*.log.
#
# usage: scripts/lint.sh [all|format]      (format: the formatting check alone)
set -euo pipefail
what=${1:-all}
case $what in
  all | format) ;;
  *) echo "usage: scripts/lint.sh [all|format]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh --lint

started=$SECONDS
jobs=$(nproc)
mkdir -p build-tidy

# Formatting.
mapfile -t sources < <(find src tests bench -type f \( -name '*.cpp' -o -name '*.hpp' \) | LC_ALL=C sort)
format_log=build-tidy/lint-format.log
format_failed=0
clang-format-16 --dry-run --Werror "${sources[@]}" >"$format_log" 2>&1 || format_failed=1
format_files=$({ grep -o '^[^:]*:[0-9]*:[0-9]*: error: code should be clang-formatted' "$format_log" || true; } | cut -d: -f1 | sort -u | wc -l)
if ((format_failed)); then
  grep -o '^[^:]*:[0-9]*:[0-9]*: error: code should be clang-formatted' "$format_log" | cut -d: -f1 | uniq -c |
    sed 's/^ *\([0-9]*\) \(.*\)/lint: format: \2: \1 places/'
  if ((format_files == 0)); then cat "$format_log"; fi
fi

if [[ $what == format ]]; then
  echo "lint: clang-format: $format_files of ${#sources[@]} files to reformat; $((SECONDS - started)) s"
  exit "$format_failed"
fi

# The static checks. A folder configured earlier for another compiler loses its cache and is
# configured afresh from its preset (CMakePresets.json).
configure() {
  local preset=$1 dir=$2
  if [[ -f $dir/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-16$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake --preset "$preset" >"$root/build-tidy/lint-cmake-$preset.log" 2>&1 ||
    { cat "$root/build-tidy/lint-cmake-$preset.log" >&2; exit 1; }
}
tidy() {
  local dir=$1 log=$2 files=$3
  run-clang-tidy-16 -clang-tidy-binary clang-tidy-16 -p "$dir" -j "$jobs" -quiet -header-filter="^$root/(src|tests|bench)/" \
    "$files" >"$log" 2>&1
}
configure clang build-tidy
configure fuzz build-fuzz
tidy_failed=0
tidy build-tidy build-tidy/lint-tidy.log "^$root/(src|tests|bench)/" || tidy_failed=1
tidy build-fuzz build-tidy/lint-tidy-fuzz.log "^$root/tests/fuzz/" || tidy_failed=1
units=$(( $(grep -c "\"file\": \"$root/\(src\|tests\|bench\)/" build-tidy/compile_commands.json) +
  $(grep -c "\"file\": \"$root/tests/fuzz/" build-fuzz/compile_commands.json) ))
# A header's finding shows once for every unit that includes it: each is counted once. A finding
# without a place comes from a system header.
findings=$(cat build-tidy/lint-tidy.log build-tidy/lint-tidy-fuzz.log |
  grep -E '^(/[^:]+:[0-9]+:[0-9]+: )?(warning|error): .* \[[a-z][^]]*\]$' | sort -u || true)
tidy_count=0
if [[ -n $findings ]]; then
  tidy_count=$(wc -l <<<"$findings")
  sed "s|^$root/||; s|^|lint: tidy: |" <<<"$findings"
fi
if ((tidy_failed)) && ((tidy_count == 0)); then
  # A failure without a finding: the compiler or clang-tidy itself stopped.
  grep -h -B2 -A8 -E 'error:|Error while processing|terminated by signal' build-tidy/lint-tidy.log build-tidy/lint-tidy-fuzz.log | head -n 60 >&2
  tidy_count=1
fi

echo "lint: clang-format: $format_files of ${#sources[@]} files to reformat; clang-tidy: $tidy_count findings in $units units; $((SECONDS - started)) s"
((format_failed == 0 && tidy_failed == 0))

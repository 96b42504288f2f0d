#!/usr/bin/env bash
# The lint check: clang-format-16 over every C++ file in src/, tests/ and bench/ (nothing may need
# reformatting, .clang-format), then clang-tidy-16 (.clang-tidy, every warning an error) over every
# translation unit: the library, the program, the tests and the benchmarks from build-tidy's compile
# database, the fuzz targets from build-tidy-fuzz's. Both databases are made with clang 16, the
# compiler clang-tidy-16 understands, and configured again on each run so new files are seen.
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

# The static checks. The compile databases are made with clang 16; a folder configured earlier for
# another compiler loses its cache and is configured afresh. libstdc++ 12 shows <expected> only
# when __cpp_concepts is at least 202002L; clang 16 handles everything the header needs but still
# announces 201907L (as in the fuzz build). Undefined first, ahead of the fuzz build's own define:
# clang-tidy reports a redefinition even under -Wno-macro-redefined.
configure() {
  local dir=$1
  shift
  if [[ -f $dir/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-16$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  CC=clang-16 CXX=clang++-16 cmake -S . -B "$dir" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >"$root/build-tidy/lint-cmake.log" 2>&1 ||
    { cat "$root/build-tidy/lint-cmake.log" >&2; exit 1; }
}
tidy() {
  local dir=$1 log=$2
  shift 2
  run-clang-tidy-16 -clang-tidy-binary clang-tidy-16 -p "$dir" -j "$jobs" -quiet -header-filter="^$root/(src|tests|bench)/" \
    -extra-arg-before=-U__cpp_concepts -extra-arg=-D__cpp_concepts=202002L "$@" >"$log" 2>&1
}
configure build-tidy -DLTM_BUILD_TESTS=ON -DLTM_BUILD_BENCH=ON
configure build-tidy-fuzz -DLTM_FUZZ=ON
tidy_failed=0
tidy build-tidy build-tidy/lint-tidy.log || tidy_failed=1
tidy build-tidy-fuzz build-tidy/lint-tidy-fuzz.log "^$root/tests/fuzz/" || tidy_failed=1
units=$(( $(grep -c '"file":' build-tidy/compile_commands.json) + $(grep -c '"file": "[^"]*/tests/fuzz/' build-tidy-fuzz/compile_commands.json) ))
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

#!/usr/bin/env bash
# The lint check: clang-format-16 over every C++ file in src/, tests/ and bench/ (nothing may need
# reformatting, .clang-format), then clang-tidy-16 (.clang-tidy, every warning an error) over every
# translation unit: the library, the program, the tests and the benchmarks from the compile database
# of the `clang` preset (build-tidy/, which editors read too), the fuzz targets from the `fuzz`
# preset's (build-fuzz/, the build scripts/fuzz.sh runs). There each test program's sources are one
# unit (build-tidy/CMakeFiles/test_<folder>.dir/Unity/, which includes tests/test_<folder>_*.cpp),
# so that GoogleTest and the standard library are checked once per folder, not once per file; the
# findings still name the test file and line. The few checks that look at the main file alone
# (an unused using-declaration or namespace alias) run again on each test file by itself. Both are made with clang 16, the compiler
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
configure clang build-tidy
configure fuzz build-fuzz

# Each unit is checked by clang-tidy-16 on its own, as many at a time as there are cores, the
# largest first (so that no long unit starts last while the other cores idle). A unit's clean
# result is kept in build-tidy/tidy-cache/ under a digest of everything that decides it: clang-tidy's
# version, the configuration, the unit's compile command and its preprocessed text with every
# comment kept (so NOLINT too); a unit whose digest is there is not checked again, one with
# findings always is. A fresh checkout checks every unit; after a change, the units it reaches.
header_filter="^$root/(src|tests|bench)/"
# The checks that skip whatever a unit includes: in a test program's unit that is every test file.
main_file_checks=misc-unused-using-decls,misc-unused-alias-decls
cache=build-tidy/tidy-cache
mkdir -p "$cache" build-tidy/units
rm -f build-tidy/units/*
config_digest=$({ clang-tidy-16 --version; cat .clang-tidy; echo "$header_filter"; } | sha256sum | cut -c1-64)
# The units of a compile database whose file matches a pattern: size, folder, file, command. A test
# program's unit counts the size of the files it includes.
units_of() {
  jq -r --arg pattern "$2" '.[] | select(.file | test($pattern)) | [.directory, .file, .command] | @tsv' "$1/compile_commands.json" |
    while IFS=$'\t' read -r dir file command; do
      if [[ $file == */Unity/* ]]; then
        size=$(sed -n 's/^#include "\(.*\)"$/\1/p' "$file" | xargs -r stat -c %s | awk '{ s += $1 } END { print s + 0 }')
      else
        size=$(stat -c %s "$file")
      fi
      printf '%s\t%s\t%s\t%s\n' "$size" "$dir" "$file" "$command"
    done
}
check_unit() {
  local dir=$1 file=$2 command=$3 log=build-tidy/units/$4.log checks=$6 digest status=0
  # The command with its output to standard output, preprocessed only, comments kept.
  command=$(sed -E 's/ -o [^ ]+ / -o - /; s/ -c / /' <<<"$command")
  digest=$({ echo "$config_digest $checks $command"; (cd "$dir" && eval "$command -E -CC" 2>/dev/null); } | sha256sum | cut -c1-64) ||
    digest=""
  if [[ -n $digest && -e $cache/$digest ]]; then
    : >"$log"
    return 0
  fi
  clang-tidy-16 --config-file=.clang-tidy ${checks:+--checks="-*,$checks"} -p "$(dirname "$5")" --quiet -header-filter="$header_filter" "$file" >"$log" 2>&1 || status=$?
  if ((status == 0)) && [[ -n $digest ]]; then touch "$cache/$digest"; fi
  echo "$status" >"${log%.log}.status"
}
# A test file's own command (from a target that is never built) gets the main-file checks alone;
# these short runs go last, where they fill the cores while the last long units end.
mapfile -t unit_list < <({ units_of build-tidy "^$root/((src|tests|bench)/|build-tidy/CMakeFiles/test_[a-z0-9]+[.]dir/Unity/)"; units_of build-fuzz "^$root/tests/fuzz/"; } |
  awk -F '\t' -v tidy="$root/build-tidy/compile_commands.json" -v fuzz="$root/build-fuzz/compile_commands.json" \
    -v test_file="^$root/tests/test_[^/]*[.]cpp$" -v checks="$main_file_checks" \
    'BEGIN { OFS = "\t" }
     $3 ~ test_file { print 0, $2, $3, $4, tidy, checks; next }
     { print $1, $2, $3, $4, (index($3, "/tests/fuzz/") ? fuzz : tidy), "" }' | sort -t $'\t' -k1,1 -rn)
n=0
for unit in "${unit_list[@]}"; do
  IFS=$'\t' read -r _ dir file command database checks <<<"$unit"
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  n=$((n + 1))
  check_unit "$dir" "$file" "$command" "$n" "$database" "$checks" &
done
wait
units=${#unit_list[@]}
main_file_runs=$(printf '%s\n' "${unit_list[@]}" | grep -c $'\t'"$main_file_checks"'$' || true)
checked=$(find build-tidy/units -name '*.status' | wc -l)
tidy_failed=0
if grep -qv '^0$' build-tidy/units/*.status 2>/dev/null; then tidy_failed=1; fi
for ((i = 1; i <= units; i++)); do cat "build-tidy/units/$i.log"; done >build-tidy/lint-tidy.log
# A header's finding shows once for every unit that includes it: each is counted once. A finding
# without a place comes from a system header.
findings=$(grep -E '^(/[^:]+:[0-9]+:[0-9]+: )?(warning|error): .* \[[a-z][^]]*\]$' build-tidy/lint-tidy.log | sort -u || true)
tidy_count=0
if [[ -n $findings ]]; then
  tidy_count=$(wc -l <<<"$findings")
  sed "s|^$root/||; s|^|lint: tidy: |" <<<"$findings"
fi
if ((tidy_failed)) && ((tidy_count == 0)); then
  # A failure without a finding: the compiler or clang-tidy itself stopped.
  grep -h -B2 -A8 -E 'error:|Error while processing|terminated by signal' build-tidy/lint-tidy.log | head -n 60 >&2
  tidy_count=1
fi

echo "lint: clang-format: $format_files of ${#sources[@]} files to reformat; clang-tidy: $tidy_count findings in $((units - main_file_runs)) units and $main_file_runs test files' main-file checks ($checked checked, the others unchanged since a clean check); $((SECONDS - started)) s"
((format_failed == 0 && tidy_failed == 0))

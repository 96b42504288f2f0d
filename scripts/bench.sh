#!/usr/bin/env bash
# Every benchmark in one run: the workbook layer against libxlsxwriter, the listing decoder against
# a bare simdjson parse, sequential listings against curl(1), and the whole export against curl(1)
# and a Python peer. Speed and memory are measured here, never asserted in tests.
#
# usage: scripts/bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --bench >/dev/null
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLTM_BUILD_TESTS=OFF -DLTM_BUILD_BENCH=ON >/dev/null
cmake --build build-bench >/dev/null

echo "== workbook: 100,000 rows of 12 texts"
build-bench/bench_workbook 3
echo
echo "== decoding: an expanded listing of 10,000 virtual servers"
build-bench/bench_decode
echo
echo "== requests: 1,000 sequential listings over one connection"
build-bench/bench_requests 1000 5
echo
echo "== the whole export"
LTM_EXPORT_BINARY="$PWD/build-bench/ltm-export" bench/export/run.sh 1000 10000

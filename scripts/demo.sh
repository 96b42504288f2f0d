#!/usr/bin/env bash
# The main job with no device at hand: set-up, build, start the scripted test device on 127.0.0.1
# with a realistic sample configuration, run the real export against it over verified HTTPS
# (the test CA trusted in a private mount namespace only), and show the workbook.
#
# usage: scripts/demo.sh [WORKBOOK]      (default: out/demo/ltm-inventory.xlsx)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup.sh --demo
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLTM_BUILD_TESTS=OFF -DLTM_BUILD_BENCH=OFF >/dev/null
cmake --build build-demo --target ltm-export

workbook=${1:-$root/out/demo/ltm-inventory.xlsx}
mkdir -p "$(dirname "$workbook")"
work=$(mktemp -d /tmp/ltm-export-demo-XXXXXX)
device_pid=""
cleanup() {
  [[ -n "$device_pid" ]] && kill "$device_pid" 2>/dev/null && wait "$device_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A test CA and a certificate for 127.0.0.1 that it signed: the device's identity is verified
# exactly as a real device's would be.
tools/make_certificates.sh "$work"

source tools/sample_device.sh
start_sample_device "$work" demo
echo "demo: test device listening on 127.0.0.1:$port"

# Only this command sees the test CA as a system trust anchor: a private mount namespace with its
# own /etc/ssl/certs (as a normal user, inside a user namespace too).
status=0
tools/with-test-ca "$work/ca.pem" build-demo/ltm-export -a "127.0.0.1:$port" -u admin -p demo-password -f "$workbook" ||
  status=$?
if ((status == 125)); then
  echo "demo: ltm-export did not run: this machine cannot trust the test device's CA for it alone (the line above says why)" >&2
  exit 1
elif ((status != 0)); then
  echo "demo: ltm-export ended with status $status" >&2
  exit "$status"
fi

requests=$(grep -c '"event": *"request"' "$work/requests.jsonl" || true)
echo "demo: ltm-export exited 0 after $requests requests; the workbook is $workbook"
/usr/bin/python3 - "$workbook" <<'PY'
import sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1])["Sheet1"]
for row in sheet.iter_rows(values_only=True):
    print(" | ".join(str(v) if v is not None else "" for v in row))
PY

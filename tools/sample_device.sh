# shellcheck shell=bash disable=SC2034  # device_pid and port are set for the caller
# Sourced by scripts that run the export against the scripted device with the sample configuration.
# start_sample_device WORK WHO: starts tools/test_device.py on 127.0.0.1 with the certificates that
# tools/make_certificates.sh made in WORK, logging requests to WORK/requests.jsonl; sets device_pid
# (for the caller's clean-up) and port. WHO names the caller in the error line.
start_sample_device() {
  local work=$1 who=$2 line
  python3 tools/device_config.py --sample --script "$work/device.json"
  mkfifo "$work/device.out"
  python3 tools/test_device.py --script "$work/device.json" --cert "$work/device.pem" --key "$work/device.key" \
    --log "$work/requests.jsonl" >"$work/device.out" &
  # shellcheck disable=SC2034 # device_pid and port are the caller's
  device_pid=$!
  read -r -t 120 line <"$work/device.out" || { echo "$who: the test device did not start" >&2; exit 1; }
  # shellcheck disable=SC2034
  port=${line##* }
}

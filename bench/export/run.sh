#!/usr/bin/env bash
# The whole export against a fast local device: nginx serving pre-generated device answers over
# TLS with keep-alive on 127.0.0.1. For each size N, side by side: ltm-export; the floor (the same
# requests in the same order over one connection by one curl(1) invocation, answers discarded);
# and the Python peer (requests + openpyxl). Prints one table.
#
# usage: bench/export/run.sh [N...]      (default: 1000 10000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
sizes=("$@")
((${#sizes[@]} > 0)) || sizes=(1000 10000)
repeat=${REPEAT:-3}

"$root/scripts/setup.sh" --bench >/dev/null
binary=${LTM_EXPORT_BINARY:-}
if [[ -z "$binary" ]]; then
  cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLTM_BUILD_TESTS=OFF -DLTM_BUILD_BENCH=OFF >/dev/null
  cmake --build "$root/build-release" --target ltm-export >/dev/null
  binary="$root/build-release/ltm-export"
fi

work=$(mktemp -d /tmp/ltm-export-bench-XXXXXX)
chmod 755 "$work"
nginx_pid=""
cleanup() {
  [[ -n "$nginx_pid" ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$root/tools/make_certificates.sh" "$work"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
transaction='{"transId":1765771234567,"state":"STARTED","timeoutSeconds":120,"asyncExecution":false,"validateOnly":false,"executionTimeout":300,"executionTime":0,"failureReason":"","kind":"tm:transactionstate","selfLink":"https://localhost/mgmt/tm/transaction/1765771234567?ver=15.1.8"}'

start_nginx() {  # answers folder
  mkdir -p "$work/nginx-tmp"
  cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/nginx-tmp;
  proxy_temp_path $work/nginx-tmp;
  fastcgi_temp_path $work/nginx-tmp;
  uwsgi_temp_path $work/nginx-tmp;
  scgi_temp_path $work/nginx-tmp;
  default_type application/json;
  sendfile on;
  gzip_static on;
  keepalive_requests 1000000;
  keepalive_timeout 120s;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $work/device.pem;
    ssl_certificate_key $work/device.key;
    root $1;
    location = /mgmt/tm/transaction { return 200 '$transaction'; }
    location = /mgmt/tm/ltm/virtual/ {
      if (\$arg_expandSubcollections = true) { rewrite ^ /virtual-expanded.json last; }
      rewrite ^ /virtual.json last;
    }
    location /mgmt/tm/ltm/pool/ { rewrite ^/mgmt/tm/ltm/pool/([^/]+)/members/\$ /pool/\$1.json last; }
  }
}
CONF
  "${pin[@]}" nginx -c "$work/nginx.conf" &
  nginx_pid=$!
  for _ in $(seq 50); do
    curl -s --cacert "$work/ca.pem" -o /dev/null "https://127.0.0.1:$port/mgmt/tm/transaction" && return 0
    sleep 0.1
  done
  echo "nginx did not start" >&2
  cat "$work/nginx-error.log" >&2
  return 1
}

stop_nginx() {
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=""
}

# ltm-export trusts the bench CA through a private mount namespace (tools/with-test-ca), as an
# operator's system trust store would hold the device's CA. The namespace set-up alone is measured
# too ("(ns-setup)"): it is part of ltm-export's row and of no real run.
trusted=("$root/tools/with-test-ca" "$work/ca.pem")

# The device and every client share one core: on a virtual machine a wake-up across cores costs
# more than a whole exchange with nginx, and would make every client look alike and vary from run
# to run. A real device is further away still; this measures what the client itself adds.
pin=(taskset -c 0)

printf '%-7s %-12s %10s %10s %12s %14s\n' N run wall_s cpu_s peak_MiB largest_answer_MiB
for n in "${sizes[@]}"; do
  answers="$work/answers-$n"
  python3 "$root/tools/device_config.py" --virtual-servers "$n" --answers "$answers"
  find "$answers" -name '*.json' -exec gzip -k -1 {} +
  largest=$(stat -c %s "$answers/virtual-expanded.json")
  largest_mib=$(python3 -c "print(f'{$largest/1048576:.1f}')")
  start_nginx "$answers"

  # The floor: every request of the export in its order, one curl, one connection.
  python3 - "$answers" "$port" "$work/ca.pem" >"$work/curl-$n.cfg" <<'PY'
import json, sys, urllib.parse
answers, port, ca = sys.argv[1:4]
base = f"https://127.0.0.1:{port}"
def block(url, post=False):
    lines = [f'url = "{base}{url}"', f'cacert = "{ca}"', 'user = "admin:bench-password"', 'compressed',
             'header = "Accept: application/json"', 'output = "/dev/null"', 'silent', 'fail']
    if post:
        lines += ['request = "POST"', 'data = "{}"']
    else:
        lines.append('header = "X-F5-REST-Coordination-Id: 1765771234567"')
    return "\n".join(lines)
blocks = [block("/mgmt/tm/transaction", post=True), block("/mgmt/tm/ltm/virtual/")]
for vs in json.load(open(f"{answers}/virtual.json"))["items"]:
    if vs.get("pool"):
        segment = urllib.parse.quote(vs["pool"].replace("/", "~"), safe="-._~")
        blocks.append(block(f"/mgmt/tm/ltm/pool/{segment}/members/"))
blocks.append(block("/mgmt/tm/ltm/virtual/?expandSubcollections=true"))
print("\nnext\n".join(blocks))
PY

  ours=$(python3 "$here/measure.py" "$repeat" "${pin[@]}" "${trusted[@]}" "$binary" -a "127.0.0.1:$port" -u admin -p bench-password -f "$work/out-$n.xlsx")
  floor=$(python3 "$here/measure.py" "$repeat" "${pin[@]}" curl -K "$work/curl-$n.cfg")
  setup=$(python3 "$here/measure.py" "$repeat" "${pin[@]}" "${trusted[@]}" /bin/true)
  peer=$(python3 "$here/measure.py" 1 "${pin[@]}" /usr/bin/python3 "$here/peer_export.py" "127.0.0.1:$port" admin bench-password "$work/ca.pem" "$work/peer-$n.xlsx")
  stop_nginx

  for pair in "ltm-export:$ours" "(ns-setup):$setup" "curl-floor:$floor" "python-peer:$peer"; do
    name=${pair%%:*}
    python3 - "$n" "$name" "${pair#*:}" "$largest_mib" <<'PY'
import json, sys
n, name, result, largest = sys.argv[1], sys.argv[2], json.loads(sys.argv[3]), sys.argv[4]
if "error" in result:
    print(f"{n:<7} {name:<12} {result['error']}")
else:
    print(f"{n:<7} {name:<12} {result['wall_s']:10.3f} {result['cpu_s']:10.3f} {result['peak_rss_mib']:12.1f} {largest:>14}")
PY
  done
done

#!/bin/sh
# A throwaway CA and a device certificate for 127.0.0.1 and localhost signed by it, for the demo
# and the benchmarks: DIR/ca.pem (the CA to trust), DIR/device.pem and DIR/device.key.
#
# usage: tools/make_certificates.sh DIR
set -eu
dir=$1
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=ltm-export test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
  -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
  -keyout "$dir/device.key" -out "$dir/device.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n' >"$dir/device.ext"
openssl x509 -req -in "$dir/device.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
  -days 2 -extfile "$dir/device.ext" -out "$dir/device.pem" 2>/dev/null

#!/bin/sh
# The one maker of test certificates (the tests, the demo and the benchmarks all call it): in DIR,
# a throwaway CA (ca.pem, ca.key), a device certificate for 127.0.0.1 and localhost signed by it
# (device.pem, device.key), and a self-signed certificate for the same names that nothing trusts
# (untrusted.pem, untrusted.key). EC P-256 keys: quick to make, and every TLS stack in use takes them.
#
# usage: tools/make_certificates.sh DIR
set -eu
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: make_certificates.sh DIR (an existing folder)" >&2
  exit 2
fi
dir=$1
cat >"$dir/openssl.cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no

[dn]
CN = ltm-export test

[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[device]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[untrusted]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier = hash
CNF
# openssl's chatter goes to a file, shown only when a step fails.
log="$dir/openssl.log"
run() {
  if ! openssl "$@" >"$log" 2>&1; then
    echo "make_certificates.sh: openssl $* failed:" >&2
    cat "$log" >&2
    exit 1
  fi
}
new_key() { run genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1"; }
cnf="$dir/openssl.cnf"

new_key "$dir/ca.key"
run req -new -x509 -days 3650 -config "$cnf" -extensions ca -subj "/CN=ltm-export test CA" \
  -key "$dir/ca.key" -out "$dir/ca.pem"
new_key "$dir/device.key"
run req -new -config "$cnf" -subj /CN=127.0.0.1 -key "$dir/device.key" -out "$dir/device.csr"
run x509 -req -days 3650 -set_serial 2 -extfile "$cnf" -extensions device -in "$dir/device.csr" \
  -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -out "$dir/device.pem"
new_key "$dir/untrusted.key"
run req -new -x509 -days 3650 -config "$cnf" -extensions untrusted -subj /CN=127.0.0.1 \
  -key "$dir/untrusted.key" -out "$dir/untrusted.pem"

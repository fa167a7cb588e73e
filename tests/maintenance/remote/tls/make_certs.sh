#!/usr/bin/env bash
# Makes the loopback backup service's test certificates: a certificate authority (ca.pem) that
# the tests name in the machine setting 68/CertServer, and the service's key and certificate
# (server.key, server.pem) for 127.0.0.1 and localhost, signed by it; and a second authority
# (ca2.pem) with a service of its own (other.key, other.pem) for localhost, which a bundle of
# both authorities trusts as well. Valid for a century, so the committed files never expire
# under the tests. Run again only to replace them.
set -euo pipefail
cd "$(dirname "$0")"
days=36500

# authority NAME SUBJECT: NAME.pem and its key NAME.key
authority() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 -days "$days" \
    -subj "/CN=$2" -keyout "$1.key" -out "$1.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
}

# service NAME AUTHORITY SUBJECT ALTNAMES: NAME.key and NAME.pem, signed by AUTHORITY
service() {
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 \
    -subj "/CN=$3" -keyout "$1.key" -out "$1.csr"
  printf '%s\n' "subjectAltName=$4" "basicConstraints=CA:FALSE" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -sha256 -days "$days" \
    -extfile "$1.ext" -out "$1.pem"
  rm -f "$2.srl" "$1.csr" "$1.ext"
}

authority ca "Registru test CA"
service server ca 127.0.0.1 "IP:127.0.0.1,DNS:localhost"
authority ca2 "Registru test CA 2"
service other ca2 localhost "DNS:localhost"
rm -f ca.key ca2.key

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
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 -days "$days" \
  -subj "/CN=Registru test CA" -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 \
  -subj "/CN=127.0.0.1" -keyout server.key -out server.csr
printf '%s\n' "subjectAltName=IP:127.0.0.1,DNS:localhost" "basicConstraints=CA:FALSE" \
  "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -sha256 -days "$days" \
  -extfile server.ext -out server.pem
rm -f ca.key ca.srl server.csr server.ext
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 -days "$days" \
  -subj "/CN=Registru test CA 2" -keyout ca2.key -out ca2.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 \
  -subj "/CN=localhost" -keyout other.key -out other.csr
printf '%s\n' "subjectAltName=DNS:localhost" "basicConstraints=CA:FALSE" \
  "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" > other.ext
openssl x509 -req -in other.csr -CA ca2.pem -CAkey ca2.key -CAcreateserial -sha256 -days "$days" \
  -extfile other.ext -out other.pem
rm -f ca2.key ca2.srl other.csr other.ext

#!/usr/bin/env bash
# Runs a command in a private network and mount namespace where the maker's real host names
# resolve to a local stand-in of its services, served over TLS with a certificate that a
# throw-away CA signed; the CA is added to the system bundle inside the namespace only, so curl,
# Python and WebKit (GnuTLS) all trust the stand-in while the shell runs unchanged.
#
#   run-in-netns.sh COMMAND [ARG...]      normally: run-in-netns.sh tests/with-display.sh ...
#
# The command sees MOCK_ADMIN, MOCK_PID, MOCK_LOG, TESTBED_DIR, TESTBED_CA, FAKE_BROWSER and
# FAKE_BROWSER_LOG (tests/e2e/testbed/README.md). The stand-in's output goes to $MOCK_LOG when that
# is set (to keep it after the run), else into the run's scratch folder. The exit status is the
# command's.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
mock_dir="$(cd "$here/../mock" && pwd)"
inside_flag=--corvella-testbed-inside

if [ "${1:-}" != "$inside_flag" ]; then
  if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARG...]" >&2
    exit 2
  fi
  for tool in unshare ip mount openssl node curl; do
    command -v "$tool" >/dev/null || { echo "run-in-netns: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
  done
  if [ ! -d "$mock_dir/node_modules/jose" ]; then
    echo "run-in-netns: the mock's packages are missing: run npm ci in $mock_dir" >&2
    exit 2
  fi
  flags=(--net --mount)
  # Without root a user namespace gives the rights to set up the network and the mounts.
  [ "$(id -u)" -ne 0 ] && flags=(--user --map-root-user --net --mount)
  exec unshare "${flags[@]}" -- "$0" "$inside_flag" "$@"
fi
shift

mount --make-rprivate /

# GLib resolves with AI_ADDRCONFIG, which finds nothing while only the loopback has an address:
# a veth pair with a second loopback-range address makes IPv4 look configured.
ip link set lo up
ip link add veth0 type veth peer name veth1
ip addr add 127.0.1.1/32 dev veth0
ip link set veth0 up
ip link set veth1 up

work="$(mktemp -d "${TMPDIR:-/tmp}/corvella-testbed.XXXXXX")"
mock_pid=""
cleanup() {
  if [ -n "$mock_pid" ]; then
    kill "$mock_pid" 2>/dev/null || true
    wait "$mock_pid" 2>/dev/null || true
  fi
  umount /etc/hosts 2>/dev/null || true
  umount /etc/ssl/certs/ca-certificates.crt 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Host names: every built-in domain and host, the admin host and each test app's origin.
hosts=() cert_names=() admin_url=""
while read -r kind value; do
  case "$kind" in
    host) hosts+=("$value") ;;
    cert) cert_names+=("$value") ;;
    admin) admin_url="$value" ;;
  esac
done < <(node "$mock_dir/server.mjs" --print-setup)
if [ "${#hosts[@]}" -eq 0 ] || [ -z "$admin_url" ]; then
  echo "run-in-netns: the mock did not say which hosts it serves" >&2
  exit 1
fi
{
  echo "127.0.0.1 localhost"
  echo "::1 localhost ip6-localhost ip6-loopback"
  for host in "${hosts[@]}"; do echo "127.0.0.1 $host"; done
} >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts

# A throw-away CA, and one leaf certificate for the site domain, its subdomains and the apps.
tls="$work/tls"
mkdir -m 700 "$tls"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -keyout "$tls/ca.key" -out "$tls/ca.pem" -subj "/CN=Corvella end-to-end test CA" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$tls/leaf.key" -out "$tls/leaf.csr" -subj "/CN=${cert_names[0]}" 2>/dev/null
san=""
for name in "${cert_names[@]}"; do san="${san:+$san,}DNS:$name"; done
cat >"$tls/leaf.ext" <<EOF
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
subjectAltName=$san,IP:127.0.0.1
EOF
openssl x509 -req -in "$tls/leaf.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" \
  -set_serial "0x$(openssl rand -hex 12)" -days 2 -extfile "$tls/leaf.ext" \
  -out "$tls/leaf.pem" 2>/dev/null
bundle=/etc/ssl/certs/ca-certificates.crt
cat "$bundle" "$tls/ca.pem" >"$tls/bundle.pem"
mount --bind "$tls/bundle.pem" "$bundle"

mock_log="${MOCK_LOG:-$work/mock.log}"
node "$mock_dir/server.mjs" --cert "$tls/leaf.pem" --key "$tls/leaf.key" \
  --listen 127.0.0.1:443 >"$mock_log" 2>&1 &
mock_pid=$!

export MOCK_ADMIN="$admin_url" MOCK_PID="$mock_pid" MOCK_LOG="$mock_log"
ready=""
for _ in $(seq 1 300); do
  if curl -sf --max-time 2 "$MOCK_ADMIN/health" >/dev/null 2>&1; then
    ready=1
    break
  fi
  kill -0 "$mock_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$ready" ]; then
  echo "run-in-netns: the mock did not come up; its output:" >&2
  cat "$mock_log" >&2
  exit 1
fi

# The stand-in system browser, with this run's settings built in (see with-fake-browser.sh).
mkdir -p "$work/bin"
cat >"$work/bin/fake-browser" <<EOF
#!/bin/sh
export MOCK_ADMIN="\${MOCK_ADMIN:-$MOCK_ADMIN}"
export FAKE_BROWSER_LOG="\${FAKE_BROWSER_LOG:-$work/fake-browser.jsonl}"
export CORVELLA_BINARY="\${CORVELLA_BINARY:-${CORVELLA_BINARY:-}}"
exec /usr/bin/python3 "$here/fake-browser" "\$@"
EOF
chmod 755 "$work/bin/fake-browser"
: >"$work/fake-browser.jsonl"

export TESTBED_DIR="$work" TESTBED_CA="$tls/ca.pem"
export FAKE_BROWSER="$work/bin/fake-browser" FAKE_BROWSER_LOG="$work/fake-browser.jsonl"

status=0
"$@" || status=$?
if [ "$status" -ne 0 ] && [ -s "$mock_log" ]; then
  echo "run-in-netns: the mock's output:" >&2
  tail -n 50 "$mock_log" >&2
fi
exit "$status"

#!/usr/bin/env bash
# A complete local results service: ombrix-server with SQLite over HTTPS
# (a self-signed certificate), and a loopback FTP server writing into its
# upload directory. Prints the settings for `ombrix --submit` as export
# lines on standard output, then the address of the pages, and serves until
# Ctrl-C or SIGTERM, which stop everything it started.
#
# Usage: tools/serve.sh [STATE_DIR]      (default build/serve; kept between runs)
# Ports: OMBRIX_SERVE_HTTPS_PORT (default 8443), OMBRIX_SERVE_FTP_PORT (2121).
# In another shell:  <paste the export lines>;  build/native/ombrix -r 3 -d 1 --submit
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
state=$(realpath -m "${1:-build/serve}")
https_port=${OMBRIX_SERVE_HTTPS_PORT:-8443}
ftp_port=${OMBRIX_SERVE_FTP_PORT:-2121}
say() { echo "serve: $*" >&2; }

if [[ $EUID -eq 0 ]]; then
    tools/install-deps.sh >&2
fi
say "building ombrix and ombrix-server"
cmake -S . -B build/native >/dev/null
cmake --build build/native --target ombrix ombrix-server -j"$(nproc)" >&2

mkdir -p "$state/upload" "$state/data"
chmod 700 "$state"
# The program's checksum salt, from the build that made ./build/native/ombrix.
salt=$(/usr/bin/python3 -c '
import re, sys
text = open(sys.argv[1], encoding="ascii").read()
print(re.search(r"R\"ombrix_salt\((.*)\)ombrix_salt\"", text, re.S).group(1))' \
    build/native/generated/results/ChecksumSalt.inc)
if [[ ! -s $state/cert.pem ]]; then
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 365 \
        -subj "/CN=ombrix local results service" -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
        -keyout "$state/key.pem" -out "$state/cert.pem" 2>/dev/null
    chmod 600 "$state/key.pem"
fi
ftp_password=$(openssl rand -hex 12)

pids=()
stop_all() {
    trap - INT TERM EXIT
    say "stopping"
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap 'stop_all; exit 0' INT TERM
trap stop_all EXIT

# Plain FTP on loopback only (the password never leaves the machine); the
# account sees the upload directory and nothing else.
OMBRIX_SERVE_FTP_PASSWORD=$ftp_password /usr/bin/python3 - "$state/upload" "$ftp_port" >&2 <<'PYTHON' &
import logging, os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.WARNING)
authorizer = DummyAuthorizer()
authorizer.add_user("ombrix", os.environ.pop("OMBRIX_SERVE_FTP_PASSWORD"), sys.argv[1], perm="elw")
handler = type("Handler", (FTPHandler,), {"authorizer": authorizer, "banner": "ombrix local upload"})
FTPServer(("127.0.0.1", int(sys.argv[2])), handler).serve_forever(timeout=0.5)
PYTHON
pids+=($!)

OMBRIX_SERVER_LISTEN=127.0.0.1:$https_port \
OMBRIX_SERVER_CERT_FILE=$state/cert.pem OMBRIX_SERVER_KEY_FILE=$state/key.pem \
OMBRIX_SERVER_UPLOAD_DIR=$state/upload OMBRIX_SERVER_DATA_DIR=$state/data \
OMBRIX_SERVER_SALT=$salt "$repo/build/native/ombrix-server" &
pids+=($!)

for _ in $(seq 100); do
    if curl -fsS --cacert "$state/cert.pem" -o /dev/null "https://127.0.0.1:$https_port/api/processors" 2>/dev/null; then
        break
    fi
    for pid in "${pids[@]}"; do
        kill -0 "$pid" 2>/dev/null || { say "a server did not start (see above)"; exit 1; }
    done
    sleep 0.1
done

cat <<SETTINGS
export OMBRIX_FTP_HOST=127.0.0.1:$ftp_port
export OMBRIX_FTP_USER=ombrix
export OMBRIX_FTP_PASSWORD=$ftp_password
export OMBRIX_WEB_HOST=127.0.0.1:$https_port
export OMBRIX_CA_FILE=$state/cert.pem
# pages: https://127.0.0.1:$https_port/
SETTINGS
say "serving until Ctrl-C; results are kept in $state/data"
wait -n "${pids[@]}" || true
say "a server stopped on its own"
exit 1

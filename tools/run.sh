#!/usr/bin/env bash
# Sets up, builds and starts the program (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
BIN="${BUILD_DIR:-build}/bin/holvik"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$BIN" "$@"
fi
exec "$BIN" "$@"

#!/usr/bin/env bash
# Fast typing through a real X server: a generated register, xdotool typing into chapters 3 and 7
# at 0, 12 and 40 ms per key, every value read back with dbfread; once on a quiet machine and
# once with the grid pinned to one core kept busy. Needs the build (genregister and the pages
# tests), Xvfb and xdotool. Not part of the test command: its timing is the X server's.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD_DIR:-build}"
CHILD="$(find "$BUILD" -name test_register_pages -type f -perm -u+x | head -n1)"
GEN="$BUILD/bin/genregister"
[ -x "$GEN" ] && [ -n "$CHILD" ] || { echo "build genregister and test_register_pages first" >&2; exit 2; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "needs xvfb and xdotool (tools/setup.sh)" >&2; exit 2; }

WORK="$(mktemp -d)"
XPID=""
cleanup() { [ -n "$XPID" ] && kill "$XPID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

DISPLAY_NO=$(( 90 + RANDOM % 400 ))
while [ -e "/tmp/.X${DISPLAY_NO}-lock" ]; do DISPLAY_NO=$(( DISPLAY_NO + 1 )); done
Xvfb ":$DISPLAY_NO" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
export DISPLAY=":$DISPLAY_NO"
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

"$GEN" --households "${HOUSEHOLDS:-300}" --seed 11 --out "$WORK/data" >/dev/null
PY=/usr/bin/python3
status=0
"$PY" tools/typing_check.py --child "$CHILD" --data "$WORK/data" --delays "${DELAYS:-0,12,40}" || status=1
"$PY" tools/typing_check.py --child "$CHILD" --data "$WORK/data" --delays "${DELAYS:-0,12,40}" \
    --busy-core "${BUSY_CORE:-$(( $(nproc) - 1 ))}" || status=1
exit $status

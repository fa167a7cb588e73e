#!/usr/bin/env bash
# Fast typing into the program as shipped, through a real X server: a generated register of
# HOUSEHOLDS (10,000) households, xdotool typing into the household window at DELAYS (0, 12, 60)
# ms per key, every value read back with dbfread. SCENARIOS (all by default): chapters (2a, 3
# and 7 across households), navigation (a figure, ">", a figure...), overflow (a total too big),
# conflict (another machine's save mid-burst), escwait (Esc in a lock wait), cap12 and parcel
# (dialogs of dates and memos filled with Tab), members (three typed through the dialog's
# shortcuts in one burst). CONDITIONS picks among "quiet busy lock": quiet and busy (the program
# pinned to one core kept busy) run SCENARIOS; lock runs chapters with another writer holding
# the lock for 2 s.
# Prints one table row per scenario and delay (see docs/TYPING.md).
# Needs the build (holvik, genregister, the pages tests), Xvfb, xdotool, dbus and the
# accessibility bus (tools/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD_DIR:-build}"
PROGRAM="$BUILD/bin/holvik"
GEN="$BUILD/bin/genregister"
PAGES="$(find "$BUILD" -name test_register_pages -type f -perm -u+x | head -n1)"
[ -x "$PROGRAM" ] && [ -x "$GEN" ] && [ -n "$PAGES" ] || { echo "build holvik, genregister and test_register_pages first" >&2; exit 2; }
for tool in Xvfb xdotool dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "needs $tool (tools/setup.sh)" >&2; exit 2; }
done

if [ -z "${TYPING_SESSION:-}" ]; then
  # A session bus of its own, for the accessibility bus the driver reads the windows through.
  exec env TYPING_SESSION=1 dbus-run-session -- "$0" "$@"
fi

WORK="$(mktemp -d)"
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT

DISPLAY_NO=$(( 90 + RANDOM % 400 ))
while [ -e "/tmp/.X${DISPLAY_NO}-lock" ]; do DISPLAY_NO=$(( DISPLAY_NO + 1 )); done
Xvfb ":$DISPLAY_NO" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
export DISPLAY=":$DISPLAY_NO"
for _ in $(seq 300); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
PIDS+=($!)

TYPING_PLAN="$WORK/plan.json" QT_QPA_PLATFORM=offscreen "$PAGES" --gtest_filter=FastTypingChild.Plan \
    --gtest_also_run_disabled_tests >"$WORK/plan.log" 2>&1 || { cat "$WORK/plan.log"; exit 1; }
# REGISTER names one generated before (copied for each run, never changed).
DATA="${REGISTER:-$WORK/data}"
[ -n "${REGISTER:-}" ] || "$GEN" --households "${HOUSEHOLDS:-10000}" --seed 11 --out "$DATA" >/dev/null

PY=/usr/bin/python3
run() { "$PY" tools/typing_check.py --program "$PROGRAM" --plan "$WORK/plan.json" --data "$DATA" \
          --delays "${DELAYS:-0,12,60}" "$@"; }
SCEN="$(echo ${SCENARIOS:-chapters navigation overflow conflict escwait cap12 parcel members} | tr ' ' ',')"
echo "| scenario | condition | delay per key | typed | lost | misplaced | cut | contradicted | crashes |"
echo "|---|---|---|---|---|---|---|---|---|"
status=0
for condition in ${CONDITIONS:-quiet busy lock}; do
  case "$condition" in
    quiet) run --scenarios "$SCEN" || status=1 ;;
    busy) run --scenarios "$SCEN" --busy-core "${BUSY_CORE:-$(( $(nproc) - 1 ))}" || status=1 ;;
    lock) run --scenarios chapters --lock || status=1 ;;
  esac
done
exit $status

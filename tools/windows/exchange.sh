#!/usr/bin/env bash
# A register and its backups between the two builds: the Windows build (under wine64) opens a
# generated register, saves a chapter in the household window and makes a backup from the menu;
# the Linux build loads that backup from its menu and must get the folder back byte for byte.
# Then the same the other way round.
#
#   tools/windows/exchange.sh [households]      (after tools/windows/build.sh and the Linux build in build/)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
CACHE=${HOLVIK_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/holvik-win}
PREFIX=$CACHE/prefix
OUT=${OUT:-$ROOT/build-win}
LINUX=${LINUX_BUILD:-$ROOT/build}
HOUSEHOLDS=${1:-2000}
WINTEST=$OUT/cmake/tests/test_app_program.exe
for f in "$WINTEST" "$LINUX/tests/test_app_program" "$LINUX/bin/genregister"; do
  [ -f "$f" ] || { echo "exchange.sh: $f is missing; build both first" >&2; exit 2; }
done
. "$ROOT/tools/windows/wine-env.sh"
export QT_QPA_PLATFORM=offscreen
DIR=$OUT/exchange
rm -rf "$DIR"; mkdir -p "$DIR/win" "$DIR/linux"
"$LINUX/bin/genregister" --households "$HOUSEHOLDS" --seed 11 --out "$DIR/win/Register" >"$DIR/genregister.log"
cp -r "$DIR/win/Register" "$DIR/linux/Register"

failed=0
step() { # what, dir, then the command
  local what=$1 dir=$2; shift 2
  local log="$dir/$(echo "$what" | tr -c 'A-Za-z0-9\n' _ | cut -c1-40).log"
  printf '%-62s ' "$what"
  # A program that faults under Wine may still end with 0: the test must say it passed.
  if "$@" >"$log" 2>&1 && grep -q '^\[  PASSED  \] 1 test' "$log"; then echo ok
  else echo FAILED; failed=1; fi
}
win() { HOLVIK_EXCHANGE_DIR=$(winpath "$1") "$WINE" "$WINTEST" --gtest_filter="$2"; }
linux() { HOLVIK_EXCHANGE_DIR=$1 "$LINUX/tests/test_app_program" --gtest_filter="$2"; }

step "Windows: chapter saved, backup made ($HOUSEHOLDS households)" "$DIR/win" \
  win "$DIR/win" 'Program.ChapterSavedThenBackupMade'
step "Linux: that backup loaded, folder identical" "$DIR/win" \
  linux "$DIR/win" 'Program.BackupLoadedGivesBackTheFolderBackedUp'
step "Linux: chapter saved, backup made ($HOUSEHOLDS households)" "$DIR/linux" \
  linux "$DIR/linux" 'Program.ChapterSavedThenBackupMade'
step "Windows: that backup loaded, folder identical" "$DIR/linux" \
  win "$DIR/linux" 'Program.BackupLoadedGivesBackTheFolderBackedUp'
[ $failed -eq 0 ] && echo "exchange: all passed" || echo "exchange: FAILED (logs in $DIR)"
exit $failed

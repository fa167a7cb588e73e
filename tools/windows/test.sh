#!/usr/bin/env bash
# Runs the Windows build's test executables under wine64 on the offscreen platform and reports
# passed/failed as the Linux run does.
#
#   tools/windows/test.sh [name-regex]     (after tools/windows/build.sh)
#   JOBS=N   test executables run side by side (default 1)
#
# A test that needs an outside reader (LibreOffice, Debian's Python, xmllint) fails at once
# with the mark "[outside reader]": those are Linux programs a Windows process under Wine cannot
# run. Such tests are listed apart with the reader they need, not counted as failed.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
CACHE=${HOLVIK_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/holvik-win}
PREFIX=$CACHE/prefix
OUT=${OUT:-$ROOT/build-win}
FILTER=${1:-.}
BIN=$OUT/cmake/tests
if ! ls "$BIN"/test_*.exe >/dev/null 2>&1; then
  echo "test.sh: no test executables in $BIN; run tools/windows/build.sh first" >&2
  exit 2
fi

. "$ROOT/tools/windows/wine-env.sh"
export QT_QPA_PLATFORM=offscreen
# A crashing test program ends at once instead of waiting on Wine's debugger.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winedbg.exe=d"
RESULTS=$OUT/test-results
rm -rf "$RESULTS"; mkdir -p "$RESULTS" "$OUT/test-output"
export TEST_OUTPUT_DIR=$(winpath "$OUT/test-output")
# The offscreen platform on Windows reads its fonts from one folder (QT_QPA_FONTDIR, which the
# test main sets from TEST_FONT_DIR): the families the Linux run gets from fontconfig, so the
# windows measure alike.
FONTS=$OUT/test-fonts
mkdir -p "$FONTS"
cp -u /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf \
  /usr/share/fonts/truetype/liberation/LiberationSans-*.ttf "$FONTS"/
export TEST_FONT_DIR=$(winpath "$FONTS")  # Wine passes no QT_ variable on

run_one() {
  local exe=$1 name
  name=$(basename "$exe" .exe)
  timeout 1800 "$WINE" "$exe" --gtest_filter='-Child.*:*Child.*:*.Child*:*Child' \
    --gtest_output="xml:$(winpath "$RESULTS/$name.xml")" >"$RESULTS/$name.log" 2>&1
  printf '%-50s exit %s\n' "$name" "$?"
}
export -f run_one winpath
export WINE RESULTS
for exe in "$BIN"/test_*.exe; do
  [[ $(basename "$exe" .exe) =~ $FILTER ]] && printf '%s\0' "$exe"
done | xargs -0 -r -n 1 -P "${JOBS:-1}" bash -c 'run_one "$1"' _

python3 - "$RESULTS" <<'EOF'
import glob, os, re, sys
import xml.etree.ElementTree as ET
results = sys.argv[1]
passed, failed, crashed, skipped = 0, [], [], []
for path in sorted(glob.glob(os.path.join(results, '*.log'))):
    name = os.path.basename(path)[:-4]
    xml = os.path.join(results, name + '.xml')
    if not os.path.exists(xml):
        crashed.append(name)
        continue
    # A failure message may carry bytes XML does not allow (a program's raw output).
    with open(xml, 'rb') as f:
        text = f.read().decode('utf-8', 'replace')
    text = re.sub('[\x00-\x08\x0b\x0c\x0e-\x1f]', '?', text)
    for case in ET.fromstring(text).iter('testcase'):
        if case.get('result', 'completed') == 'suppressed' or case.get('status') == 'notrun':
            continue
        test = f"{name}: {case.get('classname')}.{case.get('name')}"
        messages = [f.get('message', '') for f in case.findall('failure')]
        readers = sorted({m.group(1) for t in messages for m in re.finditer(r'\[outside reader\] ([^:\s]+)', t)})
        if readers:
            skipped.append(f"{test}: needs {', '.join(readers)}, a Linux program Wine cannot run")
        elif messages:
            failed.append(test)
        elif case.find('skipped') is None:
            passed += 1
total = passed + len(failed)
pct = 100 * passed // total if total else 0
print(f"\n{pct}% tests passed, {len(failed)} tests failed out of {total}")
for f in failed:
    print("  FAILED", f)
for c in crashed:
    print("  NO RESULT (crashed or timed out; see its .log)", c)
for s in skipped:
    print("  NOT RUN", s)
sys.exit(1 if failed or crashed else 0)
EOF

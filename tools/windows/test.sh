#!/usr/bin/env bash
# Runs the Windows build's test executables under wine64 on the offscreen platform and reports
# passed/failed as the Linux run does.
#
#   tools/windows/test.sh [name-regex]     (after tools/windows/build.sh)
#
# Executables whose tests start an outside reader (LibreOffice, Debian's Python, xmllint) are
# left out: those are Linux programs a Windows process under Wine cannot start. They are listed.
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
RESULTS=$OUT/test-results
rm -rf "$RESULTS"; mkdir -p "$RESULTS" "$OUT/test-output"
export TEST_OUTPUT_DIR=$(winpath "$OUT/test-output")

# The folder each executable is made of: tests/A/B/C -> test_A_B_C.
declare -A SOURCES
while IFS= read -r d; do
  rel=${d#"$ROOT"/tests/}
  SOURCES[test_${rel//\//_}]=$d
done < <(find "$ROOT/tests" -mindepth 1 -maxdepth 3 -type d)

skipped=()
for exe in "$BIN"/test_*.exe; do
  name=$(basename "$exe" .exe)
  [[ $name =~ $FILTER ]] || continue
  src=${SOURCES[$name]:-}
  if [ -n "$src" ] && grep -qlE 'outsideProgram|debianPython|libreOfficeConvert|checkPrinted|checkDocument|soffice' "$src"/*.cpp 2>/dev/null; then
    skipped+=("$name: starts an outside reader (Linux program)")
    continue
  fi
  printf '%-50s ' "$name"
  timeout 1800 "$WINE" "$exe" --gtest_filter='-Child.*:*Child.*:*.Child*:*Child' \
    --gtest_output="xml:$(winpath "$RESULTS/$name.xml")" >"$RESULTS/$name.log" 2>&1
  echo "exit $?"
done

python3 - "$RESULTS" "${skipped[@]}" <<'EOF'
import glob, os, sys
import xml.etree.ElementTree as ET
results, skipped = sys.argv[1], sys.argv[2:]
passed, failed, crashed = 0, [], []
for path in sorted(glob.glob(os.path.join(results, '*.log'))):
    name = os.path.basename(path)[:-4]
    xml = os.path.join(results, name + '.xml')
    if not os.path.exists(xml):
        crashed.append(name)
        continue
    for case in ET.parse(xml).getroot().iter('testcase'):
        if case.get('result', 'completed') == 'suppressed' or case.get('status') == 'notrun':
            continue
        if case.find('failure') is not None:
            failed.append(f"{name}: {case.get('classname')}.{case.get('name')}")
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

#!/usr/bin/env bash
# Smoke test of what a clerk gets: the installer alone, in a fresh Wine prefix with nothing of
# the build on any path (no WINEPATH, no Qt plugin path), once for an account named in plain
# letters and once each for "Mădălina" and "Ștefan Țurcanu" (s and t with the comma below, as a
# Romanian keyboard types them) on a Romanian system, whose ANSI code page must be 1250.
#
#   tools/windows/smoke.sh [holvik-setup.exe]        (after tools/windows/build.sh)
#
# In each prefix:
#   1. holvik-setup.exe /S installs into %LOCALAPPDATA%\Programs\HOLVIK-C: the program, its Qt
#      plugins (the Schannel TLS back end among them), the Start-menu entry, the .zqe file type
#      (the installed program opens it, with its own icon) and the uninstall entry. The
#      program's icon is the resource Qt gives every window (IDI_ICON1), and the Start-menu
#      entry starts the program in its install folder.
#   2. TLS: tlscheck.exe of the build, run from the installed folder so that it loads what the
#      installer put there, reports QSslSocket::supportsSsl() and the schannel back end; it is
#      removed again before the uninstall.
#   3. holvik.exe opens a generated register archive named on its command line (as a double
#      click on a .zqe does) and shows its main window; the register is unpacked into the
#      account's data folder, whose name carries the account's letters.
#   4. The clerk's documents: smokedriver.exe of the build (the program's own start and wiring,
#      tools/smokedriver.cpp), run from the installed folder on the same register, makes a report
#      ("Totaluri pe capitole", .xlsx), the first household's register page (.docx) and a
#      certificate, answering every message as its safe button would; it is removed again
#      before the uninstall. Each document must lie in the account's Documents folder and be
#      read by LibreOffice here: the page and the certificate name the same household, the
#      certificate is .docx where the PC has LibreOffice and RTF where it has none (as here).
#      The driver runs twice, each run a restart that reads the settings the run before wrote:
#      every folder the machine's settings name (program, backups, certificates) exists, the
#      second run's certificate lies in the certificates' folder they name, and no message the
#      driver met says that a folder is missing or that something failed.
#   5. The uninstaller removes the program, the Start-menu entry, the file type and the
#      uninstall entry; the register's folder and the documents stay.
# Needs: the Windows build (build-win/), the Linux build's register generator (build/bin), Wine,
# Xvfb (xvfb-run), xdotool and LibreOffice. Ends with "smoke: passed" or the first check that
# failed.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=${OUT:-$ROOT/build-win}
SETUP=$(realpath "${1:-$OUT/holvik-setup.exe}")
TLSCHECK=$OUT/cmake/bin/tlscheck.exe
DRIVER=$OUT/cmake/bin/smokedriver.exe
GENERATOR=$ROOT/build/bin/genregister
HOUSEHOLDS=${HOUSEHOLDS:-200}
WAIT=${WAIT:-180}   # seconds a step may take under Wine on a loaded machine

fail() { echo "smoke: FAILED: $*" >&2; exit 1; }
say() { printf '== %s\n' "$*"; }

for f in "$SETUP" "$TLSCHECK" "$DRIVER" "$GENERATOR"; do
  [ -f "$f" ] || fail "$f is missing (tools/windows/build.sh, tools/setup.sh)"
done
for t in xvfb-run xdotool python3 soffice; do
  command -v "$t" >/dev/null || fail "$t is missing"
done
# Wine takes the Windows locale and code page from the Unix locale, which must exist.
locale -a | grep -qix 'ro_RO.utf8' ||
  fail "the ro_RO.UTF-8 locale is missing (enable it in /etc/locale.gen, run locale-gen)"
INSPECT=$ROOT/tools/windows/wininspect.py
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$WINE" ] || fail "wine64 is missing"
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# The program's windows need a display: the whole test runs on its own virtual one.
if [ -z "${SMOKE_DISPLAY_READY:-}" ]; then
  export SMOKE_DISPLAY_READY=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

WORK=$(mktemp -d)
cleanup() {
  local p
  for p in "$WORK"/prefix-*; do
    if [ -d "$p" ]; then WINEPREFIX=$p "$WINESERVER" -k >/dev/null 2>&1 || true; fi
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

# Nothing of the build machine reaches the prefix.
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM QT_QPA_FONTDIR WINEDLLPATH
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d;winedbg.exe=d"

winpath() { printf 'Z:%s' "${1//\//\\}"; }

# A generated register, packed as the program's backup archive (.zqe): a count, then for each
# file its name (Windows-1250), its size and one zlib stream; integers 32-bit little-endian.
# The database engine's own files ("dbf-*": lock, journal) stay out, as the program's backups
# leave them out: an archive carrying them is refused.
say "generating a register of $HOUSEHOLDS households"
"$GENERATOR" --households "$HOUSEHOLDS" --seed 82 --out "$WORK/register" >"$WORK/generator.log" 2>&1 ||
  fail "the register generator: $(tail -n 3 "$WORK/generator.log")"
python3 - "$WORK/register" "$WORK/registru.zqe" <<'EOF'
import os, struct, sys, zlib
folder, out = sys.argv[1], sys.argv[2]
names = sorted(n for n in os.listdir(folder)
               if os.path.isfile(os.path.join(folder, n)) and not n.lower().startswith(("dbf-", ".")))
with open(out, "wb") as f:
    f.write(struct.pack("<i", len(names)))
    for n in names:
        data = open(os.path.join(folder, n), "rb").read()
        raw = n.encode("cp1250")
        f.write(struct.pack("<i", len(raw)) + raw + struct.pack("<i", len(data)) + zlib.compress(data))
EOF

# reg_value <key> : the default value of a key of the prefix's registry ("" when absent).
reg_value() {
  "$WINE" reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^.*REG_SZ[[:space:]]*//p' | head -n1
}
reg_has() { "$WINE" reg query "$1" >/dev/null 2>&1; }

# text_of <document> : the document's text as LibreOffice reads it (a workbook's first sheet as CSV).
text_of() {
  local out=$WORK/text filter=txt:Text
  case $1 in *.xlsx) filter=csv ;; esac
  rm -rf "$out"; mkdir -p "$out"
  timeout "$WAIT" soffice -env:UserInstallation="file://$WORK/office" --headless --convert-to "$filter" \
    --outdir "$out" "$1" >/dev/null 2>&1 || true
  cat "$out"/* 2>/dev/null || true
}

# check_documents <Documents folder> : the report, the register page and the certificate the
# driver made, each where the clerk finds it and as LibreOffice reads it.
check_documents() {
  local docs=$1 report page certificate text id f
  # Numbered in the order made: the report first, then the page (with its annex workbook when
  # the household's rows overflow it).
  report=$(compgen -G "$docs/HOLVIK-C/Rap*.xlsx" | sort -V | head -n1) || true
  page=$(compgen -G "$docs/HOLVIK-C/Rap*.docx" | sort -V | head -n1) || true
  certificate=$(compgen -G "$docs/Adeverinte_HOLVIK/*.docx" || compgen -G "$docs/Adeverinte_HOLVIK/*.rtf") || true
  certificate=$(head -n1 <<<"$certificate")
  [ -n "$report" ] || fail "no report in $docs/HOLVIK-C"
  [ -n "$page" ] || fail "no register page in $docs/HOLVIK-C"
  [ -n "$certificate" ] || fail "no certificate in $docs/Adeverinte_HOLVIK"
  text=$(text_of "$report")
  grep -q "REGISTRU AGRICOL" <<<"$text" || fail "LibreOffice does not read the report $report"
  echo "   report ${report#"$docs"/}: $(grep -c . <<<"$text") rows"
  text=$(text_of "$page")
  grep -q "REGISTRUL AGRICOL" <<<"$text" || fail "LibreOffice does not read the register page $page"
  id=$(grep -A1 -x "CNP / CIF" <<<"$text" | tail -n1 | tr -dc '0-9')
  [ ${#id} -eq 13 ] || fail "the register page names no household head's code"
  echo "   register page ${page#"$docs"/}: $(wc -c <<<"$text") characters, the head's code $id"
  text=$(text_of "$certificate")
  grep -q "ADEVERIN" <<<"$text" || fail "LibreOffice does not read the certificate $certificate"
  grep -q "CNP $id" <<<"$text" || fail "the certificate does not name the register page's household ($id)"
  echo "   certificate ${certificate#"$docs"/}: $(wc -c <<<"$text") characters, the same household"
  for f in "$docs"/HOLVIK-C/* "$docs"/Adeverinte_HOLVIK/*; do
    [ -n "$(text_of "$f" | tr -d '[:space:],')" ] || fail "LibreOffice reads nothing in $f"
  done
  echo "   every document there read: $(cd "$docs" && find HOLVIK-C Adeverinte_HOLVIK -type f | sort | tr '\n' ' ')"
}

# unix_path <Windows path in the prefix> : where it lies here ("" for another drive).
unix_path() {
  case $1 in
    [Cc]:\\*) local rest=${1:3}; printf '%s/drive_c/%s' "$WINEPREFIX" "${rest//\\//}" ;;
    *) printf '' ;;
  esac
}

# check_settings_folders <DUV.dII> : every folder the machine's settings name exists; prints
# the certificates' folder.
check_settings_folders() {
  local file=$1 key value path
  [ -f "$file" ] || fail "no machine settings $file"
  for key in CALE CALESALVARI CALEADEV; do
    value=$(python3 "$INSPECT" setting "$file" 68 "$key") || fail "the machine settings name no $key"
    path=$(unix_path "$value")
    [ -n "$path" ] && [ -d "$path" ] || fail "$key names \"$value\", a folder that does not exist"
    echo "   $key = $value" >&2
  done
  python3 "$INSPECT" setting "$file" 68 CALEADEV
}

# judge_messages <driver log> : no message the driver met says a folder is missing or that
# something failed.
judge_messages() {
  local bad
  bad=$(tr -d '\r' <"$1" | grep -E '^ +message: ' |
        grep -E 'Stabiliti mai intai|Eroare|nu s-a putut|Nu pot|NU este|nu exista' || true)
  [ -z "$bad" ] || fail "messages the clerk should not meet: $bad"
}

# run_driver <account> <log> : smokedriver.exe from the installed folder on the register.
run_driver() {
  local rc=0
  cp "$DRIVER" "$programs/smokedriver.exe"
  timeout "$((3 * WAIT))" "$WINE" "$winprograms\\smokedriver.exe" "C:\\users\\$1\\registru.zqe" \
    >"$2" 2>/dev/null || rc=$?
  rm -f "$programs/smokedriver.exe"
  "$WINESERVER" -k || true
  "$WINESERVER" -w || true
  tr -d '\r' <"$2" | sed 's/^/   /'
  [ "$rc" -eq 0 ] || fail "the documents were not all made (exit $rc)"
  judge_messages "$2"
}

# run_account <account> <locale> <ANSI code page expected, "" for any>
run_account() {
  local account=$1 locale=$2 want_acp=$3
  export WINEPREFIX=$WORK/prefix-$((++PREFIXES))
  export WINEUSERNAME=$account USER=$account LC_ALL=$locale LANG=$locale
  # Wine links the account's Documents and Desktop to the Unix home's: a home of its own, so
  # nothing the program writes there reaches this machine's user.
  export HOME=$WORK/home-$PREFIXES XDG_CONFIG_HOME=$WORK/home-$PREFIXES/.config
  mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME"
  say "account \"$account\" ($locale): a fresh prefix"
  "$WINE" wineboot --init >/dev/null 2>&1 || true
  "$WINESERVER" -w
  local home=$WINEPREFIX/drive_c/users/$account
  [ -d "$home" ] || fail "Wine did not name the account \"$account\" (no $home)"
  local acp
  acp=$("$WINE" reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2>/dev/null |
        tr -d '\r' | sed -n 's/^.*REG_SZ[[:space:]]*//p')
  echo "   ANSI code page $acp"
  [ -z "$want_acp" ] || [ "$acp" = "$want_acp" ] || fail "ANSI code page $acp, not $want_acp"
  programs=$home/AppData/Local/Programs/HOLVIK-C
  winprograms="C:\\users\\$account\\AppData\\Local\\Programs\\HOLVIK-C"
  local data=$home/AppData/Local/HOLVIK-C
  local menu=$home/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/H.O.LVIK.lnk

  say "installing"
  "$WINE" "$(winpath "$SETUP")" /S
  "$WINESERVER" -w
  for f in holvik.exe qt.conf uninstall.exe platforms/qwindows.dll tls/qschannelbackend.dll; do
    [ -f "$programs/$f" ] || fail "not installed: $programs/$f"
  done
  [ -f "$menu" ] || fail "no Start-menu entry ($menu)"
  [ "$(reg_value 'HKCU\Software\Classes\.zqe')" = zqefile ] || fail ".zqe is not registered"
  case $(reg_value 'HKCU\Software\Classes\zqefile\shell\open\command') in
    *'\Programs\HOLVIK-C\holvik.exe" "%1"') ;;
    *) fail ".zqe does not open with the installed program" ;;
  esac
  case $(reg_value 'HKCU\Software\Classes\zqefile\DefaultIcon') in
    *'\Programs\HOLVIK-C\holvik.exe,0') ;;
    *) fail "the .zqe icon is not the program's own" ;;
  esac
  reg_has 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\HOLVIK-C' || fail "no uninstall entry"
  local icons workdir
  icons=$(python3 "$INSPECT" icon-names "$programs/holvik.exe") || fail "holvik.exe's resources cannot be read"
  grep -qw IDI_ICON1 <<<"$icons" || fail "holvik.exe's icon is not IDI_ICON1 (its icons: $icons): windows show the generic one"
  workdir=$(python3 "$INSPECT" lnk-workdir "$menu") || fail "the Start-menu entry has no working folder"
  [ "${workdir,,}" = "${winprograms,,}" ] || fail "the Start-menu entry starts in $workdir, not $winprograms"
  echo "   icon IDI_ICON1; the Start-menu entry starts in $workdir"

  say "TLS from the installed folder"
  cp "$TLSCHECK" "$programs/tlscheck.exe"
  local tls
  tls=$(timeout "$WAIT" "$WINE" "$winprograms\\tlscheck.exe" 2>&1 | tr -d '\r') || true
  rm -f "$programs/tlscheck.exe"
  echo "   $tls"
  case $tls in
    *supportsSsl=1*backend=schannel*) ;;
    *) fail "no TLS in the installed program: $tls" ;;
  esac

  say "starting holvik.exe on the register"
  cp "$WORK/registru.zqe" "$home/registru.zqe"
  "$WINE" "$winprograms\\holvik.exe" "C:\\users\\$account\\registru.zqe" >"$WORK/holvik.log" 2>&1 &
  disown   # ended with the prefix below, without a word from the shell
  local started=
  for ((i = 0; i < WAIT; i++)); do
    if xdotool search --onlyvisible --name '^H\.O\.LVIK  ver\.' >/dev/null 2>&1; then
      started=1; break
    fi
    sleep 1
  done
  if [ -z "$started" ]; then
    echo "   windows shown:" >&2
    xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | sed 's/^/     /' >&2 || true
    fail "the main window did not come up within $WAIT s"
  fi
  compgen -G "$data/TmpReg/DIR*/Data/*.dbf" >/dev/null || compgen -G "$data/TmpReg/DIR*/Data/*.DBF" >/dev/null ||
    fail "the register was not unpacked into $data/TmpReg"
  # The program is ended with its prefix: the register archive is not written back.
  "$WINESERVER" -k || true
  "$WINESERVER" -w || true

  say "the clerk's documents, made from the installed folder"
  run_driver "$account" "$WORK/driver.log"
  check_documents "$home/Documents"
  local settings=$home/AppData/Roaming/HOLVIK-C/DUV.dII certificates made
  certificates=$(check_settings_folders "$settings")

  say "a restart: the folders read back, a certificate made in them"
  run_driver "$account" "$WORK/driver2.log"
  certificates=$(check_settings_folders "$settings")
  made=$(compgen -G "$(unix_path "$certificates")/*.docx" || compgen -G "$(unix_path "$certificates")/*.rtf" || true)
  [ "$(grep -c . <<<"$made")" -ge 2 ] ||
    fail "the restart made no certificate in \"$certificates\" ($(tr '\n' ' ' <<<"$made"))"
  echo "   certificates in $certificates: $(grep -c . <<<"$made")"

  say "uninstalling"
  # From where it is installed: it takes the file type away only while that names this copy.
  "$WINE" "$winprograms\\uninstall.exe" /S
  "$WINESERVER" -w
  [ ! -e "$programs" ] || fail "left after the uninstall: $(find "$programs" | head -n 5)"
  [ ! -e "$menu" ] || fail "the Start-menu entry is left"
  reg_has 'HKCU\Software\Classes\.zqe' && fail "the .zqe file type is left"
  reg_has 'HKCU\Software\Classes\zqefile' && fail "the zqefile class is left"
  reg_has 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\HOLVIK-C' && fail "the uninstall entry is left"
  [ -d "$data" ] || fail "the uninstall took the register's folder $data"
  compgen -G "$home/Documents/HOLVIK-C/Rap*" >/dev/null || fail "the uninstall took the documents"
  "$WINESERVER" -k || true
  say "account \"$account\": passed"
}

PREFIXES=0
programs= winprograms=
run_account clerk C.UTF-8 ""
run_account "Mădălina" ro_RO.UTF-8 1250
run_account "Ștefan Țurcanu" ro_RO.UTF-8 1250
echo "smoke: passed"

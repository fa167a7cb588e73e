#!/usr/bin/env bash
# Makes the clerk's installer from the packed program folder (tools/windows/holvik.nsi).
#
#   tools/windows/installer.sh <packed folder> <holvik-setup.exe>
#
# Called by build.sh after the zip. The installer's file lists are written here from the
# folder, so that the uninstaller removes exactly what was installed and nothing else.
# $INSTDIR in the lists is NSIS's own variable, written as it stands.
# shellcheck disable=SC2016
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SRC=$(cd "$1" && pwd)
OUTFILE=$2
[ -f "$SRC/holvik.exe" ] || { echo "installer.sh: no holvik.exe in $SRC" >&2; exit 2; }
command -v makensis >/dev/null || { echo "installer.sh: makensis missing (Debian package nsis)" >&2; exit 2; }

LISTS=$(mktemp -d)
trap 'rm -rf "$LISTS"' EXIT

# A path below the packed folder as the installed copy names it: "" or "\sub\name".
winrel() { local r=${1#"$SRC"}; printf '%s' "${r//\//\\}"; }

: >"$LISTS/install.nsh"
: >"$LISTS/uninstall.nsh"
while IFS= read -r -d '' dir; do
  printf 'SetOutPath "$INSTDIR%s"\n' "$(winrel "$dir")" >>"$LISTS/install.nsh"
  while IFS= read -r -d '' file; do
    case $file in
      *'"'* | *'$'* | *'`'*) echo "installer.sh: a packed file name NSIS cannot quote: $file" >&2; exit 1 ;;
    esac
    printf 'File "%s"\n' "$file" >>"$LISTS/install.nsh"
    printf 'Delete "$INSTDIR%s"\n' "$(winrel "$file")" >>"$LISTS/uninstall.nsh"
  done < <(find "$dir" -mindepth 1 -maxdepth 1 -type f -print0 | sort -z)
done < <(find "$SRC" -type d -print0 | sort -z)
# Folders after their files, the deepest first; RMDir leaves a folder that is not empty.
while IFS= read -r -d '' dir; do
  printf 'RMDir "$INSTDIR%s"\n' "$(winrel "$dir")" >>"$LISTS/uninstall.nsh"
done < <(find "$SRC" -mindepth 1 -type d -print0 | sort -rz)

VERSION=$(sed -n 's/^project([^)]* VERSION \([0-9][0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
[ -n "$VERSION" ] || { echo "installer.sh: no version in CMakeLists.txt" >&2; exit 1; }
BUILD=$((10#${VERSION#*.}))
mkdir -p "$(dirname "$OUTFILE")"
rm -f "$OUTFILE"
makensis -V2 -NOCD -DVERSION="$VERSION" -DFILEVERSION="${VERSION%%.*}.0.$BUILD.0" \
  -DICON="$ROOT/resources/desktop/holvik.ico" -DFILES="$LISTS" -DOUTFILE="$OUTFILE" \
  "$ROOT/tools/windows/holvik.nsi"
[ -f "$OUTFILE" ]

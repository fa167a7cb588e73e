# Sourced by build.sh and test.sh: Wine set up to run the Windows build's programs, with the
# library cache's and the tool chain's DLLs on its search path. Needs CACHE and PREFIX.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=${WINEPREFIX:-$CACHE/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
_gccdir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
export WINEPATH="$(winpath "$PREFIX/bin");$(winpath "$_gccdir");$(winpath /usr/x86_64-w64-mingw32/lib)"
export QT_PLUGIN_PATH=$(winpath "$PREFIX/plugins")
[ -f "$WINEPREFIX/system.reg" ] || "$WINE" wineboot --init >/dev/null 2>&1 || true

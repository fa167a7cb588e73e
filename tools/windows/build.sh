#!/usr/bin/env bash
# Cross-builds the program for 64-bit Windows and packs it with everything it needs to run.
#
#   tools/windows/build.sh            -> build-win/holvik/ (folder), build-win/holvik-win64.zip
#                                        and the clerk's installer build-win/holvik-setup.exe
#
# The Windows libraries (Qt and the rest) are built once from Debian's sources into
# $HOLVIK_WIN_CACHE (default ~/.cache/holvik-win) and reused on later runs; each stage leaves
# a stamp there. JOBS (default 4) and NICE (default 15) bound the load on a shared machine.
# STAGES=libs builds only the library cache (deps: all of it but Qt);
# STAGES=app only the program and its package (its logs in $OUT/logs).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
CACHE=${HOLVIK_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/holvik-win}
PREFIX=$CACHE/prefix
SRC=$CACHE/src
BLD=$CACHE/build
LOGS=$CACHE/logs
OUT=${OUT:-$ROOT/build-win}
JOBS=${JOBS:-4}
NICE=${NICE:-15}
STAGES=${STAGES:-all}
TOOLCHAIN=$ROOT/tools/windows/mingw-w64.cmake
export HOLVIK_WIN_PREFIX=$PREFIX
mkdir -p "$PREFIX" "$SRC" "$BLD" "$LOGS"

say() { printf '== %s\n' "$*"; }
run_logged() { # name cmd... : output to the stage's log; its tail on failure
  local name=$1; shift
  if ! nice -n "$NICE" "$@" >>"$LOGS/$name.log" 2>&1; then
    tail -n 40 "$LOGS/$name.log" >&2
    echo "build.sh: stage $name failed; full log: $LOGS/$name.log" >&2
    exit 1
  fi
}
done_stage() { [ -f "$CACHE/stamp.$1" ]; }
mark_stage() { touch "$CACHE/stamp.$1"; }

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_toolchain() {
  local pkgs=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
              binutils-mingw-w64-x86-64 wine64 dpkg-dev cmake ninja-build pkg-config
              qt6-base-dev-tools qt6-base-dev zip unzip xz-utils nsis
              fonts-dejavu-core fonts-liberation)  # the fonts test.sh gives the offscreen tests
  local missing=() p
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # Debian's source packages: the libraries are built from the same code the host runs.
  if ! grep -rqs '^Types: deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    as_root tee /etc/apt/sources.list.d/holvik-deb-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    missing+=(__update__)
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing the cross tool chain"
    as_root apt-get -o DPkg::Lock::Timeout=900 update -q
    local real=()
    for p in "${missing[@]}"; do [ "$p" = __update__ ] || real+=("$p"); done
    [ ${#real[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive as_root \
      apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${real[@]}"
  fi
}

# fetch <source package>: unpacks Debian's source into $SRC/<package>/ (upstream tree only).
fetch() {
  local pkg=$1
  [ -d "$SRC/$pkg" ] && return 0
  say "source $pkg"
  local tmp=$SRC/.fetch-$pkg
  rm -rf "$tmp"; mkdir -p "$tmp"
  (cd "$tmp" && apt-get source -q "$pkg") >>"$LOGS/fetch-$pkg.log" 2>&1 || {
    tail -n 20 "$LOGS/fetch-$pkg.log" >&2; echo "build.sh: apt-get source $pkg failed" >&2; exit 1; }
  local dir
  dir=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)
  mv "$dir" "$SRC/$pkg"
  rm -rf "$tmp"
}

cmake_install() { # name srcdir builddir [cmake args...]: configured, built and installed into the cache
  local name=$1 srcdir=$2 bdir=$3; shift 3
  run_logged "$name" cmake -S "$srcdir" -B "$bdir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" "$@"
  run_logged "$name" cmake --build "$bdir" -j "$JOBS"
  run_logged "$name" cmake --install "$bdir"
}

cmake_lib() { # name srcdir [cmake args...]
  local name=$1 srcdir=$2; shift 2
  done_stage "$name" && return 0
  say "building $name for Windows"
  # An unfinished build folder is resumed (Qt's takes hours); one never configured starts clean.
  [ -f "$BLD/$name/CMakeCache.txt" ] || rm -rf "${BLD:?}/$name"
  cmake_install "$name" "$srcdir" "$BLD/$name" "$@"
  mark_stage "$name"
}

build_qt() {
  done_stage qtbase && return 0
  fetch qt6-base
  # The 6.4 print engine and window plugin reach for the DirectWrite font engine and font
  # database whenever DirectWrite is on, but those are built only with Direct2D, off here.
  sed -i 's/^#if QT_CONFIG(directwrite\(3\?\))$/#if QT_CONFIG(directwrite\1) \&\& QT_CONFIG(direct2d)/' \
    "$SRC/qt6-base/src/printsupport/platform/windows/qprintengine_win.cpp" \
    "$SRC/qt6-base/src/plugins/platforms/windows/qwindowsintegration.cpp"
  # Its window code reaches for the GL loader whenever dynamic GL is on, though OpenGL is off.
  sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
    "$SRC/qt6-base/src/plugins/platforms/windows/qwindowswindow.cpp"
  # Only the modules the program links; Qt's own copies of the image and text libraries.
  # No tablet events: Debian's source leaves out the header their Windows support needs.
  cmake_lib qtbase "$SRC/qt6-base" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DQT_BUILD_BENCHMARKS=OFF -DQT_GENERATE_SBOM=OFF \
    -DFEATURE_sql=OFF -DFEATURE_concurrent=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_gif=ON -DFEATURE_ico=ON -DFEATURE_jpeg=ON -DFEATURE_png=ON \
    -DFEATURE_testlib=ON -DFEATURE_printsupport=ON -DFEATURE_network=ON \
    -DFEATURE_sql_sqlite=OFF -DFEATURE_dbus_linked=OFF -DFEATURE_direct2d=OFF \
    -DFEATURE_tabletevent=OFF
}

build_deps() {
  fetch zlib
  build_zlib
  fetch sqlite3
  build_sqlite
  fetch pugixml
  cmake_lib pugixml "$SRC/pugixml" -DBUILD_SHARED_LIBS=ON -DPUGIXML_BUILD_TESTS=OFF
  fetch libzip
  cmake_lib libzip "$SRC/libzip" -DBUILD_SHARED_LIBS=ON -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF \
    -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DBUILD_OSSFUZZ=OFF
  build_iconv
  fetch freexl
  build_freexl
  fetch googletest
  cmake_lib googletest "$SRC/googletest" -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF
}

build_libs() {
  build_deps
  # No keyring library: the program keeps its secret in the user's credential store itself.
  build_qt
}

# Debian's zlib source leaves out the Windows resource file its CMake build wants: the library
# is built here from its C files (the linker exports every function, as zlib1.dll does).
build_zlib() {
  done_stage zlib && return 0
  say "building zlib for Windows"
  local b=$BLD/zlib
  rm -rf "$b"; mkdir -p "$b"
  cat >"$b/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(zlib C)
add_library(zlib SHARED adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c
            gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c)
set_target_properties(zlib PROPERTIES PREFIX "lib" RUNTIME_OUTPUT_NAME zlib1)
install(TARGETS zlib RUNTIME DESTINATION bin ARCHIVE DESTINATION lib LIBRARY DESTINATION lib)
install(FILES zlib.h zconf.h DESTINATION include)
EOF
  cp "$b/CMakeLists.txt" "$SRC/zlib/CMakeLists.txt"
  cmake_install zlib "$SRC/zlib" "$b/cm"
  mark_stage zlib
}

# sqlite3's Debian source is the full tree (autoconf); its amalgamation is built here directly.
build_sqlite() {
  done_stage sqlite3 && return 0
  say "building sqlite3 for Windows"
  local b=$BLD/sqlite3
  rm -rf "$b"; mkdir -p "$b"
  if [ ! -f "$SRC/sqlite3/sqlite3.c" ]; then
    # The amalgamation is made by host tools (lemon, mkkeywordhash): a native configure.
    (cd "$b" && run_logged sqlite3 "$SRC/sqlite3/configure" --disable-tcl \
       && run_logged sqlite3 make sqlite3.c)
    cp "$b/sqlite3.c" "$b/sqlite3.h" "$b/sqlite3ext.h" "$SRC/sqlite3/"
  fi
  cat >"$b/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(sqlite3 C)
add_library(sqlite3 SHARED $SRC/sqlite3/sqlite3.c)
target_compile_definitions(sqlite3 PRIVATE SQLITE_API=__declspec\(dllexport\)
  SQLITE_ENABLE_FTS5 SQLITE_ENABLE_JSON1 SQLITE_ENABLE_COLUMN_METADATA SQLITE_THREADSAFE=1)
set_target_properties(sqlite3 PROPERTIES PREFIX "lib")
install(TARGETS sqlite3 RUNTIME DESTINATION bin ARCHIVE DESTINATION lib LIBRARY DESTINATION lib)
install(FILES $SRC/sqlite3/sqlite3.h $SRC/sqlite3/sqlite3ext.h DESTINATION include)
EOF
  mkdir -p "$b/cm"
  cmake_install sqlite3 "$b" "$b/cm"
  mark_stage sqlite3
}

# freexl converts cell texts with iconv; Windows has none, so a small one over its code pages.
build_iconv() {
  done_stage iconv && return 0
  say "building iconv for Windows"
  mkdir -p "$PREFIX/bin" "$PREFIX/lib" "$PREFIX/include"
  run_logged iconv x86_64-w64-mingw32-gcc-posix -O2 -shared -o "$PREFIX/bin/libiconv-2.dll" \
    "$ROOT/tools/windows/iconv_win.c" -Wl,--out-implib,"$PREFIX/lib/libiconv.dll.a"
  cat >"$PREFIX/include/iconv.h" <<'EOF'
#pragma once
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef void* iconv_t;
__declspec(dllimport) iconv_t iconv_open(const char* tocode, const char* fromcode);
__declspec(dllimport) size_t iconv(iconv_t cd, char** inbuf, size_t* inleft, char** outbuf, size_t* outleft);
__declspec(dllimport) int iconv_close(iconv_t cd);
#ifdef __cplusplus
}
#endif
EOF
  printf '#pragma once\n__declspec(dllimport) const char* locale_charset(void);\n' \
    >"$PREFIX/include/localcharset.h"
  mark_stage iconv
}

# freexl builds with autoconf.
build_freexl() {
  done_stage freexl && return 0
  say "building freexl for Windows"
  local b=$BLD/freexl
  rm -rf "$b"; mkdir -p "$b"
  (cd "$b" && run_logged freexl "$SRC/freexl/configure" --host=x86_64-w64-mingw32 \
     --prefix="$PREFIX" --enable-shared --disable-static --disable-xmldocs LIBS=-liconv \
     CC=x86_64-w64-mingw32-gcc-posix CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib" \
     PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" \
   && run_logged freexl make -j "$JOBS" && run_logged freexl make install)
  mark_stage freexl
}

build_app() {
  say "building the program for Windows"
  # The library cache is shared by every source tree; the program's logs stay with its build.
  local LOGS=$OUT/logs
  mkdir -p "$LOGS"
  # The build runs one of its own programs (the manual's maker) under Wine.
  . "$ROOT/tools/windows/wine-env.sh"
  # pkg-config answers from the cache's .pc files only (libzip, freexl).
  export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" PKG_CONFIG_PATH=
  run_logged app cmake -S "$ROOT" -B "$OUT/cmake" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$PREFIX" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DPKG_CONFIG_EXECUTABLE=/usr/bin/pkg-config
  run_logged app cmake --build "$OUT/cmake" -j "$JOBS"
}

# The DLLs an executable needs, from the cache and the tool chain, found by reading its imports.
copy_dlls() { # exe destdir
  local dirs=("$PREFIX/bin" "$PREFIX/lib"
              "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")"
              /usr/x86_64-w64-mingw32/lib)
  local queue=("$1") seen=" " f dll d
  while [ ${#queue[@]} -gt 0 ]; do
    f=${queue[0]}; queue=("${queue[@]:1}")
    for dll in $(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'); do
      case "$seen" in *" ${dll,,} "*) continue ;; esac
      seen+="${dll,,} "
      for d in "${dirs[@]}"; do
        if [ -f "$d/$dll" ]; then
          [ -f "$2/$dll" ] || cp "$d/$dll" "$2/"
          queue+=("$d/$dll"); break
        fi
      done
    done
  done
}

pack() {
  say "packing"
  local LOGS=$OUT/logs
  mkdir -p "$LOGS"
  local dest=$OUT/holvik
  rm -rf "$dest"; mkdir -p "$dest"
  cp "$OUT/cmake/bin/holvik.exe" "$dest/"
  local plugdir=$PREFIX/plugins p
  # Qt loads TLS as a plugin (Schannel, the system's own); without it no secure connection
  # (remote backup, https) is possible, so a build without it is no package.
  for p in platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll \
           imageformats/qjpeg.dll imageformats/qgif.dll imageformats/qico.dll \
           tls/qschannelbackend.dll tls/qcertonlybackend.dll; do
    if [ -f "$plugdir/$p" ]; then
      mkdir -p "$dest/$(dirname "$p")"; cp "$plugdir/$p" "$dest/$p"
    fi
  done
  [ -f "$dest/tls/qschannelbackend.dll" ] || {
    echo "build.sh: Qt's Schannel TLS plugin is missing from $plugdir/tls" >&2; exit 1; }
  copy_dlls "$dest/holvik.exe" "$dest"
  for p in "$dest"/*/*.dll; do copy_dlls "$p" "$dest"; done
  # The clerk gets the code without its debug information (the tool chain's libstdc++ alone
  # carries 20 MB of it); the program's own is kept beside the package for crash reports.
  x86_64-w64-mingw32-objcopy --only-keep-debug "$dest/holvik.exe" "$OUT/holvik.exe.debug"
  find "$dest" -type f \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
  x86_64-w64-mingw32-objcopy --add-gnu-debuglink="$OUT/holvik.exe.debug" "$dest/holvik.exe"
  # Templates, pictures and the manual are compiled into holvik.exe.
  printf '[Paths]\nPrefix = .\nPlugins = .\n' >"$dest/qt.conf"
  rm -f "$OUT/holvik-win64.zip"
  (cd "$OUT" && zip -qr holvik-win64.zip holvik)
  say "making the installer"
  run_logged installer "$ROOT/tools/windows/installer.sh" "$dest" "$OUT/holvik-setup.exe"
  say "done: $dest, $OUT/holvik-win64.zip and $OUT/holvik-setup.exe"
}

install_toolchain
case "$STAGES" in
  libs) build_libs ;;
  deps) build_deps ;;
  app)  build_app; pack ;;
  all)  build_libs; build_app; pack ;;
  *) echo "build.sh: STAGES is libs, deps, app or all" >&2; exit 2 ;;
esac

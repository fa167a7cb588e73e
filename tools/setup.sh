#!/usr/bin/env bash
# Installs what the build and the tests need (Debian packages, only those missing),
# then configures and builds into ./build. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev
  libsqlite3-dev zlib1g-dev libpugixml-dev libzip-dev libfreexl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qtkeychain-qt6-dev
  python3 python3-dbfread python3-openpyxl python3-xlwt
  xvfb xauth xdotool fonts-dejavu-core
  # the typing check finds the program's buttons and cells through the accessibility bus
  dbus at-spi2-core python3-gi gir1.2-atspi-2.0
  # faces metric-compatible with those the documents name (Arial, Arial Narrow, Times New Roman,
  # Calibri, Cambria), so LibreOffice lays pages out as they were measured
  fonts-liberation fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea
  qt6-translations-l10n
  # the outside readers the tests run for real
  libreoffice-calc-nogui libreoffice-writer-nogui libreoffice-base-drivers
  libxml2-utils poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$(nproc)"

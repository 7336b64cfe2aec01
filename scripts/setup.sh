#!/usr/bin/env bash
# Installs what the build needs (Debian, as root), configures and builds, then
#   setup.sh run    starts the main program Tenvaro
#   setup.sh test   runs every test suite through ctest
#   setup.sh build  only builds
set -euo pipefail

mode=${1:-build}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TENVARO_BUILD_DIR:-$root/build}

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev fonts-dejavu-core
  libsqlite3-dev libarchive-dev libxlsxwriter-dev libcurl4-openssl-dev
  mdbtools-dev mdbtools
  libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages need root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A German locale with a decimal comma lets the tests prove that numbers ignore the process locale.
if [ "$(id -u)" -eq 0 ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
  if [ -f /etc/locale.gen ]; then
    sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null 2>&1 || true
  fi
fi

jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"

case "$mode" in
  run)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
      echo "No display found: Tenvaro runs on Qt's offscreen platform (no window will be visible)."
      export QT_QPA_PLATFORM=offscreen
    fi
    exec "$build/bin/Tenvaro" "${@:2}"
    ;;
  test)
    cd "$build"
    export QT_QPA_PLATFORM=offscreen
    ctest --output-on-failure -j "$jobs" --timeout 600
    ;;
  build) ;;
  *) echo "usage: $0 [run|test|build]" >&2; exit 2 ;;
esac

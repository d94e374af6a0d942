#!/usr/bin/env bash
# One entry point for a fresh Debian machine: install what is missing, build, then run or test.
#   scripts/veklink.sh run    build and start VekLink on its built-in simulated instrument
#   scripts/veklink.sh test   build and run every test
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config
          qt6-base-dev qt6-serialport-dev libqcustomplot-dev libsodium-dev
          fonts-dejavu-core fonts-liberation2 xvfb xauth poppler-utils)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j"$(nproc)"
}

case "${1:-}" in
  run)
    install_missing
    build
    shift
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      echo "No display found: starting VekLink on a virtual X server (xvfb-run)." >&2
      exec xvfb-run -a build/bin/veklink --link sim "$@"
    fi
    exec build/bin/veklink --link sim "$@"
    ;;
  test)
    install_missing
    build
    export QT_QPA_PLATFORM=offscreen
    ctest --test-dir build --output-on-failure -j"$(nproc)"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac

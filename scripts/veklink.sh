#!/usr/bin/env bash
# One entry point for a fresh Debian machine: install what is missing, build, then run or test.
#   scripts/veklink.sh run    build and start VekLink on its built-in simulated instrument
#   scripts/veklink.sh test   build and run every test, then again under ASan and UBSan; the
#                             history's PostgreSQL tests run in a throwaway cluster (pg_virtualenv)
#   scripts/veklink.sh package   build the Debian package veklink_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config
          qt6-base-dev qt6-serialport-dev libqcustomplot-dev libsodium-dev
          fonts-dejavu-core fonts-liberation2 xvfb xauth dpkg-dev poppler-utils
          libqt6sql6-sqlite libqt6sql6-psql postgresql)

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

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
  cmake --build build -j"$(nproc)"
}

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer, in its own
# folder; -O1 and no benchmarks keep the build short.
test_sanitized() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DVEKLINK_SANITIZE=ON -DVEKLINK_BENCHMARKS=OFF "${launcher[@]}"
  cmake --build build-asan -j"$(nproc)"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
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
    test_sanitized
    ;;
  package)
    install_missing
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
    cmake --build build -j"$(nproc)" --target veklink veklink-cli veklink-sim veklink_manpages
    (cd build && cpack -G DEB)
    deb=$(ls -t build/veklink_*.deb | head -n 1)
    echo "Built $deb; install it with: sudo apt install ./$deb"
    ;;
  *)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac

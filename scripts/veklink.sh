#!/usr/bin/env bash
# One entry point for a fresh Debian machine: install what is missing, build, then run or test.
#   scripts/veklink.sh run    build the programs and start VekLink on its built-in simulated
#                             instrument (without a display: how to use veklink-cli instead)
#   scripts/veklink.sh test   build and run every test, then again under ASan and UBSan; the
#                             history's PostgreSQL tests run in a throwaway cluster (pg_virtualenv)
#   scripts/veklink.sh package   build the Debian package veklink_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config
          qt6-base-dev qt6-serialport-dev qt6-svg-dev libqcustomplot-dev libsodium-dev
          fonts-dejavu-core fonts-liberation2 xvfb xauth dpkg-dev poppler-utils
          libqt6sql6-sqlite libqt6sql6-psql postgresql)

# The test command also checks the format (without clang-format source_format would be skipped)
# and validates the SCBA export against its schema with an independent validator.
test_packages=(clang-format python3-jsonschema)

install_missing() {
  local missing=()
  for p in "${packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

cmake_options=()
command -v ccache >/dev/null && cmake_options=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Warnings as errors where asked (CI asks): VEKLINK_WERROR=ON.
cmake_options+=(-DVEKLINK_WERROR="${VEKLINK_WERROR:-OFF}")
# The build folder; another one for a second configuration beside the usual one.
builddir=${VEKLINK_BUILD_DIR:-build}

# Everything (the tests and benchmarks too), or only the targets named.
build() {
  cmake -S . -B "$builddir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_options[@]}"
  if [ $# -gt 0 ]; then
    cmake --build "$builddir" -j"$(nproc)" --target "$@"
  else
    cmake --build "$builddir" -j"$(nproc)"
  fi
}

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer, in its own
# folder; -O1 and no benchmarks keep the build short.
test_sanitized() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DVEKLINK_SANITIZE=ON -DVEKLINK_BENCHMARKS=OFF "${cmake_options[@]}"
  cmake --build build-asan -j"$(nproc)"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
}

case "${1:-}" in
  run)
    install_missing
    # The programs only: the tests and benchmarks are built by "test".
    build veklink veklink-cli veklink-sim
    shift
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
      # A window nobody can see helps no one: the program says what to use instead.
      status=0
      "$builddir/bin/veklink" --link sim "$@" || status=$?
      echo "For example: $builddir/bin/veklink-cli --link sim read" >&2
      exit "$status"
    fi
    exec "$builddir/bin/veklink" --link sim "$@"
    ;;
  test)
    install_missing "${test_packages[@]}"
    build
    export QT_QPA_PLATFORM=offscreen
    ctest --test-dir "$builddir" --output-on-failure -j"$(nproc)"
    test_sanitized
    ;;
  package)
    install_missing
    build veklink veklink-cli veklink-sim veklink_manpages
    (cd "$builddir" && cpack -G DEB)
    deb=$(ls -t "$builddir"/veklink_*.deb | head -n 1)
    echo "Built $deb; install it with: sudo apt install ./$deb"
    ;;
  *)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac

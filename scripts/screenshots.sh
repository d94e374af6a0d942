#!/usr/bin/env bash
# Makes the README's pictures of every window (docs/*.png) from the program's own windows on the
# simulated box, offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target veklink-screenshots
QT_QPA_PLATFORM=offscreen build/bin/veklink-screenshots docs

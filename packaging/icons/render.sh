#!/usr/bin/env bash
# Renders the PNG sizes of the program's icon from veklink.svg (needs rsvg-convert, Debian
# package librsvg2-bin). The PNGs are kept in the repository, so building needs no renderer.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" veklink.svg -o "veklink-$size.png"
done

#!/usr/bin/env bash
# Renders the program's icon, share/solvir.svg, into the PNG sizes of the
# hicolor icon theme under share/icons/hicolor/. The PNGs are committed, so a
# build needs no SVG renderer; run this again only after changing the SVG.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
command -v rsvg-convert >/dev/null ||
  { echo "rsvg-convert is missing: apt-get install librsvg2-bin" >&2; exit 1; }
for size in 16 22 24 32 48 64 128 256; do
  dir="$root/share/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$dir"
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "$dir/solvir.png" "$root/share/solvir.svg"
  echo "$dir/solvir.png"
done

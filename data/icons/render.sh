#!/usr/bin/env bash
# Renders the icon's PNG sizes from its SVG, and the Windows icon file (the
# sizes Explorer, the taskbar and the Start menu show, 256 as PNG inside);
# run after changing the SVG and commit the results (the build does not
# render them).
set -euo pipefail
cd "$(dirname "$0")"
../../scripts/setup.sh librsvg2-bin icoutils
name=org.example.quorvel.Quorvel
for size in 48 128 256; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "hicolor/scalable/apps/$name.svg" -o "hicolor/${size}x${size}/apps/$name.png"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 24 32 48 64; do
  rsvg-convert -w "$size" -h "$size" "hicolor/scalable/apps/$name.svg" -o "$work/$size.png"
done
icotool -c -o ../windows/quorvel.ico "$work"/{16,24,32,48,64}.png -r "hicolor/256x256/apps/$name.png"

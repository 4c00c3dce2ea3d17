#!/usr/bin/env bash
# Renders the icon's PNG sizes from its SVG; run after changing the SVG and
# commit the results (the build does not render them).
set -euo pipefail
cd "$(dirname "$0")"
../../scripts/setup.sh librsvg2-bin
name=org.example.quorvel.Quorvel
for size in 48 128 256; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "hicolor/scalable/apps/$name.svg" -o "hicolor/${size}x${size}/apps/$name.png"
done

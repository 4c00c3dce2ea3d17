#!/usr/bin/env bash
# Makes the pictures of a phone's folder that the window's run converts in
# its tests: a HEIC photo made by libheif's own encoder (64 x 48, opaque).
# Committed; run again only to change it. Needs ImageMagick and
# libheif-examples.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 64x48 gradient:orange-navy "$work/gradient.png"
heif-enc -q 60 "$work/gradient.png" -o IMG_0002.heic

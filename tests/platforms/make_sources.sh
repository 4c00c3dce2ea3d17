#!/usr/bin/env bash
# Makes the folder of pictures the platform comparisons convert: generated
# photograph-like JPEG files (baseline, progressive, gray), the codec and
# bitmap test files, Exif-turned files, each format's test files (damaged
# ones among them), and one photograph in the other formats, encoded by their
# own tools (Debian's netpbm, libheif-examples, webp): 8- and 10-bit HEIC,
# AVIF, lossy and lossless WebP, 8- and 16-bit PNG, LZW and Deflate TIFF.
# Besides, names Windows users bring (accents, CJK characters, an emoji) and
# a path longer than 260 characters. QUORVEL_PHOTO_DIR adds the photographs
# of that folder.
#   tests/platforms/make_sources.sh LINUX-BUILD FOLDER
# LINUX-BUILD is the x86-64 build folder: its bench/jpeg_stream_memory makes
# the photograph-like files. FOLDER must not exist yet.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
"$here/scripts/setup.sh" netpbm libheif-examples webp
build=$(realpath "$1")
source=$(realpath -m "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$source/photos" "$source/bitmaps" "$source/codec" "$source/turned"
make_jpeg=$build/bench/jpeg_stream_memory
"$make_jpeg" make "$source/photos/wide.jpg" 1601 1067 >/dev/null
"$make_jpeg" make "$source/photos/progressive.jpg" 997 1331 progressive >/dev/null
"$make_jpeg" make "$source/photos/gray.jpeg" 811 613 gray >/dev/null
cp "$here"/tests/fuzz/jpeg/*.jpg "$source/codec/"
cp "$here"/tests/fuzz/bmp/*.bmp "$here"/tests/data/bmp/*.bmp "$source/bitmaps/"
cp "$here"/tests/data/orientation/*.jpg "$source/turned/"
for format in heif png webp tiff; do
  mkdir -p "$source/formats/$format"
  find "$here/tests/data/$format" -maxdepth 1 -type f -regex '.*\.\(heic\|avif\|png\|webp\|tif\)' \
    -exec cp {} "$source/formats/$format/" \;
done
photo=$work/photo
formats=$source/formats
jpegtopnm -quiet "$source/photos/wide.jpg" > "$photo.ppm"
pnmtopng "$photo.ppm" > "$formats/png-8-bit.png"
pamdepth 65535 "$photo.ppm" | pnmtopng > "$formats/png-16-bit.png"
pnmtotiff -truecolor -lzw "$photo.ppm" > "$formats/tiff-lzw.tif" 2>/dev/null
pnmtotiff -truecolor -flate "$photo.ppm" > "$formats/tiff-deflate.tif" 2>/dev/null
heif-enc -q 85 -o "$formats/heic-8-bit.heic" "$formats/png-8-bit.png" >/dev/null
heif-enc -q 85 -b 10 -o "$formats/heic-10-bit.heic" "$formats/png-16-bit.png" >/dev/null
heif-enc -A -p speed=8 -q 85 -o "$formats/avif.avif" "$formats/png-8-bit.png" >/dev/null
cwebp -quiet -q 85 "$photo.ppm" -o "$formats/webp-lossy.webp"
cwebp -quiet -lossless "$photo.ppm" -o "$formats/webp-lossless.webp"
if [[ -n ${QUORVEL_PHOTO_DIR:-} ]]; then
  mkdir -p "$source/photographs"
  cp "$QUORVEL_PHOTO_DIR"/*.[jJ][pP][gG] "$source/photographs/"
fi

# A 24-bit bottom-up bitmap of 641 x 427 (rows padded to 1924 bytes) whose
# pixels are noise: the bytes of a JPEG file.
le32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
pixel_bytes=$((1924 * 427))
{
  printf 'BM'; le32 $((54 + pixel_bytes)); le32 0; le32 54
  le32 40; le32 641; le32 427; printf '\x01\x00\x18\x00'; le32 0; le32 $pixel_bytes
  le32 2835; le32 2835; le32 0; le32 0
  head -c $pixel_bytes "$source/photos/wide.jpg"
} > "$source/bitmaps/noise.bmp"

# Names Windows users bring: accents, CJK, an emoji; a path past 260.
mkdir -p "$source/Fotos été/日本語のフォルダ" "$source/📷"
cp "$source/codec/baseline.jpg" "$source/Fotos été/Ålesund-ÆØÅ.jpg"
cp "$source/photos/gray.jpeg" "$source/Fotos été/日本語のフォルダ/写真.jpeg"
cp "$source/bitmaps/rle8.bmp" "$source/📷/🌅 sunset.bmp"
long=$source/long
for part in 1 2 3 4 5 6; do long=$long/folder-$part-with-a-name-long-enough-to-pass-the-limit-soon; done
mkdir -p "$long"
cp "$source/codec/progressive.jpg" "$long/deep-in-a-long-path.jpg"
(( ${#long} > 260 ))

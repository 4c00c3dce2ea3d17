#!/usr/bin/env bash
# Seeds as cameras and photo libraries write files, for the JPEG and the
# metadata fuzz targets: the test photograph of tests/support (GPS, maker
# note, thumbnail, XMP with an extended packet, IPTC) made by exiftool in
# both byte orders, its blocks alone for the metadata target, and the JPEG
# photographs of QUORVEL_PHOTO_DIR when it names a folder.
#   tests/fuzz/camera_seeds.sh JPEG_CORPUS METADATA_CORPUS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jpeg=$1 metadata=$2
mkdir -p "$jpeg" "$metadata"
data=$here/../data/orientation
for tag in 6 3; do  # big-endian, little-endian
  photo=$jpeg/camera-tag$tag.jpg
  "$here/../support/make_camera_photo.sh" "$data/tag$tag.jpg" "$photo" "$data/tag1.jpg"
  # The first byte chooses the block: 3 Exif of a picture turned upright,
  # 1 XMP, 2 IPTC (see metadata_fuzz.cpp).
  { printf '\x03'; exiftool -b -EXIF "$photo"; } >"$metadata/camera-tag$tag-exif.bin"
  { printf '\x01'; exiftool -b -XMP "$photo"; } >"$metadata/camera-tag$tag-xmp.bin"
  { printf '\x02'; exiftool -b -IPTC "$photo"; } >"$metadata/camera-tag$tag-iptc.bin"
done
if [[ -n ${QUORVEL_PHOTO_DIR:-} && -d $QUORVEL_PHOTO_DIR ]]; then
  find "$QUORVEL_PHOTO_DIR" -maxdepth 1 -iname '*.jpg' -exec cp -t "$jpeg" {} +
fi

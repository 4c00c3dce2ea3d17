#!/usr/bin/env bash
# Writes a photograph as a camera and a photo library leave it, with
# exiftool: Exif with dates, camera, lens and exposure, serial numbers, the
# owner's name, GPS, a Canon maker note, a thumbnail, a subject area; XMP
# (with an extended packet, its largest property being too long for one
# marker) and IPTC, both with the place. The pixels are BASE's, a JPEG file
# whose own metadata stays where not overwritten.
#   tests/support/make_camera_photo.sh BASE OUT [THUMBNAIL]
set -euo pipefail
base=$1 out=$2 thumbnail=${3:-$1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$base" "$out"

# A Canon maker note: a directory without a header, with the camera's serial
# number (tag 0x000c, LONG) and model id (0x0010), little-endian.
printf '\x02\x00\x0c\x00\x04\x00\x01\x00\x00\x00\xb1\x68\xde\x3a\x10\x00\x04\x00\x01\x00\x00\x00\x25\x03\x00\x80\x00\x00\x00\x00' \
  >"$work/canon.bin"
# Long enough that exiftool moves it into the extended packet.
history=$(head -c 70000 /dev/zero | tr '\0' 'h')

exiftool -q -overwrite_original -n \
  -IFD0:Make=Canon -IFD0:Model='Canon EOS 70D' -IFD0:Software='Firmware 1.1.2' \
  -IFD0:Artist='Jane Doe' -IFD0:Copyright='(c) Jane Doe' -IFD0:ImageDescription='Harbour at dusk' \
  -IFD0:ModifyDate='2023:07:14 18:02:11' \
  -ExifIFD:DateTimeOriginal='2023:07:14 18:02:11' -ExifIFD:CreateDate='2023:07:14 18:02:11' \
  -ExifIFD:OffsetTimeOriginal='+02:00' -ExifIFD:SubSecTimeOriginal=42 \
  -ExifIFD:ExposureTime=0.004 -ExifIFD:FNumber=5.6 -ExifIFD:ISO=400 -ExifIFD:FocalLength=35 \
  -ExifIFD:FocalLengthIn35mmFormat=56 -ExifIFD:Flash=16 \
  -ExifIFD:LensMake=Canon -ExifIFD:LensModel='EF-S18-135mm f/3.5-5.6 IS STM' \
  -ExifIFD:SerialNumber=123456789012 -ExifIFD:LensSerialNumber=0000c1d2e3 -ExifIFD:OwnerName='Jane Doe' \
  -ExifIFD:ImageUniqueID=0123456789abcdef0123456789abcdef -ExifIFD:UserComment='hidden words' \
  -ExifIFD:FocalPlaneXResolution=4000 -ExifIFD:FocalPlaneYResolution=4000 -ExifIFD:FocalPlaneResolutionUnit=2 \
  -ExifIFD:SubjectArea='10 12 4 6' \
  -GPS:GPSLatitude=56.1560 -GPS:GPSLatitudeRef=N -GPS:GPSLongitude=10.2082 -GPS:GPSLongitudeRef=E \
  -GPS:GPSAltitude=12 \
  "-ExifIFD:MakerNoteCanon<=$work/canon.bin" \
  "-ThumbnailImage<=$thumbnail" \
  -ExifIFD:ExifImageWidth=32 -ExifIFD:ExifImageHeight=48 \
  -XMP-dc:Title=Holiday -XMP-photoshop:City=Aarhus -XMP-exif:GPSLatitude=56.1560 \
  -XMP-tiff:Orientation=6 -XMP-tiff:ImageWidth=4000 -XMP-tiff:ImageHeight=6000 \
  -XMP-exif:ExifImageWidth=4000 -XMP-exif:ExifImageHeight=6000 -XMP-exif:SubjectArea='10 12 4 6' \
  "-XMP-photoshop:Instructions=$history" \
  -IPTC:City=Aarhus -IPTC:Keywords=harbour -IPTC:By-line='Jane Doe' \
  "$out"

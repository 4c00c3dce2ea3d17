#!/usr/bin/env bash
# What an output of quorvel-batch keeps of a camera's photograph under each
# metadata policy, and its file date, as exiftool (an independent reader)
# and stat see them. The photograph is made by exiftool here: Exif with GPS,
# serial numbers, owner, a maker note, a thumbnail and a subject area, XMP
# with an extended packet, IPTC; stored on its side (orientation 6), 32 x 48.
# Exits 77 (skipped) without exiftool, unless QUORVEL_REQUIRE_ALL_TESTS is set.
#   tests/app/metadata_policies.sh TEST_DATA_DIR [EMULATOR...] QUORVEL_BATCH
# A cross-built program is started through its emulator.
set -euo pipefail
data=$1
batch=("${@:2}")
here=$(dirname "$0")
source "$here/../support/require_tools.sh"
require_tools exiftool:libimage-exiftool-perl
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

mkdir "$work/in"
source=$work/in/IMG_0001.JPG
"$here/../support/make_camera_photo.sh" "$data/orientation/tag6.jpg" "$source" "$data/orientation/tag1.jpg"
touch -d '2019-06-01 12:34:56.123456789' "$source"
cp -p "$source" "$work/source.jpg"

# convert NAME OPTIONS...: the photo converted to half its size with the
# options, kept as NAME.jpg with its date.
convert() {
  rm -rf "$work/in/downsampeled"
  "${batch[@]}" -y --quiet -p 50 "${@:2}" "$work/in" 2>"$work/stderr" || fail "$1: exit status $?"
  [[ ! -s $work/stderr ]] || fail "$1: $(cat "$work/stderr")"
  cp -p "$work/in/downsampeled/IMG_0001.JPG" "$work/$1.jpg"
}
before=$(date +%s)
convert photo
convert all --metadata all
convert none --metadata none
convert stored --no-rotate
convert now --no-keep-dates
cmp -s "$source" "$work/source.jpg" || fail "the source changed"

# Every tag of every file, read once: "-GROUP:TAG=VALUE" lines.
for name in source photo all none stored; do
  exiftool -args -a -G1 -n "$work/$name.jpg" >"$work/$name.tags"
done
value() { { grep -m1 "^-$2=" "$work/$1.tags" || true; } | cut -d= -f2-; }

# TAG | photo | all | none: "-" absent, "=" the source's value, else the
# value itself. The upright picture is 48 x 32, so the outputs are 24 x 16.
rows=(
  "IFD0:Make|=|=|-"  "IFD0:Model|=|=|-"  "IFD0:Software|=|=|-"
  "IFD0:Artist|=|=|-"  "IFD0:Copyright|=|=|-"  "IFD0:ImageDescription|=|=|-"
  "ExifIFD:DateTimeOriginal|=|=|-"  "ExifIFD:OffsetTimeOriginal|=|=|-"  "ExifIFD:SubSecTimeOriginal|=|=|-"
  "ExifIFD:ExposureTime|=|=|-"  "ExifIFD:FNumber|=|=|-"  "ExifIFD:ISO|=|=|-"  "ExifIFD:FocalLength|=|=|-"
  "ExifIFD:FocalLengthIn35mmFormat|=|=|-"  "ExifIFD:Flash|=|=|-"  "ExifIFD:LensModel|=|=|-"
  # Where it was taken, whose devices took it, what else hides in it.
  "GPS:GPSLatitude|-|=|-"  "GPS:GPSLongitude|-|=|-"
  "ExifIFD:SerialNumber|-|=|-"  "ExifIFD:LensSerialNumber|-|=|-"  "ExifIFD:OwnerName|-|=|-"
  "Canon:SerialNumber|-|=|-"  "ExifIFD:ImageUniqueID|-|=|-"  "ExifIFD:UserComment|-|=|-"
  "IFD1:ThumbnailLength|-|-|-"
  "XMP-dc:Title|-|=|-"  "XMP-photoshop:City|-|=|-"  "XMP-exif:GPSLatitude|-|=|-"
  "XMP-photoshop:Instructions|-|=|-"
  "IPTC:City|-|=|-"  "IPTC:Keywords|-|=|-"  "IPTC:By-line|-|=|-"
  # What describes the pixels describes the output's.
  "IFD0:Orientation|1|1|-"  "XMP-tiff:Orientation|-|1|-"
  "ExifIFD:ExifImageWidth|24|24|-"  "ExifIFD:ExifImageHeight|16|16|-"
  "XMP-tiff:ImageWidth|-|24|-"  "XMP-tiff:ImageHeight|-|16|-"  "XMP-exif:ExifImageWidth|-|24|-"
  # 4000 pixels an inch on the sensor, across the stored 48 rows that are now 24 columns.
  "ExifIFD:FocalPlaneXResolution|2000|2000|-"  "ExifIFD:FocalPlaneYResolution|2000|2000|-"
  "ExifIFD:SubjectArea|-|-|-"  "XMP-exif:SubjectArea|-|-|-"
)
for row in "${rows[@]}"; do
  IFS='|' read -r tag photo all none <<<"$row"
  [[ -n $(value source "$tag") ]] || fail "the test photo lacks $tag"
  for policy in photo all none; do
    want=${!policy}
    [[ $want == - ]] && want=""
    [[ $want == = ]] && want=$(value source "$tag")
    got=$(value "$policy" "$tag")
    [[ $got == "$want" ]] || fail "$policy: $tag is \"${got:0:60}\", not \"${want:0:60}\""
  done
done
for policy in photo all; do
  [[ $(exiftool -s -s -s -validate -warning -a "$work/$policy.jpg") == OK ]] ||
    fail "$policy: exiftool finds faults: $(exiftool -validate -warning -a "$work/$policy.jpg")"
done

# Nothing but the metadata differs: none is photo without its Exif.
exiftool -q -exif:all= -o "$work/photo-stripped.jpg" "$work/photo.jpg"
cmp -s "$work/photo-stripped.jpg" "$work/none.jpg" || fail "none is not photo without its Exif"
[[ -z $(exiftool -s -s -s -EXIF:all -XMP:all -IPTC:all "$work/none.jpg") ]] || fail "none carries metadata"

# With the stored pixels the stored orientation stays, and the stored sides.
[[ $(value stored IFD0:Orientation) == 6 && $(value stored ExifIFD:ExifImageWidth) == 16 &&
   $(value stored ExifIFD:ExifImageHeight) == 24 ]] ||
  fail "--no-rotate: orientation $(value stored IFD0:Orientation), $(value stored ExifIFD:ExifImageWidth) x $(value stored ExifIFD:ExifImageHeight)"

# The source's modification time to the nanosecond, or the time of writing.
for name in photo all none stored; do
  [[ $(stat -c %y "$work/$name.jpg") == "$(stat -c %y "$source")" ]] ||
    fail "$name: modified $(stat -c %y "$work/$name.jpg"), not as the source $(stat -c %y "$source")"
done
(($(stat -c %Y "$work/now.jpg") >= before)) || fail "--no-keep-dates: modified $(stat -c %y "$work/now.jpg")"

# The Exif of other formats goes through the same policy: a PNG's eXIf, a
# WebP's EXIF chunk, a HEIF's Exif item, each stored on its side
# (orientation 6) and given a camera and a place by exiftool. A HEIF's turn
# is its transformations', which libheif applies: its output says 1 too.
others=("$data/png/exif-orientation6.png")
if [[ ${QUORVEL_READS_HEIF_WEBP:-1} == 1 ]]; then others+=("$data/webp/metadata.webp" "$data/heif/metadata.heic"); fi
for other in "${others[@]}"; do
  name=$(basename "$other")
  rm -rf "$work/other" && mkdir "$work/other"
  cp "$other" "$work/other/$name"
  exiftool -q -overwrite_original -EXIF:Make=Quorvel -GPS:GPSLatitude=48.1 -GPS:GPSLatitudeRef=N "$work/other/$name" ||
    fail "$name: exiftool cannot write its Exif"
  for policy in photo all; do
    rm -rf "$work/other/downsampeled"
    "${batch[@]}" -y --quiet -p 50 --metadata "$policy" "$work/other" 2>"$work/stderr" || fail "$name, $policy: exit status $?"
    exiftool -args -a -G1 -n "$work/other/downsampeled/${name%.*}.jpg" >"$work/other.tags"
    got=$(grep -E '^-(IFD0:Make|IFD0:Orientation|GPS:GPSLatitude)=' "$work/other.tags" | sort | tr '\n' ' ')
    want="-IFD0:Make=Quorvel -IFD0:Orientation=1 "
    [[ $policy == all ]] && want="-GPS:GPSLatitude=48.1 $want"
    [[ $got == "$want" ]] || fail "$name, $policy: the output has \"$got\", not \"$want\""
  done
done
exit $failed

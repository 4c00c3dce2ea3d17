#!/usr/bin/env bash
# Makes the HEIF and AVIF fixtures of the reader's tests and, for each, the
# pixels it must give: NAME.heic or NAME.avif, and NAME.expected.ppm. The
# files are committed; this script says how they were made, and is run
# again only to change them:
#   tests/data/heif/make_fixtures.sh   (needs libheif-examples, libjpeg-turbo-progs, python3)
#
# The pictures are written by libheif's heif-enc (x265 for HEIC, aom for
# AVIF) from samples chosen here. What heif-enc does not write (rotation,
# mirror and crop, a grid of several tiles, a huge size) is put into its
# boxes by heif_boxes.py. The expected pixels come from heif-convert, which
# applies the transformations as libheif does by default; the rules the
# reader promises are applied to its samples here, by hand: more than 8
# bits as (v x 255 + max / 2) / max; alpha composited onto the background
# (10, 20, 30) the test asks for, (colour x alpha + background x (255 -
# alpha) + 127) / 255, or for premultiplied alpha
# (colour x 255 + background x (255 - alpha) + 127) / 255.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -f ./*.heic ./*.avif ./*.expected.ppm ./*.expected.icc ./*.expected.exif
boxes="python3 heif_boxes.py"
quiet() { "$@" >/dev/null 2>&1; }

# The source pictures, as PNG files (and one JPEG), and the PNG reader the
# expected pixels are read with.
cat > "$work/png.py" <<'PY'
import struct, zlib

def write(path, width, height, depth, channels, rows):
    kind = {1: 0, 3: 2, 4: 6}[channels]
    raw = b"".join(b"\0" + b"".join(struct.pack(">H" if depth == 16 else "B", v) for v in row) for row in rows)
    def chunk(tag, data): return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, kind, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

def read(path):
    """Width, height, depth, channels and the rows of samples of a PNG file
    as heif-convert writes them (not interlaced, no palette)."""
    data = open(path, "rb").read()
    at, idat = 8, b""
    while at < len(data):
        length, tag = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert interlace == 0 and kind in (0, 2, 6)
        elif tag == b"IDAT":
            idat += body
        at += 12 + length
    channels = {0: 1, 2: 3, 6: 4}[kind]
    step = channels * depth // 8
    stride = width * step
    raw, rows, previous, at = zlib.decompress(idat), [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b, c = previous[i], previous[i - step] if i >= step else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([struct.unpack_from(">H", line, i)[0] for i in range(0, stride, 2)] if depth == 16 else list(line))
        previous = line
    return width, height, depth, channels, rows
PY

python3 - "$work" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[1])
import png
work = sys.argv[1]
def pattern(x, y): return [(x * 7 + y * 3) % 256, (y * 11 + x) % 256, (x * y * 5) % 256]
def alpha(x): return 0 if x < 5 else 255 if x > 30 else (x * 40) % 256
# 37 x 23: odd sides, which an HEVC or AV1 picture only has cropped.
png.write(f"{work}/odd.png", 37, 23, 8, 3, [[v for x in range(37) for v in pattern(x, y)] for y in range(23)])
png.write(f"{work}/alpha.png", 37, 23, 8, 4,
          [[v for x in range(37) for v in pattern(x, y) + [alpha(x)]] for y in range(23)])
png.write(f"{work}/premultiplied.png", 37, 23, 8, 4,
          [[v for x in range(37) for v in [c * alpha(x) // 255 for c in pattern(x, y)] + [alpha(x)]]
           for y in range(23)])
png.write(f"{work}/deep.png", 37, 23, 16, 3,
          [[v for x in range(37) for v in ((x * 1771 + y * 300) % 65536, (y * 2800 + x * 100) % 65536,
                                          (x * y * 500) % 65536)] for y in range(23)])
# 64 x 48, not square, so that a turn shows in the size.
png.write(f"{work}/wide.png", 64, 48, 8, 3, [[v for x in range(64) for v in pattern(x, y)] for y in range(48)])
# 64 x 64 in four rows of coding blocks, for a picture of two slices; and
# flat mid-gray (heif-enc codes full range: 128 in Y, Cb and Cr).
png.write(f"{work}/square.png", 64, 64, 8, 3, [[v for x in range(64) for v in pattern(x, y)] for y in range(64)])
png.write(f"{work}/mid-gray.png", 64, 64, 8, 3, [[128] * 64 * 3 for y in range(64)])
# Two tiles of 64 x 64 that differ, for a grid.
png.write(f"{work}/tile1.png", 64, 64, 8, 3,
          [[v for x in range(64) for v in ((x * 7 + y * 3) % 256, (y * 11 + x) % 256, 40)] for y in range(64)])
png.write(f"{work}/tile2.png", 64, 64, 8, 3,
          [[v for x in range(64) for v in (200, (y * 5 + x) % 256, (x * y) % 256)] for y in range(64)])
with open(f"{work}/odd.ppm", "wb") as out:
    out.write(b"P6\n37 23\n255\n" + bytes(v for y in range(23) for x in range(37) for v in pattern(x, y)))
PY
# A JPEG with Exif (orientation 6) and a colour profile, which heif-enc
# copies into the HEIF as they are, turning nothing.
cjpeg -quality 95 "$work/odd.ppm" > "$work/plain.jpg"
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
data = open(f"{work}/plain.jpg", "rb").read()
tiff = b"MM\0*\0\0\0\x08\0\x01" + b"\x01\x12\0\x03\0\0\0\x01\0\x06\0\0" + b"\0\0\0\0"
# A profile header without tags (132 bytes), enough for heif-convert's
# libpng to write it with the expected pixels.
profile = (struct.pack(">I4sI4s4s4s12s4s", 132, b"quor", 0x02100000, b"mntr", b"RGB ", b"XYZ ", bytes(12), b"acsp") +
           bytes(28) + struct.pack(">iii", 0xF6D6, 0x10000, 0xD32D) + bytes(48) + struct.pack(">I", 0))
assert len(profile) == 132
open("metadata.expected.exif", "wb").write(tiff)
open("metadata.expected.icc", "wb").write(profile)
exif = b"Exif\0\0" + tiff
icc = b"ICC_PROFILE\0\x01\x01" + profile
open(f"{work}/metadata.jpg", "wb").write(
    data[:2] + b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif +
    b"\xff\xe2" + struct.pack(">H", len(icc) + 2) + icc + data[2:])
PY

quiet heif-enc -q 80 "$work/odd.png" -o heic.heic
quiet heif-enc -q 80 -A "$work/odd.png" -o avif.avif
quiet heif-enc -q 80 "$work/alpha.png" -o alpha.heic
quiet heif-enc -q 80 -A "$work/alpha.png" -o alpha-avif.avif
quiet heif-enc -q 90 --premultiplied-alpha "$work/premultiplied.png" -o premultiplied.heic
quiet heif-enc -q 90 -b 10 "$work/deep.png" -o 10-bit.heic
quiet heif-enc -q 80 -t 16 "$work/wide.png" -o thumbnail.heic
quiet heif-enc -q 80 "$work/metadata.jpg" -o metadata.heic
# Transformations: a quarter turn; and a crop, a turn and a mirror at once.
quiet heif-enc -q 80 "$work/wide.png" -o "$work/wide.heic"
$boxes transform "$work/wide.heic" rotated.heic irot:1
quiet heif-enc -q 80 -A "$work/wide.png" -o "$work/wide.avif"
$boxes transform "$work/wide.avif" transformed.avif clap:40,30,-6,4 irot:3 imir:1
# The turn each transformation makes, on a picture whose pixels without it
# are heic.heic's: a mirror by either axis, and a turn and a mirror at once.
$boxes transform heic.heic mirrored-0.heic imir:0
$boxes transform heic.heic mirrored-1.heic imir:1
$boxes transform heic.heic turned-mirrored.heic irot:3 imir:0
# Two slices of two rows of coding blocks of 16 x 16 each.
quiet heif-enc -q 80 -p x265:ctu=16 -p x265:slices=2 "$work/square.png" -o slices.heic
quiet heif-enc -q 80 "$work/mid-gray.png" -o mid-gray.heic
# A grid of two tiles, cropped to 120 x 56.
quiet heif-enc -q 90 "$work/tile1.png" "$work/tile2.png" -o "$work/tiles.heic"
$boxes grid "$work/tiles.heic" grid.heic 2 1 120 56

for file in *.heic *.avif; do
  name=${file%.*}
  quiet heif-convert "$file" "$work/$name.png"
  python3 - "$work" "$work/$name.png" "$name.expected.ppm" "$(heif-info "$file" | grep -c premultiplied || true)" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import png
width, height, depth, channels, rows = png.read(sys.argv[2])
premultiplied = sys.argv[4] != "0"
BACKGROUND = (10, 20, 30)
out = bytearray()
for row in rows:
    for x in range(width):
        pixel = row[x * channels:(x + 1) * channels]
        if depth == 16:
            # heif-convert writes 10 bits as v << 6.
            pixel = [((v >> 6) * 255 + 511) // 1023 for v in pixel]
        if channels == 4:
            a = pixel[3]
            pixel = [min(255, ((c * 255 if premultiplied else c * a) + BACKGROUND[k] * (255 - a) + 127) // 255)
                     for k, c in enumerate(pixel[:3])]
        out += bytes(pixel[:3])
open(sys.argv[3], "wb").write(b"P6\n%d %d\n255\n" % (width, height) + out)
PY
done

# Damage: a file cut short in its coded picture, its coded picture spoilt
# behind intact boxes, boxes that are no HEIF's; a size of 20000 x 20000
# in a header over a picture of 64 x 48, and over an AVIF's of 37 x 23.
size=$(stat -c %s rotated.heic)
head -c $((size - 500)) rotated.heic > cut-short.heic
python3 - <<'PY'
import struct
data = bytearray(open("avif.avif", "rb").read())
mdat = data.find(b"mdat")
for i in range(mdat + 12, len(data), 5):
    data[i] ^= 0x5A
open("corrupt-data.avif", "wb").write(data)
data = bytearray(open("heic.heic", "rb").read())
meta = data.find(b"meta")
data[meta + 20:meta + 60] = bytes(range(40))
open("bad-boxes.heic", "wb").write(data)
# A coding libheif 1.15 has no decoder for: heic.heic's primary item (its
# grid) said to be a JPEG-coded picture. libheif takes it for a missing
# item ("Non-existing item ID referenced"); the reader names the coding.
data = bytearray(open("heic.heic", "rb").read())
infe = data.find(b"infe\x02\0\0\0\0\x02\0\0grid")
assert infe > 0
data[infe + 12:infe + 16] = b"jpeg"
open("jpeg-coded.heic", "wb").write(data)
data = bytearray(open("rotated.heic", "rb").read())
ispe = data.find(b"ispe\0\0\0\0\0\0\0\x40\0\0\0\x30")
assert ispe > 0
data[ispe + 8:ispe + 16] = struct.pack(">II", 20000, 20000)
open("huge.heic", "wb").write(data)
data = bytearray(open("avif.avif", "rb").read())
ispe = data.find(b"ispe\0\0\0\0\0\0\0\x25\0\0\0\x17")
assert ispe > 0
data[ispe + 8:ispe + 16] = struct.pack(">II", 20000, 20000)
open("huge.avif", "wb").write(data)
PY
# slices.heic without its second slice: libde265 decodes the first and
# says nothing of the blocks no slice reaches.
$boxes keep-slices slices.heic missing-slice.heic 1
# An identity item derived from an item that is no picture (its type hvc2):
# Debian's libheif 1.15 ends the process on an assertion when it decodes it.
$boxes identity heic.heic derived-from-non-picture.heic hvc2
# The same with the identity's box of references saying it reaches far past
# the iref box: libheif reads its references all the same.
python3 - <<'PY'
import struct
data = bytearray(open("derived-from-non-picture.heic", "rb").read())
iref = data.find(b"iref") - 4
(size,) = struct.unpack_from(">I", data, iref)
at = iref + 12
while at < iref + size:
    last = at
    at += struct.unpack_from(">I", data, at)[0]
assert data[last + 4:last + 8] == b"dimg"
struct.pack_into(">I", data, last, 0x670E)
open("derived-from-non-picture-long-reference.heic", "wb").write(data)
PY
# The same item given a second item info entry that says hvc1: libheif
# takes an item's first entry, hvc2, and ends the process on the same
# assertion.
$boxes second-entry derived-from-non-picture.heic derived-from-non-picture-second-entry.heic hvc1
# The same file with heic.heic's meta box ahead of its own: libheif reads
# the last meta box, the reader's checks read the first.
$boxes second-meta derived-from-non-picture.heic heic.heic two-meta-boxes.heic

# Parts far larger than the whole, which libheif would decode at their own
# size: a grid of 37 x 23 whose one tile is coded at 8192 x 8192 pixels (its
# size properties all say 37 x 23); a grid of 2000 x 40 whose tile is coded
# at 3968 x 3968 (each side within twice the grid's longer side), in HEVC
# and in AV1 (which dav1d checks as it reads its frame header), and once
# more with its parameter sets in the tile's data, behind an hvcC property
# that says 64 x 64 (libde265 takes the last it reads); a grid
# whose own box says 4000 x 4000 over one tile of 64 x 64, in a file whose
# size properties say 37 x 23. Flat colour, so that the big ones take a few
# kilobytes.
python3 - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
def flat(path, width, height):
    raw = zlib.compress((b"\0" + bytes([90, 120, 200]) * width) * height, 9)
    def chunk(tag, data): return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", raw) + chunk(b"IEND", b""))
flat(f"{work}/flat-8192.png", 8192, 8192)
flat(f"{work}/flat-3968.png", 3968, 3968)
PY
quiet heif-enc -q 10 "$work/flat-8192.png" -o "$work/flat-8192.heic"
quiet heif-enc -q 10 "$work/flat-3968.png" -o "$work/flat-3968.heic"
$boxes grid "$work/flat-8192.heic" "$work/huge-tile.heic" 1 1 37 23
$boxes declare "$work/huge-tile.heic" huge-tile.heic 37 23
$boxes grid "$work/flat-3968.heic" "$work/wide-grid.heic" 1 1 2000 40
$boxes declare "$work/wide-grid.heic" wide-grid-huge-tile.heic 2000 40
quiet heif-enc -A -q 10 "$work/flat-3968.png" -o "$work/flat-3968.avif"
$boxes grid "$work/flat-3968.avif" "$work/wide-grid.avif" 1 1 2000 40
$boxes declare "$work/wide-grid.avif" wide-grid-huge-tile.avif 2000 40
quiet heif-enc -q 80 "$work/tile1.png" -o "$work/tile.heic"
$boxes inband "$work/flat-3968.heic" "$work/tile.heic" "$work/in-band.heic"
$boxes grid "$work/in-band.heic" "$work/wide-grid.heic" 1 1 2000 40
$boxes declare "$work/wide-grid.heic" wide-grid-huge-tile-in-band.heic 2000 40
$boxes grid "$work/tile.heic" "$work/huge-grid.heic" 1 1 4000 4000
$boxes declare "$work/huge-grid.heic" huge-grid.heic 37 23

#!/usr/bin/env bash
# Makes the TIFF fixtures of the reader's tests and, for each, the pixels it
# must give: NAME.tif and NAME.expected.ppm. The files are committed; this
# script says how they were made, and is run again only to change them:
#   tests/data/tiff/make_fixtures.sh   (needs libtiff-tools, ImageMagick, python3)
#
# Each picture's samples are chosen here and written as a plain TIFF (one
# uncompressed strip); libtiff's tiffcp then stores them compressed, in
# strips or tiles, side by side or in planes, in either byte order, and
# tiffset adds tags. The expected pixels are those samples with the rules
# the reader promises applied here, by hand: 16-bit samples rounded as
# (v x 255 + 32767) / 65535; samples of fewer bits widened as v x 255 / max;
# gray as gray RGB (0 white for min-is-white); a palette entry's 16 bits
# rounded the same way; CMYK as ((max - ink) x (max - black) + max / 2) / max;
# transparency composited onto the background (10, 20, 30) the test asks
# for, in the file's own depth, for associated alpha as
# (colour x max + background x (max - alpha) + max / 2) / max. Lossy JPEG
# compression and the colour models the reader leaves to libtiff's RGBA
# conversion take tiff2rgba's pixels instead.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -f ./*.tif ./*.expected.ppm ./*.expected.icc

python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
W, H = 37, 23               # odd sides, tiles of 16 do not fit them
BACKGROUND = (10, 20, 30)   # what the test composites onto

def samples(count, maxval, seed):
    state = seed
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield (state >> 8) % (maxval + 1)

def pack(values, bits):
    """Rows of samples, each row starting on a byte, most significant bit first."""
    if bits == 8:
        return bytes(values)
    if bits == 16:
        return b"".join(struct.pack("<H", v) for v in values)
    out = bytearray()
    per_row = len(values) // H
    for y in range(H):
        acc, n = 0, 0
        for v in values[y * per_row:(y + 1) * per_row]:
            acc, n = (acc << bits) | v, n + bits
            if n == 8:
                out.append(acc); acc, n = 0, 0
        if n:
            out.append(acc << (8 - n))
    return bytes(out)

def write_tiff(name, bits, spp, photometric, values, extra=(), colormap=None, inkset=None, icc=None, tags=()):
    """A little-endian baseline TIFF, one uncompressed strip."""
    data = pack(values, bits)
    entries = [(256, 4, [W]), (257, 4, [H]), (258, 3, [bits] * spp), (259, 3, [1]), (262, 3, [photometric]),
               (273, 4, [0]), (277, 3, [spp]), (278, 4, [H]), (279, 4, [len(data)]), (284, 3, [1])]
    if colormap:
        entries.append((320, 3, colormap))
    if extra:
        entries.append((338, 3, list(extra)))
    if inkset:
        entries.append((332, 3, [inkset]))
    if icc:
        entries.append((34675, 7, list(icc)))
    entries += tags
    entries.sort()
    ifd_offset = 8
    blob_offset = ifd_offset + 2 + 12 * len(entries) + 4
    blobs = bytearray()
    ifd = struct.pack("<H", len(entries))
    for tag, kind, vals in entries:
        raw = b"".join(struct.pack({3: "<H", 4: "<I", 7: "<B"}[kind], v) for v in vals)
        if len(raw) <= 4:
            field = raw.ljust(4, b"\0")
        else:
            field = struct.pack("<I", blob_offset + len(blobs))
            blobs += raw + (b"\0" if len(raw) % 2 else b"")
        ifd += struct.pack("<HHI", tag, kind, len(vals)) + field
    ifd += struct.pack("<I", 0)
    data_offset = blob_offset + len(blobs)
    ifd = ifd.replace(struct.pack("<HHI", 273, 4, 1) + b"\0\0\0\0", struct.pack("<HHII", 273, 4, 1, data_offset))
    with open(f"{work}/{name}.tif", "wb") as out:
        out.write(b"II*\0" + struct.pack("<I", ifd_offset) + ifd + blobs + data)

def round16(v): return (v * 255 + 32767) // 65535
def over(c, a, bg, maxval, premultiplied=False):
    return min(maxval, ((c * maxval if premultiplied else c * a) + bg * (maxval - a) + maxval // 2) // maxval)

def expect(name, rgb):
    with open(f"{name}.expected.ppm", "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (W, H) + bytes(v for pixel in rgb for v in pixel))

def pixels(values, spp):
    return [values[i:i + spp] for i in range(0, len(values), spp)]

def alpha_ends(values, spp, maxval, premultiplied=False):
    """Fully transparent and fully opaque pixels beside the partial ones;
    associated colours kept at or below their alpha."""
    for p, pixel in enumerate(range(0, len(values), spp)):
        if p % 5 == 0: values[pixel + spp - 1] = 0
        if p % 5 == 2: values[pixel + spp - 1] = maxval
        if premultiplied:
            for c in range(spp - 1):
                values[pixel + c] = values[pixel + c] * values[pixel + spp - 1] // maxval
    return values

n = W * H
# RGB, 8 and 16 bits
v = list(samples(n * 3, 255, 1)); write_tiff("rgb8", 8, 3, 2, v); expect("rgb8", pixels(v, 3))
# YCbCr stored as it is (not subsampled, not JPEG): left to libtiff's RGBA
# conversion.
write_tiff("ycbcr", 8, 3, 6, list(samples(n * 3, 255, 20)), tags=[(530, 3, [1, 1])])
# Stands in for a colour profile: the reader copies the bytes, whatever they are.
profile = bytes((i * 37 + 11) % 256 for i in range(300))
open(f"{work}/profile.icc", "wb").write(profile)
write_tiff("icc", 8, 3, 2, v, icc=profile)
v = list(samples(n * 3, 65535, 2)); write_tiff("rgb16", 16, 3, 2, v)
expect("rgb16", [[round16(c) for c in p] for p in pixels(v, 3)])
# RGB with alpha: unassociated 8 and 16 bits, associated 8 bits
for name, bits, kind, seed in (("rgba8", 8, 2, 3), ("rgba16", 16, 2, 4), ("rgba8-associated", 8, 1, 5)):
    maxval = (1 << bits) - 1
    v = alpha_ends(list(samples(n * 4, maxval, seed)), 4, maxval, premultiplied=kind == 1)
    write_tiff(name, bits, 4, 2, v, extra=[kind])
    rgb = [[over(p[c], p[3], BACKGROUND[c] * (257 if bits == 16 else 1), maxval, kind == 1) for c in range(3)]
           for p in pixels(v, 4)]
    expect(name, [[round16(c) for c in p] for p in rgb] if bits == 16 else rgb)
# An extra sample that is not alpha is left out.
v = list(samples(n * 4, 255, 6)); write_tiff("rgb8-extra", 8, 4, 2, v, extra=[0])
expect("rgb8-extra", [p[:3] for p in pixels(v, 4)])
# Gray: 1, 2, 4, 8, 16 bits, min-is-white, with alpha
for name, bits, photometric, seed in (("gray1", 1, 1, 7), ("gray2", 2, 1, 8), ("gray4", 4, 1, 9),
                                      ("gray8", 8, 1, 10), ("gray16", 16, 1, 11), ("white-is-zero8", 8, 0, 12),
                                      ("white-is-zero1", 1, 0, 13)):
    maxval = (1 << bits) - 1
    v = list(samples(n, maxval, seed)); write_tiff(name, bits, 1, photometric, v)
    level = [round16(s) if bits == 16 else s * 255 // maxval for s in v]
    expect(name, [[255 - l if photometric == 0 else l] * 3 for l in level])
v = alpha_ends(list(samples(n * 2, 255, 14)), 2, 255); write_tiff("gray-alpha8", 8, 2, 1, v, extra=[2])
expect("gray-alpha8", [[over(p[0], p[1], BACKGROUND[c], 255) for c in range(3)] for p in pixels(v, 2)])
# Palette: 4 and 8 bits, 16-bit entries; an old map of 8-bit entries
for name, bits, seed, old in (("palette4", 4, 15, False), ("palette8", 8, 16, False), ("palette8-old-map", 8, 17, True)):
    entries = 1 << bits
    colours = [list(samples(3, 255 if old else 65535, seed * 100 + i)) for i in range(entries)]
    colormap = [c[k] for k in range(3) for c in colours]
    v = list(samples(n, entries - 1, seed)); write_tiff(name, bits, 1, 3, v, colormap=colormap)
    expect(name, [[c if old else round16(c) for c in colours[i]] for i in v])
# CMYK: 8 and 16 bits
for name, bits, seed in (("cmyk8", 8, 18), ("cmyk16", 16, 19)):
    maxval = (1 << bits) - 1
    v = list(samples(n * 4, maxval, seed)); write_tiff(name, bits, 4, 5, v, inkset=1)
    rgb = [[((maxval - p[c]) * (maxval - p[3]) + maxval // 2) // maxval for c in range(3)] for p in pixels(v, 4)]
    expect(name, [[round16(c) for c in p] for p in rgb] if bits == 16 else rgb)
PY

quiet() { "$@" >/dev/null 2>&1; }
# The plain files, each stored by libtiff another way.
quiet tiffcp -c lzw -r 3 "$work/rgb8.tif" rgb8.tif
quiet tiffcp -c zip -t -w 16 -l 16 "$work/rgb8.tif" rgb8-tiles.tif
quiet tiffcp -c packbits -p separate -r 5 "$work/rgb8.tif" rgb8-planes.tif
quiet tiffcp -p separate -t -w 16 -l 16 "$work/rgb8.tif" rgb8-planes-tiles.tif
quiet tiffcp -B -c zip:2 "$work/rgb16.tif" rgb16-big-endian.tif
quiet tiffcp -c lzw -t -w 32 -l 16 "$work/rgba16.tif" rgba16-tiles.tif
quiet tiffcp -8 -c zip -p separate "$work/rgba8.tif" rgba8-planes-bigtiff.tif
for name in icc rgb16 rgba8 rgba16 rgba8-associated rgb8-extra gray1 gray2 gray4 gray8 gray16 white-is-zero8 white-is-zero1 \
            gray-alpha8 palette4 palette8 palette8-old-map cmyk8 cmyk16; do
  quiet tiffcp -c lzw "$work/$name.tif" "$name.tif"
done
cp rgb16.expected.ppm rgb16-big-endian.expected.ppm
cp rgb8.expected.ppm rgb8-tiles.expected.ppm
cp rgb8.expected.ppm rgb8-planes.expected.ppm
cp rgb8.expected.ppm rgb8-planes-tiles.expected.ppm
cp rgba16.expected.ppm rgba16-tiles.expected.ppm
cp rgba8.expected.ppm rgba8-planes-bigtiff.expected.ppm

# Tags: the orientation (rows stay as stored; the run turns them), a colour
# profile, a second page that is not read.
quiet tiffcp rgb8.tif orientation6.tif && quiet tiffset -s 274 6 orientation6.tif
cp rgb8.expected.ppm orientation6.expected.ppm
cp "$work/profile.icc" icc.expected.icc
cp rgb8.expected.ppm icc.expected.ppm
quiet tiffcp rgb8.tif gray8.tif two-pages.tif
cp rgb8.expected.ppm two-pages.expected.ppm

# JPEG-compressed YCbCr (libjpeg's RGB), and YCbCr stored as it is, which
# only libtiff's RGBA conversion reads: tiff2rgba's pixels.
quiet tiffcp -c jpeg:90 -r 16 "$work/rgb8.tif" jpeg-ycbcr.tif
quiet tiffcp -c jpeg:90 -t -w 16 -l 16 "$work/rgb8.tif" jpeg-ycbcr-tiles.tif
quiet tiffcp -c lzw "$work/ycbcr.tif" ycbcr.tif
for name in jpeg-ycbcr jpeg-ycbcr-tiles ycbcr; do
  tiff2rgba -c none -n "$name.tif" "$work/$name-rgba.tif"
  python3 - "$work/$name-rgba.tif" "$name.expected.ppm" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"II*\0"
(ifd,) = struct.unpack_from("<I", data, 4)
(count,) = struct.unpack_from("<H", data, ifd)
tags = {}
for i in range(count):
    tag, kind, n, value = struct.unpack_from("<HHII", data, ifd + 2 + 12 * i)
    if kind == 3 and n == 1: value &= 0xFFFF
    tags[tag] = (kind, n, value)
w, h, spp = tags[256][2], tags[257][2], tags[277][2]
def array(tag):
    kind, n, value = tags[tag]
    if n == 1: return [value]
    return list(struct.unpack_from("<%d%s" % (n, "H" if kind == 3 else "I"), data, value))
body = b"".join(data[o:o + c] for o, c in zip(array(273), array(279)))
rgb = bytearray()
for i in range(w * h):
    rgb += body[i * spp:i * spp + 3]
open(sys.argv[2], "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rgb)
PY
done

# Refused at the header with libtiff's reason: floating-point samples.
python3 -c 'import struct, sys; sys.stdout.buffer.write(b"".join(struct.pack("<f", (i % 37) / 37.0) for i in range(37 * 23 * 3)))' > "$work/float.raw"
quiet raw2tiff -w 37 -l 23 -b 3 -p rgb -d float "$work/float.raw" float.tif

# Found by the fuzzer: rgba8-planes-bigtiff.tif said to be 1 pixel wide.
# libtiff gives the alpha plane's strip but writes nothing of the others
# and reports no error; the reader must still give the same picture each
# time it decodes it.
python3 - <<'PY'
import struct
data = bytearray(open("rgba8-planes-bigtiff.tif", "rb").read())
assert data[:4] == b"II+\0"
(ifd,) = struct.unpack_from("<Q", data, 8)
(count,) = struct.unpack_from("<Q", data, ifd)
for i in range(count):
    at = ifd + 8 + 20 * i
    if struct.unpack_from("<H", data, at)[0] == 256:
        struct.pack_into("<Q", data, at + 12, 1)
open("planes-unwritten.tif", "wb").write(data)
PY

# Found by the fuzzer too: the JPEG of jpeg-ycbcr-tiles.tif's first tile
# says it is 12 columns wide, in a tile of 16. libtiff decodes its 12
# columns, reports the whole tile read and leaves 4 columns unwritten.
python3 - <<'PY'
data = bytearray(open("jpeg-ycbcr-tiles.tif", "rb").read())
sof = data.index(b"\xff\xc0", 8)
assert data[sof + 5:sof + 9] == b"\x00\x10\x00\x10"
data[sof + 8] = 12
open("tiles-unwritten.tif", "wb").write(data)
PY

# Damage decoded past in tiles: the zip stream of rgb8-tiles.tif's second
# tile (top row, middle) spoilt. Its row of tiles, rows 0 to 15, is gray; the
# row of tiles below decodes.
python3 - <<'PY'
import struct
data = bytearray(open("rgb8-tiles.tif", "rb").read())
(ifd,) = struct.unpack_from("<I", data, 4)
(count,) = struct.unpack_from("<H", data, ifd)
tags = {}
for i in range(count):
    tag, kind, n, value = struct.unpack_from("<HHII", data, ifd + 2 + 12 * i)
    tags[tag] = (kind, n, value)
offsets = struct.unpack_from("<%dI" % tags[324][1], data, tags[324][2])
for at in range(offsets[1] + 2, offsets[1] + 40):
    data[at] ^= 0x5A
open("tile-spoilt.tif", "wb").write(data)
expected = bytearray(open("rgb8.expected.ppm", "rb").read())
header = len(b"P6\n37 23\n255\n")
expected[header:header + 16 * 37 * 3] = bytes([128]) * (16 * 37 * 3)
open("tile-spoilt.expected.ppm", "wb").write(expected)
PY

# damaged-jpeg-strips.tif is not made here: it is a file the fuzzer made
# of jpeg-ycbcr.tif by spoiling bytes of its second strip, kept as found.
# libtiff decodes it without an error, and its JPEG codec's buffers carried
# rows from one decode into the next.

# Damage: a file cut short in its strips (its directory before them, as
# tiffcp does not put it), its strips' bytes spoilt behind an intact
# directory, a directory offset past the end of the file.
head -c 1500 "$work/rgb8.tif" > cut-short.tif
python3 - <<'PY'
import struct
data = bytearray(open("rgb8.tif", "rb").read())
for i in range(8, 1200, 3):
    data[i] ^= 0xA5
open("corrupt-data.tif", "wb").write(data)
open("bad-directory.tif", "wb").write(b"II*\0" + struct.pack("<I", 1 << 30) + bytes(64))
# A header of 100000 x 100000 pixels in tiles of 1024 x 1024 over a few
# bytes: rows of tiles too large to stream and a picture too large to hold.
def entry(tag, kind, value): return struct.pack("<HHII", tag, kind, 1, value)
entries = [entry(256, 4, 100000), entry(257, 4, 100000), entry(258, 3, 8), entry(259, 3, 1), entry(262, 3, 1),
           entry(277, 3, 1), entry(322, 3, 1024), entry(323, 3, 1024), entry(324, 4, 8), entry(325, 4, 16)]
# 98 x 98 tiles: their offsets and counts all point at the same few bytes.
tiles = 98 * 98
offsets_at = 8 + 2 + 12 * len(entries) + 4
entries[8] = struct.pack("<HHII", 324, 4, tiles, offsets_at)
entries[9] = struct.pack("<HHII", 325, 4, tiles, offsets_at + 4 * tiles)
blob = struct.pack("<%dI" % tiles, *([offsets_at] * tiles)) + struct.pack("<%dI" % tiles, *([16] * tiles))
open("huge-tiles.tif", "wb").write(b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries)) +
                                    b"".join(entries) + b"\0\0\0\0" + blob)
# A row of 2^25 pixels of 1 bit: 4 MiB of samples, but 96 MiB as the
# caller's 24-bit row: read whole, not row by row.
entries = [entry(256, 4, 1 << 25), entry(257, 4, 2), entry(258, 3, 1), entry(259, 3, 1), entry(262, 3, 1),
           entry(273, 4, 8), entry(277, 3, 1), entry(278, 4, 2), entry(279, 4, 1 << 23)]
open("wide.tif", "wb").write(b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries)) +
                              b"".join(entries) + b"\0\0\0\0")
PY

# Depths between 8 and 16 bits and below 8 but for 1, 2 and 4, packed
# most significant bit first, written by ImageMagick from 16-bit samples:
# contiguous in either byte order, in planes, in tiles; gray. The expected
# pixels are ImageMagick's own decoding of each file in 16 bits, rounded to
# 8 as the reader rounds 16-bit samples.
python3 - "$work" <<'PY'
import sys
W, H = 37, 23
def samples(count, maxval, seed):
    state = seed
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield (state >> 8) % (maxval + 1)
values = b"".join(v.to_bytes(2, "big") for v in samples(W * H * 3, 65535, 50))
open(f"{sys.argv[1]}/deep.ppm", "wb").write(b"P6\n%d %d\n65535\n" % (W, H) + values)
PY
deep() {  # deep NAME CONVERT-OPTIONS...
  local name=$1
  shift
  convert "$work/deep.ppm" "$@" "$name.tif"
  convert "$name.tif" -depth 16 -endian MSB rgb:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
rgb = bytes((int.from_bytes(data[i:i + 2], "big") * 255 + 32767) // 65535 for i in range(0, len(data), 2))
open(sys.argv[1], "wb").write(b"P6\n37 23\n255\n" + rgb)' "$name.expected.ppm"
}
deep rgb12 -depth 12 -define tiff:endian=lsb -compress none
deep rgb12-planes-big-endian -depth 12 -define tiff:endian=msb -interlace plane -compress lzw
deep rgb12-tiles -depth 12 -compress zip -define tiff:tile-geometry=16x16
deep gray10 -colorspace gray -depth 10 -compress none
deep gray6 -colorspace gray -depth 6 -compress lzw

# Damage decoded past: rgb8's samples in uncompressed strips of 2 rows, its
# directory before them, the file cut in its sixth strip. The five strips
# before the cut give their rows; the rest is gray (128), and says the file
# is damaged.
python3 - <<'PY'
import struct
W, H, ROWS = 37, 23, 2
def samples(count, maxval, seed):
    state = seed
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield (state >> 8) % (maxval + 1)
data = bytes(samples(W * H * 3, 255, 1))
strip_bytes = W * 3 * ROWS
strips = [data[i:i + strip_bytes] for i in range(0, len(data), strip_bytes)]
entries = [(256, 4, [W]), (257, 4, [H]), (258, 3, [8, 8, 8]), (259, 3, [1]), (262, 3, [2]), (273, 4, None),
           (277, 3, [3]), (278, 4, [ROWS]), (279, 4, [len(s) for s in strips]), (284, 3, [1])]
ifd_offset = 8
blob_offset = ifd_offset + 2 + 12 * len(entries) + 4
def layout(offsets):
    blobs, ifd = bytearray(), struct.pack("<H", len(entries))
    for tag, kind, vals in entries:
        vals = offsets if vals is None else vals
        raw = b"".join(struct.pack("<H" if kind == 3 else "<I", v) for v in vals)
        field = raw.ljust(4, b"\0") if len(raw) <= 4 else struct.pack("<I", blob_offset + len(blobs))
        if len(raw) > 4: blobs += raw
        ifd += struct.pack("<HHI", tag, kind, len(vals)) + field
    return ifd + struct.pack("<I", 0) + blobs
start = ifd_offset + len(layout([0] * len(strips)))
offsets = [start + i * strip_bytes for i in range(len(strips))]
whole = b"II*\0" + struct.pack("<I", ifd_offset) + layout(offsets) + data
kept = 5
open("cut-in-half.tif", "wb").write(whole[:offsets[kept] + strip_bytes // 2])
rows = data[:kept * strip_bytes] + bytes([128]) * (len(data) - kept * strip_bytes)
open("cut-in-half.expected.ppm", "wb").write(b"P6\n%d %d\n255\n" % (W, H) + rows)

# Planes apart, one strip each, under a RowsPerStrip of 8 that makes three
# strips a plane: libtiff warns that the strip list is short and goes on
# with strips at offset 0 and of no bytes, the planes out of register;
# tiff2rgba finds the strips invalid. The reader refuses it at its header.
planes = [bytes(data[i::3]) for i in range(3)]
entries[2] = (258, 3, [8, 8, 8])
entries[7] = (278, 4, [8])
entries[8] = (279, 4, [len(p) for p in planes])
entries[9] = (284, 3, [2])
start = ifd_offset + len(layout([0] * len(planes)))
offsets = [start + i * len(planes[0]) for i in range(len(planes))]
open("planes-out-of-register.tif", "wb").write(b"II*\0" + struct.pack("<I", ifd_offset) + layout(offsets) +
                                              b"".join(planes))

# Deflate-compressed strips of 8 rows, the second declaring 40 MiB: more
# than a strip of the picture can take. That strip's rows are gray; the
# others decode.
import zlib
ROWS = 8
strip_bytes = W * 3 * ROWS
strips = [zlib.compress(data[i:i + strip_bytes]) for i in range(0, len(data), strip_bytes)]
entries[3] = (259, 3, [8])
entries[2] = (258, 3, [8, 8, 8])
entries[7] = (278, 4, [ROWS])
entries[8] = (279, 4, [len(s) if i != 1 else 40 << 20 for i, s in enumerate(strips)])
entries[9] = (284, 3, [1])
start = ifd_offset + len(layout([0] * len(strips)))
offsets = [start + sum(len(s) for s in strips[:i]) for i in range(len(strips))]
open("strip-too-large.tif", "wb").write(b"II*\0" + struct.pack("<I", ifd_offset) + layout(offsets) + b"".join(strips))
rows = data[:strip_bytes] + bytes([128]) * strip_bytes + data[2 * strip_bytes:]
open("strip-too-large.expected.ppm", "wb").write(b"P6\n%d %d\n255\n" % (W, H) + rows)
# WebP compression (50001): two strips of 12 and 11 rows, each a lossless
# WebP (cwebp -lossless -exact) of its rows. In webp-narrow.tif each WebP
# holds only the first 20 of the 37 columns: libtiff decodes it and reports
# no error, and what it leaves unwritten must read as 0 every time, not as
# what its buffer held.
for width in 37 20; do
  python3 - "$work" "$width" <<'PY'
import sys
work, width = sys.argv[1], int(sys.argv[2])
def sample(x, y, c): return (x * 13 + y * 7 + c * 80) % 256
for strip, (first, rows) in enumerate(((0, 12), (12, 11))):
    with open(f"{work}/strip{strip}-{width}.ppm", "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, rows) +
                  bytes(sample(x, y, c) for y in range(first, first + rows) for x in range(width) for c in range(3)))
with open(f"{work}/webp-{width}.expected.ppm", "wb") as out:
    out.write(b"P6\n37 23\n255\n" + bytes(sample(x, y, c) if x < width else 0
                                          for y in range(23) for x in range(37) for c in range(3)))
PY
  for strip in 0 1; do quiet cwebp -lossless -exact "$work/strip$strip-$width.ppm" -o "$work/strip$strip-$width.webp"; done
  python3 - "$work" "$width" <<'PY'
import struct, sys
work, width = sys.argv[1], int(sys.argv[2])
strips = [open(f"{work}/strip{s}-{width}.webp", "rb").read() for s in (0, 1)]
name = "webp" if width == 37 else "webp-narrow"
def entry(tag, kind, count, value): return struct.pack("<HHII", tag, kind, count, value)
entries_count = 11
ifd_at = 8
blobs_at = ifd_at + 2 + 12 * entries_count + 4
bits_at, offsets_at, counts_at = blobs_at, blobs_at + 6, blobs_at + 14
data_at = blobs_at + 22
offsets = [data_at, data_at + len(strips[0])]
entries = [entry(256, 4, 1, 37), entry(257, 4, 1, 23), entry(258, 3, 3, bits_at), entry(259, 3, 1, 50001),
           entry(262, 3, 1, 2), entry(273, 4, 2, offsets_at), entry(277, 3, 1, 3), entry(278, 4, 1, 12),
           entry(279, 4, 2, counts_at), entry(284, 3, 1, 1), entry(339, 3, 1, 1)]
blob = struct.pack("<3H", 8, 8, 8) + struct.pack("<2I", *offsets) + struct.pack("<2I", *map(len, strips))
open(f"{name}.tif", "wb").write(b"II*\0" + struct.pack("<I", ifd_at) + struct.pack("<H", len(entries)) +
                                 b"".join(entries) + b"\0\0\0\0" + blob + strips[0] + strips[1])
PY
done
cp "$work/webp-37.expected.ppm" webp.expected.ppm
cp "$work/webp-20.expected.ppm" webp-narrow.expected.ppm

# Tiles far larger than the picture: 37 x 23 pixels of 8-bit gray in one
# tile of 16384 x 16384 (256 MiB, within the decode budget of a picture read
# whole), whose few bytes are all the file holds.
python3 - <<'PY'
import struct
def entry(tag, kind, value): return struct.pack("<HHII", tag, kind, 1, value)
entries = [entry(256, 4, 37), entry(257, 4, 23), entry(258, 3, 8), entry(259, 3, 1), entry(262, 3, 1),
           entry(277, 3, 1), entry(322, 3, 16384), entry(323, 3, 16384), entry(324, 4, 0), entry(325, 4, 16)]
data_at = 8 + 2 + 12 * len(entries) + 4
entries[8] = entry(324, 4, data_at)
open("tiles-larger-than-picture.tif", "wb").write(b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries)) +
                                                  b"".join(entries) + b"\0\0\0\0" + bytes(range(16)))
PY

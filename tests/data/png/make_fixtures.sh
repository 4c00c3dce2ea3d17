#!/usr/bin/env bash
# Makes the PNG fixtures of the reader's tests and, for each, the pixels it
# must give: NAME.png and NAME.expected.ppm. The files are committed; this
# script says how they were made, and is run again only to change them:
#   tests/data/png/make_fixtures.sh   (needs netpbm, ImageMagick, exiftool, python3)
#
# The pictures are written by libpng (netpbm's pamtopng and pnmtopng) from
# samples chosen here; the animated and the damaged files are put together
# chunk by chunk. The expected pixels come from another decoder:
# ImageMagick gives each file's samples with their alpha, and the rules the
# reader promises are applied to them here, by hand: 16-bit
# samples rounded as (v x 255 + 32767) / 65535, samples of fewer bits
# widened to 8, transparency composited onto white,
# (colour x alpha + 255 x (max - alpha)) / max rounded to nearest, in the
# file's own depth.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Samples: a fixed pseudo-random sequence, so that a pixel read from the
# wrong place, channel or row shows.
python3 - "$work" <<'EOF'
import sys
work = sys.argv[1]

def samples(count, maxval, seed):
    state = seed
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield (state >> 8) % (maxval + 1)

def pam(name, width, height, tupltype, depth, maxval, seed, alpha_ends=False):
    values = list(samples(width * height * depth, maxval, seed))
    if alpha_ends:
        # Fully transparent and fully opaque pixels beside the partial ones.
        for pixel in range(0, width * height, 5):
            values[pixel * depth + depth - 1] = 0
        for pixel in range(2, width * height, 5):
            values[pixel * depth + depth - 1] = maxval
    header = (f"P7\nWIDTH {width}\nHEIGHT {height}\nDEPTH {depth}\nMAXVAL {maxval}\n"
              f"TUPLTYPE {tupltype}\nENDHDR\n").encode()
    body = bytearray()
    for value in values:
        body += value.to_bytes(2 if maxval > 255 else 1, "big")
    with open(f"{work}/{name}.pam", "wb") as out:
        out.write(header + body)

pam("rgb8", 13, 7, "RGB", 3, 255, 1)
pam("rgba8", 13, 7, "RGB_ALPHA", 4, 255, 2, alpha_ends=True)
pam("gray1", 13, 7, "GRAYSCALE", 1, 1, 3)
pam("gray2", 13, 7, "GRAYSCALE", 1, 3, 4)
pam("gray4", 13, 7, "GRAYSCALE", 1, 15, 5)
pam("gray8", 13, 7, "GRAYSCALE", 1, 255, 6)
pam("gray-alpha8", 13, 7, "GRAYSCALE_ALPHA", 2, 255, 7, alpha_ends=True)
pam("rgb16", 13, 7, "RGB", 3, 65535, 8)
pam("rgba16", 13, 7, "RGB_ALPHA", 4, 65535, 9, alpha_ends=True)
pam("gray16", 13, 7, "GRAYSCALE", 1, 65535, 10)
pam("gray-alpha16", 13, 7, "GRAYSCALE_ALPHA", 2, 65535, 11, alpha_ends=True)
pam("interlaced-rgb8", 37, 23, "RGB", 3, 255, 12)
pam("interlaced-rgba16", 37, 23, "RGB_ALPHA", 4, 65535, 13, alpha_ends=True)

# Two pixels each, for the background's arithmetic worked by hand in the
# test: half-transparent orange and fully transparent black.
def explicit(name, maxval, values):
    header = f"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL {maxval}\nTUPLTYPE RGB_ALPHA\nENDHDR\n".encode()
    body = b"".join(v.to_bytes(2 if maxval > 255 else 1, "big") for v in values)
    with open(f"{work}/{name}.pam", "wb") as out:
        out.write(header + body)

explicit("background8", 255, [200, 100, 0, 128, 0, 0, 0, 0])
# A logo on nothing: its left half transparent blue, its right half red.
with open(f"{work}/half-transparent.pam", "wb") as out:
    out.write(b"P7\nWIDTH 64\nHEIGHT 48\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n")
    out.write(bytes(48 * ([0, 0, 255, 0] * 32 + [255, 0, 0, 255] * 32)))
explicit("background16", 65535, [65535, 1000, 32768, 32768, 0, 0, 0, 0])

# Palette pictures: few colours, so that pnmtopng writes a colour map; the
# first with an alpha for each colour (tRNS), the second with 200 colours.
def ppm(name, width, height, colours, pick):
    body = bytearray()
    for index in range(width * height):
        body += bytes(colours[pick(index)])
    with open(f"{work}/{name}.ppm", "wb") as out:
        out.write(f"P6\n{width} {height}\n255\n".encode() + body)

few = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (200, 100, 50), (10, 20, 30), (255, 255, 255)]
ppm("palette4-trns", 13, 7, few, lambda i: (i * 5 + i // 13) % 6)
with open(f"{work}/palette4-trns.alpha.pgm", "wb") as out:
    levels = [255, 0, 128, 64, 255, 200]
    out.write(b"P5\n13 7\n255\n" + bytes(levels[(i * 5 + i // 13) % 6] for i in range(91)))
many = [tuple(samples(3, 255, 100 + k)) for k in range(200)]
ppm("palette8", 17, 13, many, lambda i: (i * 7) % 200)
# A colour key: one RGB colour and one gray level stand for transparency.
ppm("rgb8-trns", 13, 7, few, lambda i: (i * 3) % 6)
with open(f"{work}/gray8-trns.pgm", "wb") as out:
    out.write(b"P5\n13 7\n255\n" + bytes((i * 37) % 256 for i in range(91)))
EOF

for name in rgb8 rgba8 gray1 gray2 gray4 gray8 gray-alpha8 rgb16 rgba16 gray16 gray-alpha16 background8 background16 half-transparent; do
  pamtopng "$work/$name.pam" > "$name.png"
done
for name in interlaced-rgb8 interlaced-rgba16; do
  pamtopng -interlace "$work/$name.pam" > "$name.png"
done
pnmtopng -alpha="$work/palette4-trns.alpha.pgm" "$work/palette4-trns.ppm" > palette4-trns.png
pnmtopng "$work/palette8.ppm" > palette8.png
pnmtopng -force -transparent=rgb:c8/64/32 "$work/rgb8-trns.ppm" > rgb8-trns.png
pnmtopng -transparent=rgb:25/25/25 "$work/gray8-trns.pgm" > gray8-trns.png
# Exif whose orientation says: turn 90 degrees clockwise to show.
rm -f exif-orientation6.png
exiftool -q -Orientation#=6 -o exif-orientation6.png rgb8.png
exiftool -b -exif exif-orientation6.png > exif-orientation6.expected.exif

# Chunk surgery in Python: a colour profile, an animation whose default
# image is its first frame, and damage.
python3 - <<'EOF'
import struct, zlib

def chunks(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, found = 8, []
    while at < len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        found.append((data[at + 4:at + 8], data[at + 8:at + 8 + length]))
        at += 12 + length
    return found

def chunk(kind, body, crc=None):
    crc = zlib.crc32(kind + body) & 0xFFFFFFFF if crc is None else crc
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)

def write(path, parts):
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + b"".join(parts))

rgb8 = chunks("rgb8.png")
ihdr = next(body for kind, body in rgb8 if kind == b"IHDR")
idat = b"".join(body for kind, body in rgb8 if kind == b"IDAT")

# A profile-shaped block of 300 bytes: the reader hands it on unchanged.
profile = bytearray(300)
profile[0:4] = struct.pack(">I", len(profile))
profile[36:40] = b"acsp"
for i in range(128, len(profile)):
    profile[i] = (i * 7) & 0xFF
open("icc.expected.icc", "wb").write(profile)
write("icc.png", [chunk(b"IHDR", ihdr), chunk(b"iCCP", b"test profile\0\0" + zlib.compress(bytes(profile))),
                  chunk(b"IDAT", idat), chunk(b"IEND", b"")])

# APNG: two frames, the default image (IDAT) being the first.
def fctl(sequence):
    return struct.pack(">IIIIIHHBB", sequence, 13, 7, 0, 0, 1, 10, 0, 0)
second = zlib.compress(bytes(7 * (1 + 13 * 3)))  # a black frame
write("animated.png", [chunk(b"IHDR", ihdr), chunk(b"acTL", struct.pack(">II", 2, 0)), chunk(b"fcTL", fctl(0)),
                       chunk(b"IDAT", idat), chunk(b"fcTL", fctl(1)),
                       chunk(b"fdAT", struct.pack(">I", 2) + second), chunk(b"IEND", b"")])

# Its end lost, but every pixel there: the picture is whole.
write("no-end.png", [chunk(b"IHDR", ihdr), chunk(b"IDAT", idat)])
# Damaged: bytes of the pixel data changed after the checksum was taken;
# the pixel data cut in half; no PNG at all under the name; a header of
# 30000 x 20000 pixels over a few bytes of data.
damaged = bytearray(idat)
for at in range(len(damaged) // 3, len(damaged) // 3 + 4):
    damaged[at] ^= 0x5A
write("corrupt-data.png", [chunk(b"IHDR", ihdr), chunk(b"IDAT", bytes(damaged), crc=zlib.crc32(b"IDAT" + idat)),
                           chunk(b"IEND", b"")])
# An ancillary chunk whose checksum does not match: left out, the picture
# whole, the damage said.
write("bad-text-crc.png", [chunk(b"IHDR", ihdr), chunk(b"tEXt", b"Comment\0spoilt", crc=0x12345678),
                           chunk(b"IDAT", idat), chunk(b"IEND", b"")])
huge = struct.pack(">II", 30000, 20000) + ihdr[8:]
write("huge.png", [chunk(b"IHDR", huge), chunk(b"IDAT", idat), chunk(b"IEND", b"")])
open("cut-short.png", "wb").write(open("rgb8.png", "rb").read()[:8 + 25 + 8 + len(idat) // 2])
open("not-png.png", "wb").write(b"GIF89a, and nothing of a picture\n")

# Cut short with rows to give: 160 x 120 pseudo-random pixels (pixel data
# that does not shrink), the file cut at 60 %. libspng reads the pixel data
# 8 KiB at a time; the rows of the pieces the file still holds come out,
# the rest is gray. The expected pixels are the whole picture's samples.
def lcg(count, seed):
    state = seed
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield (state >> 8) % 256
W, H = 160, 120
big = bytes(lcg(W * H * 3, 40))
raw = b"".join(b"\0" + big[y * W * 3:(y + 1) * W * 3] for y in range(H))
whole = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
open("cut-in-half.png", "wb").write(whole[:len(whole) * 6 // 10])
open("cut-in-half.expected.ppm", "wb").write(b"P6\n%d %d\n255\n" % (W, H) + big)
EOF
cp rgb8.png animated.expected.source.png
cp rgb8.png no-end.expected.source.png

# The expected pixels: ImageMagick's samples in 16 bits with their alpha,
# the reader's rules applied. (netpbm's pngtopam 11.01 would do too, but
# leaves an RGB colour key in tRNS opaque.)
for png in *.png; do
  name=${png%.png}
  case $name in corrupt-data | cut-short | cut-in-half | bad-text-crc | not-png | huge | background* | *.expected.source) continue ;; esac
  source=$png
  [[ -f $name.expected.source.png ]] && source=$name.expected.source.png
  [[ $name == icc || $name == exif-orientation6 ]] && source=rgb8.png
  convert "$source" -depth 16 -endian MSB rgba:- | python3 -c '
import struct, sys
png = open(sys.argv[1], "rb").read()
width, height, bits = struct.unpack(">IIB", png[16:25])
data = sys.stdin.buffer.read()
assert len(data) == width * height * 8
out = bytearray()
for pixel in range(width * height):
    red, green, blue, alpha = struct.unpack(">4H", data[pixel * 8:pixel * 8 + 8])
    for c in (blue, green, red)[::-1]:
        if bits == 16:
            c = (c * alpha + 65535 * (65535 - alpha) + 32767) // 65535
            out.append((c * 255 + 32767) // 65535)
        else:
            # Samples of 8 bits and fewer come as v x 257: exact in 8 bits.
            c, a = c // 257, alpha // 257
            out.append((c * a + 255 * (255 - a) + 127) // 255)
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(out))
' "$source" > "$name.expected.ppm"
done
rm -f ./*.expected.source.png

#!/usr/bin/env bash
# Makes the WebP fixtures of the reader's tests and, for each, the pixels it
# must give: NAME.webp and NAME.expected.ppm. The files are committed; this
# script says how they were made, and is run again only to change them:
#   tests/data/webp/make_fixtures.sh   (needs webp, python3)
#
# The pictures are written by libwebp's own tools (cwebp, img2webp, webpmux)
# from samples made here. The expected pixels come from dwebp; for a picture
# with alpha, the rule the reader promises is applied to dwebp's samples
# here, by hand: (colour x alpha + 255 x (255 - alpha) + 127) / 255, on white.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 37 x 23 (odd sides, not square), every pixel unlike its neighbours so that
# a shifted, mirrored or scaled picture shows; the picture with alpha has
# fully transparent columns at the left, ramps, and opaque ones at the right.
python3 - "$work" <<'PY'
import sys
w, h, work = 37, 23, sys.argv[1]
def pixel(x, y): return [(x * 7 + y * 3) % 256, (y * 11 + x) % 256, (x * y * 5) % 256]
def alpha(x): return 0 if x < 5 else 255 if x > 30 else (x * 40) % 256
def save(name, header, body):
    open(f"{work}/{name}", "wb").write(header + bytes(body))
save("first.ppm", b"P6\n%d %d\n255\n" % (w, h), [v for y in range(h) for x in range(w) for v in pixel(x, y)])
save("second.ppm", b"P6\n%d %d\n255\n" % (w, h),
     [v for y in range(h) for x in range(w) for v in [255 - (x * 5) % 256, 40, (y * 9) % 256]])
save("alpha.pam", b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h),
     [v for y in range(h) for x in range(w) for v in pixel(x, y) + [alpha(x)]])
# Exif as TIFF bytes (big-endian) with one entry: Orientation 6.
exif = b"MM\0*\0\0\0\x08\0\x01" + b"\x01\x12\0\x03\0\0\0\x01\0\x06\0\0" + b"\0\0\0\0"
save("exif.tiff", b"", exif)
save("exif-prefixed.bin", b"Exif\0\0", exif)
# Stands in for a colour profile: the reader copies the bytes, whatever they are.
save("profile.icc", b"", [(i * 37 + 11) % 256 for i in range(300)])
PY

quiet() { "$@" >/dev/null 2>&1; }
quiet cwebp -q 75 "$work/first.ppm" -o lossy.webp
quiet cwebp -lossless "$work/first.ppm" -o lossless.webp
quiet cwebp -q 70 "$work/alpha.pam" -o alpha-lossy.webp
quiet cwebp -lossless -exact "$work/alpha.pam" -o alpha-lossless.webp
# Two frames, the first lossless.webp's picture: the reader gives that one.
quiet cwebp -lossless "$work/second.ppm" -o "$work/second.webp"
quiet img2webp -loop 0 -lossless lossless.webp -d 100 "$work/second.webp" -o animated.webp
# ICCP and EXIF chunks: Exif stored as TIFF bytes, and once with the
# "Exif\0\0" some writers put before them.
quiet webpmux -set icc "$work/profile.icc" lossy.webp -o "$work/icc.webp"
quiet webpmux -set exif "$work/exif.tiff" "$work/icc.webp" -o metadata.webp
quiet webpmux -set exif "$work/exif-prefixed.bin" lossy.webp -o exif-prefixed.webp
cp "$work/profile.icc" metadata.expected.icc
cp "$work/exif.tiff" metadata.expected.exif

# Damage: the first half of a file, its picture data spoilt behind an intact
# header (lossless: a lossy stream decodes whatever its bytes say), a RIFF
# size that runs past the end of the file.
head -c 300 lossy.webp > cut-short.webp
python3 - <<'PY'
data = bytearray(open("lossless.webp", "rb").read())
for i in range(40, len(data), 7):
    data[i] ^= 0x5A
open("corrupt-data.webp", "wb").write(data)
data = bytearray(open("lossless.webp", "rb").read())
data[4:8] = (len(data) + 1000).to_bytes(4, "little")
open("bad-riff-size.webp", "wb").write(data)
PY
# Cut short with rows to give: 160 x 120 pixels of ramps and noise, lossy,
# the file cut at 60 %. libwebp's incremental decoder gives the rows the
# file still holds, the rest is gray; the expected pixels are dwebp's of
# the whole file.
python3 - "$work" <<'PY'
import sys
W, H = 160, 120
def lcg(count, seed):
    state = seed
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield (state >> 8) % 256
noise = list(lcg(W * H * 3, 41))
px = bytearray()
for y in range(H):
    for x in range(W):
        i = (y * W + x) * 3
        px += bytes([(x * 3 + noise[i] // 4) % 256, (y * 2 + noise[i + 1] // 4) % 256, (x + y + noise[i + 2] // 4) % 256])
open(f"{sys.argv[1]}/big.ppm", "wb").write(b"P6\n%d %d\n255\n" % (W, H) + px)
PY
quiet cwebp -q 75 "$work/big.ppm" -o "$work/big.webp"
quiet dwebp "$work/big.webp" -ppm -o cut-in-half.expected.ppm
python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); open("cut-in-half.webp", "wb").write(d[:len(d) * 6 // 10])' "$work/big.webp"
# Animation whose canvas is 16383 x 16383: libwebp would need 2 GiB to give
# its first frame.
python3 - <<'PY'
data = bytearray(open("animated.webp", "rb").read())
assert data[12:16] == b"VP8X"
data[24:27] = (16383 - 1).to_bytes(3, "little")
data[27:30] = (16383 - 1).to_bytes(3, "little")
open("huge-animation.webp", "wb").write(data)
# And one of 20000 x 20000, more pixels than a picture held whole may have.
data[24:27] = (20000 - 1).to_bytes(3, "little")
data[27:30] = (20000 - 1).to_bytes(3, "little")
open("huge-canvas.webp", "wb").write(data)
PY

# The expected pixels.
for name in lossy lossless metadata exif-prefixed; do
  dwebp -quiet -ppm "$name.webp" -o "$name.expected.ppm"
done
quiet webpmux -get frame 1 animated.webp -o "$work/frame1.webp"
dwebp -quiet -ppm "$work/frame1.webp" -o animated.expected.ppm
# fast at a target of 9 x 5: libwebp's scaler at twice that size.
dwebp -quiet -ppm -scale 18 10 lossy.webp -o lossy.fast-9x5.expected.ppm
for name in alpha-lossy alpha-lossless; do
  dwebp -quiet -pam "$name.webp" -o "$work/$name.pam"
  python3 - "$work/$name.pam" "$name.expected.ppm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
header, body = data.split(b"ENDHDR\n", 1)
fields = dict(line.split(b" ", 1) for line in header.split(b"\n")[1:] if b" " in line)
w, h = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"])
assert fields[b"DEPTH"] == b"4" and fields[b"MAXVAL"] == b"255"
out = bytearray()
for i in range(0, len(body), 4):
    r, g, b, a = body[i:i + 4]
    out += bytes((c * a + 255 * (255 - a) + 127) // 255 for c in (r, g, b))
open(sys.argv[2], "wb").write(b"P6\n%d %d\n255\n" % (w, h) + out)
PY
done

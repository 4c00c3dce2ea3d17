#!/usr/bin/env bash
# Times quorvel-batch on pictures of other formats than JPEG: for each
# format, phone-sized photographs (12 MP, 4032 x 3024) made from the JPEG
# photographs of FOLDER with the format's own encoder, converted to 50 % at
# quality 85, against that format's codec floor (its own decoding tool for
# the originals plus cjpeg of the halves) and against vips thumbnail
# (VIPS_CONCURRENCY=1) and ImageMagick as users run them, each alternated
# with the floor. One core, but for the two-job run against the floor on two.
#   bench/formats.sh FOLDER [ROUNDS [FORMAT...]]   (3 rounds; every format below)
# The pictures are made once into QUORVEL_BENCH_CACHE (default
# build/bench-formats/) and kept. As root it installs the tools it lacks.
set -euo pipefail
src=$(cd "${1:?usage: bench/formats.sh FOLDER [ROUNDS [FORMAT...]]}" && pwd)
rounds=${2:-3}
shift $(($# > 1 ? 2 : 1))
here=$(cd "$(dirname "$0")/.." && pwd)
batch=${QUORVEL_BATCH:-$here/build/src/app/quorvel-batch}
[[ -x $batch ]] || { echo "build first: $batch is missing" >&2; exit 1; }
cache=${QUORVEL_BENCH_CACHE:-$here/build/bench-formats}

# A format is its file name extension, the Debian packages of its tools and
# two commands, each given a file: encode_F PPM OUT writes the picture with
# the format's own encoder; decode_F IN writes it as PNM on stdout with the
# format's own decoding tool, the floor of reading it. Optional: fast_F=1
# adds a row for quorvel-batch --fast.
png_ext=png
png_packages="netpbm"
encode_png() { pnmtopng "$1" > "$2"; }
decode_png() { pngtopnm "$1"; }

# HEIC as phones write it (HEVC, quality 85); libheif's own tool decodes
# it, into Y4M, the cheapest file it writes.
heic_ext=heic
heic_packages="libheif-examples netpbm"
encode_heic() { pnmtopng "$1" > "$1.png" && heif-enc -q 85 -o "$2" "$1.png" >/dev/null && rm "$1.png"; }
decode_heic() { heif-convert "$1" "$work/decoded.y4m" >/dev/null; }
# AVIF as the web serves it (AV1 through libheif's aom encoder at its
# fastest usable speed: the default takes minutes a picture); libheif's tool
# decodes it through dav1d, as quorvel-batch does.
avif_ext=avif
avif_packages="libheif-examples netpbm"
encode_avif() { pnmtopng "$1" > "$1.png" && heif-enc -A -p speed=8 -q 85 -o "$2" "$1.png" >/dev/null && rm "$1.png"; }
decode_avif() { heif-convert "$1" "$work/decoded.y4m" >/dev/null; }
webp_ext=webp
webp_packages="webp"
encode_webp() { cwebp -quiet -q 85 "$1" -o "$2"; }
decode_webp() { dwebp -quiet -ppm "$1" -o -; }
webp_fast=1
tiff_ext=tif
tiff_packages="netpbm"
encode_tiff() { pnmtotiff -truecolor -lzw "$1" > "$2" 2>/dev/null; }
decode_tiff() { tifftopnm -quiet "$1"; }

formats=("$@")
[[ ${#formats[@]} -gt 0 ]] || formats=(png heic avif webp tiff)

# The anchors and every format's tools.
if [[ $(id -u) -eq 0 ]]; then
  want=()
  packages="imagemagick libvips-tools libjpeg-turbo-progs time"
  for format in "${formats[@]}"; do
    packages_var=${format}_packages
    packages+=" ${!packages_var}"
  done
  for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || want+=("$p")
  done
  if [[ ${#want[@]} -gt 0 ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${want[@]}" >/dev/null
  fi
fi

work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
floor() {
  for f in "$work"/in/*."$ext"; do "decode_$format" "$f" > /dev/null; done
  for f in "$work"/halves/*.ppm; do cjpeg -dct float -quality 85 -baseline "$f" > /dev/null; done
}
floor2() {
  printf '%s\0' "$work"/in/*."$ext" | xargs -0 -P2 -n1 bash -c '"decode_$format" "$0" > /dev/null'
  printf '%s\0' "$work"/halves/*.ppm | xargs -0 -P2 -n1 sh -c 'cjpeg -dct float -quality 85 -baseline "$0" > /dev/null'
}
export -f floor floor2
source "$here/bench/timing.sh"
one="taskset -c 0"
two="taskset -c 0,1"
export work

for format in "${formats[@]}"; do
  ext_var=${format}_ext
  ext=${!ext_var:?"no format $format in bench/formats.sh"}
  pictures=$cache/$format
  # Made once: the photograph's middle at 4:3, enlarged to 4032 x 3024.
  if [[ ! -f $pictures/.complete ]]; then
    rm -rf "$pictures"
    mkdir -p "$pictures"
    for photo in "$src"/*.jpg; do
      name=$(basename "$photo" .jpg)
      convert "$photo" -gravity center -crop 4:3 +repage -resize '4032x3024!' "$work/source.ppm"
      "encode_$format" "$work/source.ppm" "$pictures/$name.$ext"
    done
    touch "$pictures/.complete"
  fi
  n=$(ls "$pictures" | wc -l)
  megabytes=$(du -sm --exclude=.complete "$pictures" | cut -f1)

  # The floor's encoder input: each picture at half size, made once, untimed.
  rm -rf "$work/in" "$work/halves" "$work/out"
  mkdir -p "$work/halves" "$work/out"
  cp -r "$pictures" "$work/in"
  "$batch" -y -q 100 -p 50 --quiet "$work/in" >/dev/null
  for f in "$work/in/downsampeled"/*.jpg; do djpeg -dct float "$f" > "$work/halves/$(basename "$f" .jpg).ppm"; done
  rm -rf "$work/in/downsampeled"

  # The floor: the format's own decoder, then cjpeg of the halves; one file
  # after the other on one core, or one process per file two at a time.
  export -f "decode_$format"
  export format ext

  echo
  echo "$format: $n pictures of 4032 x 3024 (12.2 MP), $megabytes MB; to 50 % at quality 85, $rounds rounds"
  table_header
  floors=() floors2=()
  convert_run="rm -rf $work/in/downsampeled; $one $batch -y -q 85 -p 50 --quiet"
  floor_times=floors time_against_floor "quorvel-batch --jobs 1" "$convert_run --jobs 1 $work/in" \
    "$one bash -c floor" "$rounds"
  fast_var=${format}_fast
  if [[ ${!fast_var:-0} == 1 ]]; then
    floor_times=floors time_against_floor "quorvel-batch --fast --jobs 1" "$convert_run --fast --jobs 1 $work/in" \
      "$one bash -c floor" "$rounds"
  fi
  floor_times=floors2 time_against_floor "quorvel-batch, 2 jobs (÷ two-core floor)" \
    "rm -rf $work/in/downsampeled; $two $batch -y -q 85 -p 50 --quiet --jobs 2 $work/in" \
    "$two bash -c floor2" "$rounds"
  floor_times=floors time_against_floor "vips thumbnail, VIPS_CONCURRENCY=1" \
    "for f in $work/in/*.$ext; do VIPS_CONCURRENCY=1 $one vips thumbnail \$f $work/out/\$(basename \$f .$ext).jpg[Q=85] 2016; done" \
    "$one bash -c floor" "$rounds"
  floor_times=floors time_against_floor "ImageMagick mogrify -resize 50%" \
    "$one mogrify -path $work/out -format jpg -resize 50% -quality 85 $work/in/*.$ext" \
    "$one bash -c floor" "$rounds"
  floor_row "codec floor: own decoder + cjpeg, one core" "${floors[@]}"
  floor_row "codec floor, two cores (xargs -P2)" "${floors2[@]}"
done

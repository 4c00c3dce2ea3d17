#!/usr/bin/env bash
# Times a whole batch (every JPEG of FOLDER to 50 %, quality 85) with
# quorvel-batch and with the tools people use instead, each alternated with
# the codec floor: libjpeg-turbo's own djpeg of the originals plus cjpeg of
# the halves, on one core, or on two for the runs that use two (one process
# per file, two at a time through xargs -P2). Prints the median ratio of
# each tool to its floor and its peak memory. The machine is shared and noisy; ratios to a floor
# measured in turn with each tool hold better than seconds.
#   bench/batch.sh FOLDER [ROUNDS]        (ROUNDS defaults to 3)
# As root it installs the anchors it lacks (graphicsmagick, imagemagick,
# libvips-tools, python3-pil, libjpeg-turbo-progs) with apt-get.
set -euo pipefail
src=$(cd "${1:?usage: bench/batch.sh FOLDER [ROUNDS]}" && pwd)
rounds=${2:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
batch=${QUORVEL_BATCH:-$here/build/src/app/quorvel-batch}
[[ -x $batch ]] || { echo "build first: $batch is missing" >&2; exit 1; }

if [[ $(id -u) -eq 0 ]]; then
  want=()
  for p in graphicsmagick imagemagick libvips-tools python3-pil libjpeg-turbo-progs time; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || want+=("$p")
  done
  if [[ ${#want[@]} -gt 0 ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${want[@]}" >/dev/null
  fi
fi
command -v djpeg >/dev/null && command -v cjpeg >/dev/null || { echo "needs djpeg/cjpeg (libjpeg-turbo-progs)" >&2; exit 1; }

work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/halves" "$work/out"
cp "$src"/*.jpg "$work/in/"
n=$(ls "$work/in" | wc -l)
mp=$(for f in "$work/in"/*.jpg; do { djpeg "$f" | head -c 20 | sed -n 2p; } || true; done |
     awk '{s += $1 * $2} END {printf "%.0f", s / 1e6}')

# The floor's encoder input: each picture at half size, made once, untimed.
"$batch" -y -q 100 -p 50 --quiet "$work/in" >/dev/null
for f in "$work/in/downsampeled"/*.jpg; do djpeg -dct float "$f" > "$work/halves/$(basename "$f" .jpg).ppm"; done
rm -rf "$work/in/downsampeled"

one="taskset -c 0"
floor() {
  for f in "$work/in"/*.jpg; do djpeg -dct float "$f" > /dev/null; done
  for f in "$work/halves"/*.ppm; do cjpeg -dct float -quality 85 -baseline "$f" > /dev/null; done
}
floor2() {
  printf '%s\0' "$work/in"/*.jpg | xargs -0 -P2 -n1 sh -c 'djpeg -dct float "$0" > /dev/null'
  printf '%s\0' "$work/halves"/*.ppm | xargs -0 -P2 -n1 sh -c 'cjpeg -dct float -quality 85 -baseline "$0" > /dev/null'
}
export -f floor floor2; export work

pil_script='
import sys, os
from PIL import Image
src, dst = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(src)):
    if name.endswith(".jpg"):
        im = Image.open(os.path.join(src, name)); im.load()
        im = im.resize((round(im.width / 2), round(im.height / 2)), Image.BICUBIC)
        im.save(os.path.join(dst, name), quality=85)
'
declare -A tools floors_of
order=()
# add NAME COMMAND [FLOOR]: FLOOR is "floor" (one core, the default) or "floor2".
add() { tools[$1]=$2; floors_of[$1]=${3:-floor}; order+=("$1"); }
two="taskset -c 0,1"
add "quorvel-batch, 2 jobs (÷ two-core floor)" "rm -rf $work/in/downsampeled; $two $batch -y -q 85 -p 50 --quiet --jobs 2 $work/in" floor2
add "quorvel-batch --jobs 1" "rm -rf $work/in/downsampeled; $one $batch -y -q 85 -p 50 --quiet --jobs 1 $work/in"
add "quorvel-batch --fast --jobs 1" "rm -rf $work/in/downsampeled; $one $batch -y -q 85 -p 50 --quiet --fast --jobs 1 $work/in"
command -v gm >/dev/null && add "gm mogrify -filter Mitchell" "$one gm mogrify -output-directory $work/out -create-directories -filter Mitchell -resize 50% -quality 85 $work/in/*.jpg"
command -v mogrify >/dev/null && add "ImageMagick mogrify -filter Mitchell" "$one mogrify -path $work/out -filter Mitchell -resize 50% -quality 85 $work/in/*.jpg"
command -v vips >/dev/null && add "vips resize --kernel mitchell, per file" \
  "for f in $work/in/*.jpg; do VIPS_CONCURRENCY=1 $one vips resize \$f $work/out/\$(basename \$f)[Q=85] 0.5 --kernel mitchell; done"
/usr/bin/python3 -c 'import PIL' 2>/dev/null && add "Pillow resize(BICUBIC)" "$one /usr/bin/python3 -c '$pil_script' $work/in $work/out"

source "$here/bench/timing.sh"

echo "$n pictures, $mp MP; $rounds rounds, each tool alternated with the floor"
table_header
floors=() floors2=()
for name in "${order[@]}"; do
  if [[ ${floors_of[$name]} == floor2 ]]; then
    floor_times=floors2 time_against_floor "$name" "${tools[$name]}" "$two bash -c floor2" "$rounds"
  else
    floor_times=floors time_against_floor "$name" "${tools[$name]}" "$one bash -c floor" "$rounds"
  fi
done
floor_row "codec floor: djpeg + cjpeg, one core" "${floors[@]}"
floor_row "codec floor, two cores (xargs -P2)" "${floors2[@]}"

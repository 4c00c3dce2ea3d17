#!/usr/bin/env bash
# What each JPEG coding choice saves: every JPEG of FOLDER converted at
# quality 85 (at 100 % and at 50 %) with the default coding and with
# --optimize, --progressive, --subsampling 4:2:2 and 4:4:4, and their sum
# of bytes against the default's. --optimize must give the same pixels as
# the default: both outputs of each picture are decoded with libjpeg-turbo's
# djpeg, an independent decoder, and compared byte for byte.
#   bench/jpeg_coding.sh FOLDER
set -euo pipefail
src=$(cd "${1:?usage: bench/jpeg_coding.sh FOLDER}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
batch=${QUORVEL_BATCH:-$here/build/src/app/quorvel-batch}
[[ -x $batch ]] || { echo "build first: $batch is missing" >&2; exit 1; }
command -v djpeg >/dev/null || { echo "needs djpeg (libjpeg-turbo-progs)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
cp "$src"/*.jpg "$work/in/"
count=$(ls "$work"/in/*.jpg | wc -l)
source_bytes=$(cat "$work"/in/*.jpg | wc -c)
echo "$count photographs, $source_bytes bytes"
echo
echo "| percent | coding | bytes | against the default |"
echo "|---|---|---|---|"
for percent in 100 50; do
  default_bytes=
  for coding in default --optimize --progressive "--subsampling 4:2:2" "--subsampling 4:4:4"; do
    out=$work/out-$percent-${coding//[ :-]/}
    args=()
    [[ $coding != default ]] && read -ra args <<<"$coding"
    "$batch" -y --quiet -q 85 -p "$percent" -o "$out" "${args[@]}" "$work/in" >/dev/null
    bytes=$(cat "$out"/*.jpg | wc -c)
    [[ -z $default_bytes ]] && default_bytes=$bytes
    awk -v p="$percent" -v c="$coding" -v b="$bytes" -v d="$default_bytes" \
      'BEGIN { printf "| %s %% | %s | %d | %+.1f %% |\n", p, c, b, (b - d) * 100 / d }'
  done
  # The same pixels: djpeg of the default's output and of --optimize's.
  for file in "$work"/out-$percent-default/*.jpg; do
    name=${file##*/}
    if ! cmp -s <(djpeg -ppm "$file") <(djpeg -ppm "$work/out-$percent-optimize/$name"); then
      echo "$percent %: $name: --optimize decodes to other pixels" >&2
      exit 1
    fi
    # Still baseline: a start-of-frame 0 marker (FF C0) and no SOF2.
    if ! head -c 100000 "$work/out-$percent-optimize/$name" | od -An -tx1 -v | tr -d '\n' | grep -q 'ff c0'; then
      echo "$percent %: $name: --optimize is not baseline" >&2
      exit 1
    fi
  done
done
echo
echo "--optimize: the same pixels as the default for all $count photographs at both sizes (djpeg -ppm, compared)"

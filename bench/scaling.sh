#!/usr/bin/env bash
# How quorvel-batch scales with its jobs: every JPEG of FOLDER copied COPIES
# times under other names (13 copies of the 24 photographs: 312 files, 2
# gigapixels) converted to 50 % at quality 85 with 1, 2, half and all the
# processors this process may use. Each round runs every job count once, in
# turn; the table gives medians of the wall-clock and CPU seconds, the
# speed-up over one job and its share of linear (efficiency), and the
# largest peak memory, also per job. Wall-clock figures need a quiet
# machine: the load average is printed before and after. With
# QUORVEL_BATCH_BEFORE naming another build of quorvel-batch, each run of
# the one is followed by the same run of the other, and a table is printed
# for each: on a busy machine both see the same load.
#   bench/scaling.sh FOLDER [ROUNDS [COPIES]]   (5 rounds, 13 copies)
# As root it installs GNU time with apt-get when it is missing.
set -euo pipefail
src=$(cd "${1:?usage: bench/scaling.sh FOLDER [ROUNDS [COPIES]]}" && pwd)
rounds=${2:-5}
copies=${3:-13}
here=$(cd "$(dirname "$0")/.." && pwd)
batch=${QUORVEL_BATCH:-$here/build/src/app/quorvel-batch}
[[ -x $batch ]] || { echo "build first: $batch is missing" >&2; exit 1; }
builds=("$batch")
if [[ -n ${QUORVEL_BATCH_BEFORE:-} ]]; then
  [[ -x $QUORVEL_BATCH_BEFORE ]] || { echo "$QUORVEL_BATCH_BEFORE is missing" >&2; exit 1; }
  builds=("$QUORVEL_BATCH_BEFORE" "$batch")
fi
if [[ ! -x /usr/bin/time && $(id -u) -eq 0 ]]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends time >/dev/null
fi
[[ -x /usr/bin/time ]] || { echo "needs GNU time (Debian package time)" >&2; exit 1; }
source "$here/bench/timing.sh"

work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
for ((c = 1; c <= copies; c++)); do
  for f in "$src"/*.jpg; do cp "$f" "$work/in/$(printf 'c%02d' "$c")_$(basename "$f")"; done
done
n=$(ls "$work/in" | wc -l)

cores=$(nproc)
jobs=(1)
for j in 2 $(((cores + 1) / 2)) "$cores"; do
  [[ $j -le $cores && $j -gt ${jobs[-1]} ]] && jobs+=("$j")
done

echo "$n files, ${jobs[*]} jobs, $rounds rounds; $(nproc) processors; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A walls cpus peaks
for ((r = 0; r < rounds; r++)); do
  for j in "${jobs[@]}"; do
    for b in "${!builds[@]}"; do
      rm -rf "$work/in/downsampeled"
      /usr/bin/time -f "%e %U %S %M" -o "$work/time" "${builds[$b]}" -y -q 85 -p 50 --quiet --jobs "$j" "$work/in" \
        >/dev/null
      read -r wall user system peak < "$work/time"
      walls[$b,$j]+="$wall "
      cpus[$b,$j]+="$(awk -v u="$user" -v s="$system" 'BEGIN {print u + s}') "
      peaks[$b,$j]+="$peak "
    done
  done
done

medianOf() { tr ' ' '\n' <<<"$1" | grep . | median; }
for b in "${!builds[@]}"; do
  echo
  echo "${builds[$b]}"
  printf '| %4s | %8s | %8s | %8s | %10s | %7s | %12s |\n' jobs "wall s" "CPU s" speed-up efficiency "peak MB" "MB a job"
  printf '|------|----------|----------|----------|------------|---------|--------------|\n'
  one=$(medianOf "${walls[$b,1]}")
  for j in "${jobs[@]}"; do
    wall=$(medianOf "${walls[$b,$j]}")
    peak=$(tr ' ' '\n' <<<"${peaks[$b,$j]}" | grep . | sort -g | tail -1)
    awk -v j="$j" -v w="$wall" -v c="$(medianOf "${cpus[$b,$j]}")" -v one="$one" -v p="$peak" 'BEGIN {
      printf "| %4d | %8.2f | %8.2f | %7.2fx | %9.0f%% | %7.0f | %12.1f |\n", j, w, c, one / w, 100 * one / w / j, p / 1024, p / 1024 / j
    }'
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

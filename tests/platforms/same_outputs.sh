#!/usr/bin/env bash
# Converts one folder of pictures of every format read (JPEG, HEIC, AVIF,
# PNG, WebP, TIFF, bitmaps) with the x86-64 Linux program and with a build
# for another platform, and fails unless every output is the same byte for
# byte and every failure is the same failure.
#   tests/platforms/same_outputs.sh LINUX-BUILD RUN-OTHER...
# LINUX-BUILD is the x86-64 build folder (its quorvel-batch, and what makes
# the photograph-like sources). RUN-OTHER
# is the command that starts the other program, for example
#   qemu-aarch64 build-aarch64/quorvel/src/app/quorvel-batch
#   scripts/wine-run.sh build-windows/quorvel/src/app/quorvel-batch.exe
# A program ending in .exe is given the folder as Wine's Z:\ path.
#
# The x86-64 program runs with JSIMD_FORCENONE=1: the other builds link a
# libjpeg-turbo without SIMD and without fused multiply-adds
# (scripts/cross-libraries.sh), and only then do the JPEG codec's last bits
# agree; the resized pictures agree regardless.
#
# The folder (tests/platforms/make_sources.sh) holds pictures of every
# format, names with accents, CJK characters and an emoji, a path longer
# than 260 characters, and here an output that is read-only besides: it must
# fail with the same message (the path aside) and leave the file as it was.
set -euo pipefail
build=$(realpath "$1")
shift
other=("$@")
linux_program=$build/src/app/quorvel-batch
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-platforms-XXXXXX")
keep_work=1
trap '[[ $keep_work == 0 ]] && rm -rf "$work"' EXIT

# --- the folder --------------------------------------------------------------
source=$work/source
"$here/tests/platforms/make_sources.sh" "$build" "$source"

# An output that exists read-only: the run must refuse it and keep going.
cp "$source/codec/gray.jpg" "$source/locked.jpg"
mkdir -p "$source/downsampeled"
printf 'kept as it is' > "$source/downsampeled/locked.jpg"
chmod a-w "$source/downsampeled/locked.jpg"

# --- the runs ------------------------------------------------------------------
# RUN NAME SETTINGS...: converts a copy of the folder with both programs.
failed=0
run() {
  local name=$1
  shift
  # The folder named on the command line is no plain ASCII either.
  local linux="$work/$name-linux Fotos été 写真 📷" windows_style=0 folder
  local mine="$work/$name-other Fotos été 写真 📷"
  cp -a "$source" "$linux"
  cp -a "$source" "$mine"
  [[ ${other[-1]} == *.exe ]] && windows_style=1
  folder=$mine
  (( windows_style )) && folder="Z:${mine//\//\\}"

  local linux_status=0 other_status=0
  JSIMD_FORCENONE=1 "$linux_program" --quiet --yes --keep-going "$@" "$linux" \
    >"$work/$name-linux.out" 2>"$work/$name-linux.err" || linux_status=$?
  local started=$SECONDS
  "${other[@]}" --quiet --yes --keep-going "$@" "$folder" \
    >"$work/$name-other.out" 2>"$work/$name-other.err" || other_status=$?
  echo "$name: the other program took $((SECONDS - started)) s"

  if [[ $linux_status != "$other_status" ]]; then
    echo "$name: exit status $linux_status on Linux, $other_status on the other platform"
    failed=1
  fi
  # Every output: the same names and the same bytes.
  local names_linux names_other
  names_linux=$(cd "$linux/downsampeled" && find . -type f | LC_ALL=C sort)
  names_other=$(cd "$mine/downsampeled" && find . -type f | LC_ALL=C sort)
  if [[ $names_linux != "$names_other" ]]; then
    echo "$name: other outputs:"
    diff <(echo "$names_linux") <(echo "$names_other") || true
    failed=1
  fi
  local count=0 differ=0 file
  while IFS= read -r file; do
    [[ -f $mine/downsampeled/$file ]] || continue
    count=$((count + 1))
    if ! cmp -s "$linux/downsampeled/$file" "$mine/downsampeled/$file"; then
      echo "$name: $file differs"
      differ=1
    fi
  done <<< "$names_linux"
  (( differ )) && failed=1
  # The failures, with the folder and the separators made alike, in one
  # order: the programs list them as their workers finish.
  local errors_linux errors_other
  errors_linux=$(sed -n '/failed:$/,$p' "$work/$name-linux.err" | sed "s|$linux|FOLDER|g" | LC_ALL=C sort)
  errors_other=$(tr -d '\r' < "$work/$name-other.err" | sed -n '/failed:$/,$p' |
                 sed "s|${folder//\\/\\\\}|FOLDER|g" | tr '\\' '/' | LC_ALL=C sort)
  if [[ $errors_linux != "$errors_other" ]]; then
    echo "$name: other failures:"
    diff <(echo "$errors_linux") <(echo "$errors_other") || true
    failed=1
  fi
  if [[ $(cat "$mine/downsampeled/locked.jpg") != "kept as it is" ]]; then
    echo "$name: the read-only output was changed"
    failed=1
  fi
  echo "$name: $count outputs compared; failures on both:"
  echo "${errors_linux:-  none}"
}

run half --quality 85 --percent 50
run width --quality 95 --width 333 --keep-tree
# The coding choices: Huffman tables made for each picture, the progressive
# script, and the colours at every pixel.
run optimized --quality 85 --percent 50 --optimize
run progressive --quality 80 --long-edge 700 --progressive --subsampling 4:4:4
# Names of a pattern, made the same way on every platform: a folder a field,
# the output's size. ({n}, the number in the run, follows the file system's
# listing order, which is each platform's own.)
run named --quality 85 --percent 50 --name '{ext}/{name} {width}x{height}.jpg'

if (( failed )); then
  echo "same_outputs: the outputs differ; the folders are in $work"
  exit 1
fi
keep_work=0
echo "same_outputs: the same bytes"

#!/usr/bin/env bash
# quorvel-batch in a pipeline, as find, xargs and GNU parallel feed it:
#  - the files of a folder listed by find -print0 on standard input
#    (--files-from - -0), a name with a line end among them, and the
#    pictures reported as JSON lines (--report json), read back by Python's
#    json module, another parser than the writer's, and checked against
#    the files themselves;
#  - the same folder sharded into 4 lists converted by 4 runs at once into
#    one output folder, which holds then the very files one run writes.
# Exits 77 (skipped) without python3, unless QUORVEL_REQUIRE_ALL_TESTS is set.
#   tests/app/pipelines.sh TEST_DATA_DIR [EMULATOR...] QUORVEL_BATCH
# A cross-built program is started through its emulator.
set -euo pipefail
data=$1
batch=("${@:2}")
here=$(dirname "$0")
source "$here/../support/require_tools.sh"
require_tools python3:python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# --- the folder: sides as stored, and how each ends ---------------------------
photos=$work/Photos
mkdir -p "$photos/2019 trip/day 1" "$photos/phone" "$photos/scans" "$photos/more"
cp "$data/orientation/tag1.jpg" "$photos/2019 trip/day 1/IMG_0001.JPG"  # 48 x 32
cp "$data/png/rgb8.png" "$photos/2019 trip/day 1/IMG_0001.PNG"  # 13 x 7: its output is IMG_0001.PNG.jpg
cp "$data/orientation/tag6.jpg" "$photos/phone/turned.jpg"  # 32 x 48 stored on its side: 48 x 32
cp "$data/orientation/tag1.jpg" "$photos/phone/line"$'\n'"end.jpg"
cp "$data/../fuzz/bmp/1bit.bmp" "$photos/scans/page 1.bmp"  # 13 x 3
for i in 1 2 3 4 5 6; do cp "$data/orientation/tag$i.jpg" "$photos/more/tag$i.jpg"; done
: >"$photos/scans/empty.jpg"  # fails: JPEG-Fehler #42 (under the tests' German locale)
printf 'not a picture' >"$photos/scans/broken.jpg"  # skipped: JPEG-Fehler #53
head -c 400 "$data/orientation/tag1.jpg" >"$photos/scans/cut.jpg"  # converted, listed as damaged
printf 'GIF89a' >"$photos/scans/anim.gif"  # found, not read
printf 'notes' >"$photos/notes.txt"  # no picture: passed over

# --- NUL-separated names on standard input, JSON lines out ---------------------
(cd "$work" && find Photos -type f -print0) >"$work/list"
status=0
(cd "$work" && "${batch[@]}" -y -k -p 50 --files-from - -0 --report json Photos <list >lines.json 2>stderr) || status=$?
[[ $status == 1 ]] || fail "exit status $status, not 1 for the file that failed: $(cat "$work/stderr")"
grep -q '^quorvel-batch: warning: 1 file of formats this program does not read was left as it is:$' \
  "$work/stderr" || fail "the GIF file is not named: $(cat "$work/stderr")"

python3 - "$work" <<'EOF' || failed=1
import json, os, sys

work = sys.argv[1]
os.chdir(work)
listed = [name for name in open("list", "rb").read().decode().split("\0") if name]
pictures = [n for n in listed if os.path.splitext(n)[1].lower() in (".jpg", ".png", ".bmp")]
lines = open("lines.json", "rb").read().decode().splitlines()
found = [json.loads(line) for line in lines]
problems = []

def sof_sides(path):
    """The sides in a JPEG file's start-of-frame, read here byte by byte."""
    data = open(path, "rb").read()
    i = 2
    while i + 4 <= len(data) and data[i] == 0xFF:
        marker, length = data[i + 1], data[i + 2] << 8 | data[i + 3]
        if marker in (0xC0, 0xC1, 0xC2):
            return data[i + 7] << 8 | data[i + 8], data[i + 5] << 8 | data[i + 6]
        i += 2 + length
    return None

# One line a picture, in the list's order; none for the GIF or the text.
if [line["source"] for line in found] != pictures:
    problems.append(f"sources {[l['source'] for l in found]} are not the pictures of the list {pictures}")
# As people see them: the orientation fixtures are all 48 x 32 once upright.
upright = {"IMG_0001.PNG": (13, 7), "page 1.bmp": (13, 3)}
halved = {(48, 32): (24, 16), (13, 7): (6, 4), (13, 3): (6, 2)}
for line in found:
    name = os.path.basename(line["source"])
    if list(line) != ["source", "output", "status", "before", "after", "reasons"]:
        problems.append(f"{name!r}: the keys are {list(line)}")
        continue
    if name == "empty.jpg":
        expected = {"output": None, "status": "failed", "before": None, "after": None, "reasons": ["JPEG-Fehler #42 (Empty input file)"]}
    elif name == "broken.jpg":
        expected = {"output": None, "status": "skipped", "before": None, "after": None,
                    "reasons": ["JPEG-Fehler #53 (Not a JPEG file: starts with 0x6e 0x6f)"]}
    else:
        output = line["output"] or ""
        damaged = name == "cut.jpg"
        sides = upright.get(name, (48, 32))
        out_name = "IMG_0001.PNG.jpg" if name == "IMG_0001.PNG" else name
        expected = {"output": os.path.join("Photos", "downsampeled", out_name),
                    "status": "damaged" if damaged else "converted",
                    "before": {"width": sides[0], "height": sides[1], "bytes": os.path.getsize(line["source"])},
                    "after": {"width": halved[sides][0], "height": halved[sides][1],
                              "bytes": os.path.getsize(output) if os.path.exists(output) else -1},
                    # libjpeg's own words for a file cut short.
                    "reasons": ["made from a damaged file: JPEG file: Premature end of JPEG file"] if damaged else []}
        if os.path.exists(output) and sof_sides(output) != halved[sides]:
            problems.append(f"{name!r}: {output} is {sof_sides(output)}, not {halved[sides]}")
    for key, value in expected.items():
        if line[key] != value:
            problems.append(f"{name!r}: {key} is {line[key]!r}, not {value!r}")
for problem in problems:
    print("FAILED:", problem)
sys.exit(1 if problems else 0)
EOF

# --- four shards at once, one run --------------------------------------------
rm -rf "$photos/downsampeled"
# Round-robin over the sorted names: IMG_0001.JPG and IMG_0001.PNG, which
# meet under one name, go to different shards.
python3 - "$work" <<'EOF'
import os, sys
work = sys.argv[1]
names = sorted(n for n in open(os.path.join(work, "list"), "rb").read().split(b"\0") if n)
for shard in range(4):
    with open(os.path.join(work, f"shard{shard}"), "wb") as out:
        out.write(b"".join(name + b"\0" for name in names[shard::4]))
EOF
pids=()
for shard in 0 1 2 3; do
  (cd "$work" && exec "${batch[@]}" -y -k --quiet -p 50 --keep-tree -o sharded --files-from "shard$shard" -0 Photos \
    >"shard$shard.out" 2>"shard$shard.err") &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done
(cd "$work" && "${batch[@]}" -y -k --quiet -p 50 --keep-tree -o single Photos >single.out 2>single.err) || true
if ! diff -r "$work/single" "$work/sharded" >"$work/diff"; then
  fail "4 shards did not give the outputs of one run:"
  cat "$work/diff"
fi
count=$(find "$work/single" -type f -print0 | tr -cd '\0' | wc -c)
# 13 pictures, of which the empty one fails and the broken one is skipped.
[[ $count == 12 ]] || fail "one run wrote $count outputs, not 12"
[[ -f "$work/sharded/2019 trip/day 1/IMG_0001.PNG.jpg" ]] || fail "the PNG's output gave way in one shard only"
exit $failed

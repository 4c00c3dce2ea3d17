#!/usr/bin/env bash
# Every option that quorvel-batch --help lists is described in the man page
# and completed by the bash completion, and neither offers one it does not
# list: an option added to the program without them fails here. The
# completion also completes folders (for FOLDER and after --output), and
# nothing after an option that takes a number or a size, and the presets'
# names after --preset. The picture formats
# --help lists (from the program's table of formats), each with its file name
# endings, are those the FORMATS section of both man pages lists.
#   tests/install/batch_options_documented.sh QUORVEL_BATCH MAN_PAGE COMPLETION DESKTOP_MAN_PAGE
set -euo pipefail
batch=$1 page=$2 completion=$3 desktop_page=$4
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# Option lines of --help start with their names: "  -q, --quality Q  ...".
help_options=$("$batch" --help | awk '/^ *-/ {
  for (i = 1; i <= NF; ++i) { f = $i; sub(/,$/, "", f); sub(/=.*/, "", f); if (f !~ /^-/) break; print f } }' | sort -u)
grep -qx -- --quality <<<"$help_options" || { echo "no options found in --help:"; "$batch" --help; exit 1; }

# The man page: the names in the item lines (.TP) of its OPTIONS section,
# without roff's escapes.
page_options=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page" | awk '
  /^\.SH/ { in_options = ($2 == "OPTIONS") }
  in_options && item { for (i = 1; i <= NF; ++i) { f = $i; gsub(/[",]/, "", f); if (f ~ /^-[-A-Za-z0-9]+$/) print f } }
  { item = in_options && /^\.TP/ }' | sort -u)

# The completion, asked as bash asks it for "quorvel-batch -<Tab>".
complete_words() {  # complete_words WORD...: what the completion offers for the last word
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quorvel_batch; printf "%s\n" "${COMPREPLY[@]}"' \
    complete "$completion" quorvel-batch "$@"
}
completed_options=$(complete_words - | sort -u)

for documented in page:"$page_options" completion:"$completed_options"; do
  where=${documented%%:*}
  missing=$(comm -23 <(echo "$help_options") <(echo "${documented#*:}"))
  extra=$(comm -13 <(echo "$help_options") <(echo "${documented#*:}"))
  [[ -z $missing ]] || fail "in --help, not in the $where:" $missing
  [[ -z $extra ]] || fail "in the $where, not in --help:" $extra
done

# Formats as "name *.ending" lines. --help: "  jpeg  JPEG: *.jpg, *.jpeg" under
# the line that starts with "Formats", up to the next empty line.
help_formats=$("$batch" --help | awk '
  /^Formats/ { in_formats = 1; next }
  in_formats && /^$/ { in_formats = 0; next }  # reads on: an early exit would cut the pipe
  in_formats { for (i = 2; i <= NF; ++i) if ($i ~ /^\*\./) { f = $i; sub(/,$/, "", f); print $1, f } }' | sort)
grep -qx 'jpeg \*\.jpg' <<<"$help_formats" || { echo "no formats found in --help:"; "$batch" --help; exit 1; }
# A man page: in its FORMATS section, ".B name" after each .TP and the
# endings (".IR *.jpg ,") below it.
page_formats() {
  sed -e 's/\\-/-/g' "$1" | awk '
    /^\.SH/ { in_formats = ($2 == "FORMATS"); next }
    !in_formats { next }
    /^\.TP/ { item = 1; next }
    item && /^\.B / { name = $2; item = 0; next }
    name != "" { for (i = 1; i <= NF; ++i) if ($i ~ /^\*\./) print name, $i }' | sort
}
for man in "$page" "$desktop_page"; do
  documented=$(page_formats "$man")
  [[ $documented == "$help_formats" ]] ||
    fail "formats in --help and in ${man##*/} differ:" "$(diff <(echo "$help_formats") <(echo "$documented"))"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/holiday 2024" "$work/home"
touch "$work/holiday.jpg"
[[ $(complete_words "$work/hol") == "$work/holiday 2024" ]] || fail "folders: $(complete_words "$work/hol")"
[[ -z $(complete_words --quality "") ]] || fail "after --quality: $(complete_words --quality "")"
[[ -z $(complete_words -j "$work/h") ]] || fail "after -j: $(complete_words -j "$work/h")"
[[ -z $(complete_words --max-size "") ]] || fail "after --max-size: $(complete_words --max-size "")"
[[ $(complete_words -o "$work/hol") == "$work/holiday 2024" ]] || fail "after -o: $(complete_words -o "$work/hol")"
[[ $(complete_words -- "$work/hom") == "$work/home" ]] || fail "after --: $(complete_words -- "$work/hom")"
# The presets' names, as the program lists them (the built-in ones, with no
# settings stored), quoted for the shell.
presets() { PATH="$(dirname "$batch"):$PATH" XDG_CONFIG_HOME="$work/config" complete_words --preset "$1"; }
[[ $(presets we) == web ]] || fail "after --preset we: $(presets we)"
[[ $(presets "") == $'e-mail\nweb\nphone\narchive' ]] || fail "after --preset: $(presets "")"
exit $failed

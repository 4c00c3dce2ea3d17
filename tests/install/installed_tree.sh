#!/usr/bin/env bash
# Installs the build into a DESTDIR with the prefix of a package (/usr) and
# checks the tree: exactly these files, icons of their stated sizes, and
# programs that run.
#   tests/install/installed_tree.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
cd "$root/usr"
id=org.example.quorvel.Quorvel
failed=0
fail() { echo "FAILED: $*"; failed=1; }

want="bin/quorvel
bin/quorvel-batch
share/applications/$id.desktop
share/bash-completion/completions/quorvel-batch
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/man/man1/quorvel-batch.1
share/man/man1/quorvel.1
share/metainfo/$id.metainfo.xml"
have=$(find . -type f -printf '%P\n' | LC_ALL=C sort)
[[ $have == "$(LC_ALL=C sort <<<"$want")" ]] || fail "installed files differ:
$(diff <(LC_ALL=C sort <<<"$want") - <<<"$have")"
[[ -z $(find . ! -type f ! -type d) ]] || fail "links or other non-files installed"

# A PNG's width and height: big-endian at bytes 16 to 23.
for size in 48 128 256; do
  png=share/icons/hicolor/${size}x${size}/apps/$id.png
  [[ -f $png ]] || continue
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [[ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' ')" == 89504e470d0a1a0a ]] || fail "$png is not a PNG"
  [[ "$w x $h" == "$size x $size" ]] || fail "$png is $w x $h"
done
grep -q '<svg' "share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is no SVG"

desktop=share/applications/$id.desktop
grep -qx "Exec=quorvel %f" "$desktop" || fail "$desktop does not start quorvel with a folder"
grep -qx "Icon=$id" "$desktop" || fail "$desktop names another icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo does not launch the desktop entry"

version=$(bin/quorvel-batch --version) || fail "bin/quorvel-batch --version failed"
[[ $version =~ ^quorvel-batch\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "quorvel-batch --version said: $version"
for page in quorvel quorvel-batch; do
  grep -q "\"Quorvel ${version#quorvel-batch }\"" "share/man/man1/$page.1" || fail "$page.1 does not carry the version"
done
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$root" bin/quorvel --help | grep -q '\[FOLDER\]' ||
  fail "bin/quorvel --help"
exit $failed

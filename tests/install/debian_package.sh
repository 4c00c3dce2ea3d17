#!/usr/bin/env bash
# Builds the Debian package from the build with CPack and checks it: the
# installed tree's files, dependencies read from the shared libraries, and
# the font it recommends.
# Exits 77 (skipped) without dpkg-shlibdeps or file, unless
# QUORVEL_REQUIRE_ALL_TESTS is set (CI sets it).
#   tests/install/debian_package.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/../support/require_tools.sh"
require_tools dpkg-shlibdeps:dpkg-dev file:file
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
debs=("$work"/quorvel_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { cat "$work/cpack.log"; echo "FAILED: no single .deb"; exit 1; }
deb=${debs[0]}
failed=0
fail() { echo "FAILED: $*"; failed=1; }

[[ $(dpkg-deb -f "$deb" Package) == quorvel ]] || fail "package name $(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for library in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libexif12 libexpat1 libspng0 libheif1 libwebp7 libwebpdemux2 libtiff6 libdav1d6 libde265-0 libc6 libstdc++6 qt6-qpa-plugins; do
  grep -qxF "$library" <<<"$names" || fail "Depends lacks $library"
done
# The window's layout is designed around DejaVu Sans where MS Sans Serif is
# missing: without the font the labels are cut.
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
tr ',' '\n' <<<"$recommends" | awk '{print $1}' | grep -qxF fonts-dejavu-core || fail "Recommends lacks fonts-dejavu-core"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | LC_ALL=C sort)
DESTDIR="$work/tree" cmake --install "$build" --prefix /usr >/dev/null
tree=$(cd "$work/tree/usr" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[[ $files == "$tree" ]] || fail "the package's files differ from the installed tree:
$(diff <(echo "$tree") <(echo "$files"))"
exit $failed

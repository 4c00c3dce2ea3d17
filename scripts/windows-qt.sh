#!/usr/bin/env bash
# Builds Qt 6 for 64-bit Windows from Debian's own qt6-base source package
# (at the version of the machine's Qt, whose host tools, moc, rcc and uic,
# it uses), as static libraries, for quorvel.exe and the window's tests.
# Prints the folder it is installed in (in the build cache,
# scripts/lib/build-cache.sh) as its last line; a second run with the same
# source and flags builds nothing.
#   scripts/windows-qt.sh LIBRARIES-FOLDER      what scripts/cross-libraries.sh windows printed
# QUORVEL_BUILD_JOBS caps the compilers run at once (default: one a core).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/cross-target.sh
source scripts/lib/build-cache.sh
libraries=$(realpath "$1")
cross_target windows
jobs=${QUORVEL_BUILD_JOBS:-$(nproc)}

qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools)
# Qt's JPEG plugin is compiled against the programs' own libjpeg's header
# (the same library must serve both in one static link), and links it only
# in the programs: its version is part of the key, not its build.
key="qt6-base $qt_version
libjpeg-turbo $(dpkg-query -W -f='${source:Version}' libjpeg62-turbo-dev)
compilers: $("$target_cc" --version | head -1); $("$target_cxx" --version | head -1)
toolchain: $(sha256sum < "$target_toolchain" | cut -c1-64)
script: $(sha256sum < scripts/windows-qt.sh | cut -c1-64)"
if cache_lookup qt-windows "$key"; then
  echo "$cache_folder"
  exit 0
fi
echo "windows-qt: building Qt $qt_version for Windows into $cache_folder" >&2
work=$cache_folder.work
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
scripts/debian-source.sh qt6-base "$qt_version" "$work/qt6-base"

# Left out: what the programs do not use (SQL, network, D-Bus, XML, printing,
# Vulkan, OpenGL), and what Debian's source lacks (wintab, for tablet
# events). OpenGL needs three switches: with FEATURE_opengl alone its code
# is still compiled. Direct2D stays: without it the link of the windows
# platform plugin breaks. FreeType (bundled) is what the offscreen platform
# of the window tests is built with. Qt's own copies of zlib, libpng,
# HarfBuzz, PCRE2 and FreeType are used; its libjpeg (version 8) is not, as
# it would meet the programs' libjpeg (6.2) in one static link, and every
# JPEG would then fail.
log=$work/log
if ! { cmake -S "$work/qt6-base" -B "$work/build" -G Ninja -Wno-dev \
         -DCMAKE_TOOLCHAIN_FILE="$target_toolchain" -DQUORVEL_CROSS_PREFIX="$libraries" \
         -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$cache_folder" \
         -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
         -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
         -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
         -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_vulkan=OFF \
         -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_dynamicgl=OFF -DFEATURE_tabletevent=OFF \
         -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF -DFEATURE_system_jpeg=ON \
         -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_harfbuzz=OFF \
         -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF -DFEATURE_zstd=OFF \
         -DFEATURE_icu=OFF &&
       cmake --build "$work/build" -j "$jobs" &&
       cmake --install "$work/build"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "windows-qt: the build failed" >&2
  exit 1
fi
cache_commit
echo "$cache_folder"

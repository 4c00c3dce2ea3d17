#!/usr/bin/env bash
# Builds libjpeg-turbo from Debian's own source package (Debian's patches
# applied) with a cross compiler, as a static library under PREFIX, for the
# programs made by scripts/windows-build.sh and scripts/aarch64-build.sh.
#   scripts/cross-libjpeg.sh TOOLCHAIN-FILE PREFIX
# Nothing is done when PREFIX already holds it.
#
# The float DCT's last bits depend on how the library is built: its SIMD code
# and a compiler that fuses a*b+c (GCC does by default on ARM) round
# differently. Built without either, the library computes what an x86-64
# program linking Debian's library computes with JSIMD_FORCENONE=1, so the
# outputs of the three platforms can be compared byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
toolchain=$(realpath "$1")
prefix=$(realpath -m "$2")
[[ -f $prefix/lib/pkgconfig/libjpeg.pc ]] && exit 0

scripts/setup.sh dpkg-dev   # dpkg-source unpacks the source package
work=$prefix.work
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
# apt works on private lists and caches here; the machine's are not touched.
cat > "$work/apt/debian-src.sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/apt"
             -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
             -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)")
apt-get "${apt_options[@]}" -q update >/dev/null
(cd "$work/src" && apt-get "${apt_options[@]}" -q source --download-only libjpeg-turbo >/dev/null &&
   dpkg-source --no-check -x libjpeg-turbo_*.dsc source >/dev/null)

cmake -S "$work/src/source" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS=-ffp-contract=off \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -Wno-dev \
  -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >/dev/null
cmake --build "$work/build" -j "$(nproc)" --target install >/dev/null
rm -rf "$work"

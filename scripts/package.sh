#!/usr/bin/env bash
# Builds the Debian package with CPack and prints its path as the last line.
#   scripts/package.sh      builds in build-package/ (QUORVEL_PACKAGE_DIR to change)
# Install it with: sudo apt-get install ./quorvel_*.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# dpkg-shlibdeps reads the dependencies, file finds the programs for it.
"$here/scripts/setup.sh" dpkg-dev file
build="$here/${QUORVEL_PACKAGE_DIR:-build-package}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF -DQUORVEL_WERROR="${QUORVEL_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -f "$build"/quorvel_*.deb
(cd "$build" && cpack -G DEB >&2)
packages=("$build"/quorvel_*.deb)
[[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || { echo "package.sh: cpack made no single .deb" >&2; exit 1; }
echo "${packages[0]}"

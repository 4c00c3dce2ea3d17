#!/usr/bin/env bash
# Makes the Windows installer (NSIS, data/windows/installer.nsi) of a Windows
# build: quorvel.exe and quorvel-batch.exe, stripped, in a per-user setup
# program. Prints its path as the last line.
#   scripts/windows-installer.sh [BUILD-FOLDER [VERSION]]
# BUILD-FOLDER is what scripts/cross-build.sh windows built (default:
# build-windows/quorvel); VERSION, the version the installer gives itself,
# defaults to the project's (an older one makes an installer to test
# installing over).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --target windows
build=$(realpath "${1:-build-windows/quorvel}")
version=${2:-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")}
stage=$build/installer-files
rm -rf "$stage"
cmake --install "$build" --prefix "$stage/programs" --strip >/dev/null
makensis -V2 -DVERSION="$version" -DPROGRAMS="$stage/programs/bin" \
  -DOUTPUT="$build/quorvel-$version-setup.exe" "$PWD/data/windows/installer.nsi"
echo "windows-installer: $build/quorvel-$version-setup.exe"

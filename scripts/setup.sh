#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are installed.
# As root it installs the missing ones with apt-get; otherwise it names them
# and fails, so that nothing half-builds.
#   scripts/setup.sh [EXTRA-PACKAGE...]
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libspng-dev
  qt6-base-dev fonts-dejavu-core
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another install may hold dpkg's lock for a while (a second build, an
  # unattended upgrade): wait for it rather than fail.
  apt-get -o DPkg::Lock::Timeout=600 update -q >/dev/null
  apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "setup: these Debian packages are missing:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

#!/usr/bin/env bash
# Installs the build into a DESTDIR and runs the validators of the desktop
# entry (desktop-file-validate) and the metainfo (appstreamcli), and groff on
# the man pages: any error, warning or hint fails. Exits 77 (skipped) when a
# tool is missing, unless QUORVEL_REQUIRE_ALL_TESTS is set (CI sets it).
#   tests/install/installed_files_validate.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/../support/require_tools.sh"
require_tools desktop-file-validate:desktop-file-utils appstreamcli:appstream groff:groff-base
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
cd "$root/usr/share"
id=org.example.quorvel.Quorvel
failed=0
check() {  # check WHAT COMMAND...: the command must succeed and print nothing
  local what=$1 output
  shift
  if ! output=$("$@" 2>&1) || [[ -n $output ]]; then
    echo "FAILED: $what"
    echo "$output"
    failed=1
  else
    echo "ok: $what"
  fi
}
check "desktop-file-validate applications/$id.desktop" desktop-file-validate "applications/$id.desktop"
# appstreamcli prints its verdict on success too; only that line may appear.
output=$(appstreamcli validate --no-net --explain "metainfo/$id.metainfo.xml" 2>&1) && status=0 || status=$?
if [[ $status -ne 0 || $(grep -cv -e '^$' -e 'Validation was successful' <<<"$output") -ne 0 ]]; then
  echo "FAILED: appstreamcli validate --no-net metainfo/$id.metainfo.xml"
  echo "$output"
  failed=1
else
  echo "ok: appstreamcli validate --no-net metainfo/$id.metainfo.xml: $output"
fi
for page in quorvel quorvel-batch; do
  check "groff -man -ww man/man1/$page.1" env LC_ALL=C.UTF-8 groff -man -ww -z "man/man1/$page.1"
done
exit $failed

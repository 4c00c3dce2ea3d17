#!/usr/bin/env bash
# The desktop program's command line: --help names FOLDER, --help and
# --version answer without a display too, and a FOLDER that does not exist
# is reported on stderr while the window opens all the same.
#   tests/app/quorvel_command_line.sh QUORVEL
set -euo pipefail
quorvel=$1
work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work"

usage=$("$quorvel" --help)
grep -q '\[FOLDER\]' <<<"$usage" || { echo "--help does not name FOLDER:"; echo "$usage"; exit 1; }

# Without a display (an SSH session): Qt would abort when the window system
# is asked for.
status=0
usage=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$quorvel" --help 2>"$work/err") || status=$?
[[ $status == 0 ]] && grep -q '\[FOLDER\]' <<<"$usage" ||
  { echo "--help without a display: exit $status"; echo "$usage"; cat "$work/err"; exit 1; }
status=0
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$quorvel" --version 2>"$work/err") || status=$?
[[ $status == 0 && $version =~ ^Quorvel\ [0-9]+\.[0-9]+ ]] ||
  { echo "--version without a display: exit $status, \"$version\""; cat "$work/err"; exit 1; }

"$quorvel" "$work/no such folder" 2>"$work/err" &
pid=$!
want="quorvel: $work/no such folder: no such folder"
for _ in $(seq 200); do
  grep -qxF "$want" "$work/err" && break
  kill -0 "$pid" 2>/dev/null || { echo "quorvel ended:"; cat "$work/err"; exit 1; }
  sleep 0.1
done
grep -qxF "$want" "$work/err" || { echo "expected on stderr: $want"; cat "$work/err"; exit 1; }
# The window opened: the settings store restored, which creates the store.
for _ in $(seq 300); do [[ -e $work/config/Software/quorvel.ini ]] && break; sleep 0.1; done
[[ -e $work/config/Software/quorvel.ini ]] || { echo "the window did not open"; exit 1; }
kill -0 "$pid" || { echo "quorvel ended"; exit 1; }
echo "ok"

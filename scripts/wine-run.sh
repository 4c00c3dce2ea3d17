#!/usr/bin/env bash
# Runs a Windows program under Wine (Debian's wine64) without a display: the
# emulator of the Windows build's tests, and how to try quorvel-batch.exe.
#   scripts/wine-run.sh PROGRAM.exe [ARGUMENT...]
# The Wine prefix is WINEPREFIX, by default one kept under ~/.cache; a new
# one is made on first use, with none of the compiler's DLLs in it, as on a
# clean Windows. Linux paths given as arguments are not translated: name
# files as Z:\... (Wine's drive for /). WINE names another Wine loader.
#
# On a loaded machine Wine itself now and then fails to start a program:
# it ends within milliseconds, or hangs, before the program has printed
# anything; or the program itself finds Wine spoiled its start and ends
# with status 75 (EX_TEMPFAIL) having printed nothing (the window tests do
# where Wine gave them no window for their messages). Such a start, and only
# such a start, is tried once more, and every retry is said on stderr (and
# appended to QUORVEL_WINE_RETRY_LOG when set). A program that printed
# anything, or ran longer, keeps its result.
#   QUORVEL_WINE_QUICK_FAILURE_MS   a failure with nothing printed within
#                                   this many milliseconds is Wine's (100)
#   QUORVEL_WINE_START_LIMIT        a program that has printed nothing after
#                                   this many seconds hangs in Wine's start
#                                   (unset: no limit; only for programs that
#                                   print at once, as GoogleTest's do)
#
# Debian's wineserver ends the moment the last program of its prefix does
# (its wrapper passes -p0), and with it the prefix's services and desktop.
# A test run starts hundreds of short programs, so Wine ended and started
# anew in the gaps, and a program that started meanwhile now and then lost
# its server ("recvmsg: Connection reset by peer") or got no window for its
# messages: Qt's timers then never fire, so a mnemonic's click, a tooltip's
# delay or a dialog's poll never comes. Here the prefix gets one server that
# waits QUORVEL_WINE_SERVER_LINGER seconds (60) for the next program, and
# the call that starts it brings the prefix up (wineboot) before anything
# runs in it, while calls arriving meanwhile wait. 0: Wine's own way, for
# callers that wait for the server to end (wineserver -w). The desktop
# still ends a second after the last program does, and one starting just
# then may still get no window for its messages: the window tests find that
# and say so with status 75.
# On a terminal the program runs as it is, without any of this.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No offer to install Mono or Gecko (nothing here needs them), no menu entries.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
wine=${WINE:-/usr/lib/wine/wine64}
[[ -t 1 || -t 2 ]] && exec "$wine" "$@"

linger=${QUORVEL_WINE_SERVER_LINGER:-60}
if ((linger > 0)); then
  mkdir -p "$WINEPREFIX"
  exec 9>>"${WINEPREFIX%/}.wine-run-lock"
  flock 9
  # It fails, saying nothing, where the prefix has its server already. What
  # stays on (the server, the prefix's services) must not hold the lock.
  if "${WINESERVER:-/usr/lib/wine/wineserver}" -p"$linger" 2>/dev/null 9>&-; then
    "$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
  exec 9>&-
fi

quick_ms=${QUORVEL_WINE_QUICK_FAILURE_MS:-100}
start_limit=${QUORVEL_WINE_START_LIMIT:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-run-XXXXXX")
program=
trap '[[ -n $program ]] && kill -KILL "$program" 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP
# A command started with & reads /dev/null unless told otherwise.
exec 3<&0

say() {
  echo "wine-run: $*" >&2
  [[ -z ${QUORVEL_WINE_RETRY_LOG:-} ]] || echo "wine-run: $*" >>"$QUORVEL_WINE_RETRY_LOG"
}

# Runs the program once, its output passing straight through to ours, and
# sets status, and failed_start to why Wine failed to start it (or empty).
run_once() {
  rm -f "$work"/*
  mkfifo "$work/out" "$work/err"
  tee "$work/printed-out" <"$work/out" &
  local tee_out=$!
  tee "$work/printed-err" <"$work/err" >&2 &
  local tee_err=$!
  local started=${EPOCHREALTIME//[!0-9]/}
  "$wine" "$@" <&3 >"$work/out" 2>"$work/err" 3<&- &
  program=$!
  local watch=
  if [[ -n $start_limit ]]; then
    (
      for ((tenths = 0; tenths < start_limit * 10; tenths++)); do
        sleep 0.1
        [[ -s $work/printed-out || -s $work/printed-err ]] && exit
      done
      : >"$work/hung"
      kill -KILL "$program" 2>/dev/null
    ) </dev/null >/dev/null 2>&1 3<&- &
    watch=$!
  fi
  status=0
  wait "$program" 2>/dev/null || status=$?
  program=
  local milliseconds=$(((${EPOCHREALTIME//[!0-9]/} - started) / 1000))
  if [[ -n $watch ]]; then
    kill "$watch" 2>/dev/null || true
    wait "$watch" 2>/dev/null || true
  fi
  wait "$tee_out" "$tee_err" || true
  failed_start=
  if [[ -e $work/hung ]]; then
    failed_start="it printed nothing in $start_limit s and was ended"
    status=124
  elif [[ $status != 0 && ! -s $work/printed-out && ! -s $work/printed-err ]]; then
    if ((milliseconds < quick_ms)); then
      failed_start="it failed (status $status) in $milliseconds ms with nothing printed"
    elif ((status == 75)); then
      failed_start="it found its start spoiled (status 75) with nothing printed"
    else
      say "${1##*/} failed (status $status) with nothing printed after $milliseconds ms:" \
        "not taken for Wine failing to start it"
    fi
  fi
}

run_once "$@"
if [[ -n $failed_start ]]; then
  name="${1##*/} ${*:2}"
  say "Wine did not start $name: $failed_start; trying once more"
  run_once "$@"
  [[ -z $failed_start ]] || say "Wine did not start $name again: $failed_start"
fi
exit "$status"

#!/usr/bin/env bash
# scripts/wine-run.sh tries a program once more only where Wine failed to
# start it (nothing printed, and an exit at once, a hang, or the program
# saying so with status 75), says so, and leaves every other result as it
# is. Stand-ins for Wine play each case.
#   tests/platforms/wine_run_test.sh scripts/wine-run.sh
set -euo pipefail
wine_run=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-run-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# A stand-in Wine: counts its starts in $work/starts, then runs the body.
stand_in() {
  printf '#!/bin/sh\necho >>"%s/starts"\n%s\n' "$work" "$1" >"$work/wine"
  chmod +x "$work/wine"
}

# check NAME WANT-STATUS WANT-STARTS WANT-RETRY-LINES BODY [ENV...]
check() {
  local name=$1 want_status=$2 want_starts=$3 want_retries=$4 body=$5
  shift 5
  rm -f "$work/starts" "$work/log"
  stand_in "$body"
  local status=0
  # Stdout and stderr are files: no terminal, as under CTest. The stand-in
  # has no server to start.
  echo "typed" | env WINE="$work/wine" QUORVEL_WINE_SERVER_LINGER=0 QUORVEL_WINE_RETRY_LOG="$work/log" \
    QUORVEL_WINE_QUICK_FAILURE_MS=60000 "$@" \
    "$wine_run" program.exe "two words" >"$work/out" 2>"$work/err" || status=$?
  local starts retries
  starts=$(wc -l <"$work/starts")
  retries=$(cat "$work/log" 2>/dev/null | grep -c 'wine-run: Wine did not start program.exe two words' || true)
  if [[ $status != "$want_status" || $starts != "$want_starts" || $retries != "$want_retries" ]]; then
    echo "$name: status $status, $starts starts, $retries retry lines;" \
      "want $want_status, $want_starts, $want_retries"
    echo "  stderr: $(cat "$work/err")"
    failed=1
  fi
}

# Wine ends at once with nothing printed the first time only: the second
# start runs the program, with its arguments and input.
check "start fails once" 0 2 1 \
  "[ -e '$work/started' ] || { : >'$work/started'; exit 5; }; echo \"\$2\"; cat; echo to-err >&2"
[[ $(cat "$work/out") == $'two words\ntyped' && $(tail -n 1 "$work/err") == to-err ]] ||
  { echo "start fails once: the second start's output is not passed on"; failed=1; }
grep -q 'in [0-9]* ms with nothing printed; trying once more' "$work/err" ||
  { echo "start fails once: the retry is not said on stderr"; failed=1; }
rm -f "$work/started"
# Twice: the failure stands.
check "start fails twice" 5 2 2 "exit 5"
# A program that printed anything failed by itself, however fast.
check "failure with output" 3 1 0 "echo 'one test failed'; exit 3"
check "failure with an error message" 3 1 0 "echo 'wine: could not load kernel32.dll' >&2; exit 3"
# Nothing printed, but it ran for a second: not a start that failed.
check "slow failure" 4 1 0 "sleep 1; exit 4" QUORVEL_WINE_QUICK_FAILURE_MS=500
# The program says its start was spoiled, however long it took, but only
# with nothing printed.
check "start said spoiled" 0 2 1 \
  "[ -e '$work/started' ] || { : >'$work/started'; sleep 1; exit 75; }; echo ran" QUORVEL_WINE_QUICK_FAILURE_MS=500
rm -f "$work/started"
check "status 75 with output" 75 1 0 "echo 'one test failed'; exit 75"
# Silent and still running at the start limit: ended and started again,
# and when it hangs again the run fails.
check "hang at start" 124 2 2 "exec sleep 600" QUORVEL_WINE_START_LIMIT=1

((failed == 0)) && echo "wine_run_test: every case as expected"
exit "$failed"

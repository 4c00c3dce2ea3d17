# Sourced by the batch benchmarks: time a command, take medians, print the
# table. The machine is shared and noisy: each tool is timed in turn with a
# floor, and ratios to that floor hold better than seconds.

# measure COMMAND: "seconds peak-kilobytes" of one run of COMMAND (bash -c);
# fails when COMMAND fails.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" bash -c "$1" >/dev/null 2>&1 || { echo "failed: $1" >&2; return 1; }
  cat "$work/time"
}

# The median of the numbers on stdin, one a line.
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

table_header() {
  printf '| %-46s | %14s | %9s | %13s |\n' "tool" "time ÷ floor" "seconds" "peak MB"
  printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..48})" "$(printf -- '-%.0s' {1..16})" "$(printf -- '-%.0s' {1..11})" \
    "$(printf -- '-%.0s' {1..15})"
}

# time_against_floor NAME TOOL FLOOR ROUNDS: times TOOL and FLOOR (commands)
# in turn ROUNDS times and prints NAME's row: the median ratio, the median
# seconds, the largest peak. The floor's seconds are appended to the array
# named by $floor_times.
time_against_floor() {
  local name=$1 tool=$2 floor=$3 rounds=$4 r f t m
  local ratios=() secs=() peaks=()
  for ((r = 0; r < rounds; r++)); do
    read -r f _ < <(measure "$floor")
    # A tool that fails gets a row saying so; the others still run.
    read -r t m < <(measure "$tool") || { ratios=(); break; }
    eval "$floor_times+=(\"\$f\")"
    ratios+=("$(awk -v t="$t" -v f="$f" 'BEGIN {print t / f}')"); secs+=("$t"); peaks+=("$m")
  done
  if [[ ${#ratios[@]} -eq 0 ]]; then printf '| %-46s | %14s | %9s | %13s |\n' "$name" failed - -; return; fi
  printf '| %-46s | %14.2f | %9.2f | %13.0f |\n' "$name" \
    "$(printf '%s\n' "${ratios[@]}" | median)" "$(printf '%s\n' "${secs[@]}" | median)" \
    "$(printf '%s\n' "${peaks[@]}" | sort -g | tail -1 | awk '{print $1 / 1024}')"
}

# floor_row NAME SECONDS...: the floor's own row.
floor_row() {
  local name=$1; shift
  printf '| %-46s | %14.2f | %9.2f | %13s |\n' "$name" 1 "$(printf '%s\n' "$@" | median)" "-"
}

#!/usr/bin/env bash
# Every capture outcome side by side with its reference, three times, on a quiet machine and with
# `stress-ng --cpu 8` beside it, in about ten minutes; prints a table for bench/README.md.
#
#   capture_outcomes.sh <new-cli> [<reference-cli>]
#
# For each round and each build: bursts (`burst.sh 1`: `seq 1 100000` and `seq 1 1000000` through `run`
# and `start`; stored, trimmed by the cap, dropped over the whole run, peak against the tool's idle
# peak), sustained floods (`sustained.sh`: 300 000 lines/s for 10 s, 200 000 lines/s for 5 s; dropped
# over the whole run, the storing process's CPU a line, the newest stored line's age), and once per
# condition `capture_ratio.sh 3` (capture off, on under a new name, on under a reused name; both builds
# in the same rounds) and `yes | head -c SIZE` through the new build (peak against idle + the writer's
# bound; printed = stored + trimmed + dropped). ROUNDS (3), STRESS (on: also the loaded set), BIG_SIZE
# (2G) and BIG_LIMIT_MB (the writer's bound, 64) change that; LOGS=<folder of an earlier run> prints the
# table of that run again without measuring.
set -euo pipefail
# The system's Python for the printer and the probe: a version manager's shim can take seconds to start
# on a loaded machine, and a probe that starts late misses the run it should follow.
[ -x /usr/bin/python3 ] && export PATH="/usr/bin:$PATH"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
NEW="${1:?usage: capture_outcomes.sh <new-cli> [<reference-cli>]}"
REF="${2:-}"
ROUNDS="${ROUNDS:-3}"
STRESS="${STRESS:-on}"
BIG_SIZE="${BIG_SIZE:-2G}"
BIG_LIMIT_MB="${BIG_LIMIT_MB:-64}"
NEW="$(realpath "$NEW")"
[ -n "$REF" ] && REF="$(realpath "$REF")"
log="${LOGS:-$(mktemp -d "${TMPDIR:-/tmp}/capture-outcomes-XXXXXX")}"
stress_pid=
stop_stress() {
  if [ -n "$stress_pid" ]; then
    kill "$stress_pid" 2>/dev/null || true
    wait "$stress_pid" 2>/dev/null || true
    stress_pid=
  fi
}
trap 'stop_stress; echo "logs kept in $log" >&2' EXIT

builds=(new)
[ -n "$REF" ] && builds+=(ref)
bin_of() { if [ "$1" = new ]; then echo "$NEW"; else echo "$REF"; fi; }

# One condition (quiet or stress): every measure, logged to $log/<condition>-<what>-<build>-<round>.
measure() { # condition
  local cond=$1 b r
  echo "== $cond: load before $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$log/loads"
  for r in $(seq 1 "$ROUNDS"); do
    for b in "${builds[@]}"; do
      RUNYARD="$(bin_of "$b")" bash "$here/burst.sh" 1 "seq 1 100000" "seq 1 1000000" \
        >"$log/$cond-burst-$b-$r" 2>&1 || true
      RUNYARD="$(bin_of "$b")" bash "$here/sustained.sh" 300000 10 >"$log/$cond-s300-$b-$r" 2>&1 || true
      RUNYARD="$(bin_of "$b")" bash "$here/sustained.sh" 200000 5 >"$log/$cond-s200-$b-$r" 2>&1 || true
    done
    echo "   $cond round $r done, load $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$log/loads" >&2
  done
  if [ -n "$REF" ]; then
    RUNYARD="$NEW" RUNYARD_BASE="$REF" bash "$here/capture_ratio.sh" 3 >"$log/$cond-ratio" 2>&1 || true
  else
    RUNYARD="$NEW" bash "$here/capture_ratio.sh" 3 >"$log/$cond-ratio" 2>&1 || true
  fi
  RUNYARD="$NEW" bash "$here/burst.sh" 1 "yes | head -c $BIG_SIZE" >"$log/$cond-big" 2>&1 || true
  echo "== $cond: load after $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$log/loads"
}

started=$(date +%s)
[ -z "${LOGS:-}" ] && measure quiet
if [ "$STRESS" = on ] && [ -z "${LOGS:-}" ]; then
  stress-ng --cpu 8 --timeout 900s >/dev/null 2>&1 &
  stress_pid=$!
  sleep 2
  measure stress
  stop_stress
fi

# ---- the table ----
# Values of one measure over the rounds, joined by " / ".
join_rounds() { # command producing one value per line
  paste -sd/ - | sed 's|/| / |g'
}
burst_cell() { # cond build pattern -> "stored/trimmed/dropped, peak" per round
  local cond=$1 b=$2 pat=$3 r
  for r in $(seq 1 "$ROUNDS"); do
    grep -F "[$pat] run " "$log/$cond-burst-$b-$r" 2>/dev/null | sed -E \
      's/.*peak ([0-9]+) MB \(idle ([0-9]+) MB\).*stored ([0-9]+)[^,]*, trimmed ([0-9-]+), dropped ([0-9]+).*(ok|BAD)$/\3 · \4 · \5 \6, \1 MB (idle \2)/' ||
      echo "?"
  done | join_rounds
}
start_cell() { # cond build pattern -> stored/dropped and check of the background run per round
  local cond=$1 b=$2 pat=$3 r
  for r in $(seq 1 "$ROUNDS"); do
    grep -F "[$pat] start" "$log/$cond-burst-$b-$r" 2>/dev/null | sed -E \
      's/.*stored ([0-9]+)[^,]*, trimmed ([0-9-]+), dropped ([0-9]+).*(ok|BAD)$/\1 · \2 · \3 \4/' || echo "?"
  done | join_rounds
}
sustained_cell() { # cond build file-stem -> "dropped, µs/line, stale" per round
  local cond=$1 b=$2 stem=$3 r
  for r in $(seq 1 "$ROUNDS"); do
    local f="$log/$cond-$stem-$b-$r" dropped cpu stale
    dropped=$(grep -oE 'dropped over the whole run [0-9]+' "$f" 2>/dev/null | grep -oE '[0-9]+$' || echo "?")
    cpu=$(grep -oE '\(([0-9.]+) µs a line\)' "$f" 2>/dev/null | grep -oE '[0-9.]+' || echo "?")
    stale=$(grep -oE 'at most [0-9.na]+ s old' "$f" 2>/dev/null | grep -oE '[0-9.]+|nan' | head -1 || echo "?")
    echo "${dropped:-?} · ${cpu:-?} µs · ${stale:-?} s"
  done | join_rounds
}
ratio_cell() { # cond build -> per-round "new ×, reused ×" and the medians
  local cond=$1 b=$2
  local tag="[$b]"
  [ "$b" = ref ] && tag="[base]"
  grep -F "$tag" "$log/$cond-ratio" 2>/dev/null | grep -E '^round' | sed -E \
    "s/.*\\$tag off ([0-9]+), new name ([0-9]+) \\(([0-9.]+) x\\), reused ([0-9]+) \\(([0-9.]+) x\\).*/\\1 · \\2 (\\3×) · \\4 (\\5×)/" |
    join_rounds
}
big_cell() { # cond
  grep -F "] run " "$log/$1-big" 2>/dev/null | sed -E \
    's/.*: ([0-9]+) ms, peak ([0-9]+) MB \(idle ([0-9]+) MB\).*printed ([0-9]+), stored ([0-9]+), trimmed ([0-9-]+), dropped ([0-9]+).*(ok|BAD)$/printed \4 = \5 + \6 + \7 (\8); peak \2 MB, idle \3 MB + '"$BIG_LIMIT_MB"' MB bound; \1 ms/' ||
    echo "?"
}

conds=(quiet)
[ "$STRESS" = on ] && conds+=(stress)
echo
echo "Loads (1, 5, 15 min):"
sed 's/^/  /' "$log/loads"
echo
printf '| outcome | measure (each round) | build |'
for c in "${conds[@]}"; do printf ' %s |' "$c"; done
echo
printf '|---|---|---|'
for c in "${conds[@]}"; do printf -- '---|'; done
echo
row() { # outcome measure build cell-function args...
  local outcome=$1 what=$2 b=$3 fn=$4
  shift 4
  printf '| %s | %s | %s |' "$outcome" "$what" "$b"
  for c in "${conds[@]}"; do printf ' %s |' "$("$fn" "$c" "$b" "$@")"; done
  echo
}
for b in "${builds[@]}"; do
  row "burst kept whole" '`run` of `seq 1 100000`: stored · trimmed · dropped, peak' "$b" burst_cell "seq 1 100000"
  row "burst kept whole" '`start` of `seq 1 100000`: stored · trimmed · dropped' "$b" start_cell "seq 1 100000"
  row "burst kept whole" '`run` of `seq 1 1000000`: stored · trimmed · dropped, peak' "$b" burst_cell "seq 1 1000000"
  row "burst kept whole" '`start` of `seq 1 1000000`: stored · trimmed · dropped' "$b" start_cell "seq 1 1000000"
done
for b in "${builds[@]}"; do
  row "sustained floods" '300 000/s × 10 s: dropped · storing CPU a line · newest line at most' "$b" sustained_cell s300
  row "sustained floods" '200 000/s × 5 s: dropped · storing CPU a line · newest line at most' "$b" sustained_cell s200
done
for b in "${builds[@]}"; do
  row "no slower" '`capture_ratio.sh`, `seq 1 2000000`: off · new name · reused name (ms)' "$b" ratio_cell
done
printf '| memory bounded in bytes | `run` of `yes \\| head -c %s` | new |' "$BIG_SIZE"
for c in "${conds[@]}"; do printf ' %s |' "$(big_cell "$c")"; done
echo
echo
echo "Took $(( $(date +%s) - started )) s."

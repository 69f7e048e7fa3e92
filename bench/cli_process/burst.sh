#!/usr/bin/env bash
# Bursts through the tool: each COMMAND (default: `seq 1 100000`, `seq 1 1000000`, `yes | head -n 500000`)
# run in the foreground (`run`) and in the background (`start`), ROUNDS times. For every run it reports the
# lines printed (from the command's own numbering), stored, trimmed by the per-run cap and dropped (the
# writer's notices, read by a probe while the run writes and at its end), checks that the stored lines are the newest
# ones, contiguous and in order, and, for `run`, the tool's peak resident size against the tool's own idle
# size (`run --command true`). Lines are numbered by `seq`; `yes` prints "y", numbered by the store only.
#
#   burst.sh [rounds] [command...]
source "$(dirname "$0")/common.sh"
ROUNDS="${1:-3}"
shift || true
if [ $# -gt 0 ]; then commands=("$@"); else
  commands=("seq 1 100000" "seq 1 1000000" "yes | head -n 500000"); fi
export RUNYARD_PERSIST_OUTPUT=on

peak_kb() { # command... -> peak resident KB of the tool (the foreground run's own process)
  /usr/bin/time -f "%M" -o "$scratch/time" "$@" >/dev/null 2>&1 || true
  cat "$scratch/time"
}

printed_of() { # command -> lines it prints
  sh -c "$1" | wc -l
}

# Drop notices of a run as it is written, read by a probe started with the run (largest count seen).
follow_notices() { # slug outfile
  python3 "$here/store_probe.py" "$output_db" "$1" 1 /dev/null >"$2" 2>/dev/null || true
}

check_run() { # slug printed followfile -> summary line
  local run_id rows notices min_seq max_seq out_rows first_out last_out seen stored_max dropped
  run_id=$(run_of "$1")
  IFS='|' read -r rows notices min_seq max_seq < <(q "SELECT COUNT(*), COALESCE(SUM($notice_filter), 0),
    MIN(seq), MAX(seq) FROM output_lines WHERE run_id = '$run_id'")
  IFS='|' read -r out_rows first_out last_out < <(q "SELECT COUNT(*), MIN(seq), MAX(seq) FROM output_lines
    WHERE run_id = '$run_id' AND stream = 'out'")
  stored_max=$(reported_dropped "$run_id")
  seen=$(grep -oE 'dropped [0-9]+ over' "$3" 2>/dev/null | grep -oE '[0-9]+' || true)
  dropped=$(( ${seen:-0} > stored_max ? ${seen:-0} : stored_max ))
  # The command's lines are numbered from the run's first out line: those below the lowest stored one
  # were trimmed by the cap (or dropped, as the notices say).
  local trimmed=$(( printed - out_rows - dropped ))
  local ok=ok
  # Contiguous and in order: numbers from the lowest to the highest stored row, no gap, unless dropped.
  [ $(( max_seq - min_seq + 1 - rows )) -le "$dropped" ] || ok=BAD
  [ "$trimmed" -ge 0 ] || ok=BAD
  if [ "${1#seq}" != "$1" ] || q "SELECT 1 FROM output_lines WHERE run_id = '$run_id' AND stream = 'out'
      AND text GLOB '[0-9]*' LIMIT 1" | grep -q 1; then
    # seq's own numbers: the stored ones are the newest, ending with the last printed.
    local last_text first_text
    last_text=$(q "SELECT text FROM output_lines WHERE run_id = '$run_id' AND stream = 'out' ORDER BY seq DESC LIMIT 1")
    first_text=$(q "SELECT text FROM output_lines WHERE run_id = '$run_id' AND stream = 'out' ORDER BY seq LIMIT 1")
    [ "$last_text" = "$printed" ] || ok=BAD
    [ $(( last_text - first_text + 1 )) -eq "$out_rows" ] || [ "$dropped" -gt 0 ] || ok=BAD
    echo "printed $printed, stored $out_rows ($first_text … $last_text), trimmed $trimmed, dropped $dropped," \
      "notices $notices, $ok"
  else
    echo "printed $printed, stored $out_rows, trimmed $trimmed, dropped $dropped, notices $notices, $ok"
  fi
}

idle=$(peak_kb "$RUNYARD" run --command true --name idle)
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); tool's idle peak $(( idle / 1024 )) MB"
n=0
for c in "${commands[@]}"; do
  printed=$(printed_of "$c")
  for r in $(seq 1 "$ROUNDS"); do
    n=$(( n + 1 ))
    slug="burst-run-$n"
    follow_notices "$slug" "$scratch/follow-$n" &
    follower=$!
    start=$(date +%s%N)
    peak=$(peak_kb "$RUNYARD" run --command "$c" --name "$slug")
    wall=$(( ($(date +%s%N) - start) / 1000000 ))
    wait "$follower" 2>/dev/null || true
    echo "[$c] run   #$r: $wall ms, peak $(( peak / 1024 )) MB (idle $(( idle / 1024 )) MB):" \
      "$(check_run "$slug" "$printed" "$scratch/follow-$n")"

    slug="burst-start-$n"
    follow_notices "$slug" "$scratch/follow-s$n" &
    follower=$!
    "$RUNYARD" start --command "$c" --name "$slug" --settle 0 >/dev/null 2>&1 || true
    for i in $(seq 1 600); do
      [ -n "$(q "SELECT 1 FROM output_runs WHERE slug = '$slug' AND ended_at IS NOT NULL")" ] && break
      sleep 0.1
    done
    wait "$follower" 2>/dev/null || true
    echo "[$c] start #$r: $(check_run "$slug" "$printed" "$scratch/follow-s$n")"
    q "DELETE FROM output_lines WHERE run_id IN (SELECT run_id FROM output_runs WHERE slug LIKE 'burst-%');
       DELETE FROM output_runs WHERE slug LIKE 'burst-%'; PRAGMA incremental_vacuum;" >/dev/null
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

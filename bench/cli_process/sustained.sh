#!/usr/bin/env bash
# Sustained capture: a child printing RATE lines per second for SECONDS seconds. Reports whether every
# line was stored (stored + trimmed by the per-run cap = printed, nothing dropped) and the tool's peak
# memory.
source "$(dirname "$0")/common.sh"
RATE="${1:-100000}"
SECONDS_TO_RUN="${2:-10}"
N=$(( RATE / 100 * 100 * SECONDS_TO_RUN ))
/usr/bin/time -f "%e %M" -o "$scratch/time" "$RUNYARD" run \
  --command "python3 $here/paced_printer.py $RATE $SECONDS_TO_RUN" --name paced >/dev/null 2>"$scratch/err" || true
read -r wall rss <"$scratch/time"
run_id=$(sqlite3 "$output_db" "SELECT run_id FROM output_runs WHERE slug = 'paced'")
stored=$(sqlite3 "$output_db" "SELECT COUNT(*) FROM output_lines WHERE run_id = '$run_id' AND stream = 'out'")
rows=$(sqlite3 "$output_db" "SELECT COUNT(*) FROM output_lines WHERE run_id = '$run_id'")
line_count=$(sqlite3 "$output_db" "SELECT line_count FROM output_runs WHERE run_id = '$run_id'")
dropped=$(sqlite3 "$output_db" "SELECT COUNT(*) FROM output_lines WHERE run_id = '$run_id' AND text LIKE '%dropped%'")
grep -h "printed" "$scratch/err" || true
echo "rate $RATE/s for ${SECONDS_TO_RUN}s: printed $N, stored $stored, trimmed by the per-run cap" \
  "$(( line_count - rows )), drop notices $dropped; wall ${wall}s, peak $(( rss / 1024 )) MB"

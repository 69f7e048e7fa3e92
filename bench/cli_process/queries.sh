#!/usr/bin/env bash
# Whole-process latency of the two most frequent queries: `status --json` with 20 live instances and
# `logs <slug> --tail 200` on a run of 100000 lines. Prints the median of REPEAT runs each.
source "$(dirname "$0")/common.sh"
REPEAT="${1:-30}"

for i in $(seq 1 20); do
  "$RUNYARD" start --command "exec sleep 600" --name "sleeper-$i" --settle 0 >/dev/null
done
"$RUNYARD" run --command "python3 $here/paced_printer.py 50000 2" --name long >/dev/null 2>&1
lines=$(sqlite3 "$output_db" "SELECT COUNT(*) FROM output_lines o JOIN output_runs r USING (run_id)
                              WHERE r.slug = 'long' AND o.stream = 'out'")
live=$("$RUNYARD" status --json | grep -c '"pid"')

status_ms=$(for _ in $(seq 1 "$REPEAT"); do ms_of "$RUNYARD" status --json; done | median)
logs_ms=$(for _ in $(seq 1 "$REPEAT"); do ms_of "$RUNYARD" logs long --tail 200; done | median)
noop_ms=$(for _ in $(seq 1 "$REPEAT"); do ms_of "$RUNYARD" --version; done | median)
echo "status --json with $live live instances: median ${status_ms} ms"
echo "logs --tail 200 of a run of $lines lines: median ${logs_ms} ms"
echo "(runyard --version, process start-up alone: median ${noop_ms} ms)"

#!/usr/bin/env bash
# Sustained capture: a child printing RATE lines per second for SECONDS seconds. Reports whether every
# line was stored (stored + trimmed by the per-run cap = printed, nothing dropped) and the tool's peak
# memory. Drops are counted over the whole run: a probe reads the run as it is written and keeps every
# drop notice it sees, also those the per-run cap deletes before the run ends; it also tells how stale the
# newest stored line got (what a follower such as `logs -f` can show at best).
source "$(dirname "$0")/common.sh"
RATE="${1:-100000}"
SECONDS_TO_RUN="${2:-10}"
N=$(( RATE / 100 * 100 * SECONDS_TO_RUN ))
python3 "$here/store_probe.py" "$output_db" paced "$RATE" "$scratch/err" >"$scratch/probe" &
follower=$!
/usr/bin/time -f "%e %M" -o "$scratch/time" "$RUNYARD" run \
  --command "python3 $here/paced_printer.py $RATE $SECONDS_TO_RUN" --name paced >/dev/null 2>"$scratch/err" &
timer=$!
# The storing process's own CPU (user + system, without the printer's), read until it ends.
tick=$(getconf CLK_TCK)
cpu_ticks=0
while kill -0 "$timer" 2>/dev/null; do
  tool=$(pgrep -P "$timer" -x runyard-cli | head -1 || true)
  if [ -n "$tool" ] && [ -r "/proc/$tool/stat" ]; then
    t=$(awk '{ print $14 + $15 }' "/proc/$tool/stat" 2>/dev/null || echo "$cpu_ticks")
    [ -n "$t" ] && cpu_ticks=$t
  fi
  sleep 0.05
done
wait "$timer" || true
wait "$follower" 2>/dev/null || true
read -r wall rss <"$scratch/time"
cpu=$(echo "scale=2; $cpu_ticks / $tick" | bc)
run_id=$(run_of paced)
stored=$(q "SELECT COUNT(*) FROM output_lines WHERE run_id = '$run_id' AND stream = 'out'")
rows=$(q "SELECT COUNT(*) FROM output_lines WHERE run_id = '$run_id'")
min_seq=$(q "SELECT MIN(seq) FROM output_lines WHERE run_id = '$run_id'")
max_seq=$(q "SELECT MAX(seq) FROM output_lines WHERE run_id = '$run_id'")
notices=$(q "SELECT COUNT(*) FROM output_lines WHERE run_id = '$run_id' AND $notice_filter")
# The writer's running total: the largest count among the notices the probe saw and those still stored.
seen=$(grep -oE 'dropped [0-9]+ over' "$scratch/probe" | grep -oE '[0-9]+' || true)
stored_total=$(reported_dropped "$run_id")
dropped=$(( ${seen:-0} > stored_total ? ${seen:-0} : stored_total ))
# Lines are numbered without gaps unless dropped: the numbers below the lowest stored one are the lines
# the per-run cap trimmed (the run's first "sys" lines among them).
gaps=$(( max_seq - min_seq + 1 - rows ))
grep -h "printed" "$scratch/err" || true
cat "$scratch/probe"
echo "rate $RATE/s for ${SECONDS_TO_RUN}s: printed $N, stored $stored, trimmed by the per-run cap" \
  "$(( min_seq - 1 )) (with the header lines), missing numbers $gaps, dropped over the whole run $dropped" \
  "($notices notice(s) left at the end);" \
  "wall ${wall}s, peak $(( rss / 1024 )) MB, storing process CPU ${cpu}s" \
  "($(echo "scale=2; $cpu * 1000000 / $N" | bc) µs a line)"

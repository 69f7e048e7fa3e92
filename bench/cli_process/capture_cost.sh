#!/usr/bin/env bash
# Capture cost: `runyard run --command 'seq 1 N'` with capture on and off, against the shell alone.
# Prints wall time, CPU, peak memory, lines stored, lines reported dropped, lines trimmed by the
# per-run cap, and the time from the last line printed to the tool's exit.
source "$(dirname "$0")/common.sh"
N="${1:-2000000}"

measure() { # label, env assignment, command...
  local label="$1"; shift
  /usr/bin/time -f "%e %U %S %M" -o "$scratch/time" env "$@" >/dev/null 2>"$scratch/err" || true
  read -r wall user sys rss <"$scratch/time"
  printf "%-22s wall %6.2fs  cpu %6.2fs  peak %7.1f MB\n" "$label" "$wall" "$(echo "$user + $sys" | bc)" \
    "$(echo "scale=1; $rss / 1024" | bc)"
}

measure "shell to a file" sh -c "seq 1 $N > $scratch/seq.txt"
measure "capture off" RUNYARD_PERSIST_OUTPUT=off "$RUNYARD" run --command "seq 1 $N" --name seq-off
measure "capture on" RUNYARD_PERSIST_OUTPUT=on "$RUNYARD" run --command "seq 1 $N" --name seq-on

# Time to close: from the child's exit to the tool's exit (the writer's final flush and the finish).
start=$(date +%s%N)
RUNYARD_PERSIST_OUTPUT=on "$RUNYARD" run --command "seq 1 $N; date +%s%N > $scratch/child-end" \
  --name seq-close >/dev/null 2>&1 || true
end=$(date +%s%N)
close_ms=$(( (end - $(cat "$scratch/child-end")) / 1000000 ))

run_id=$(run_of seq-on)
stored=$(q "SELECT COUNT(*) FROM output_lines WHERE run_id = '$run_id' AND stream = 'out'")
# Every line has a number. Numbers missing between the lowest and highest stored ones are lines dropped
# (a notice takes the number of the first line it reports); numbers below the lowest stored one are
# lines the per-run cap trimmed, or dropped before them.
read_run_numbers "$run_id"
trimmed=$(( N - stored - dropped ))
check="every missing number reported: $([ "$gaps" -le "$dropped" ] && echo yes || echo NO)"
check="$check; trimmed within the numbers below the lowest stored: $([ "$trimmed" -ge 0 ] && [ "$trimmed" -le $(( min_seq - 1 )) ] && echo yes || echo NO)"
echo "printed $N, stored $stored, reported dropped $dropped, trimmed by the per-run cap $trimmed" \
  "($check)"
echo "time to close after the child's exit: ${close_ms} ms"

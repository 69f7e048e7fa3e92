#!/usr/bin/env bash
# Capture cost as a ratio, on a shared machine: `runyard run --command 'seq 1 N'` with capture off and
# on, alternating, RUNS times; prints each pair, the medians and their ratio, and the load average
# before and after. With RUNYARD_BASE set to another build of the tool, that build is measured in the
# same rounds (off and on for each), so two builds are compared under the same load.
# Each captured run is checked: every line number up to the highest is stored, reported dropped by the
# notices, or trimmed by the per-run cap below the lowest stored line (with the tool's own lines).
# The output store is removed after every round: otherwise the runs pile up to the 200 MiB size cap
# and the run that finds the files over it pays for deleting 25 earlier runs (seconds).
source "$(dirname "$0")/common.sh"
RUNS="${1:-7}"
N="${2:-2000000}"

wall_ms() { # binary, capture, name
  RUNYARD_PERSIST_OUTPUT="$2" ms_of "$1" run --command "seq 1 $N" --name "$3"
}

check_run() { # name -> "stored/dropped/trimmed ok|BAD"
  local run_id rows notices min_seq max_seq dropped trimmed gaps ok
  run_id=$(run_of "$1")
  read_run_numbers "$run_id"
  # Numbers 1..max: stored lines (rows less notices), dropped (the last notice's total), trimmed.
  trimmed=$(( max_seq - (rows - notices) - dropped ))
  ok=ok
  [ "$gaps" -le "$dropped" ] && [ "$trimmed" -ge 0 ] && [ "$trimmed" -le $(( min_seq - 1 )) ] || ok=BAD
  echo "$(( rows - notices ))/$dropped/$trimmed $ok"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$scratch/off"; : >"$scratch/on"; : >"$scratch/base-off"; : >"$scratch/base-on"
for i in $(seq 1 "$RUNS"); do
  off=$(wall_ms "$RUNYARD" off "off-$i")
  on=$(wall_ms "$RUNYARD" on "on-$i")
  echo "$off" >>"$scratch/off"; echo "$on" >>"$scratch/on"
  line="round $i: off $off ms, on $on ms ($(echo "scale=2; $on / $off" | bc) x), stored/dropped/trimmed $(check_run "on-$i")"
  if [ -n "${RUNYARD_BASE:-}" ]; then
    boff=$(wall_ms "$RUNYARD_BASE" off "base-off-$i")
    bon=$(wall_ms "$RUNYARD_BASE" on "base-on-$i")
    echo "$boff" >>"$scratch/base-off"; echo "$bon" >>"$scratch/base-on"
    line="$line | base: off $boff ms, on $bon ms ($(echo "scale=2; $bon / $boff" | bc) x)"
  fi
  echo "$line"
  rm -f "$output_db" "$output_db-wal" "$output_db-shm"
done
moff=$(median <"$scratch/off"); mon=$(median <"$scratch/on")
echo "median: off $moff ms, on $mon ms, ratio $(echo "scale=2; $mon / $moff" | bc)"
if [ -n "${RUNYARD_BASE:-}" ]; then
  mboff=$(median <"$scratch/base-off"); mbon=$(median <"$scratch/base-on")
  echo "base median: off $mboff ms, on $mbon ms, ratio $(echo "scale=2; $mbon / $mboff" | bc)"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

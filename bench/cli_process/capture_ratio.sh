#!/usr/bin/env bash
# Capture cost as a ratio, on a shared machine: `runyard run --command 'seq 1 N'` with capture off, on
# under a new name, and on under a name that ran before (what users do: the run then also drops the
# oldest of that name's kept runs), alternating, RUNS times; prints each round, the medians and their
# ratios, and the load average before and after. With RUNYARD_BASE set to another build of the tool,
# that build is measured in the same rounds, so two builds are compared under the same load.
# Each captured run is checked: every line number up to the highest is stored, reported dropped by the
# notices, or trimmed by the per-run cap below the lowest stored line (with the tool's own lines).
# The reused name runs KEEP times (the default number of kept runs) before the rounds, so that every
# measured run of it deletes one. The new-name runs are deleted after every round: otherwise the runs
# pile up to the 200 MiB size cap and the run that finds the files over it pays for deleting 25 earlier
# runs (seconds).
source "$(dirname "$0")/common.sh"
RUNS="${1:-7}"
N="${2:-2000000}"
KEEP=5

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

forget_new_names() {
  q "DELETE FROM output_lines WHERE run_id IN (SELECT run_id FROM output_runs WHERE slug LIKE 'on-%' OR slug LIKE 'base-on-%');
     DELETE FROM output_runs WHERE slug LIKE 'on-%' OR slug LIKE 'base-on-%'; PRAGMA incremental_vacuum;" >/dev/null
}

builds=(new)
[ -n "${RUNYARD_BASE:-}" ] && builds+=(base)
binary_of() { if [ "$1" = new ]; then echo "$RUNYARD"; else echo "$RUNYARD_BASE"; fi; }
prefix_of() { if [ "$1" = new ]; then echo ""; else echo "base-"; fi; }

for b in "${builds[@]}"; do
  for k in $(seq 1 "$KEEP"); do wall_ms "$(binary_of "$b")" on "$(prefix_of "$b")reused" >/dev/null; done
  : >"$scratch/$b-off"; : >"$scratch/$b-new"; : >"$scratch/$b-reused"
done
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq 1 "$RUNS"); do
  line="round $i:"
  for b in "${builds[@]}"; do
    bin=$(binary_of "$b"); p=$(prefix_of "$b")
    off=$(wall_ms "$bin" off "${p}off-$i")
    new=$(wall_ms "$bin" on "${p}on-$i")
    reused=$(wall_ms "$bin" on "${p}reused")
    echo "$off" >>"$scratch/$b-off"; echo "$new" >>"$scratch/$b-new"; echo "$reused" >>"$scratch/$b-reused"
    kept=$(q "SELECT count(*) FROM output_runs WHERE slug = '${p}reused'")
    line="$line [$b] off $off, new name $new ($(echo "scale=2; $new / $off" | bc) x), reused $reused"
    line="$line ($(echo "scale=2; $reused / $off" | bc) x) ms; kept runs $kept;"
    line="$line stored/dropped/trimmed $(check_run "${p}on-$i"), $(check_run "${p}reused")"
  done
  echo "$line"
  forget_new_names
done
for b in "${builds[@]}"; do
  moff=$(median <"$scratch/$b-off"); mnew=$(median <"$scratch/$b-new"); mreused=$(median <"$scratch/$b-reused")
  echo "[$b] median: off $moff ms, new name $mnew ms ($(echo "scale=2; $mnew / $moff" | bc) x)," \
    "reused name $mreused ms ($(echo "scale=2; $mreused / $moff" | bc) x)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

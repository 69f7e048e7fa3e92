#!/usr/bin/env bash
# The floor of capture on for a burst over the per-run cap, set against capture off. A burst such as
# `seq 1 2000000` ends before the store could take its lines, so the newest 100 000 (the cap) are
# written after the child has ended, and a reused name also deletes its oldest kept run (100 000 rows).
# Neither can start before the burst is over, so capture on takes at least capture off plus that work.
# This measures, RUNS times each:
# - capture off: `runyard run --command 'seq 1 N'` with RUNYARD_PERSIST_OUTPUT=off (wall);
# - in the `sqlite3` shell (the same SQLite), on a copy of a store the tool has filled with KEEP runs of
#   the cap: inserting one run's 100 000 rows in one statement under a new random run id (what the
#   tool's final write stores), the same under a run id that sorts after every other (the position of
#   the run in the (run_id, seq) key is what differs), and deleting one kept run's rows (what the
#   retention does for a reused name). Wall and CPU (user + system), less the shell's own start.
# Prints each round, the medians, and the least ratio capture on could reach: (off + insert) / off for
# a new name, (off + insert + delete) / off for a reused one.
source "$(dirname "$0")/common.sh"
RUNS="${1:-5}"
N="${2:-2000000}"
KEEP=5
CAP=100000

for k in $(seq 1 "$KEEP"); do RUNYARD_PERSIST_OUTPUT=on "$RUNYARD" run --command "seq 1 $N" --name kept >/dev/null 2>&1; done
q "PRAGMA wal_checkpoint(TRUNCATE)" >/dev/null
template="$scratch/template.sqlite"
cp "$output_db" "$template"
oldest=$(q "SELECT run_id FROM output_runs WHERE slug = 'kept' ORDER BY started_at ASC LIMIT 1")

# Wall and CPU milliseconds of one sqlite3 shell run of the SQL on a fresh copy of the template.
shell_ms() {
  local copy="$scratch/copy.sqlite" out
  rm -f "$copy" "$copy-wal" "$copy-shm"
  cp "$template" "$copy"
  out=$( { /usr/bin/time -f "%e %U %S" sqlite3 "$copy" "PRAGMA synchronous = NORMAL; $1" >/dev/null; } 2>&1 | tail -1)
  echo "$out" | awk '{printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000}'
}
rows_sql() { # run id
  echo "INSERT OR REPLACE INTO output_lines (run_id, seq, ts, stream, text) SELECT '$1', value, '2026-12-17 21:00:00.000', 'out', value || '' FROM generate_series(1, $CAP);"
}
new_id() { python3 -c 'import uuid; print(str(uuid.uuid4()).upper())'; }

: >"$scratch/off"; : >"$scratch/ins"; : >"$scratch/inscpu"; : >"$scratch/high"; : >"$scratch/highcpu"
: >"$scratch/del"; : >"$scratch/delcpu"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq 1 "$RUNS"); do
  off=$(RUNYARD_PERSIST_OUTPUT=off ms_of "$RUNYARD" run --command "seq 1 $N" --name off)
  read -r start_wall start_cpu < <(shell_ms "SELECT 1;")
  read -r ins_wall ins_cpu < <(shell_ms "$(rows_sql "$(new_id)")")
  read -r high_wall high_cpu < <(shell_ms "$(rows_sql "FFFFFFFF-$(new_id | cut -c10-)")")
  read -r del_wall del_cpu < <(shell_ms "DELETE FROM output_lines WHERE run_id = '$oldest';")
  ins_wall=$(( ins_wall - start_wall )); ins_cpu=$(( ins_cpu - start_cpu ))
  high_wall=$(( high_wall - start_wall )); high_cpu=$(( high_cpu - start_cpu ))
  del_wall=$(( del_wall - start_wall )); del_cpu=$(( del_cpu - start_cpu ))
  echo "round $i: off $off ms; insert $CAP rows $ins_wall ms ($ins_cpu ms CPU), after every run id $high_wall ms" \
    "($high_cpu ms CPU); delete a run $del_wall ms ($del_cpu ms CPU)"
  echo "$off" >>"$scratch/off"; echo "$ins_wall" >>"$scratch/ins"; echo "$ins_cpu" >>"$scratch/inscpu"
  echo "$high_wall" >>"$scratch/high"; echo "$high_cpu" >>"$scratch/highcpu"
  echo "$del_wall" >>"$scratch/del"; echo "$del_cpu" >>"$scratch/delcpu"
done
moff=$(median <"$scratch/off"); mins=$(median <"$scratch/ins"); mdel=$(median <"$scratch/del")
echo "median: off $moff ms; insert $mins ms ($(median <"$scratch/inscpu") ms CPU), after every run id" \
  "$(median <"$scratch/high") ms ($(median <"$scratch/highcpu") ms CPU); delete $mdel ms ($(median <"$scratch/delcpu") ms CPU)"
echo "least ratio: new name $(echo "scale=2; ($moff + $mins) / $moff" | bc) x," \
  "reused name $(echo "scale=2; ($moff + $mins + $mdel) / $moff" | bc) x"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

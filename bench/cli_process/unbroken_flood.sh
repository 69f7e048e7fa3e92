#!/usr/bin/env bash
# Output without line breaks: `runyard run --command "head -c SIZE /dev/zero"` (default 2G). The tool cuts
# lines at 1 MiB, holds at most a fixed number of bytes waiting, and keeps the output store under its size
# cap while the run is written. Prints the tool's peak memory, the size of output.sqlite with its -wal
# and -shm files against the 200 MiB cap, and the lines printed, stored and reported dropped.
source "$(dirname "$0")/common.sh"
SIZE="${1:-2G}"
/usr/bin/time -f "%e %M" -o "$scratch/time" env RUNYARD_PERSIST_OUTPUT=on "$RUNYARD" run \
  --command "head -c $SIZE /dev/zero" --name big >/dev/null 2>"$scratch/err" || true
read -r wall rss <"$scratch/time"
size() { stat -c %s "$1" 2>/dev/null || echo 0; }
files=$(( $(size "$output_db") + $(size "$output_db-wal") + $(size "$output_db-shm") ))
cap=$(( 200 * 1048576 ))
bytes=$(numfmt --from=iec "$SIZE")
printed=$(( (bytes + 1048575) / 1048576 ))
run_id=$(run_of big)
stored=$(q "SELECT COUNT(*) FROM output_lines WHERE run_id = '$run_id' AND stream = 'out'")
kept=$(q "SELECT COUNT(*) FROM output_lines WHERE run_id = '$run_id' AND NOT ($notice_filter)")
# Every line of the run (the child's, the shell's start-up warning, the tool's header and exit lines)
# has a number; a notice takes the number of the first line it reports.
numbered=$(q "SELECT MAX(seq) FROM output_lines WHERE run_id = '$run_id'")
dropped=$(reported_dropped "$run_id")
echo "head -c $SIZE /dev/zero: wall ${wall}s, tool peak $(( rss / 1024 )) MB"
echo "output.sqlite + -wal + -shm: $(( files / 1048576 )) MiB = $(( files * 100 / cap ))% of the 200 MiB cap"
echo "child's lines (1 MiB each) $printed, of them stored $stored; all lines of the run $numbered:" \
  "stored $kept + reported dropped $dropped = $(( kept + dropped ))"

# Shared set-up of the tool benchmarks: a private HOME, data, config and runtime tree, and the binary.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
RUNYARD="${RUNYARD:-$root/build/bench/bin/runyard-cli}"
if [ ! -x "$RUNYARD" ]; then
  echo "Build the tool first (cmake --preset bench && cmake --build --preset bench), or set RUNYARD." >&2
  exit 1
fi
scratch="$(mktemp -d "${TMPDIR:-/tmp}/runyard-bench-XXXXXX")"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
  XDG_RUNTIME_DIR="$scratch/run" SHELL=/bin/sh
unset RUNYARD_RUNTIME_DIR RUNYARD_STORAGE_DIR RUNYARD_PERSIST_OUTPUT
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cleanup() {
  "$RUNYARD" stop --all --force >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
[ -n "${KEEP_SCRATCH:-}" ] && trap "echo scratch $scratch" EXIT
output_db="$XDG_DATA_HOME/Runyard/output.sqlite"

# Median of the numbers on standard input.
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# Wall-clock milliseconds of one run of the given command (output discarded).
ms_of() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

# Reading a captured run back from the output store.
q() { sqlite3 "$output_db" "$1"; }
notice_filter="stream = 'sys' AND text LIKE '%line(s) dropped%'"
# The id of the newest run of a slug.
run_of() { q "SELECT run_id FROM output_runs WHERE slug = '$1' ORDER BY started_at DESC LIMIT 1"; }
# Lines lost by a run: each drop notice carries the running total so far, so the largest is the total (0
# without notices).
reported_dropped() {
  local total
  total=$(q "SELECT text FROM output_lines WHERE run_id = '$1' AND $notice_filter" |
    grep -oE '[0-9]+ line\(s\) dropped' | grep -oE '^[0-9]+' | sort -n | tail -1)
  echo "${total:-0}"
}
# The numbering of a run: sets rows, notices, min_seq, max_seq, dropped (reported by the notices) and gaps
# (numbers missing between the lowest and highest stored lines: each must be a reported drop).
read_run_numbers() {
  IFS='|' read -r rows notices min_seq max_seq < <(q "SELECT COUNT(*), COALESCE(SUM($notice_filter), 0),
    MIN(seq), MAX(seq) FROM output_lines WHERE run_id = '$1'")
  dropped=$(reported_dropped "$1")
  gaps=$(( max_seq - min_seq + 1 - rows + notices ))
}

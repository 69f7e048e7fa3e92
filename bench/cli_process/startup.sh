#!/usr/bin/env bash
# Start-up cost of the tool: whole-process medians (hyperfine, no shell, alternating warm runs) of four
# commands beside the sqlite3 shell doing the same read on the same file, plus pm2 when it is installed.
#   --version                 beside  sqlite3 :memory: 'select 1'
#   status --json (20 live)   beside  the registry SELECT
#   logs <slug> --tail 200    beside  the tail SELECT of that run (100 000 lines)
#   list (1000 commands)      beside  the catalogue SELECT
# Run: startup.sh [runs, default 40]
source "$(dirname "$0")/common.sh"
RUNS="${1:-40}"
command -v hyperfine >/dev/null || { echo "hyperfine is needed (scripts/setup installs it)" >&2; exit 1; }
runtime_db="$XDG_DATA_HOME/Runyard/runtime.sqlite"

for i in $(seq 1 20); do
  "$RUNYARD" start --command "exec sleep 600" --name "sleeper-$i" --settle 0 >/dev/null
done
# 100 000 lines in steps of 10 000 every 0.1 s: a pace the store keeps, so every line is stored.
"$RUNYARD" run --command 'for i in 0 1 2 3 4 5 6 7 8 9; do seq $((i * 10000 + 1)) $((i * 10000 + 10000)); sleep 0.1; done' \
  --name long >/dev/null 2>&1
python3 - "$RUNYARD" <<'PY'
import subprocess, sys
for i in range(1000):
    subprocess.run([sys.argv[1], "new", "--name", f"worker {i}", "--command", f"echo {i}"],
                   check=True, stdout=subprocess.DEVNULL)
PY
catalogue_db=$(find "$XDG_DATA_HOME" -name runyard.sqlite | head -1)
lines=$(sqlite3 "$output_db" "SELECT COUNT(*) FROM output_lines o JOIN output_runs r USING (run_id) WHERE r.slug = 'long'")
commands=$(sqlite3 "$catalogue_db" "SELECT COUNT(*) FROM command_configs")
echo "runs per command: $RUNS; 20 live instances; run 'long' of $lines lines; $commands saved commands"
echo "tool: $RUNYARD ($(du -h "$RUNYARD" | cut -f1)); needs: $(ldd "$RUNYARD" | awk '{print $1}' | tr '\n' ' ')"

tail_sql="SELECT * FROM (SELECT * FROM output_lines WHERE run_id = (SELECT run_id FROM output_runs WHERE slug = 'long' ORDER BY started_at DESC LIMIT 1) ORDER BY seq DESC LIMIT 200) ORDER BY seq"
pairs=(
  "--version|$RUNYARD --version|sqlite3 :memory: 'select 1'"
  "status --json|$RUNYARD status --json|sqlite3 $runtime_db 'SELECT * FROM runtime_instances'"
  "logs --tail 200|$RUNYARD logs long --tail 200|sqlite3 $output_db \"$tail_sql\""
  "list (1000)|$RUNYARD list|sqlite3 $catalogue_db 'SELECT * FROM command_configs ORDER BY name'"
)
pm2=$(command -v pm2 || true)
for pair in "${pairs[@]}"; do
  IFS='|' read -r label tool floor <<<"$pair"
  extra=()
  if [ -n "$pm2" ]; then extra=("$pm2 jlist"); fi
  hyperfine -N --style none --warmup 5 --runs "$RUNS" --export-json "$scratch/h.json" \
    "$tool" "$floor" "${extra[@]}" >/dev/null 2>&1
  python3 - "$label" "$scratch/h.json" <<'PY'
import json, statistics, sys
label, path = sys.argv[1], sys.argv[2]
results = json.load(open(path))["results"]
med = [statistics.median(r["times"]) * 1000 for r in results]
line = f"{label:18s} tool {med[0]:6.2f} ms   sqlite3 {med[1]:6.2f} ms   ratio {med[0] / med[1]:4.2f}"
if len(med) > 2:
    line += f"   pm2 jlist {med[2]:7.1f} ms ({med[2] / med[0]:.0f}x the tool)"
print(line)
PY
done
[ -n "$pm2" ] || echo "(pm2 is not installed here: no pm2 comparison)"

#!/usr/bin/env bash
# `logs -f` during a burst or a flood. Each COMMAND runs through `run` after a one-second pause, and is
# followed from the pause on with `logs -f --json` into a reader that notes when each read came; then
# follow_reader.py checks what was printed (each line once, in order, only trimmed lines skipped) and
# how stale the printed lines were, and the follower's CPU a printed line. Default commands: `seq 1
# 1000000`, `yes | head -n 500000`, and the paced printer at 300 000 lines/s for 10 s and 200 000 lines/s
# for 5 s.
#
#   follow_check.sh [rounds] [command...]        ("paced RATE SECONDS" names the paced printer)
source "$(dirname "$0")/common.sh"
ROUNDS="${1:-1}"
shift || true
if [ $# -gt 0 ]; then commands=("$@"); else
  commands=("seq 1 1000000" "yes | head -n 500000" "paced 300000 10" "paced 200000 5"); fi
export RUNYARD_PERSIST_OUTPUT=on
python=/usr/bin/python3
status=0
n=0
for round in $(seq 1 "$ROUNDS"); do
  for command in "${commands[@]}"; do
    n=$((n + 1))
    slug="follow$n"
    rate=0
    if [[ "$command" == paced* ]]; then
      read -r _ rate secs <<<"$command"
      shell="$python $here/paced_printer.py $rate $secs"
    else
      shell="$command"
    fi
    # For a paced flood the store probe reads the run beside the follower: how old the newest stored line
    # got, so that the follower's own share of its staleness shows.
    probe=
    if [ "$rate" -gt 0 ]; then
      $python "$here/store_probe.py" "$output_db" "$slug" "$rate" "$scratch/$slug.run" >"$scratch/$slug.probe" &
      probe=$!
    fi
    "$RUNYARD" run --name "$slug" --command "sleep 1; $shell" >/dev/null 2>"$scratch/$slug.run" &
    runner=$!
    until [ -n "$(q "SELECT run_id FROM output_runs WHERE slug = '$slug'" 2>/dev/null)" ]; do sleep 0.02; done
    /usr/bin/time -o "$scratch/$slug.cpu" -f "%U %S" \
      "$RUNYARD" logs "$slug" -f --json 2>"$scratch/$slug.err" | $python "$here/follow_reader.py" record "$scratch/$slug.ndjson" &
    follower=$!
    wait "$runner" || true
    wait "$follower" || true
    [ -n "$probe" ] && wait "$probe" || true
    load=$(cut -d' ' -f1 /proc/loadavg)
    printf '%s (round %d, load %s): ' "$command" "$round" "$load"
    RATE=$rate $python "$here/follow_reader.py" check "$scratch/$slug.ndjson" "$output_db" "$(run_of "$slug")" || status=1
    [ -n "$probe" ] && sed 's/^/    /' "$scratch/$slug.probe"
    # The follower's own CPU (user + system) over the lines it printed.
    read -r user sys <"$scratch/$slug.cpu" || true
    awk -v u="$user" -v s="$sys" -v n="$(wc -l <"$scratch/$slug.ndjson")" \
      'BEGIN { printf "    follower: %.2f s of CPU for %d lines printed, %.2f us a line\n", u + s, n, n ? (u + s) * 1e6 / n : 0 }'
    rm -f "$scratch/$slug.ndjson" "$scratch/$slug.ndjson.at"
  done
done
exit $status

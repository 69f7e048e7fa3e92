#!/usr/bin/env bash
# The terminal-parity table's cleanup rows (traps whose body runs a program: `*Slow*`), each repeated, as
# a stress run by hand (never a timed test):
#   bench/shell_signals/trap_table.sh <build folder> [repeats per row, default 20] [parallel shards, default 4]
# Runs the tool's rows (Ctrl+C in `runyard run`, `runyard start` + `stop`, SIGTERM to `runyard run`,
# each beside the shell in a real pseudo-terminal where that is the reference) and the app engine's rows
# (Ctrl+C and Stop), and prints per row how many repeats passed. Run it beside `stress-ng --cpu 8` too.
set -uo pipefail
build=$(realpath "$1"); repeats=${2:-20}; shards=${3:-4}
work=$(mktemp -d /tmp/runyard-traps.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
for suite in cli_supervision engine_supervision; do
    for shard in $(seq 0 $((shards - 1))); do
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard "$build/bin/${suite}_tests" --gtest_filter='*Parity*Slow*' \
            --gtest_repeat="$repeats" >"$work/$suite.$shard.log" 2>&1 &
    done
    wait
done
printf '%-62s %6s %6s\n' row passed of
cat "$work"/*.log | sed -n 's/^\[ *\(OK\|FAILED\) *\] \([^ ,]*\).*(.*ms)$/\1 \2/p' | sort -k2 | awk '
    { total[$2]++; if ($1 == "OK") passed[$2]++ }
    END { for (row in total) printf "%-62s %6d %6d\n", row, passed[row], total[row] }' | sort

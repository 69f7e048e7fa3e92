#!/usr/bin/env bash
# Ctrl+C very soon after a run's shell appears, as a stress run by hand (never a timed test):
#   bench/shell_signals/early_interrupt.sh <runyard-cli> [tries per case, default 100]
# For each login shell and each delay (0, 3, 5, 8 and 20 ms after the tool's child shell exists), starts
# `runyard run --command 'sleep …'` in a private HOME and runtime folder, sends the tool SIGINT after the
# delay and records the run's exit status and how long the tool took to end. Prints per case how many
# tries ended otherwise than 130 (an interrupt), how many took longer than 1 s (a rung of the ladder) and
# the slowest end in milliseconds.
set -uo pipefail
cli=$(realpath "$1"); tries=${2:-100}
work=$(mktemp -d /tmp/runyard-early.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
printf '%-14s %6s %6s %8s %8s %8s\n' shell delayMs tries not130 over1s worstMs
for shell in /bin/bash /bin/sh /usr/bin/zsh /usr/bin/fish; do
    [ -x "$shell" ] || continue
    for delay in 0 3 5 8 20; do
        not130=0; slow=0; worst=0
        for _ in $(seq "$tries"); do
            SHELL=$shell "$cli" run --command "sleep 4$$" --name early >/dev/null 2>&1 &
            tool=$!
            for _ in $(seq 2000); do pgrep -P "$tool" >/dev/null && break; sleep 0.001; done
            [ "$delay" -gt 0 ] && sleep "0.$(printf '%03d' "$delay")"
            begin=$(date +%s%N)
            kill -INT "$tool"
            wait "$tool"; status=$?
            took=$(( ($(date +%s%N) - begin) / 1000000 ))
            [ "$status" -ne 130 ] && not130=$((not130 + 1))
            [ "$took" -gt 1000 ] && slow=$((slow + 1))
            [ "$took" -gt "$worst" ] && worst=$took
        done
        printf '%-14s %6s %6s %8s %8s %8s\n' "$(basename "$shell")" "$delay" "$tries" "$not130" "$slow" "$worst"
    done
done

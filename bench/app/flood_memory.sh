#!/usr/bin/env bash
# Memory after a flood, in the real app under Xvfb: a saved command prints one huge line
# (`head -c 200M /dev/urandom | base64 -w0`, 267 MB without a line break) or another text, started
# from the command palette with the detail pane showing it. Prints the app's resident size before the
# flood, at its peak, when the output ends, and every second for 15 s after, against the goal: at most
# the size before plus the entry's buffer bound (64 MiB for the default 100 000 lines) plus 20 MB.
#
#   bench/app/flood_memory.sh [command]      (RUNYARD_APP, RUNYARD default to the bench build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
APP="${RUNYARD_APP:-$root/build/bench/bin/Runyard}"
CLI="${RUNYARD:-$root/build/bench/bin/runyard-cli}"
COMMAND="${1:-head -c 200M /dev/urandom | base64 -w0}"
BOUND_MB=64
scratch="$(mktemp -d "${TMPDIR:-/tmp}/runyard-flood-memory-XXXXXX")"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
  XDG_RUNTIME_DIR="$scratch/run" SHELL=/bin/sh
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

rss_mb() { awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
children_running() { pgrep -P "$1" >/dev/null 2>&1; }

"$CLI" new --name flood --command "$COMMAND" >/dev/null
"$APP" >"$scratch/app.log" 2>&1 &
app_pid=$!
sleep 4
before=$(rss_mb "$app_pid")
echo "load: $(cut -d' ' -f1-3 /proc/loadavg); command: $COMMAND"
echo "before the flood: $before MB"
xdotool key --clearmodifiers ctrl+k
sleep 1
xdotool type --delay 20 flood
sleep 1
# The first row (selected by the first Down) runs the typed text as an ad-hoc command; the saved
# command is the next one.
xdotool key Down
sleep 0.3
xdotool key Down
sleep 0.3
xdotool key Return
start=$(date +%s.%N)
peak=$before
# The flood lasts while the shell (a child of the app) runs.
sleep 0.5
while children_running "$app_pid"; do
  now=$(rss_mb "$app_pid")
  peak=$(echo "if ($now > $peak) $now else $peak" | bc)
  sleep 0.2
done
ended=$(date +%s.%N)
echo "flood ended after $(echo "$ended - $start" | bc | cut -c1-5) s; peak $peak MB; at its end $(rss_mb "$app_pid") MB"
for s in $(seq 1 15); do
  sleep 1
  printf "  +%2d s: %s MB\n" "$s" "$(rss_mb "$app_pid")"
  [ "$s" = 10 ] && at10=$(rss_mb "$app_pid")
done
goal=$(echo "$before + $BOUND_MB + 20" | bc)
echo "10 s after the end: $at10 MB; goal <= $goal MB (before + $BOUND_MB + 20)"
import -window root "$scratch/../runyard-flood-memory.png" 2>/dev/null && echo "screenshot: ${scratch%/*}/runyard-flood-memory.png" || true

#!/usr/bin/env bash
# Screenshots of the app as a user sees it, for comparing looks before and after a change.
#   bench/screenshots/take.sh <folder with Runyard and runyard-cli> <output folder> <width>x<height> [looks|window-faults|readability|trap-stop]
# Starts its own Xvfb screen (no window manager), a private HOME and XDG folders with saved commands,
# drives the app with xdotool and writes one PNG of the whole screen per scene. The "looks" scenes
# (the default) compare the look before and after a change; the "window-faults" scenes show a
# scrolled-up entry selected again after another one (switch-back) and the footer of a running ad-hoc
# entry (footer, meant for a 700x500 screen). The "trap-stop" scene is an ad-hoc loop with a trap on INT
# and TERM, stopped with Ctrl+. once it runs: the trap's line ends its output; then the same with a
# trap on EXIT alone (exit-trap-stopped).
# The "readability" scenes show the detail pane and the header with three runs, a Tab walk
# through the main window, the main window at QT_SCALE_FACTOR=2 and the tray icon on a light panel
# (trayer as the tray host, which that scene also needs).
# Needs xvfb, xdotool and imagemagick.
set -uo pipefail
bin=$(cd "$1" && pwd); out=$2; size=$3; scenes=${4:-looks}
mkdir -p "$out"; out=$(cd "$out" && pwd)
work=$(mktemp -d /tmp/runyard-shots.XXXXXX)
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
export SHELL=/bin/bash LANG=C.UTF-8
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
display=:$(( 100 + RANDOM % 400 ))
Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
app=""
stop_app() {
    [ -z "$app" ] && return
    kill "$app" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$app" 2>/dev/null; wait "$app" 2>/dev/null; app=""
}
cleanup() { stop_app; kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
sleep 1

cli=$bin/runyard-cli

shot() { sleep "${2:-0.8}"; import -window root "$out/$1.png"; }
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
focus() { xdotool windowfocus "$1" 2>/dev/null; sleep 0.2; }
key() { xdotool key --clearmodifiers "$@"; sleep 0.4; }
typed() { xdotool type --delay 30 "$1"; sleep 0.4; }
start_app() {
    "$bin/Runyard" >>"$work/app.log" 2>&1 &
    app=$!
    win=""
    for _ in $(seq 150); do win=$(window_named '^Runyard$'); [ -n "$win" ] && break; sleep 0.1; done
    sleep 1.5
    # Nothing keeps the window on a screen smaller than it without a window manager: fit it to the
    # screen, as a desktop's window manager would.
    local screen_w=${size%x*} screen_h=${size#*x}
    if [ -n "$win" ] && [ "$screen_w" -lt 900 ]; then
        xdotool windowmove "$win" 0 0 windowsize "$win" "$screen_w" "$screen_h"; sleep 0.5
    fi
    [ -n "$win" ] && focus "$win"
}
# Runs the first saved command matching $1 (or, with a second argument, the text as an ad-hoc command).
run_from_palette() { focus "$win"; key ctrl+k; typed "$1"; [ $# -gt 1 ] || key Down Down; key Return; sleep 1; }

window_fault_scenes() {
    "$cli" new --name "X lines" --command 'seq -f "X line %g" 1 500' --dir /tmp >/dev/null
    "$cli" new --name "Y lines" --command 'seq -f "Y line %g" 1 500' --dir /tmp >/dev/null
    start_app
    if [ "${size%x*}" -ge 900 ]; then
        # Both run to their end (stopped, 500 lines each); X scrolled up, Y selected, X selected again.
        run_from_palette "X lines"
        run_from_palette "Y lines"
        xdotool mousemove --window "$win" 60 62 click 1; sleep 0.6
        xdotool mousemove --window "$win" 700 400; sleep 0.2
        xdotool click --repeat 12 --delay 40 4; sleep 0.6
        xdotool mousemove --window "$win" 60 62 click 1; sleep 0.3
        key Down; sleep 0.6
        key Up
        shot switch-back 1
    else
        run_from_palette "exec sleep 600" adhoc
        shot footer-700x500 1.5
    fi
    stop_app
}
[ "$scenes" = window-faults ] && { window_fault_scenes; exit 0; }

readability_scenes() {
    "$cli" new --name "API server" --command 'echo "listening on :8080"; exec sleep 600' --dir /tmp >/dev/null
    "$cli" new --name "web (vite)" --command 'echo "  VITE ready in 312 ms"; exec sleep 600' --dir /tmp >/dev/null
    "$cli" new --name "queue worker" --command 'echo "worker ready"; exec sleep 600' --dir /tmp >/dev/null
    "$cli" new --name "flaky job" --command 'echo "about to fail"; sleep 1; exit 3' --dir /tmp >/dev/null
    # The tray icon on, and a light panel with a tray host along the top of the screen.
    printf '{"showInMenuBar": true}' >"$XDG_CONFIG_HOME/com.zorvane.Runyard.json"
    if command -v trayer >/dev/null; then
        trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 30 \
            --tint 0xf0f0f0 --transparent true --alpha 0 --SetDockType true >/dev/null 2>&1 &
        tray=$!
        sleep 1
    fi
    start_app
    shot main-empty-readability
    run_from_palette "API"
    run_from_palette "web"
    run_from_palette "queue"
    run_from_palette "flaky"
    sleep 2
    # The crashed entry selected: its row on the selection, its badge and statistics in the pane.
    shot readability-running 1
    import -window root -crop 120x30+$(( ${size%x*} - 120 ))+0 "$out/tray-light-panel.png"
    # Tab walk from the first row: one shot per stop.
    xdotool mousemove --window "$win" 60 62 click 1; sleep 0.4
    for i in 1 2 3 4 5 6 7 8; do key Tab; shot "tab-walk-$i" 0.3; done
    stop_app
    [ -n "${tray:-}" ] && kill "$tray" 2>/dev/null
    # The main window at scale 2.
    QT_SCALE_FACTOR=2 start_app
    shot main-scale2 1.5
    stop_app
}
[ "$scenes" = readability ] && { readability_scenes; exit 0; }
trap_stop_scene() {
    start_app
    run_from_palette "trap 'echo cleanup ran; exit 0' INT TERM; echo ready; while :; do sleep 0.1; done" adhoc
    sleep 1
    focus "$win"; key ctrl+period
    shot trap-stopped-bash 1.5
    stop_app
    # A command line that only traps its exit: the app's Stop still lets the trap run.
    start_app
    run_from_palette "trap 'echo exit trap ran' EXIT; echo ready; while :; do sleep 0.1; done" adhoc
    sleep 1
    focus "$win"; key ctrl+period
    shot exit-trap-stopped 1.5
    stop_app
}
[ "$scenes" = trap-stop ] && { trap_stop_scene; exit 0; }

"$cli" new --name "🚀 API server" --command $'printf \'\\033[32mready\\033[0m on :8080 ⏹ 🔄 📋 ⏱\\n\'; exec sleep 600' --dir /tmp >/dev/null
"$cli" new --name "web (vite)" --command 'echo "  VITE ready in 312 ms"; exec sleep 600' --dir /tmp >/dev/null
"$cli" new --name "queue worker" --command 'echo "worker ready"; exec sleep 600' --dir /tmp >/dev/null
start_app
shot main-empty
run_from_palette "API"
run_from_palette "web"
run_from_palette "echo an ad-hoc command" adhoc
shot main-running 2.5
# Keyboard focus: click the first row, then Tab three times.
xdotool mousemove --window "$win" 60 62 click 1; sleep 0.4
key Tab; key Tab; key Tab
shot focus-tab3
# Find in the output of the selected command.
xdotool mousemove --window "$win" 60 62 click 1; sleep 0.4
key ctrl+f; typed "ready"; key Return
shot search
key Escape
# The palette, with a match on the highlighted row; the row's menu.
focus "$win"; key ctrl+k; typed "api"
shot palette
key Escape
# A row's context menu (dividers, disabled items).
xdotool mousemove --window "$win" 60 62 click 3
shot menu
key Escape
# A new command: a name typed and cleared shows the message.
focus "$win"; key ctrl+n
width=$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^WIDTH=//p')
xdotool mousemove --window "$win" $(( (width - 500) / 2 + 250 )) 88 click 1; sleep 0.3
typed "x"; key BackSpace
shot editor-message
key Escape; sleep 0.5
# Settings, General tab: the toggles and the argument fields; Tab to a toggle; the clear-history alert.
focus "$win"; key ctrl+comma; sleep 1
settings=$(window_named '^Settings')
shot settings
[ -n "$settings" ] && focus "$settings"
key Tab; key Tab
shot settings-focus
[ -n "$settings" ] && xdotool mousemove --window "$settings" 381 215 click 1
shot alert-clear-history 1.2
key Escape; sleep 0.3
# (no window manager to close it: take it off the screen)
[ -n "$settings" ] && xdotool windowunmap "$settings"
# The export chooser.
focus "$win"; key ctrl+shift+e
shot file-dialog 2
key Escape; sleep 0.5
# The palette in a 640 × 420 window.
focus "$win"; xdotool windowsize "$win" 640 420; sleep 0.5
key ctrl+k
shot palette-640x420
key Escape
stop_app


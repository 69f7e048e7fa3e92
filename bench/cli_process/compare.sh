#!/usr/bin/env bash
# Side by side with pm2 (npm) and supervisord (Debian's supervisor package), both installed into this
# run's temporary folder only: start a background command and wait until it runs, status, the last 200
# lines of a 100000-line log, and stopping a command that ignores SIGINT and SIGTERM. Each figure is
# the median of REPEAT whole-process runs (start and stop: of 3); ratios are to Runyard.
source "$(dirname "$0")/common.sh"
REPEAT="${1:-10}"
tools="$scratch/tools"
mkdir -p "$tools"

echo "Installing pm2 and supervisor into $tools (temporary)..." >&2
npm install --prefix "$tools/pm2" pm2 --no-audit --no-fund --silent >/dev/null 2>&1
(cd "$tools" && apt-get download supervisor >/dev/null 2>&1 && dpkg -x supervisor_*.deb "$tools/sup")
PM2="$tools/pm2/node_modules/.bin/pm2"
export PM2_HOME="$scratch/pm2home"
SUP_PY="$tools/sup/usr/lib/python3/dist-packages"
supervisord() { PYTHONPATH="$SUP_PY" /usr/bin/python3 "$tools/sup/usr/bin/supervisord" "$@"; }
supctl() { PYTHONPATH="$SUP_PY" /usr/bin/python3 "$tools/sup/usr/bin/supervisorctl" -c "$scratch/sup.conf" "$@"; }

printer="python3 $here/paced_printer.py 50000 2"
stubborn="trap '' INT TERM; while :; do sleep 1; done"
cat >"$scratch/sup.conf" <<CONF
[unix_http_server]
file=$scratch/sup.sock
[supervisord]
logfile=$scratch/supervisord.log
pidfile=$scratch/supervisord.pid
childlogdir=$scratch
[rpcinterface:supervisor]
supervisor.rpcinterface_factory = supervisor.rpcinterface:make_main_rpcinterface
[supervisorctl]
serverurl=unix://$scratch/sup.sock
[program:sleeper]
command=sleep 600
autostart=false
startsecs=1
[program:printer]
command=/bin/sh -c "$printer; sleep 600"
autostart=false
stdout_logfile=$scratch/printer.log
stdout_logfile_maxbytes=0
[program:stubborn]
command=/bin/sh -c "$stubborn"
autostart=false
startsecs=0
CONF
supervisord -c "$scratch/sup.conf"
"$PM2" ping >/dev/null 2>&1 # starts pm2's daemon once, as supervisord is started once

# Logs of 100000 lines for each tool.
"$RUNYARD" start --command "$printer; exec sleep 600" --name printer >/dev/null
"$PM2" start /bin/sh --name printer -- -c "$printer; exec sleep 600" >/dev/null 2>&1
supctl start printer >/dev/null
sleep 5

median_of() { local n="$1"; shift; for _ in $(seq 1 "$n"); do ms_of "$@"; done | median; }
cycle() { # start and stop the sleeper, timing the start only
  local tool="$1"
  case "$tool" in
  runyard) ms_of "$RUNYARD" start --command "exec sleep 600" --name sleeper; "$RUNYARD" stop sleeper --force >/dev/null 2>&1 ;;
  pm2) ms_of "$PM2" start sleep --name sleeper -- 600; "$PM2" delete sleeper >/dev/null 2>&1 ;;
  sup) ms_of supctl start sleeper; supctl stop sleeper >/dev/null 2>&1 ;;
  esac
}
stop_stubborn() {
  local tool="$1"
  case "$tool" in
  runyard) "$RUNYARD" start --command "$stubborn" --name stubborn >/dev/null; ms_of "$RUNYARD" stop stubborn ;;
  pm2) "$PM2" start /bin/sh --name stubborn -- -c "$stubborn" >/dev/null 2>&1; sleep 1; ms_of "$PM2" delete stubborn ;;
  sup) supctl start stubborn >/dev/null; ms_of supctl stop stubborn ;;
  esac
}

declare -A result
for tool in runyard pm2 sup; do
  result[$tool,start]=$(for _ in 1 2 3; do cycle $tool; done | median)
  result[$tool,stop]=$(for _ in 1 2 3; do stop_stubborn $tool; done | median)
done
result[runyard,status]=$(median_of "$REPEAT" "$RUNYARD" status --json)
result[pm2,status]=$(median_of "$REPEAT" "$PM2" jlist)
result[sup,status]=$(median_of "$REPEAT" supctl status)
result[runyard,tail]=$(median_of "$REPEAT" "$RUNYARD" logs printer --tail 200)
result[pm2,tail]=$(median_of "$REPEAT" "$PM2" logs printer --lines 200 --nostream)
result[sup,tail]=$(median_of "$REPEAT" supctl tail -8000 printer)

"$PM2" kill >/dev/null 2>&1 || true
supctl shutdown >/dev/null 2>&1 || true

printf "%-44s %10s %10s %10s\n" "median ms (ratio to Runyard)" runyard pm2 supervisord
for task in start status tail stop; do
  r=${result[runyard,$task]}
  printf "%-44s %10s %10s %10s\n" "$task" "$r" \
    "${result[pm2,$task]} ($(echo "scale=2; ${result[pm2,$task]} / $r" | bc))" \
    "${result[sup,$task]} ($(echo "scale=2; ${result[sup,$task]} / $r" | bc))"
done

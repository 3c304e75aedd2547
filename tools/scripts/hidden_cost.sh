#!/usr/bin/env bash
# What the window costs while kr-sim sends 50 peak messages a second: the
# program's CPU (its threads' run time from the scheduler's account, as a
# share of one core) and its main thread's voluntary context switches (its
# wake-ups) per second, with the window shown, then closed with the
# background mode on (hidden), then shown again. On a private X server,
# session bus and JACK server; prints one line a phase.
#
#   bash tools/scripts/hidden_cost.sh [build-dir] [seconds-a-phase]
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixhidden-$$"
PHASE_SECONDS=${2:-10}

# shellcheck source=lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin hidden_cost "${1:-build}" app.log sim.log

start_xvfb "$WORK" 1280x800x24 || fail "Xvfb did not start"
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
start_private_session_bus "$WORK" || fail "the private session bus did not start"
start_private_jack_server "$JACK_NAME"
export QT_QPA_PLATFORM=xcb JACK_NO_START_SERVER=1 MIXCONTROL_MIDI_BACKEND=jack
mkdir -p "$XDG_CONFIG_HOME/mixcontrol"
printf '[background]\nkeepRunning=true\n' >"$XDG_CONFIG_HOME/mixcontrol/preferences.conf"

start_bg "$SIM" --backend jack --peak-rate 50 </dev/null >/dev/null 2>"$WORK/sim.log"
start_bg "$APP" </dev/null >"$WORK/app.log" 2>&1
APP_PID=$LAST_PID
shown_and_linked() { find_window "Mix Control" && window_initialised "$WID"; }
wait_for 20 shown_and_linked || fail "the window never showed linked"

switches() { awk '/^voluntary_ctxt_switches:/ {print $2}' "/proc/$APP_PID/task/$APP_PID/status"; }

phase() {
  sleep 2
  local before switched t0 t1
  before=$(cpu_sample "$APP_PID") || fail "the program is gone"
  switched=$(switches)
  t0=$(now_ms)
  sleep "$PHASE_SECONDS"
  t1=$(now_ms)
  local share wakeups
  share=$(cpu_share "$before" "$(cpu_sample "$APP_PID")" $((t1 - t0)))
  wakeups=$(awk -v a="$switched" -v b="$(switches)" -v ms=$((t1 - t0)) 'BEGIN { printf "%.1f", (b - a) * 1000 / ms }')
  echo "$1: CPU ${share} % of a core, main thread ${wakeups} wake-ups/s"
}

phase "window shown"
close_window "$WID"
no_window() { ! xdotool search --onlyvisible --name "Mix Control" >/dev/null 2>&1; }
wait_for 10 no_window || fail "the close did not hide the window"
phase "window hidden"
"$APP" >/dev/null 2>&1
wait_for 10 find_window "Mix Control" || fail "a second start did not show the window"
phase "window shown again"
"$APP" quit >/dev/null 2>&1

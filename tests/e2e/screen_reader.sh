#!/usr/bin/env bash
# The program as a screen reader meets it, for the KR-7 and the KR-9: a
# private X server and session bus, at-spi2-core's bus launcher on that bus
# with accessibility turned on (as a desktop does when its screen reader
# starts), a private JACK server with kr-sim, and the program. A real AT-SPI
# client (pyatspi, tests/e2e/screen_reader.py) walks the program's tree on
# the accessibility bus: names, roles, the values in words, states and
# actions of every control and meter. It switches the mode with a segment's
# Press action and sets "Channel 1 streaming level" through the Value
# interface, and each must reach kr-sim as its exact bytes; it hears the
# new value's words, and hears every control go disabled when kr-sim stops
# and come back with it.
#
#   bash tests/e2e/screen_reader.sh [build-dir]
#
# Every process it starts is stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixreader-$$"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin screen_reader "${1:-build}" app.log sim.log a11y.log events.log probe.log

# Debian's python3, where python3-pyatspi installs: another python3 first
# on the PATH (a pyenv, say) has no pyatspi.
PY=/usr/bin/python3
PROBE="$ROOT/tests/e2e/screen_reader.py"
LAUNCHER=/usr/libexec/at-spi-bus-launcher

for tool in Xvfb jackd jack_lsp flock dbus-daemon gdbus; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$LAUNCHER" ] || fail "$LAUNCHER is missing (at-spi2-core)"
"$PY" -c "import pyatspi" 2>/dev/null || fail "$PY has no pyatspi (python3-pyatspi)"
[ -x "$APP" ] && [ -x "$SIM" ] || fail "build first"

# ---- the desktop's side: X, the session bus, the accessibility bus
start_xvfb "$WORK" 1280x800x24 || fail "Xvfb did not start"
start_private_session_bus "$WORK" || fail "the private session bus did not start"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_ACCESSIBILITY NO_AT_BRIDGE
export JACK_NO_START_SERVER=1 MIXCONTROL_MIDI_BACKEND=jack
start_bg "$LAUNCHER" --launch-immediately </dev/null >"$WORK/a11y.log" 2>&1
a11y() { gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "$@" >/dev/null 2>&1; }
wait_for 10 a11y --method org.a11y.Bus.GetAddress || fail "the accessibility bus launcher did not answer"
a11y --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' ||
  fail "accessibility could not be turned on"
log "X server on $DISPLAY, accessibility bus up"

start_private_jack_server "$JACK_NAME"

# Runs the client; its complaints go to probe.log and on the way out.
probe() { "$PY" "$PROBE" "$@" >"$WORK/probe.log" 2>&1; }
probe_says() { tr '\n' ' ' <"$WORK/probe.log"; }
received() { grep -qxF -- "$1" "$WORK/sim.out"; }
heard() { grep -qxF -- "$1" "$WORK/events.log"; }

start_sim() {
  start_bg "$SIM" --backend jack --model "$1" --peak-rate 20 </dev/null >>"$WORK/sim.out" 2>>"$WORK/sim.log"
  SIM_PID=$LAST_PID
}

disconnected() { [ "$(window_title)" = "OSTREL $label Mix Control (Disconnected)" ]; }

for model in kr7 kr9; do
  label=KR-7
  [ "$model" = kr9 ] && label=KR-9
  : >"$WORK/sim.out"
  start_sim "$model"
  start_bg "$APP" --model "$model" </dev/null >"$WORK/app.log" 2>&1
  APP_PID=$LAST_PID
  wait_for 15 find_window "$label Mix Control" || fail "$label: no window appeared"
  wait_for 20 window_initialised || fail "$label: the link never came up ('$(window_title)')"

  # ---- the tree, as walked over AT-SPI
  wait_every 0.5 15 probe check "$model" || fail "$label: the tree: $(probe_says)"
  echo "PASS: screen_reader: $label: every node named, roles, values in words, states and actions as shown"

  start_bg "$PY" -u "$PROBE" listen </dev/null >"$WORK/events.log" 2>&1
  LISTEN_PID=$LAST_PID
  wait_for 10 heard ready || fail "$label: the listener did not start"

  # ---- acting through AT-SPI reaches the interface as its bytes
  probe press Streaming || fail "$label: pressing Streaming: $(probe_says)"
  wait_for 5 received "[240, 82, 0, 0, 49, 0, 1, 247]" || fail "$label: the mode did not reach kr-sim"
  wait_for 5 probe reads Mode Streaming || fail "$label: $(probe_says)"
  # The streaming mix's level dial, at 80: the label's "12.0".
  wait_for 5 probe has "Channel 1 streaming level" || fail "$label: no streaming level after the mode's change"
  probe set "Channel 1 streaming level" 80 || fail "$label: setting the level: $(probe_says)"
  wait_for 5 received "[240, 82, 0, 0, 49, 3, 0, 80, 247]" || fail "$label: the level did not reach kr-sim as its bytes"
  wait_for 5 probe reads "Channel 1 streaming level" "12.0" || fail "$label: $(probe_says)"
  wait_for 5 heard "object:property-change:accessible-description 0 dial Channel 1 streaming level" ||
    fail "$label: the new value's words were not announced"
  echo "PASS: screen_reader: $label: Press and Value reach kr-sim as their exact bytes, the new words announced"

  # ---- the mixer dims and comes back: said, not only shown
  stop_one "$SIM_PID"
  wait_for 10 disconnected || fail "$label: the title after kr-sim stopped: '$(window_title)'"
  wait_for 10 heard "object:state-changed:enabled 0 dial Channel 1 streaming level" ||
    fail "$label: dimming was not announced"
  for node in "check box Loopback" "radio button Music" "progress bar Output level left" "progress bar Channel 1 meter"; do
    wait_for 5 heard "object:state-changed:sensitive 0 $node" || fail "$label: the dimming of $node was not announced"
  done
  wait_every 0.5 10 probe dimmed "$model" || fail "$label: the dimmed mixer: $(probe_says)"
  start_sim "$model"
  # kr-sim starts again in music mode: the dial may be the direct
  # monitor's again by then.
  wait_for 20 heard "object:state-changed:enabled 1 check box Loopback" ||
    fail "$label: the mixer's coming back was not announced"
  wait_for 20 window_initialised || fail "$label: the link did not come back"
  echo "PASS: screen_reader: $label: dimming and coming back announced on every control"

  stop_one "$LISTEN_PID"
  stop_one "$APP_PID"
  stop_one "$SIM_PID"
done
echo "PASS: screen_reader"

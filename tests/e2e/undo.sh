#!/usr/bin/env bash
# Undo in a real window, as a user slips during a show: a private X server,
# a private JACK server, a private session bus and the simulated interface,
# then build/bin/mixcontrol. A dial is dragged with the real pointer, a
# value is changed at the simulator's front panel and a preset is loaded
# (by `mixcontrol preset`); then Ctrl+Z is pressed three times. The
# simulator must receive exactly the three reversals, newest first (the
# load's as its paced changes, in the dump's order), and nothing else but
# keep-alives.
#
#   bash tests/e2e/undo.sh [build-dir]
#
# Every process it starts is stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixundo-$$"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin undo "${1:-build}" app.log sim.out sim.log
SHOTS="$BUILD/e2e-undo"
e2e_on_failure() { screenshot "$WORK/failure.png" root 2>/dev/null; }

for tool in Xvfb jackd jack_lsp xdotool import flock dbus-daemon; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$APP" ] || fail "no $APP (build first)"
[ -x "$SIM" ] || fail "no $SIM (build first)"

start_xvfb "$WORK" 1280x800x24 || fail "Xvfb did not start"
start_private_session_bus "$WORK" || fail "the private session bus did not start"
log "X server on $DISPLAY"
start_private_jack_server "$JACK_NAME"
log "JACK server $JACK_NAME"

# kr-sim starts with every level at 100, every pan at 64 and the rest at 0.
mkfifo "$WORK/panel"
exec 7<>"$WORK/panel"
start_bg "$SIM" --backend jack --peak-rate 20 <"$WORK/panel" >"$WORK/sim.out" 2>"$WORK/sim.log"

CONFIG="$WORK/config"
PRESETS="$CONFIG/mixcontrol/presets"
mkdir -p "$PRESETS"
export XDG_CONFIG_HOME="$CONFIG"
HOME="$WORK" MIXCONTROL_MIDI_BACKEND=jack start_bg "$APP" --verbose </dev/null >"$WORK/app.log" 2>&1
wait_for 15 find_window "Mix Control" || fail "no window appeared"
wait_for 15 window_initialised || fail "the link did not come up: '$(window_title)'"
log "window $WID: '$(window_title)'"
sleep 0.3

KEEP_ALIVE="[240, 82, 0, 0, 49, 11, 247]"
received_after() { tail -n +"$(($1 + 1))" "$WORK/sim.out" | grep -vxF "$KEEP_ALIVE"; }
lines() { wc -l <"$WORK/sim.out"; }
count_after() { received_after "$1" | wc -l; }
at_least() { [ "$(count_after "$1")" -ge "$2" ]; }

# ---- a drag down on channel 1's direct monitor level knob, in two moves:
# one step from its first value to its last.
KNOB_X=$((2 * 240)) KNOB_Y=$((14 + 105))
before_drag=$(lines)
xdotool mousemove --window "$WID" "$KNOB_X" "$KNOB_Y" mousedown 1
sleep 0.1
xdotool mousemove --window "$WID" "$KNOB_X" $((KNOB_Y + 10))
sleep 0.1
xdotool mousemove --window "$WID" "$KNOB_X" $((KNOB_Y + 24))
sleep 0.1
xdotool mouseup 1
wait_for 5 at_least "$before_drag" 2 || fail "the drag sent: '$(received_after "$before_drag")'"
sleep 0.3
DRAGGED=$(received_after "$before_drag" | tail -n1 | sed -n 's/^\[240, 82, 0, 0, 49, 1, 0, \([0-9]*\), 247\]$/\1/p')
[ -n "$DRAGGED" ] && [ "$DRAGGED" -lt 100 ] || fail "the drag sent: '$(received_after "$before_drag")'"
log "drag: directMonitorLevel 0 100 → $DRAGGED in $(count_after "$before_drag") changes"

# ---- the front panel turns channel 2's streaming pan
sleep 1.2
echo "set streamingPan 1 20" >&7
heard() { grep -qF "Receive parameter change: [240, 82, 0, 0, 49, 4, 1, 20, 247]" "$WORK/app.log"; }
wait_for 5 heard || fail "the front panel's change did not reach the program"
log "front panel: streamingPan 1 64 → 20"

# ---- a preset that keeps those two and changes four others
cat >"$PRESETS/show.json" <<JSON
{
    "format": "mixcontrol-setup",
    "version": 1,
    "model": "KR-7",
    "firmware": "1.00",
    "musicStreamingSw": 1,
    "directMonitorLevel": [$DRAGGED, 100],
    "directMonitorPan": [64, 64],
    "streamingLevel": [70, 60],
    "streamingPan": [64, 20],
    "loopbackSw": 0,
    "magnification": [0, 5]
}
JSON
before_load=$(lines)
client preset show
[ "$STATUS" -eq 0 ] || fail "mixcontrol preset show: $ERR"
wait_for 5 at_least "$before_load" 4 || fail "the load sent: '$(received_after "$before_load")'"
sleep 0.3
log "preset loaded: $(count_after "$before_load") changes"

# ---- Ctrl+Z three times, each once the one before has been sent
xdotool windowfocus --sync "$WID" 2>>"$WORK/xdotool.log" || fail "cannot give the window the keyboard"
sleep 0.2
before_undo=$(lines)
LOAD_BACK="[240, 82, 0, 0, 49, 0, 0, 247]
[240, 82, 0, 0, 49, 3, 0, 100, 247]
[240, 82, 0, 0, 49, 3, 1, 100, 247]
[240, 82, 0, 0, 49, 9, 1, 0, 247]"
PANEL_BACK="[240, 82, 0, 0, 49, 4, 1, 64, 247]"
DRAG_BACK="[240, 82, 0, 0, 49, 1, 0, 100, 247]"
undo_and_expect() {
  local expected=$1 what=$2 n
  n=$(printf '%s\n' "$expected" | wc -l)
  local before
  before=$(count_after "$before_undo")
  xdotool key ctrl+z
  wait_for 5 at_least "$before_undo" $((before + n)) || fail "Ctrl+Z for $what sent: '$(received_after "$before_undo")'"
  # Anything more would come within a few send intervals.
  sleep 0.4
  local got
  got=$(received_after "$before_undo" | tail -n +"$((before + 1))")
  [ "$got" = "$expected" ] || fail "Ctrl+Z for $what sent
$got
expected
$expected"
}
undo_and_expect "$LOAD_BACK" "the load"
pass "the first Ctrl+Z sends the load's four changes back, in the dump's order"
undo_and_expect "$PANEL_BACK" "the front panel's change"
pass "the second Ctrl+Z sends the front panel's change back"
undo_and_expect "$DRAG_BACK" "the drag"
pass "the third Ctrl+Z sends the drag's first value back, in one change"

grep -qF 'Undo Load preset “show”.' "$WORK/app.log" || fail "the log does not name the load's undo"
expected_all="$LOAD_BACK
$PANEL_BACK
$DRAG_BACK"
[ "$(received_after "$before_undo")" = "$expected_all" ] || fail "the undos sent more: '$(received_after "$before_undo")'"
pass "kr-sim received exactly the three reversals and nothing but keep-alives besides"
screenshot "$WORK/undone.png" "$WID" 2>/dev/null

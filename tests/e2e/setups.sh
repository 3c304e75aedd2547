#!/usr/bin/env bash
# Presets through the real window, as a user makes and uses them: a private
# X server, a private JACK server and the simulated interface, then
# build/bin/mixcontrol with its configuration folder in a temporary place.
# The preset is saved through the context menu (the Menu key, the keyboard
# down to "Save as preset…", a name typed into the dialog); the preset file
# must hold the interface's settings and firmware, and saving must send
# nothing. Then three settings are changed at the simulator's front panel,
# the preset is loaded back through the context menu, and the simulator
# must receive exactly the three changes back, in the file's order, and
# nothing else but keep-alives.
#
#   bash tests/e2e/setups.sh [build-dir]
#
# Every process it starts is stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixsetups-$$"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin setups "${1:-build}" app.log sim.out sim.log
SHOTS="$BUILD/e2e-setups"
# What the screen showed when it failed.
e2e_on_failure() { screenshot "$WORK/failure.png" root 2>/dev/null; }

for tool in Xvfb jackd jack_lsp xdotool import flock python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$APP" ] || fail "no $APP (build first)"
[ -x "$SIM" ] || fail "no $SIM (build first)"

start_xvfb "$WORK" 1280x800x24 || fail "Xvfb did not start"
log "X server on $DISPLAY"
take_private_jack_lock || fail "another private JACK server held the lock too long"
start_private_jack "$JACK_NAME" "$WORK" || fail "the JACK server did not answer"
log "JACK server $JACK_NAME"

# ---- the simulator first, so that the program finds it at once
mkfifo "$WORK/panel"
exec 7<>"$WORK/panel"
start_bg "$SIM" --backend jack --firmware 1.23 --peak-rate 20 <"$WORK/panel" >"$WORK/sim.out" 2>"$WORK/sim.log"

CONFIG="$WORK/config"
PRESETS="$CONFIG/mixcontrol/presets"
mkdir -p "$CONFIG"
XDG_CONFIG_HOME="$CONFIG" HOME="$WORK" MIXCONTROL_MIDI_BACKEND=jack start_bg "$APP" --verbose </dev/null >"$WORK/app.log" 2>&1
wait_for 15 find_window "Mix Control" || fail "no window appeared"
wait_for 15 window_initialised || fail "the link did not come up: '$(window_title)'"
log "window $WID: '$(window_title)'"
sleep 0.3

KEEP_ALIVE="[240, 82, 0, 0, 49, 11, 247]"
# What the simulator received after line $1 of its output, keep-alives left out.
received_after() { tail -n +"$(($1 + 1))" "$WORK/sim.out" | grep -vxF "$KEEP_ALIVE"; }
lines() { wc -l <"$WORK/sim.out"; }

# The keyboard goes to the window; with no window manager here, a dialog is
# given it the same way once it is shown.
focus() { xdotool windowfocus --sync "$1" 2>>"$WORK/xdotool.log"; }
shown_windows() { xdotool search --onlyvisible --classname . 2>/dev/null | wc -l; }
menu_shown() { [ "$(shown_windows)" -gt "$WINDOWS" ]; }
open_menu() {
  focus "$WID" || fail "cannot give the window the keyboard"
  sleep 0.2
  WINDOWS=$(shown_windows)
  xdotool key Menu
  wait_for 5 menu_shown || fail "the Menu key opened no menu"
  sleep 0.2
}

# ---- save as preset: the keyboard passes over disabled items (Undo and
# Redo with nothing changed yet), and with no preset yet Presets ▸ is one:
# Save setup as…, Load setup…, Save as preset…
before_save=$(lines)
open_menu
xdotool key --delay 60 Down Down Down Return
dialog() { DLG=$(xdotool search --onlyvisible --name "^Save as preset$" 2>/dev/null | head -n1) && [ -n "$DLG" ]; }
wait_for 5 dialog || fail "Save as preset… opened no dialog"
focus "$DLG" || fail "cannot give the dialog the keyboard"
sleep 0.2
xdotool type --delay 40 "show"
xdotool key Return
wait_for 5 test -s "$PRESETS/show.json" || fail "no preset file in $PRESETS: $(ls -la "$PRESETS" 2>&1)"
log "preset saved: $PRESETS/show.json"

# The file holds the interface's model and firmware; the original values
# are read from it for what the load must send back.
read -r ORIG_SW ORIG_LEVEL ORIG_PAN <<<"$(python3 - "$PRESETS/show.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
assert s["format"] == "mixcontrol-setup" and s["version"] == 1, s
assert s["model"] == "KR-7" and s["firmware"] == "1.23", (s["model"], s["firmware"])
print(s["musicStreamingSw"], s["directMonitorLevel"][0], s["streamingPan"][1])
PY
)" || fail "the preset file is not as expected: $(cat "$PRESETS/show.json")"
[ -n "${ORIG_PAN:-}" ] || fail "the preset file is not as expected: $(cat "$PRESETS/show.json")"
sleep 0.5
[ -z "$(received_after "$before_save")" ] || fail "saving sent: $(received_after "$before_save")"

# ---- the front panel changes three settings
NEW_SW=$((1 - ORIG_SW))
NEW_LEVEL=$(((ORIG_LEVEL + 40) % 101))
NEW_PAN=$(((ORIG_PAN + 30) % 101))
echo "set musicStreamingSw $NEW_SW" >&7
echo "set directMonitorLevel 0 $NEW_LEVEL" >&7
echo "set streamingPan 1 $NEW_PAN" >&7
heard() { grep -qF "Receive parameter change: [240, 82, 0, 0, 49, 4, 1, $NEW_PAN, 247]" "$WORK/app.log"; }
wait_for 5 heard || fail "the front panel's changes did not reach the program"
log "front panel: musicStreamingSw $ORIG_SW → $NEW_SW, directMonitorLevel[0] $ORIG_LEVEL → $NEW_LEVEL, streamingPan[1] $ORIG_PAN → $NEW_PAN"

# ---- load the preset: Undo (the front panel's change), Save setup as…,
# Load setup…, Presets ▸, its first (only) preset
before_load=$(lines)
open_menu
xdotool key --delay 80 Down Down Down Down Right
sleep 0.3
xdotool key Return
EXPECTED="[240, 82, 0, 0, 49, 0, $ORIG_SW, 247]
[240, 82, 0, 0, 49, 1, 0, $ORIG_LEVEL, 247]
[240, 82, 0, 0, 49, 4, 1, $ORIG_PAN, 247]"
three_back() { [ "$(received_after "$before_load" | wc -l)" -ge 3 ]; }
wait_for 5 three_back || fail "the load sent: '$(received_after "$before_load")'"
# Anything more would come within a few send intervals.
sleep 0.5
got=$(received_after "$before_load")
[ "$got" = "$EXPECTED" ] || fail "the load sent
$got
expected
$EXPECTED"
log "preset loaded: exactly the three changes back, in the file's order"
screenshot "$WORK/loaded.png" "$WID" 2>/dev/null

echo "PASS: setups"

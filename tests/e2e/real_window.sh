#!/usr/bin/env bash
# The program in a real window, as a user starts it: a private X server, a
# private JACK server and the simulated interface, then build/bin/mixcontrol.
# Screenshots of the window before and after the link is initialised are
# checked with colour probes, the title is read from the X server, a dial is
# turned with the real pointer and the wheel, a slider is moved with the
# keyboard, and each change must reach the simulator, and
# stopping the simulator must bring " (Disconnected)" back.
#
#   bash tests/e2e/real_window.sh [build-dir]
#
# Every process it starts is stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixe2e-$$"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin real_window "${1:-build}" app.log sim.out sim.log
SHOTS="$BUILD/e2e-real-window"

for tool in Xvfb jackd jack_lsp xdotool xprop import convert identify compare flock python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$APP" ] || fail "no $APP (build first)"
[ -x "$SIM" ] || fail "no $SIM (build first)"

# ---- private X server, on a display number it picks itself
start_xvfb "$WORK" 1280x800x24 || fail "Xvfb did not start"
start_private_session_bus "$WORK" || fail "the private session bus did not start"
log "X server on $DISPLAY"

# ---- private JACK server; one at a time with the other private servers of
# the tests, since JACK keeps a small registry of servers per user
take_private_jack_lock || fail "another private JACK server held the lock too long"
start_private_jack "$JACK_NAME" "$WORK" || fail "the JACK server did not answer"
log "JACK server $JACK_NAME"

# ---- the program, as a user starts it, with nothing plugged in yet
MIXCONTROL_MIDI_BACKEND=jack start_bg "$APP" --verbose </dev/null >"$WORK/app.log" 2>&1
APP_PID=$LAST_PID

wait_for 15 find_window "Mix Control" || fail "no window appeared"
title() { window_title "$WID"; }
title_is() { [ "$(title)" = "$1" ]; }
wait_for 10 title_is "OSTREL KR-7 Mix Control (Disconnected)" || fail "title before the link: '$(title)'"
# The same name as the X server holds it for window managers.
xprop -id "$WID" _NET_WM_NAME | grep -q '"OSTREL KR-7 Mix Control (Disconnected)"' || fail "_NET_WM_NAME: $(xprop -id "$WID" _NET_WM_NAME)"
log "window $WID: '$(title)'"
# Fixed size, as the app asked: minimum and maximum alike; centred on the
# 1280 × 800 screen.
hints=$(xprop -id "$WID" WM_NORMAL_HINTS)
grep -q "minimum size: 832 by 382" <<<"$hints" && grep -q "maximum size: 832 by 382" <<<"$hints" ||
  fail "the window can be resized: $hints"
where=$(xdotool getwindowgeometry "$WID" | sed -n 's/.*Position: \([0-9]*,[0-9]*\).*/\1/p')
[ "$where" = "224,209" ] || fail "window at $where, expected 224,209"

# The window's content is 832 × 382: the 416 × 177 design at scale 2 with
# bands of 14 above and below. Design point (x, y) → pixel (2x, 14 + 2y).
px() { echo "$(awk "BEGIN{printf \"%d,%d\", 2*$1, 14+2*$2}")"; }
shot() { screenshot "$WORK/$1.png" "$WID" 2>>"$WORK/import.log"; }
pixel() { convert "$WORK/$1.png" -format "%[pixel:p{$(px "$2" "$3")}]" info: 2>/dev/null; }
# Passes when the pixel at design point (x, y) is within 6 of r,g,b.
probe() {
  local picture=$1 x=$2 y=$3 r=$4 g=$5 b=$6 what=$7
  local got
  got=$(pixel "$picture" "$x" "$y")
  local rgb
  rgb=$(echo "$got" | sed -E 's/^s?rgba?\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/')
  read -r gr gg gb <<<"$rgb"
  [ -n "${gb:-}" ] || fail "$picture: cannot read the pixel at ($x, $y): '$got'"
  local d
  for d in $((gr - r)) $((gg - g)) $((gb - b)); do
    [ "${d#-}" -le 6 ] || fail "$picture: $what at ($x, $y) is $got, expected rgb($r,$g,$b)"
  done
}

wait_for 5 shot before || fail "no screenshot of the window"
size=$(identify -format '%wx%h' "$WORK/before.png")
[ "$size" = "832x382" ] || fail "window content is $size, expected 832x382"
# Dimmed to half over black: the channel block, the dial block, the backbone.
probe before 8 46 30 35 43 "dimmed channel block"
probe before 203 52 68 68 68 "dimmed dial block"
probe before 273 71.5 47 47 47 "dimmed backbone"
probe before 100 -5 0 0 0 "band above the mixer"
log "before: dimmed, locked"

# ---- the interface arrives: the app finds it and runs the handshake
mkfifo "$WORK/panel"
exec 7<>"$WORK/panel"
start_bg "$SIM" --backend jack --peak-rate 50 <"$WORK/panel" >"$WORK/sim.out" 2>"$WORK/sim.log"
SIM_PID=$LAST_PID
wait_for 15 title_is "OSTREL KR-7 Mix Control" || fail "title after the handshake: '$(title)'"
log "initialised: '$(title)'"
sleep 0.3  # the 50 ms fade, and a few peaks
shot after || fail "no screenshot after initialisation"
probe after 8 46 60 70 86 "channel block"
probe after 203 52 137 137 137 "dial block"
probe after 273 71.5 95 95 95 "backbone"
probe after 273 124 95 95 95 "backbone above the master"
# The waveform moves: the sweep cursor has advanced between two pictures.
sleep 0.4
shot later || fail "no second screenshot"
changed=$(compare -metric AE -crop 282x72+72+48 "$WORK/after.png" "$WORK/later.png" null: 2>&1 | sed 's/ .*//')
[ "${changed:-0}" -gt 20 ] 2>/dev/null || fail "the waveform of channel 1 did not change ($changed pixels)"
log "after: full colour, waveform moving"

# ---- the front panel moves a dial, the pointer moves it further
echo "set directMonitorLevel 0 40" >&7
received() { grep -qF "Receive parameter change: [240, 82, 0, 0, 49, 1, 0, 40, 247]" "$WORK/app.log"; }
wait_for 5 received || fail "the front panel's level change did not reach the app"
sleep 0.1
# Channel 1's level knob: the dial area at 192 in the strip, the dial at 30
# in it, the knob's centre at (15, 21.5) in the dial.
KNOB_X=$((2 * 240)) KNOB_Y=$((14 + 105))
xdotool mousemove --window "$WID" "$KNOB_X" "$KNOB_Y" mousedown 1
sleep 0.1
# 20 pixels up in one move: the first 2 are the drag's slop and count
# nothing, the other 18 are 9 units, 9 × 1.3 = 11.7 steps, so 40 + 11 = 51.
xdotool mousemove --window "$WID" "$KNOB_X" $((KNOB_Y - 20))
sleep 0.1
xdotool mouseup 1
sent() { grep -qxF "$1" "$WORK/sim.out"; }
wait_for 5 sent "[240, 82, 0, 0, 49, 1, 0, 51, 247]" ||
  fail "dragging the level dial 20 pixels up from 40 did not send 51 (last: $(grep ', 49, 1, ' "$WORK/sim.out" | tail -n1))"
log "drag: directMonitorLevel 0 → 51 arrived"
# A double click on the pan knob sends the centre.
sleep 1.2
xdotool mousemove --window "$WID" $((2 * 300)) "$KNOB_Y" click --repeat 2 --delay 80 1
wait_for 5 sent "[240, 82, 0, 0, 49, 2, 0, 50, 247]" || fail "double click on the pan dial did not send 50"
log "double click: directMonitorPan 0 → 50 arrived"

# ---- the wheel over the level knob: X buttons 4 and 5 are one notch up and
# one down, one step each, from the 51 of the drag.
sleep 1.2
xdotool mousemove --window "$WID" "$KNOB_X" "$KNOB_Y" click --repeat 3 --delay 60 4
wait_for 5 sent "[240, 82, 0, 0, 49, 1, 0, 54, 247]" ||
  fail "three notches up on the level dial from 51 did not send 54 (last: $(grep ', 49, 1, ' "$WORK/sim.out" | tail -n1))"
xdotool click 5
wait_for 5 sent "[240, 82, 0, 0, 49, 1, 0, 53, 247]" || fail "a notch down on the level dial did not send 53"
log "wheel: directMonitorLevel 51 → 54 → 53 arrived"

# ---- the keyboard: the double click left focus on channel 1's pan dial, so
# one Tab goes on to channel 2's magnification slider. Home takes it to row
# 0, Up to row 1, Page Up ten rows further: magnification (code 9) of
# channel index 1 at 0, 1 and 11.
xdotool windowfocus --sync "$WID" 2>>"$WORK/xdotool.log" || fail "cannot give the window the keyboard"
sleep 0.2
xdotool key --delay 80 Tab Home
wait_for 5 sent "[240, 82, 0, 0, 49, 9, 1, 0, 247]" || fail "Tab then Home did not send magnification 0 of channel 2"
xdotool key --delay 80 Up Prior
wait_for 5 sent "[240, 82, 0, 0, 49, 9, 1, 11, 247]" ||
  fail "Up then Page Up on the slider did not send magnification 11 (last: $(grep ', 49, 9, ' "$WORK/sim.out" | tail -n1))"
sent "[240, 82, 0, 0, 49, 9, 1, 1, 247]" || fail "Up on the slider did not send magnification 1 first"
log "keyboard: Tab to the slider, Home, Up, Page Up → magnification 0, 1, 11 arrived"

# ---- the interface goes away
stop_one "$SIM_PID"
wait_for 15 title_is "OSTREL KR-7 Mix Control (Disconnected)" || fail "title after the simulator stopped: '$(title)'"
sleep 0.2
shot gone || fail "no screenshot after the link was lost"
probe gone 8 46 30 35 43 "dimmed channel block after the loss"
log "lost: '$(title)'"

# ---- closing the window ends the program. With no window manager on this
# display, the close request a window manager would send on a click of the
# close button is sent from here: WM_PROTOCOLS / WM_DELETE_WINDOW.
close_window "$WID" || fail "cannot send the close request"
wait_for 10 process_ended "$APP_PID" || fail "the program kept running after its window closed"
wait "$APP_PID"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status after its window closed"
log "window closed, program ended with status 0"

echo "PASS: real_window"

#!/usr/bin/env bash
# The program in a real window, as a user starts it: a private X server, a
# private JACK server and the simulated interface, then build/bin/mixcontrol.
# Screenshots of the window before and after the link is initialised are
# checked with colour probes, the title is read from the X server, a dial is
# turned with the real pointer and the change must reach the simulator, and
# stopping the simulator must bring " (Disconnected)" back.
#
#   bash tests/e2e/real_window.sh [build-dir]
#
# Every process it starts is stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
APP="$BUILD/bin/mixcontrol"
SIM="$BUILD/bin/kr-sim"

WORK=$(mktemp -d /tmp/mixcontrol-real-window.XXXXXX)
SHOTS="$BUILD/e2e-real-window"
JACK_NAME="mixe2e-$$"
PIDS=()
FAILED=0

log() { echo "   $*"; }

stop_pid() {
  local pid=$1
  kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

cleanup() {
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do stop_pid "${PIDS[$i]}"; done
  exec 7>&- 2>/dev/null
  # A server stopped under its clients leaves their semaphores behind.
  rm -f /dev/shm/*_"$JACK_NAME"_* 2>/dev/null
  exec 9>&- 2>/dev/null
  mkdir -p "$SHOTS" && cp -f "$WORK"/*.png "$WORK"/*.log "$SHOTS"/ 2>/dev/null
  if [ "$FAILED" -eq 0 ]; then rm -rf "$WORK"; else echo "   logs and screenshots kept in $WORK"; fi
}
trap cleanup EXIT
trap 'FAILED=1; echo "FAIL: real_window: interrupted"; exit 1' INT TERM

fail() {
  FAILED=1
  echo "FAIL: real_window: $*"
  for f in app.log sim.out sim.log; do
    [ -s "$WORK/$f" ] && { echo "--- last lines of $f"; tail -n 15 "$WORK/$f"; }
  done
  exit 1
}

# Polls `$@` every 50 ms until it succeeds or `seconds` pass.
wait_for() {
  local seconds=$1
  shift
  local deadline=$(($(date +%s%N) + seconds * 1000000000))
  until "$@"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

for tool in Xvfb jackd jack_lsp xdotool xprop import convert identify compare flock python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$APP" ] || fail "no $APP (build first)"
[ -x "$SIM" ] || fail "no $SIM (build first)"

# ---- private X server, on a display number it picks itself
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp -noreset 5>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
wait_for 10 test -s "$WORK/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$WORK/display")"
log "X server on $DISPLAY"

# ---- private JACK server; one at a time with the other private servers of
# the tests, since JACK keeps a small registry of servers per user
exec 9>/tmp/mixcontrol-private-jack-server.lock
flock -w 120 9 || fail "another private JACK server held the lock too long"
export JACK_DEFAULT_SERVER="$JACK_NAME" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
jackd -n "$JACK_NAME" -r -t 5000 -d dummy -r 48000 -p 256 >"$WORK/jack.log" 2>&1 &
PIDS+=($!)
wait_for 10 bash -c 'jack_lsp >/dev/null 2>&1' || fail "the JACK server did not answer"
log "JACK server $JACK_NAME"

# ---- the program, as a user starts it, with nothing plugged in yet
MIXCONTROL_MIDI_BACKEND=jack "$APP" >"$WORK/app.log" 2>&1 &
APP_PID=$!
PIDS+=($APP_PID)

find_window() { WID=$(xdotool search --onlyvisible --name "Mix Control" 2>/dev/null | head -n1) && [ -n "$WID" ]; }
wait_for 15 find_window || fail "no window appeared"
title() { xdotool getwindowname "$WID" 2>/dev/null; }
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
shot() { import -window "$WID" "$WORK/$1.png" 2>>"$WORK/import.log"; }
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
"$SIM" --backend jack --peak-rate 50 <"$WORK/panel" >"$WORK/sim.out" 2>"$WORK/sim.log" &
SIM_PID=$!
PIDS+=($SIM_PID)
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
xdotool mousemove --window "$WID" "$KNOB_X" $((KNOB_Y - 20))
sleep 0.1
xdotool mouseup 1
sent() { grep -qxF "$1" "$WORK/sim.out"; }
wait_for 5 sent "[240, 82, 0, 0, 49, 1, 0, 53, 247]" ||
  fail "dragging the level dial 10 units up from 40 did not send 53 (last: $(grep ', 49, 1, ' "$WORK/sim.out" | tail -n1))"
log "drag: directMonitorLevel 0 → 53 arrived"
# A double click on the pan knob sends the centre.
sleep 1.2
xdotool mousemove --window "$WID" $((2 * 300)) "$KNOB_Y" click --repeat 2 --delay 80 1
wait_for 5 sent "[240, 82, 0, 0, 49, 2, 0, 50, 247]" || fail "double click on the pan dial did not send 50"
log "double click: directMonitorPan 0 → 50 arrived"

# ---- the interface goes away
stop_pid "$SIM_PID"
wait_for 15 title_is "OSTREL KR-7 Mix Control (Disconnected)" || fail "title after the simulator stopped: '$(title)'"
sleep 0.2
shot gone || fail "no screenshot after the link was lost"
probe gone 8 46 30 35 43 "dimmed channel block after the loss"
log "lost: '$(title)'"

# ---- closing the window ends the program. With no window manager on this
# display, the close request a window manager would send on a click of the
# close button is sent from here: WM_PROTOCOLS / WM_DELETE_WINDOW.
python3 - "$WID" <<'PY' || fail "cannot send the close request"
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

display = x.XOpenDisplay(None)
if not display:
    sys.exit(1)
window = int(sys.argv[1])
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.xclient.data[1] = 0  # CurrentTime
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
PY
app_ended() { ! kill -0 "$APP_PID" 2>/dev/null || [ "$(ps -o stat= -p "$APP_PID" 2>/dev/null | cut -c1)" = Z ]; }
wait_for 10 app_ended || fail "the program kept running after its window closed"
wait "$APP_PID"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status after its window closed"
log "window closed, program ended with status 0"

echo "PASS: real_window"

#!/usr/bin/env bash
# The background mode on a private X server, with kr-sim playing a KR-7 on a
# private JACK server and a configuration folder of the script's own, with
# no tray on the screen (GNOME's case without its extension):
#   --hidden     no window is mapped, the link comes up, `mixcontrol set`
#                reaches kr-sim, `mixcontrol show` maps the window and
#                `mixcontrol quit` ends the program with status 0;
#   mode off     the window's close ends the program with status 0, as it
#                always has;
#   mode on      the close hides the window and the program goes on, a
#                second start shows it again, D-Bus Quit ends it with 0;
#   on Wayland   (a headless weston, as tests/e2e/wayland.sh runs it) a
#                hidden window has no toplevel in weston's scene, and a
#                second start shows it; `mixcontrol quit` ends it with 0.
#                Headless weston has no seat to close a window with, so the
#                close itself is the X11 runs'.
# WindowVisible follows the window throughout.
#
#   bash tests/e2e/background.sh [build-dir]
#
# Every process it starts is stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixbackground-$$"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin background "${1:-build}" 'app-*.log' sim.out

for tool in Xvfb xdotool python3 jackd jack_lsp flock dbus-daemon gdbus weston weston-debug weston-info; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$APP" ] && [ -x "$SIM" ] || fail "build first"

start_xvfb "$WORK" 1280x800x24 || fail "Xvfb did not start"
start_private_session_bus "$WORK" || fail "the private session bus did not start"
start_private_jack_server "$JACK_NAME"
export QT_QPA_PLATFORM=xcb JACK_NO_START_SERVER=1 MIXCONTROL_MIDI_BACKEND=jack
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
PREFERENCES="$XDG_CONFIG_HOME/mixcontrol/preferences.conf"

start_bg "$SIM" --backend jack </dev/null >"$WORK/sim.out" 2>"$WORK/sim.log"

# Starts the program with the arguments given; sets APP_PID.
start_app() {
  local name=$1
  shift
  start_bg "$APP" "$@" </dev/null >"$WORK/app-$name.log" 2>&1
  APP_PID=$LAST_PID
}

linked() {
  client status
  [ "$STATUS" -eq 0 ] && [ "$(echo "$OUT" | head -n1)" = ready ]
}

window_visible() {
  gdbus call --session --dest org.mixcontrol.MixControl.KR7 --object-path /org/mixcontrol/MixControl \
    --method org.freedesktop.DBus.Properties.Get org.mixcontrol.MixControl1 WindowVisible 2>&1
}

shown_on_bus() { [[ $(window_visible) == *true* ]]; }

no_window() { ! xdotool search --onlyvisible --name "Mix Control" >/dev/null 2>&1; }

ended_with_zero() {
  local what=$1
  wait_for 10 process_ended "$APP_PID" || fail "$what: the program kept running"
  wait "$APP_PID"
  local status=$?
  [ "$status" -eq 0 ] || fail "$what: the program ended with status $status"
  stop_one "$APP_PID"
}

# ---- --hidden: nothing mapped, everything else as usual
start_app hidden --hidden
wait_every 0.2 20 linked || fail "--hidden: the link never became ready (status: $OUT $ERR)"
no_window || fail "--hidden: a window is mapped"
# Long enough for a window that was going to show to have shown.
sleep 1
no_window || fail "--hidden: a window was mapped after the link came up"
[[ $(window_visible) == *false* ]] || fail "--hidden: WindowVisible is $(window_visible)"
pass "--hidden: the link is ready, no window is mapped, WindowVisible is false"

received() { grep -qxF -- "$1" "$WORK/sim.out"; }
client set directMonitorLevel 1 100
[ "$STATUS" -eq 0 ] || fail "--hidden: set directMonitorLevel 1 100: $STATUS $ERR"
wait_for 5 received "[240, 82, 0, 0, 49, 1, 1, 100, 247]" || fail "--hidden: the change did not reach kr-sim"
pass "--hidden: mixcontrol set reaches kr-sim"

client show
[ "$STATUS" -eq 0 ] || fail "show: $STATUS $ERR"
wait_for 10 find_window "Mix Control" || fail "show: no window was mapped"
wait_for 5 window_initialised || fail "show: the window is not linked: $(window_title)"
wait_every 0.2 10 shown_on_bus || fail "show: WindowVisible is $(window_visible)"
pass "mixcontrol show maps the window, linked, and WindowVisible follows"

client quit
[ "$STATUS" -eq 0 ] || fail "quit: $STATUS $ERR"
ended_with_zero "mixcontrol quit"
pass "mixcontrol quit ends the program with status 0"

# ---- the background mode off (nothing chosen): the close ends the program
[ -e "$PREFERENCES" ] && fail "a preferences file was written without a change: $(cat "$PREFERENCES")"
start_app off
wait_for 15 find_window "Mix Control" || fail "mode off: no window appeared"
close_window "$WID" || fail "mode off: cannot close the window"
ended_with_zero "mode off: the close"
pass "background mode off: the close ends the program with status 0"

# ---- the background mode on, no tray: the close hides
mkdir -p "$(dirname "$PREFERENCES")"
printf '[background]\nkeepRunning=true\n' >"$PREFERENCES"
start_app on
wait_for 15 find_window "Mix Control" || fail "mode on: no window appeared"
wait_every 0.2 20 linked || fail "mode on: the link never became ready"
close_window "$WID" || fail "mode on: cannot close the window"
wait_for 10 no_window || fail "mode on: the close did not hide the window"
sleep 0.5
process_ended "$APP_PID" && fail "mode on: the close ended the program"
linked || fail "mode on: the link went with the window: $OUT $ERR"
[[ $(window_visible) == *false* ]] || fail "mode on: WindowVisible is $(window_visible) after the close"
grep -q "no system tray" "$WORK/app-on.log" || fail "mode on: the log does not say that no tray was found"
pass "background mode on without a tray: the close hides the window, the link stays"

timeout 20 "$APP" >"$WORK/app-second.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "mode on: a second start ended with $status: $(cat "$WORK/app-second.log")"
wait_for 10 find_window "Mix Control" || fail "mode on: a second start did not show the window"
pass "background mode on: a second start shows the hidden window"

close_window "$WID"
wait_for 10 no_window || fail "mode on: the second close did not hide the window"
gdbus call --session --dest org.mixcontrol.MixControl.KR7 --object-path /org/mixcontrol/MixControl \
  --method org.mixcontrol.MixControl1.Quit >/dev/null || fail "D-Bus Quit failed"
ended_with_zero "D-Bus Quit"
pass "D-Bus Quit ends the hidden program with status 0"

# ---- Wayland: hidden, then shown by a second start
RUNTIME="$WORK/runtime"
mkdir -m 700 "$RUNTIME"
SOCKET=mixbg-$$
XDG_RUNTIME_DIR=$RUNTIME start_bg weston --backend=headless-backend.so --use-pixman --idle-time=0 --debug \
  --width=1280 --height=800 --socket="$SOCKET" </dev/null >"$WORK/weston.log" 2>&1
wait_for 10 test -S "$RUNTIME/$SOCKET" || fail "weston did not start"
on_weston() { XDG_RUNTIME_DIR=$RUNTIME WAYLAND_DISPLAY=$SOCKET QT_QPA_PLATFORM=wayland "$@"; }
on_weston weston-info >"$WORK/weston-info.log" 2>&1 || fail "weston does not answer"
toplevels() { on_weston weston-debug scene-graph 2>/dev/null | grep -c 'role xdg_toplevel.*Mix Control'; }
no_toplevel() { [ "$(toplevels)" -eq 0 ]; }
one_toplevel() { [ "$(toplevels)" -eq 1 ]; }

on_weston start_bg "$APP" --hidden </dev/null >"$WORK/app-wayland.log" 2>&1
APP_PID=$LAST_PID
wait_every 0.2 20 linked || fail "Wayland: the link never became ready"
grep -q "platform plugin" "$WORK/app-wayland.log" && fail "Wayland: Qt did not take the wayland platform"
sleep 1
no_toplevel || fail "Wayland: --hidden made a toplevel"
[[ $(window_visible) == *false* ]] || fail "Wayland: WindowVisible is $(window_visible)"
pass "Wayland: a hidden window has no toplevel in weston's scene"
on_weston timeout 20 "$APP" >"$WORK/app-wayland-second.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "Wayland: a second start ended with $status: $(cat "$WORK/app-wayland-second.log")"
wait_for 10 one_toplevel || fail "Wayland: a second start did not show the window ($(toplevels) toplevels)"
wait_every 0.2 10 shown_on_bus || fail "Wayland: WindowVisible is $(window_visible) after a second start"
pass "Wayland: a second start shows the hidden window"
client quit
[ "$STATUS" -eq 0 ] || fail "Wayland: quit: $STATUS $ERR"
ended_with_zero "Wayland: mixcontrol quit"
pass "Wayland: mixcontrol quit ends the program with status 0"

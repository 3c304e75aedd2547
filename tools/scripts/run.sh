#!/usr/bin/env bash
# Starts the program the way ./dev run promises: something to look at on any
# machine.
#
#   bash tools/scripts/run.sh build-dir [--demo] [-- program arguments]
#
# - A KR-7 attached (its mix-control port on the ALSA sequencer or on a
#   running JACK server) and a display: the program alone, as a user starts it.
# - No KR-7, or --demo: a private JACK server (dummy driver, no realtime) and
#   kr-sim on it as well, so the mixer comes alive; both stop when the window
#   closes. kr-sim reads front-panel commands from this terminal.
# - No display (neither DISPLAY nor WAYLAND_DISPLAY): the same under a private
#   X server; once the link is initialised a screenshot is written and its path
#   printed. From a terminal it then keeps running until Ctrl-C; with standard
#   input not a terminal (a script, CI) it closes the window and ends.
#
# Logs and the screenshot go to build-dir/run/. Ctrl-C stops everything it
# started, the program first.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:?build directory}
shift
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
APP="$BUILD/bin/mixcontrol"
SIM="$BUILD/bin/kr-sim"
RUN="$BUILD/run"
INIT_SECONDS=30

# shellcheck source=lib.sh
. "$ROOT/tools/scripts/lib.sh"

demo=0
app_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --demo) demo=1 ;;
    --) shift; app_args+=("$@"); break ;;
    *) app_args+=("$1") ;;
  esac
  shift
done

say() { echo "run: $*"; }
die() { echo "run: $*" >&2; exit 1; }

[ -x "$APP" ] || die "no $APP (build first)"

headless=0
[ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && headless=1

if [ "$demo" -eq 0 ]; then
  if backend=$(find_kr7); then
    say "KR-7 found on the $([ "$backend" = jack ] && echo "JACK server" || echo "ALSA sequencer")"
    # The app prefers the ALSA sequencer; a KR-7 seen only on JACK is reached there.
    [ "$backend" = jack ] && export MIXCONTROL_MIDI_BACKEND=${MIXCONTROL_MIDI_BACKEND:-jack}
    if [ "$headless" -eq 0 ]; then
      # A bus of its own: a mixer the user runs is neither raised nor
      # handed anything by this one.
      exec dbus-run-session -- "$APP" "${app_args[@]}"
    fi
  else
    say "no KR-7 found: starting the demo, kr-sim on a private JACK server (./dev run --demo does this always)"
    demo=1
  fi
fi

mkdir -p "$RUN"
JACK_NAME="mixdemo-$$"
JACK_STARTED=0

cleanup() {
  stop_started
  [ "$JACK_STARTED" -eq 1 ] && remove_jack_leftovers "$JACK_NAME"
  release_private_jack_lock
}
trap cleanup EXIT
trap 'echo; say "stopping"; exit 130' INT TERM HUP

if [ "$headless" -eq 1 ]; then
  for tool in Xvfb xdotool import python3; do
    command -v "$tool" >/dev/null || die "$tool is not installed (./dev installs it)"
  done
  start_xvfb "$RUN" 1280x800x24 || die "the private X server did not start (see $RUN/xvfb.log)"
  say "no display: a private X server on $DISPLAY"
fi

if [ "$demo" -eq 1 ]; then
  [ -x "$SIM" ] || die "no $SIM (build first)"
  command -v jackd >/dev/null || die "jackd is not installed (./dev installs it)"
  # The lock only while the server starts: the tests' private servers wait
  # for it, and a demo may run for hours.
  take_private_jack_lock || die "another private JACK server held the lock too long"
  JACK_STARTED=1
  start_private_jack "$JACK_NAME" "$RUN" || die "the JACK server did not start (see $RUN/jack.log)"
  release_private_jack_lock
  export MIXCONTROL_MIDI_BACKEND=jack
  if [ -t 0 ]; then
    # Front-panel commands come from this terminal; what kr-sim receives goes
    # to its log.
    start_bg "$SIM" --backend jack >"$RUN/kr-sim.out" 2>"$RUN/kr-sim.log"
  else
    start_bg "$SIM" --backend jack </dev/null >"$RUN/kr-sim.out" 2>"$RUN/kr-sim.log"
  fi
  SIM_PID=$LAST_PID
  say "kr-sim plays a KR-7 on the private JACK server $JACK_NAME"
fi

start_private_session_bus "$RUN" || die "the private session bus did not start (see $RUN/dbus.log)"
say "private session bus: $DBUS_SESSION_BUS_ADDRESS"
start_bg "$APP" "${app_args[@]}" </dev/null >"$RUN/mixcontrol.log" 2>&1
APP_PID=$LAST_PID
say "mixcontrol started; its log: $RUN/mixcontrol.log"

if [ "$demo" -eq 1 ] && [ -t 0 ]; then
  say "type kr-sim's front-panel commands here (for example: set directMonitorLevel 0 40, or help)"
fi

app_running() { ! process_ended "$APP_PID"; }
window_shown() { app_running && find_window "Mix Control"; }
initialised_or_gone() { ! app_running || window_initialised "$WID"; }

if [ "$headless" -eq 1 ]; then
  wait_for 15 window_shown || die "no window appeared (see $RUN/mixcontrol.log)"
  wait_for "$INIT_SECONDS" initialised_or_gone
  app_running || die "mixcontrol ended (see $RUN/mixcontrol.log)"
  shot="$RUN/mixer.png"
  if window_initialised "$WID"; then
    # The fade in, and a second of waveform.
    sleep 1
    screenshot "$shot" "$WID" 2>>"$RUN/import.log" || die "no screenshot (see $RUN/import.log)"
    say "link initialised: '$(window_title "$WID")'"
    say "screenshot: $shot"
    status=0
  else
    screenshot "$shot" "$WID" 2>>"$RUN/import.log"
    say "the link was not initialised within $INIT_SECONDS s: '$(window_title "$WID")'"
    say "screenshot of the window as it is: $shot"
    status=1
  fi
  if [ ! -t 0 ]; then
    # Nobody to look at it any longer: close the window as a window manager
    # would, and end.
    close_window "$WID" && wait_for 10 process_ended "$APP_PID"
    exit "$status"
  fi
  say "still running on the private X server $DISPLAY (DISPLAY=$DISPLAY import -window root shot.png); Ctrl-C stops everything"
fi

wait "$APP_PID"
status=$?
say "mixcontrol ended (status $status)"
exit "$status"

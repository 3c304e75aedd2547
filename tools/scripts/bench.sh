#!/usr/bin/env bash
# The whole program, measured: build/bin/mixcontrol in a real window on a
# private X server, with kr-sim on a private JACK server behind it.
#
#   bash tools/scripts/bench.sh [build-dir] [seconds-per-phase]
#
# Prints
#   - the time from starting the process until the link is initialised (the
#     window title loses " (Disconnected)"), over a few starts;
#   - the share of one core the program uses while it is connected and the
#     interface sends 0, 50 and 500 peak messages per second, measured from
#     /proc/<pid>/stat over each phase after a short settle, and the X
#     server's share beside it;
#   - the resident memory (VmRSS) at the start and end of every phase and
#     its growth over the whole run.
# Every process it starts is stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
PHASE_SECONDS=${2:-10}
SETTLE_SECONDS=2
STARTS=5
APP="$BUILD/bin/mixcontrol"
SIM="$BUILD/bin/kr-sim"

# shellcheck source=lib.sh
. "$ROOT/tools/scripts/lib.sh"

WORK=$(mktemp -d /tmp/mixcontrol-bench.XXXXXX)
JACK_NAME="mixbench-$$"
FAILED=0

cleanup() {
  stop_started
  remove_jack_leftovers "$JACK_NAME"
  release_private_jack_lock
  if [ "$FAILED" -eq 0 ]; then rm -rf "$WORK"; else echo "   logs kept in $WORK"; fi
}
trap cleanup EXIT
trap 'FAILED=1; echo "bench: interrupted"; exit 1' INT TERM HUP

fail() {
  FAILED=1
  echo "bench: $*" >&2
  exit 1
}

for tool in Xvfb jackd jack_lsp xdotool flock python3 setsid; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$APP" ] || fail "no $APP (build first)"
[ -x "$SIM" ] || fail "no $SIM (build first)"

HZ=$(getconf CLK_TCK)
cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
echo "machine: ${cpu_model:-unknown CPU}, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "program: $APP ($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$BUILD/CMakeCache.txt" 2>/dev/null))"

start_xvfb "$WORK" 1280x800x24 || fail "Xvfb did not start"
start_private_session_bus "$WORK" || fail "the private session bus did not start"
take_private_jack_lock || fail "another private JACK server held the lock too long"
start_private_jack "$JACK_NAME" "$WORK" || fail "the JACK server did not start (see $WORK/jack.log)"

SIM_PID=
start_sim() {
  start_bg "$SIM" --backend jack --peak-rate "$1" </dev/null >/dev/null 2>"$WORK/sim.log"
  SIM_PID=$LAST_PID
}
stop_sim() {
  [ -n "$SIM_PID" ] && stop_one "$SIM_PID"
  SIM_PID=
}

APP_PID=
start_app() {
  MIXCONTROL_MIDI_BACKEND=jack start_bg "$APP" </dev/null >"$WORK/app.log" 2>&1
  APP_PID=$LAST_PID
}
stop_app() {
  if [ -n "$WID" ] && close_window "$WID" && wait_for 10 process_ended "$APP_PID"; then
    wait "$APP_PID" 2>/dev/null
  fi
  stop_one "$APP_PID"
  APP_PID=
}

shown_and_initialised() { find_window "Mix Control" && window_initialised "$WID"; }
disconnected() { ! window_initialised "$WID"; }

# ---- start-up: the interface is there before the program starts
start_sim 50
wait_for 10 bash -c 'jack_lsp 2>/dev/null | grep -q "KR-7:Mix Control out"' || fail "kr-sim did not register its ports"
times=()
for ((run = 1; run <= STARTS; run++)); do
  WID=
  t0=$(now_ms)
  start_app
  wait_every 0.02 15 shown_and_initialised || fail "start $run: the link was not initialised within 15 s"
  t1=$(now_ms)
  times+=($((t1 - t0)))
  stop_app
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(sed -n "$(((STARTS + 1) / 2))p" <<<"$sorted")
echo "start to initialised link: median ${median} ms, best $(head -n1 <<<"$sorted") ms, worst $(tail -n1 <<<"$sorted") ms" \
  "(${STARTS} starts: ${times[*]} ms; polled every 20 ms)"
stop_sim

# ---- metering: one process through every phase
WID=
start_sim 0
start_app
wait_for 15 shown_and_initialised || fail "the link was not initialised"
first_rss=
printf '%-22s %8s %8s %12s %12s\n' "peak messages/s" "app CPU" "Xvfb CPU" "RSS start" "RSS end"
for rate in 0 50 500; do
  if [ "$rate" != 0 ]; then
    stop_sim
    wait_for 15 disconnected || fail "the title did not go back to Disconnected"
    start_sim "$rate"
    wait_for 15 window_initialised "$WID" || fail "rate $rate: the link was not initialised again"
  fi
  sleep "$SETTLE_SECONDS"
  rss0=$(rss_kb "$APP_PID")
  [ -n "$first_rss" ] || first_rss=$rss0
  a0=$(cpu_ticks "$APP_PID") x0=$(cpu_ticks "$XVFB_PID") t0=$(now_ms)
  sleep "$PHASE_SECONDS"
  a1=$(cpu_ticks "$APP_PID") x1=$(cpu_ticks "$XVFB_PID") t1=$(now_ms)
  rss1=$(rss_kb "$APP_PID")
  window_initialised "$WID" || fail "rate $rate: the link was lost during the phase"
  share() { awk -v d="$1" -v hz="$HZ" -v ms="$2" 'BEGIN { printf "%.2f %%", 100 * d / hz / (ms / 1000) }'; }
  printf '%-22s %8s %8s %9d kB %9d kB\n' "$rate" "$(share $((a1 - a0)) $((t1 - t0)))" \
    "$(share $((x1 - x0)) $((t1 - t0)))" "$rss0" "$rss1"
done
last_rss=$rss1
jack_kb=$(jack_shm_kb "$APP_PID")
anon_kb=$(awk '/^RssAnon:/ {print $2}' "/proc/$APP_PID/status")
echo "resident memory: $((first_rss / 1024)) MB at the start, $((last_rss / 1024)) MB at the end," \
  "growth $((last_rss - first_rss)) kB over $((3 * (PHASE_SECONDS + SETTLE_SECONDS))) s"
echo "  of which JACK's shared segment (mapped by every JACK client): $((jack_kb / 1024)) MB;" \
  "the program's own: $(((last_rss - jack_kb) / 1024)) MB ($((anon_kb / 1024)) MB heap and other anonymous memory)"
stop_app
stop_sim

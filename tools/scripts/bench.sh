#!/usr/bin/env bash
# The whole program, measured: build/bin/mixcontrol in a real window on a
# private X server, with kr-sim on a private JACK server behind it, against
# the matched floor (bench/floor/matched_floor.cpp) on the same servers.
#
#   bash tools/scripts/bench.sh [build-dir] [seconds-per-phase]
#
# BENCH_SHOTS=DIR keeps a picture of each client's window at the end of its
# first phase of each rate there, to compare the two by eye.
# Prints
#   - the time from starting the process until the link is initialised (the
#     window title loses " (Disconnected)"), over BENCH_STARTS starts
#     (default 9);
#   - for each of three rates of peak data (none, the keep-alive only; 50 and
#     500 messages a second), BENCH_ROUNDS (default 3) phases of the program
#     and as many of the matched floor, alternating, each on its own on the
#     servers with a kr-sim of its own, each after the same settle and of the
#     same length: the share of one core the client used, the X server's
#     share beside it, the main thread's wake-ups a second, the machine's
#     load average at the phase's start; and the medians of each;
#   - the private memory of both (smaps_rollup's Private_Clean and
#     Private_Dirty, JACK's shared segments left out) at the end of each
#     500 a second phase, split by what holds it;
#   - the extra floors (no aim): the paint floor at 50 and 60 frames a
#     second and the JACK floor at the keep-alive only, a phase each;
#   - a summary of the aims, each against the matched floor, met or missed.
# The matched floor does what the program must and nothing more: the same
# JACK client and ports, every message decoded, the program's own picture
# (taken here, from the running program, with `import -window`) of which it
# repaints at most once a frame only what peak data changes, the keep-alive.
# So a ratio over it is what this program adds. What else the machine does
# moves a phase's figure by a sixth from one phase to the next: hence the
# alternating phases and the medians.
# CPU is the run time of all the process's threads (/proc/<pid>/task/*/
# schedstat), or its clock ticks (/proc/<pid>/stat) when a thread ended
# during the phase; the main thread's wake-ups its voluntary context
# switches (/proc/<pid>/task/<pid>/status). Every process it starts is
# stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
PHASE_SECONDS=${2:-10}
SETTLE_SECONDS=2
ROUNDS=${BENCH_ROUNDS:-3}
STARTS=${BENCH_STARTS:-9}
APP="$BUILD/bin/mixcontrol"
SIM="$BUILD/bin/kr-sim"
MATCHED_FLOOR="$BUILD/bin/mixcontrol-matched-floor"
PAINT_FLOOR="$BUILD/bin/mixcontrol-paint-floor"
JACK_FLOOR="$BUILD/bin/mixcontrol-jack-floor"
# The port names kr-sim gives the interface.
SIM_OUT="KR-7:Mix Control out"
SIM_IN="KR-7:Mix Control in"
# The program's window at device pixel ratio 1, which the matched floor
# shows.
WINDOW_SIZE="832x382"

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

# fail WHY [LOG...]: says why, with the last lines of the logs named.
fail() {
  FAILED=1
  echo "bench: $1" >&2
  shift
  local f
  for f in "$@"; do
    [ -s "$WORK/$f" ] && { echo "--- last lines of $f" >&2; tail -n 15 "$WORK/$f" >&2; }
  done
  exit 1
}

for tool in Xvfb jackd jack_lsp jack_connect xdotool xwininfo import flock python3 setsid; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$APP" ] || fail "no $APP (build first)"
[ -x "$SIM" ] || fail "no $SIM (build first)"
for floor in "$MATCHED_FLOOR" "$PAINT_FLOOR" "$JACK_FLOOR"; do
  [ -x "$floor" ] || fail "no $floor (build with -DMIXCONTROL_BENCHMARKS=ON)"
done

load() { cut -d' ' -f1-3 /proc/loadavg; }
cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
echo "machine: ${cpu_model:-unknown CPU}, $(nproc) cores, load $(load)"
echo "program: $APP ($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$BUILD/CMakeCache.txt" 2>/dev/null))"

start_xvfb "$WORK" 1280x800x24 || fail "Xvfb did not start" xvfb.log
start_private_session_bus "$WORK" || fail "the private session bus did not start" dbus.log
# On a machine whose tests start many servers, the lock may take longer to
# come than one wait allows.
for ((attempt = 1; attempt <= 5; attempt++)); do take_private_jack_lock && break; done
[ "$attempt" -le 5 ] || fail "other private JACK servers held the lock too long"
start_private_jack "$JACK_NAME" "$WORK" || fail "the JACK server did not start" jack.log
# The lock is for starting a server only: the other scripts' servers may
# start while this one runs.
release_private_jack_lock

SIM_PID=
start_sim() {
  start_bg "$SIM" --backend jack --peak-rate "$1" </dev/null >/dev/null 2>"$WORK/sim.log"
  SIM_PID=$LAST_PID
  wait_for 10 sim_ports_there || fail "kr-sim did not register its ports" sim.log
}
stop_sim() {
  [ -n "$SIM_PID" ] && stop_one "$SIM_PID"
  SIM_PID=
}
sim_ports_there() { jack_tool jack_lsp 2>/dev/null | grep -qxF "$SIM_OUT"; }

# The client of a phase: the program or the matched floor, each with its
# window, whose title loses " (Disconnected)" once it is linked.
CLIENT_PID=
WID=
start_client() {
  case "$1" in
    program) MIXCONTROL_MIDI_BACKEND=jack start_bg "$APP" </dev/null >"$WORK/app.log" 2>&1 ;;
    floor) start_bg "$MATCHED_FLOOR" --picture "$WORK/linked.png" --name "mixcontrol-matched-floor-$$" \
      --interface-out "$SIM_OUT" --interface-in "$SIM_IN" </dev/null >"$WORK/floor.log" 2>&1 ;;
  esac
  CLIENT_PID=$LAST_PID
}
client_log() { [ "$1" = program ] && echo app.log || echo floor.log; }
client_title() { [ "$1" = program ] && echo "Mix Control" || echo "Matched Floor"; }
stop_client() {
  if [ "$1" = program ] && [ -n "$WID" ] && close_window "$WID" && wait_for 10 process_ended "$CLIENT_PID"; then
    wait "$CLIENT_PID" 2>/dev/null
  fi
  stop_one "$CLIENT_PID"
  CLIENT_PID=
}
linked() { process_ended "$CLIENT_PID" && return 0; find_window "$1" && window_initialised "$WID"; }

# ---- start-up: the interface is there before the program starts
start_sim 50
# The moment of each title the window takes, in ms, as the X server tells
# it (xprop -spy prints the title when it starts and on every change), so
# that the figure is the program's and not the polling's. Lines of
# "<ms> <title>" in FILE until the window goes.
watch_title() {
  local t
  xprop -spy -id "$1" _NET_WM_NAME 2>/dev/null | while IFS= read -r line; do
    t=${EPOCHREALTIME/./}
    echo "$((10#$t / 1000)) $line"
  done >"$2"
}
# When the title first no longer says " (Disconnected)", from the watch.
initialised_at() {
  awk '/_NET_WM_NAME/ && !/\(Disconnected\)"$/ { print $1; found = 1; exit } END { exit !found }' "$1"
}
times=()
for ((run = 1; run <= STARTS; run++)); do
  WID=
  t0=$(now_ms)
  start_client program
  wait_every 0.005 15 find_window "Mix Control" || fail "start $run: no window within 15 s" app.log sim.log
  watch_title "$WID" "$WORK/title-$run" &
  watcher=$!
  wait_every 0.005 15 initialised_at "$WORK/title-$run" >/dev/null ||
    fail "start $run: the link was not initialised within 15 s" app.log sim.log "title-$run"
  t1=$(initialised_at "$WORK/title-$run")
  times+=($((t1 - t0)))
  if [ "$run" -eq "$STARTS" ]; then
    # The matched floor's picture: the program's linked window, once the
    # waveforms have run a while.
    sleep 1
    size=$(xwininfo -id "$WID" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$size" = "$WINDOW_SIZE" ] || fail "the program's window is $size, not $WINDOW_SIZE" app.log
    import -window "$WID" "$WORK/linked.png" 2>"$WORK/import.log" || fail "no picture of the program's window" import.log
  fi
  stop_client program
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(sed -n "$(((STARTS + 1) / 2))p" <<<"$sorted")
echo "start to initialised link: median ${median} ms, best $(head -n1 <<<"$sorted") ms, worst $(tail -n1 <<<"$sorted") ms" \
  "(${STARTS} starts: ${times[*]} ms; the title's change as the X server reported it)"
stop_sim

# ---- the phases: the program and the matched floor alternating
median() { tr ' ' '\n' <<<"$*" | grep . | sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) m = v[(NR + 1) / 2]; else m = (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f", m }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else if (a > 0) print "inf"; else print "1.00" }'; }
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

# The main thread's voluntary context switches: it slept and was woken.
wakeups() { awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/task/$1/status" 2>/dev/null; }
# Private memory in kB (smaps_rollup), less what of it lies in JACK's
# shared segments (smaps, the same kinds as rss_split_kb).
private_kb() {
  local all jack
  all=$(awk '/^Private_(Clean|Dirty):/ { kb += $2 } END { print kb + 0 }' "/proc/$1/smaps_rollup" 2>/dev/null)
  read -r _ _ _ _ _ _ _ jack _ <<<"$(rss_split_kb "$1" "$BUILD" Private)"
  echo $((all - jack))
}
# Of it, the dirty pages: those no other process can share. The clean ones
# are pages of files, private only while no other process maps the same
# pages (another Qt program's, say), so that part moves with what else runs.
dirty_kb() { awk '/^Private_Dirty:/ { kb += $2 } END { print kb + 0 }' "/proc/$1/smaps_rollup" 2>/dev/null; }

# phase WHO RATE: one phase; sets CPU, XCPU, WAKE (per second), LOAD, and
# PRIVATE and SPLIT (at its end).
phase() {
  local who=$1 rate=$2 t0 t1 c0 c1 x0 x1 w0 w1
  start_sim "$rate"
  WID=
  start_client "$who"
  wait_for 15 linked "$(client_title "$who")" && ! process_ended "$CLIENT_PID" ||
    fail "$who at $rate/s: not linked" "$(client_log "$who")" sim.log
  sleep "$SETTLE_SECONDS"
  LOAD=$(cut -d' ' -f1 /proc/loadavg)
  c0=$(cpu_sample "$CLIENT_PID") && x0=$(cpu_sample "$XVFB_PID") && w0=$(wakeups "$CLIENT_PID") ||
    fail "$who at $rate/s: the process is gone" "$(client_log "$who")"
  t0=$(now_ms)
  sleep "$PHASE_SECONDS"
  t1=$(now_ms)
  c1=$(cpu_sample "$CLIENT_PID") && x1=$(cpu_sample "$XVFB_PID") && w1=$(wakeups "$CLIENT_PID") ||
    fail "$who at $rate/s: the process ended during the phase" "$(client_log "$who")"
  CPU=$(cpu_share "$c0" "$c1" $((t1 - t0)))
  XCPU=$(cpu_share "$x0" "$x1" $((t1 - t0)))
  WAKE=$(awk -v n=$((w1 - w0)) -v ms=$((t1 - t0)) 'BEGIN { printf "%.2f", n * 1000 / ms }')
  if [ -n "${BENCH_SHOTS:-}" ] && [ ! -e "$BENCH_SHOTS/$who-$rate.png" ]; then
    mkdir -p "$BENCH_SHOTS" && import -window "$WID" "$BENCH_SHOTS/$who-$rate.png" 2>/dev/null
  fi
  PRIVATE=$(private_kb "$CLIENT_PID")
  DIRTY=$(dirty_kb "$CLIENT_PID")
  SPLIT=$(rss_split_kb "$CLIENT_PID" "$BUILD" Private)
  window_initialised "$WID" || fail "$who at $rate/s: the link was lost during the phase" "$(client_log "$who")" sim.log
  stop_client "$who"
  stop_sim
}

echo "phases: program and matched floor alternating, ${ROUNDS} of each a rate, ${SETTLE_SECONDS} s settle, ${PHASE_SECONDS} s each"
printf '  %-8s %-8s %5s %9s %10s %14s %10s %8s  %s\n' "rate/s" "client" "round" "CPU" "X server" "main wake-ups" "private" "dirty" \
  "load at start"
declare -A CPUS XCPUS WAKES PRIVS DIRTIES
SPLIT_program= SPLIT_floor=
for rate in 0 50 500; do
  for ((round = 1; round <= ROUNDS; round++)); do
    for who in program floor; do
      phase "$who" "$rate"
      CPUS[$who,$rate]+="$CPU " XCPUS[$who,$rate]+="$XCPU " WAKES[$who,$rate]+="$WAKE "
      if [ "$rate" = 500 ]; then
        PRIVS[$who]+="$PRIVATE " DIRTIES[$who]+="$DIRTY "
        printf -v "SPLIT_$who" '%s' "$SPLIT"
      fi
      printf '  %-8s %-8s %5s %7s %% %8s %% %12s/s %7s MB %5s MB  %s\n' "$rate" "$who" "$round" "$CPU" "$XCPU" "$WAKE" \
        "$(mb "$PRIVATE")" "$(mb "$DIRTY")" "$LOAD"
    done
  done
done

declare -A MED
for rate in 0 50 500; do
  for who in program floor; do
    MED[cpu,$who,$rate]=$(median ${CPUS[$who,$rate]})
    MED[x,$who,$rate]=$(median ${XCPUS[$who,$rate]})
    MED[wake,$who,$rate]=$(median ${WAKES[$who,$rate]})
  done
done
priv_app=$(median ${PRIVS[program]})
priv_floor=$(median ${PRIVS[floor]})
priv_app=${priv_app%.*} priv_floor=${priv_floor%.*}
dirty_app=$(median ${DIRTIES[program]})
dirty_floor=$(median ${DIRTIES[floor]})

echo "medians of ${ROUNDS} phases"
printf '  %-22s %9s %9s %7s   %-22s %7s   %s\n' "CPU, share of one core" "program" "floor" "ratio" "X server: program, floor" "ratio" \
  "main wake-ups/s: program, floor"
for rate in 0 50 500; do
  name=$([ "$rate" = 0 ] && echo "keep-alive only" || echo "$rate peak msgs/s")
  printf '  %-22s %7s %% %7s %% %7s   %8s %%, %8s %% %7s   %s, %s\n' "$name" "${MED[cpu,program,$rate]}" \
    "${MED[cpu,floor,$rate]}" "$(ratio "${MED[cpu,program,$rate]}" "${MED[cpu,floor,$rate]}")" \
    "${MED[x,program,$rate]}" "${MED[x,floor,$rate]}" "$(ratio "${MED[x,program,$rate]}" "${MED[x,floor,$rate]}")" \
    "${MED[wake,program,$rate]}" "${MED[wake,floor,$rate]}"
done

priv_ratio=$(ratio "$priv_app" "$priv_floor")
echo "private memory without JACK's shared segments, at the end of 500/s (median of ${ROUNDS}):" \
  "program $(mb "$priv_app") MB, matched floor $(mb "$priv_floor") MB, ratio $priv_ratio;" \
  "of it dirty, which no other process shares: $(mb "${dirty_app%.*}") MB and $(mb "${dirty_floor%.*}") MB," \
  "ratio $(ratio "$dirty_app" "$dirty_floor") (the clean pages of files count as private only while no other process maps them)"
printf '  %-44s %9s %9s %9s\n' "by what holds it (smaps Private, MB)" "program" "floor" "more"
read -r -a a <<<"$SPLIT_program"
read -r -a f <<<"$SPLIT_floor"
kinds=("heap and other anonymous memory" "the program's code (executable, libraries)"
  "Qt libraries and plug-ins" "text (FreeType, HarfBuzz, fontconfig, fonts)"
  "JACK client (libjack, libdb, server files)" "ALSA (libasound)" "other shared libraries"
  "JACK's shared segments (left out above)" "other mappings (X images, loader)")
for i in "${!kinds[@]}"; do
  printf '  %-44s %9s %9s %9s\n' "${kinds[i]}" "$(mb "${a[i]}")" "$(mb "${f[i]}")" "$(mb $((a[i] - f[i])))"
done

# ---- the extra floors, a phase each (no aim): the least a Qt program does
# to repaint the same five rectangles, the least a JACK client does to hold
# the same ports.
echo "extra floors (no aim), a phase each"
start_sim 0
floor_name="mixcontrol-jack-floor-$$"
jack_floor_there() { process_ended "$JACK_FLOOR_PID" || jack_tool jack_lsp 2>/dev/null | grep -qxF "$floor_name:out"; }
start_bg "$JACK_FLOOR" --name "$floor_name" </dev/null >"$WORK/jack-floor.log" 2>&1
JACK_FLOOR_PID=$LAST_PID
if ! wait_for 10 jack_floor_there || process_ended "$JACK_FLOOR_PID"; then
  fail "the JACK floor did not register its ports" jack-floor.log
fi
# Connected as the program connects itself: the interface's output to the
# input first, then the output to the interface's input.
if ! jack_tool jack_connect "$SIM_OUT" "$floor_name:in" >/dev/null 2>&1 ||
  ! jack_tool jack_connect "$floor_name:out" "$SIM_IN" >/dev/null 2>&1; then
  fail "the JACK floor's ports were not connected to kr-sim's" jack-floor.log
fi
sleep "$SETTLE_SECONDS"
c0=$(cpu_sample "$JACK_FLOOR_PID") && t0=$(now_ms)
sleep "$PHASE_SECONDS"
c1=$(cpu_sample "$JACK_FLOOR_PID") && t1=$(now_ms)
process_ended "$JACK_FLOOR_PID" && fail "the JACK floor ended during its phase" jack-floor.log
jack_floor_cpu=$(cpu_share "$c0" "$c1" $((t1 - t0)))
stop_one "$JACK_FLOOR_PID"
stop_sim
printf '  %-40s %7s %%   (program at keep-alive only %s %%, ratio %s)\n' "JACK floor (bare client, same ports)" \
  "$jack_floor_cpu" "${MED[cpu,program,0]}" "$(ratio "${MED[cpu,program,0]}" "$jack_floor_cpu")"
for fps in 50 60; do
  rate=$([ "$fps" = 50 ] && echo 50 || echo 500)
  start_bg "$PAINT_FLOOR" --fps "$fps" </dev/null >"$WORK/paint-floor-$fps.log" 2>&1
  PAINT_FLOOR_PID=$LAST_PID
  floor_shown() { process_ended "$PAINT_FLOOR_PID" || find_window "Paint Floor"; }
  if ! wait_for 10 floor_shown || process_ended "$PAINT_FLOOR_PID"; then
    fail "the paint floor's window did not show at $fps frames/s" "paint-floor-$fps.log"
  fi
  sleep "$SETTLE_SECONDS"
  c0=$(cpu_sample "$PAINT_FLOOR_PID") && x0=$(cpu_sample "$XVFB_PID") && t0=$(now_ms)
  sleep "$PHASE_SECONDS"
  c1=$(cpu_sample "$PAINT_FLOOR_PID") && x1=$(cpu_sample "$XVFB_PID") && t1=$(now_ms)
  process_ended "$PAINT_FLOOR_PID" && fail "the paint floor ended during its phase" "paint-floor-$fps.log"
  paint_cpu=$(cpu_share "$c0" "$c1" $((t1 - t0)))
  paint_x=$(cpu_share "$x0" "$x1" $((t1 - t0)))
  stop_one "$PAINT_FLOOR_PID"
  printf '  %-40s %7s %%   X server %s %%   (program at %s/s %s %%, ratio %s)\n' \
    "paint floor at $fps fps (plain fills)" "$paint_cpu" "$paint_x" "$rate" "${MED[cpu,program,$rate]}" \
    "$(ratio "${MED[cpu,program,$rate]}" "$paint_cpu")"
done

# ---- the aims, one row a figure, each against the matched floor
met() { awk -v v="$1" -v aim="$2" 'BEGIN { print (v != "inf" && v + 0 <= aim + 0) ? "met" : "missed" }'; }
# Left-aligned in WIDTH characters, not bytes: the names hold ÷ and ≤.
pad() {
  local LC_ALL=C.UTF-8
  local text=$2
  local n=$(($1 - ${#text}))
  printf '%s%*s' "$text" $((n > 0 ? n : 0)) ''
}
row() {
  printf '  %s %10s %10s %7s  %s %s\n' "$(pad 40 "$1")" "$2" "$3" "$4" "$(pad 9 "$5")" "$6"
  # For ./dev bench's summary of every aim, after the micro-benchmarks.
  [ -n "${SUMMARY_OUT:-}" ] && [ -n "$6" ] && printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$SUMMARY_OUT"
  return 0
}
cpu_row() {
  local r
  r=$(ratio "${MED[cpu,program,$2]}" "${MED[cpu,floor,$2]}")
  row "$1" "${MED[cpu,program,$2]} %" "${MED[cpu,floor,$2]} %" "$r" "≤ $3" "$(met "$r" "$3")"
}
x_row() {
  local r
  r=$(ratio "${MED[x,program,$2]}" "${MED[x,floor,$2]}")
  row "$1" "${MED[x,program,$2]} %" "${MED[x,floor,$2]} %" "$r" "≤ $3" "$(met "$r" "$3")"
}
echo "summary (medians of ${ROUNDS} alternating phases; the floor is the matched floor)"
row "figure" "program" "floor" "ratio" "aim" ""
cpu_row "CPU at 50/s ÷ floor" 50 1.2
cpu_row "CPU at 500/s ÷ floor" 500 1.1
cpu_row "CPU at keep-alive only ÷ floor" 0 1.1
w=${MED[wake,program,0]}
row "main-thread wake-ups, keep-alive only" "$w/s" "${MED[wake,floor,0]}/s" "-" "≤ 2.2/s" "$(met "$w" 2.2)"
x_row "X server's CPU at 50/s ÷ floor's" 50 1.05
x_row "X server's CPU at 500/s ÷ floor's" 500 1.05
row "private memory ÷ floor" "$(mb "$priv_app") MB" "$(mb "$priv_floor") MB" "$priv_ratio" "≤ 1.2" "$(met "$priv_ratio" 1.2)"
row "start to initialised link, median of $STARTS" "$median ms" "-" "-" "≤ 150 ms" "$(met "$median" 150)"

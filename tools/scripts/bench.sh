#!/usr/bin/env bash
# The whole program, measured: build/bin/mixcontrol in a real window on a
# private X server, with kr-sim on a private JACK server behind it, and the
# floors beside it on the same servers.
#
#   bash tools/scripts/bench.sh [build-dir] [seconds-per-phase]
#
# Prints
#   - the time from starting the process until the link is initialised (the
#     window title loses " (Disconnected)"), over a few starts;
#   - the share of one core the program uses while it is connected and the
#     interface sends 0, 50 and 500 peak messages per second, measured over
#     each phase after a short settle, and the X server's share beside it;
#   - the resident memory (VmRSS) at the start and end of every phase and
#     its growth over the whole run;
#   - the same figures of the floors (bench/floor/), each in a phase of its
#     own of the same length and settle after the program's: the JACK floor
#     (a bare client with the program's two MIDI ports) on the same JACK
#     server while the interface sends no peak data, and the paint floor (a
#     bare QWidget repainting the program's five changing rectangles) on the
#     same X server at 50 and at 60 frames a second; each figure of the
#     program beside its floor's and the ratio, the resident memory of both
#     by what holds it, and a summary of the aims, met or missed.
# The keep-alive-only phase and the JACK floor cost a few tenths of a per
# cent of a core each, and what the rest of the machine does moves such a
# figure by a sixth from one phase to the next: as much as the difference
# to be measured. So that row compares medians: the program's keep-alive
# phase and the floor's phase alternate KEEPALIVE_ROUNDS times (default 3;
# the first program phase is that of the metering), each on its own on the
# JACK server, since side by side the client that runs second in a cycle
# pays for waking the first; the program's row of rate 0 stays its first
# phase.
# CPU is the run time of all the process's threads (/proc/<pid>/task/*/
# schedstat), or its clock ticks (/proc/<pid>/stat) when a thread ended
# during the phase. Every process it starts is stopped on the way out,
# whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
PHASE_SECONDS=${2:-10}
SETTLE_SECONDS=2
KEEPALIVE_ROUNDS=${KEEPALIVE_ROUNDS:-3}
STARTS=${BENCH_STARTS:-5}
APP="$BUILD/bin/mixcontrol"
SIM="$BUILD/bin/kr-sim"
PAINT_FLOOR="$BUILD/bin/mixcontrol-paint-floor"
JACK_FLOOR="$BUILD/bin/mixcontrol-jack-floor"
# The port names kr-sim gives the interface.
SIM_OUT="KR-7:Mix Control out"
SIM_IN="KR-7:Mix Control in"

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

for tool in Xvfb jackd jack_lsp jack_connect xdotool flock python3 setsid; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$APP" ] || fail "no $APP (build first)"
[ -x "$SIM" ] || fail "no $SIM (build first)"
for floor in "$PAINT_FLOOR" "$JACK_FLOOR"; do
  [ -x "$floor" ] || fail "no $floor (build with -DMIXCONTROL_BENCHMARKS=ON)"
done

cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
echo "machine: ${cpu_model:-unknown CPU}, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "program: $APP ($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$BUILD/CMakeCache.txt" 2>/dev/null))"

start_xvfb "$WORK" 1280x800x24 || fail "Xvfb did not start" xvfb.log
start_private_session_bus "$WORK" || fail "the private session bus did not start" dbus.log
take_private_jack_lock || fail "another private JACK server held the lock too long"
start_private_jack "$JACK_NAME" "$WORK" || fail "the JACK server did not start" jack.log

SIM_PID=
start_sim() {
  start_bg "$SIM" --backend jack --peak-rate "$1" </dev/null >/dev/null 2>"$WORK/sim.log"
  SIM_PID=$LAST_PID
}
stop_sim() {
  [ -n "$SIM_PID" ] && stop_one "$SIM_PID"
  SIM_PID=
}
sim_ports_there() { jack_tool jack_lsp 2>/dev/null | grep -qxF "$SIM_OUT"; }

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

# measure PID...: sleeps a phase and sets SHARE[i] to the share of one core
# each process used over it (per cent, two decimals).
SHARE=()
measure() {
  local pids=("$@") before=() i t0 t1
  for i in "${!pids[@]}"; do before[i]=$(cpu_sample "${pids[i]}") || fail "process ${pids[i]} is gone"; done
  t0=$(now_ms)
  sleep "$PHASE_SECONDS"
  t1=$(now_ms)
  SHARE=()
  for i in "${!pids[@]}"; do
    SHARE[i]=$(cpu_share "${before[i]}" "$(cpu_sample "${pids[i]}")" $((t1 - t0)))
  done
}

# ---- start-up: the interface is there before the program starts
start_sim 50
wait_for 10 sim_ports_there || fail "kr-sim did not register its ports" sim.log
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
  start_app
  wait_every 0.005 15 find_window "Mix Control" || fail "start $run: no window within 15 s" app.log sim.log
  watch_title "$WID" "$WORK/title-$run" &
  watcher=$!
  wait_every 0.005 15 initialised_at "$WORK/title-$run" >/dev/null ||
    fail "start $run: the link was not initialised within 15 s" app.log sim.log "title-$run"
  t1=$(initialised_at "$WORK/title-$run")
  times+=($((t1 - t0)))
  stop_app
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(sed -n "$(((STARTS + 1) / 2))p" <<<"$sorted")
echo "start to initialised link: median ${median} ms, best $(head -n1 <<<"$sorted") ms, worst $(tail -n1 <<<"$sorted") ms" \
  "(${STARTS} starts: ${times[*]} ms; the title's change as the X server reported it)"
stop_sim

# ---- metering: one process through every phase
WID=
start_sim 0
start_app
wait_for 15 shown_and_initialised || fail "the link was not initialised" app.log sim.log
first_rss=
declare -A APP_CPU XVFB_CPU
printf '%-22s %8s %8s %12s %12s\n' "peak messages/s" "app CPU" "Xvfb CPU" "RSS start" "RSS end"
for rate in 0 50 500; do
  if [ "$rate" != 0 ]; then
    stop_sim
    wait_for 15 disconnected || fail "the title did not go back to Disconnected" app.log
    start_sim "$rate"
    wait_for 15 window_initialised "$WID" || fail "rate $rate: the link was not initialised again" app.log sim.log
  fi
  sleep "$SETTLE_SECONDS"
  rss0=$(rss_kb "$APP_PID")
  [ -n "$first_rss" ] || first_rss=$rss0
  measure "$APP_PID" "$XVFB_PID"
  APP_CPU[$rate]=${SHARE[0]} XVFB_CPU[$rate]=${SHARE[1]}
  rss1=$(rss_kb "$APP_PID")
  window_initialised "$WID" || fail "rate $rate: the link was lost during the phase" app.log sim.log
  printf '%-22s %6s %% %6s %% %9d kB %9d kB\n' "$rate" "${SHARE[0]}" "${SHARE[1]}" "$rss0" "$rss1"
done
last_rss=$rss1
anon_kb=$(awk '/^RssAnon:/ {print $2}' "/proc/$APP_PID/status")
app_split=$(rss_split_kb "$APP_PID" "$BUILD")
# JACK's shared segments, which every JACK client maps.
read -r _ _ _ _ _ _ _ jack_kb _ <<<"$app_split"
app_own_kb=$((last_rss - jack_kb))
echo "resident memory: $((first_rss / 1024)) MB at the start, $((last_rss / 1024)) MB at the end," \
  "growth $((last_rss - first_rss)) kB over $((3 * (PHASE_SECONDS + SETTLE_SECONDS))) s"
echo "  of which JACK's shared segment (mapped by every JACK client): $((jack_kb / 1024)) MB;" \
  "the program's own: $((app_own_kb / 1024)) MB ($((anon_kb / 1024)) MB heap and other anonymous memory)"
stop_app
stop_sim

# ---- the floors, on the same servers, phase for phase as the program
echo "floors: the same X server and JACK server, ${SETTLE_SECONDS} s settle, ${PHASE_SECONDS} s phases"

# The JACK floor while the interface sends no peak data: the program's
# keep-alive-only phase without the program; then the program's phase
# again, and so on, KEEPALIVE_ROUNDS of each (see the top).
median() { tr ' ' '\n' <<<"$*" | grep . | sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) m = v[(NR + 1) / 2]; else m = (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f", m }'; }
keepalive_app=("${APP_CPU[0]}")
keepalive_floor=()
start_sim 0
wait_for 10 sim_ports_there || fail "kr-sim did not register its ports again" sim.log
floor_name="mixcontrol-jack-floor-$$"
jack_floor_there() { process_ended "$JACK_FLOOR_PID" || jack_tool jack_lsp 2>/dev/null | grep -qxF "$floor_name:out"; }
for ((round = 1; round <= KEEPALIVE_ROUNDS; round++)); do
  if [ "$round" -gt 1 ]; then
    WID=
    start_app
    wait_for 15 shown_and_initialised || fail "keep-alive round $round: the link was not initialised" app.log sim.log
    sleep "$SETTLE_SECONDS"
    measure "$APP_PID"
    keepalive_app+=("${SHARE[0]}")
    window_initialised "$WID" || fail "keep-alive round $round: the link was lost during the phase" app.log sim.log
    stop_app
  fi
  start_bg "$JACK_FLOOR" --name "$floor_name" </dev/null >"$WORK/jack-floor.log" 2>&1
  JACK_FLOOR_PID=$LAST_PID
  if ! wait_for 10 jack_floor_there || process_ended "$JACK_FLOOR_PID"; then
    fail "the JACK floor did not register its ports" jack-floor.log
  fi
  # Connected as the program connects itself: the interface's output to the
  # input, the output to the interface's input.
  if ! jack_tool jack_connect "$SIM_OUT" "$floor_name:in" >/dev/null 2>&1 ||
    ! jack_tool jack_connect "$floor_name:out" "$SIM_IN" >/dev/null 2>&1; then
    fail "the JACK floor's ports were not connected to kr-sim's" jack-floor.log
  fi
  sleep "$SETTLE_SECONDS"
  measure "$JACK_FLOOR_PID"
  keepalive_floor+=("${SHARE[0]}")
  process_ended "$JACK_FLOOR_PID" && fail "the JACK floor ended during its phase" jack-floor.log
  stop_one "$JACK_FLOOR_PID"
done
stop_sim
keepalive_cpu=$(median "${keepalive_app[@]}")
jack_floor_cpu=$(median "${keepalive_floor[@]}")
echo "keep-alive only, ${KEEPALIVE_ROUNDS} phases each, alternating: program ${keepalive_app[*]} %, JACK floor ${keepalive_floor[*]} %"

# The paint floor at 50 and at 60 frames a second, a process each.
declare -A FLOOR_CPU FLOOR_XVFB FLOOR_FPS
floor_split=
floor_rss=
for fps in 50 60; do
  start_bg "$PAINT_FLOOR" --fps "$fps" </dev/null >"$WORK/paint-floor-$fps.log" 2>&1
  PAINT_FLOOR_PID=$LAST_PID
  FLOOR_WID=
  floor_shown() {
    process_ended "$PAINT_FLOOR_PID" && return 0
    FLOOR_WID=$(xdotool search --onlyvisible --name "Paint Floor" 2>/dev/null | head -n1) && [ -n "$FLOOR_WID" ]
  }
  if ! wait_for 10 floor_shown || process_ended "$PAINT_FLOOR_PID"; then
    fail "the paint floor's window did not show at $fps frames/s" "paint-floor-$fps.log"
  fi
  sleep "$SETTLE_SECONDS"
  measure "$PAINT_FLOOR_PID" "$XVFB_PID"
  FLOOR_CPU[$fps]=${SHARE[0]} FLOOR_XVFB[$fps]=${SHARE[1]}
  process_ended "$PAINT_FLOOR_PID" && fail "the paint floor ended during its phase" "paint-floor-$fps.log"
  floor_rss=$(rss_kb "$PAINT_FLOOR_PID")
  floor_split=$(rss_split_kb "$PAINT_FLOOR_PID" "$BUILD")
  stop_one "$PAINT_FLOOR_PID"
  # "painted N frames in T s", over the floor's whole life.
  FLOOR_FPS[$fps]=$(awk '/^painted/ { if ($5 > 0) printf "%.1f", $2 / $5 }' "$WORK/paint-floor-$fps.log")
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else if (a > 0) print "inf"; else print "1.00" }'; }

printf '%-38s %9s %9s %7s   %s\n' "CPU, share of one core" "program" "floor" "ratio" "X server: program, floor"
printf '%-38s %7s %% %7s %% %7s   %s\n' "keep-alive only vs JACK floor" "$keepalive_cpu" "$jack_floor_cpu" \
  "$(ratio "$keepalive_cpu" "$jack_floor_cpu")" "(medians of ${KEEPALIVE_ROUNDS} alternating phases)"
printf '%-38s %7s %% %7s %% %7s   %s %%, %s %% (floor painted %s frames/s)\n' "50 peak msgs/s vs paint floor 50 fps" \
  "${APP_CPU[50]}" "${FLOOR_CPU[50]}" "$(ratio "${APP_CPU[50]}" "${FLOOR_CPU[50]}")" "${XVFB_CPU[50]}" \
  "${FLOOR_XVFB[50]}" "${FLOOR_FPS[50]:-?}"
printf '%-38s %7s %% %7s %% %7s   %s %%, %s %% (floor painted %s frames/s)\n' "500 peak msgs/s vs paint floor 60 fps" \
  "${APP_CPU[500]}" "${FLOOR_CPU[60]}" "$(ratio "${APP_CPU[500]}" "${FLOOR_CPU[60]}")" "${XVFB_CPU[500]}" \
  "${FLOOR_XVFB[60]}" "${FLOOR_FPS[60]:-?}"

# The paint floor has no JACK client, so the program's JACK cycles (its
# process thread, woken every period whether or not data comes) count
# against it in the ratios above. The same figures against both floors
# together show what the program adds to painting and to JACK's cycles.
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a + b }'; }
for rate in 50 500; do
  fps=$([ "$rate" = 50 ] && echo 50 || echo 60)
  both=$(sum "${FLOOR_CPU[$fps]}" "$jack_floor_cpu")
  printf '%-38s %7s %% %7s %% %7s   %s\n' "$rate peak msgs/s vs both floors" "${APP_CPU[$rate]}" "$both" \
    "$(ratio "${APP_CPU[$rate]}" "$both")" "(paint floor at $fps fps + JACK floor; no aim)"
done

mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }
rss_ratio=$(ratio "$app_own_kb" "$floor_rss")
echo "resident memory without JACK's shared segment: program $(mb "$app_own_kb") MB (at the end of 500/s)," \
  "paint floor $(mb "$floor_rss") MB (at the end of 60 fps), ratio $rss_ratio"
printf '  %-44s %9s %9s %9s\n' "by what holds it (smaps Rss, MB)" "program" "floor" "more"
read -r -a a <<<"$app_split"
read -r -a f <<<"$floor_split"
kinds=("heap and other anonymous memory" "the program's code (executable, libraries)"
  "Qt libraries and plug-ins" "text (FreeType, HarfBuzz, fontconfig, fonts)"
  "JACK client (libjack, libdb, server files)" "ALSA (libasound)" "other shared libraries"
  "JACK's shared segments" "other mappings (X images, loader)")
at=0 ft=0
for i in "${!kinds[@]}"; do
  printf '  %-44s %9s %9s %9s\n' "${kinds[i]}" "$(mb "${a[i]}")" "$(mb "${f[i]}")" "$(mb $((a[i] - f[i])))"
  at=$((at + a[i])) ft=$((ft + f[i]))
done
printf '  %-44s %9s %9s %9s\n' "total" "$(mb "$at")" "$(mb "$ft")" "$(mb $((at - ft)))"

# ---- the aims, one row a figure
met() { awk -v v="$1" -v aim="$2" 'BEGIN { print (v != "inf" && v + 0 <= aim + 0) ? "met" : "missed" }'; }
# Left-aligned in WIDTH characters, not bytes: the names hold ÷ and ≤.
pad() {
  local LC_ALL=C.UTF-8
  local text=$2
  local n=$(($1 - ${#text}))
  printf '%s%*s' "$text" $((n > 0 ? n : 0)) ''
}
row() {
  printf '  %s %10s %10s %7s  %s %s\n' "$(pad 38 "$1")" "$2" "$3" "$4" "$(pad 9 "$5")" "$6"
  # For ./dev bench's summary of every aim, after the micro-benchmarks.
  [ -n "${SUMMARY_OUT:-}" ] && [ -n "$6" ] && printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$SUMMARY_OUT"
  return 0
}
echo "summary"
row "figure" "program" "floor" "ratio" "aim" ""
r=$(ratio "${APP_CPU[50]}" "${FLOOR_CPU[50]}")
row "CPU at 50/s ÷ paint floor at 50 fps" "${APP_CPU[50]} %" "${FLOOR_CPU[50]} %" "$r" "≤ 1.2" "$(met "$r" 1.2)"
r=$(ratio "${APP_CPU[500]}" "${FLOOR_CPU[60]}")
row "CPU at 500/s ÷ paint floor at 60 fps" "${APP_CPU[500]} %" "${FLOOR_CPU[60]} %" "$r" "≤ 1.4" "$(met "$r" 1.4)"
r=$(ratio "$keepalive_cpu" "$jack_floor_cpu")
row "keep-alive-only CPU ÷ JACK floor" "$keepalive_cpu %" "$jack_floor_cpu %" "$r" "≤ 1" "$(met "$r" 1)"
row "RSS without JACK shm ÷ paint floor" "$(mb "$app_own_kb") MB" "$(mb "$floor_rss") MB" "$rss_ratio" "≤ 1.25" \
  "$(met "$rss_ratio" 1.25)"
row "start to initialised link, median" "$median ms" "-" "-" "≤ 150 ms" "$(met "$median" 150)"

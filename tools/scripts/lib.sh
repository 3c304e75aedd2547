# Shell pieces shared by ./dev run, ./dev bench and the end-to-end scripts:
# a private X server, a private JACK server, the programs started in the
# background and stopped again, polling with deadlines, and the window.
#
# Source it from bash. Every process started with `start_bg` is recorded in
# STARTED and `stop_started` stops them all, the last started first; call it
# from an EXIT trap.

STARTED=()

# Milliseconds on the monotonic-enough wall clock, for deadlines and figures.
# From bash's own clock, without starting a process.
now_ms() { local t=${EPOCHREALTIME/./}; echo $((10#$t / 1000)); }

# Polls `$@` every 50 ms until it succeeds or `seconds` pass.
wait_for() {
  wait_every 0.05 "$@"
}

# Polls `$@` every `interval` seconds until it succeeds or `seconds` pass.
wait_every() {
  local interval=$1 seconds=$2
  shift 2
  local deadline=$(($(date +%s%N) + ${seconds%.*} * 1000000000))
  until "$@"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep "$interval"
  done
}

# Starts `$@` in the background in a session of its own, so that a Ctrl-C
# on the terminal reaches only the script, which then stops everything in
# order. Redirections are the caller's: `start_bg cmd args </dev/null >log
# 2>&1`; without one it reads the script's standard input. It does not
# inherit the lock of the private JACK servers. Sets LAST_PID.
start_bg() {
  setsid "$@" <&0 9>&- &
  LAST_PID=$!
  STARTED+=("$LAST_PID")
}

# Ended, or a zombie nobody has waited for yet.
process_ended() {
  ! kill -0 "$1" 2>/dev/null || [ "$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)" = Z ]
}

# SIGTERM, then SIGKILL after 5 s.
stop_pid() {
  local pid=$1
  kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
  kill -TERM "$pid" 2>/dev/null
  local _
  for _ in $(seq 1 100); do
    process_ended "$pid" && break
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

# Stops every process of STARTED, the last started first, and forgets it.
stop_started() {
  local i
  for ((i = ${#STARTED[@]} - 1; i >= 0; i--)); do stop_pid "${STARTED[$i]}"; done
  STARTED=()
}

# Stops one process of STARTED and forgets it.
stop_one() {
  local pid=$1 i kept=()
  stop_pid "$pid"
  for i in "${STARTED[@]}"; do [ "$i" = "$pid" ] || kept+=("$i"); done
  STARTED=("${kept[@]}")
}

# ---- private X server

# Starts Xvfb on a display number it picks itself and exports DISPLAY.
# start_xvfb workdir [WxHxD]. Sets XVFB_PID.
start_xvfb() {
  local work=$1 screen=${2:-1280x800x24}
  rm -f "$work/display"
  start_bg Xvfb -displayfd 5 -screen 0 "$screen" -nolisten tcp -noreset 5>"$work/display" </dev/null >"$work/xvfb.log" 2>&1
  XVFB_PID=$LAST_PID
  wait_for 10 test -s "$work/display" || return 1
  export DISPLAY=":$(head -n1 "$work/display")"
  unset WAYLAND_DISPLAY
}

# ---- private session bus

# Starts a session bus of the script's own and exports its address: the
# program started next neither hands its setup to nor raises a mixer the
# user runs on the desktop's bus, and the script's clients find it there.
# start_private_session_bus workdir. Start it before the program, so that
# stop_started stops it after.
start_private_session_bus() {
  local work=$1
  rm -f "$work/session-bus"
  start_bg dbus-daemon --session --nofork --print-address=5 5>"$work/session-bus" </dev/null >"$work/dbus.log" 2>&1
  wait_for 10 test -s "$work/session-bus" || return 1
  DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/session-bus")"
  export DBUS_SESSION_BUS_ADDRESS
}

# ---- private JACK server

# JACK keeps at most eight servers per user in one registry; the tests start
# their private servers one at a time under this lock (MIXCONTROL_JACK_LOCK
# names another, for tests only).
PRIVATE_JACK_LOCK=${MIXCONTROL_JACK_LOCK:-/tmp/mixcontrol-private-jack-server.lock}

# Takes the lock on file descriptor 9, waiting up to 120 s.
take_private_jack_lock() {
  exec 9>"$PRIVATE_JACK_LOCK"
  flock -n 9 && return 0
  echo "   waiting for another private JACK server to start (at most 2 minutes)" >&2
  flock -w 120 9
}

# Closing fd 9 only: a redirection on the exec itself would stay for the
# rest of the calling script and silence its stderr.
release_private_jack_lock() { { exec 9>&-; } 2>/dev/null; }

# JACK's tools can hang as they open a client (on a lock of its shared
# metadata store, say): a wait that polls one must not wait on it for good.
jack_tool() { timeout -k 2 5 "$@"; }

jack_answers() { jack_tool jack_lsp >/dev/null 2>&1; }

# The recipe the C++ tests' private servers follow too: the flags, the
# clients' environment, room in JACK's registry, the leftovers.
PRIVATE_JACKD="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/private_jackd.sh"

# Starts the private JACK server under the given name and exports what its
# clients need. start_private_jack name workdir. Sets JACK_PID. The caller
# holds the lock while it starts. A server that ends before it answers
# fails the start at once, unless JACK's registry was full: the recipe
# frees what killed servers held, then one more try.
start_private_jack() {
  local name=$1 work=$2 line
  while IFS= read -r line; do export "$line"; done < <(bash "$PRIVATE_JACKD" client-env "$name")
  [ "${JACK_DEFAULT_SERVER:-}" = "$name" ] || return 1
  local attempt
  for attempt in 1 2; do
    start_bg bash "$PRIVATE_JACKD" serve "$name" </dev/null >"$work/jack.log" 2>&1
    JACK_PID=$LAST_PID
    wait_for 10 jack_answers_or_ended "$JACK_PID" && ! process_ended "$JACK_PID" && return 0
    stop_one "$JACK_PID"
    grep -q "Too many servers already active" "$work/jack.log" || return 1
  done
  return 1
}

jack_answers_or_ended() { process_ended "$1" || jack_answers; }

# A server stopped under its clients leaves their semaphores behind.
remove_jack_leftovers() { bash "$PRIVATE_JACKD" leftovers "$1"; }

# ---- the interface

# Whether a KR-7's mix-control port is there: on the ALSA sequencer (the
# kernel names the ports "KR-7 MIDI 1" and "KR-7 MIDI 2"), as a sound card,
# or on a running JACK server. Prints "alsa" or "jack" and succeeds when one
# is found. A start-up convenience only: the app finds the port itself.
KR7_KEYWORDS='Reserved Port|Mix Control|MIDIIN2|MIDIOUT2|MIDI 2'
find_kr7() {
  if [ -r /proc/asound/seq/clients ] &&
    grep -E "Port +[0-9]+ : \"[^\"]*KR-7[^\"]*($KR7_KEYWORDS)" /proc/asound/seq/clients >/dev/null 2>&1; then
    echo alsa
    return 0
  fi
  if command -v aconnect >/dev/null && aconnect -l 2>/dev/null | grep -E "KR-7.*($KR7_KEYWORDS)" >/dev/null; then
    echo alsa
    return 0
  fi
  if [ -r /proc/asound/cards ] && grep -E '\[KR-?7 *\]|KR-7' /proc/asound/cards >/dev/null 2>&1; then
    echo alsa
    return 0
  fi
  if command -v jack_lsp >/dev/null &&
    JACK_NO_START_SERVER=1 timeout 5 jack_lsp 2>/dev/null | grep -E "KR-7.*($KR7_KEYWORDS)" >/dev/null; then
    echo jack
    return 0
  fi
  return 1
}

# ---- the window

# Finds the program's visible window by a part of its title. Sets WID.
find_window() {
  WID=$(xdotool search --onlyvisible --name "${1:-Mix Control}" 2>/dev/null | head -n1) && [ -n "$WID" ]
}

window_title() { xdotool getwindowname "${1:-$WID}" 2>/dev/null; }

# The title is there and no longer says " (Disconnected)": the link is
# initialised.
window_initialised() {
  local t
  t=$(window_title "${1:-$WID}") && [ -n "$t" ] && [ "${t% (Disconnected)}" = "$t" ]
}

# A screenshot of the window's content. screenshot file [wid]
screenshot() { import -window "${2:-$WID}" "$1"; }

# Asks the window to close as a window manager does on a click of its close
# button (WM_PROTOCOLS / WM_DELETE_WINDOW); a bare X server has no window
# manager to do it.
close_window() {
  python3 - "${1:-$WID}" <<'PY'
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
}

# ---- processes

# CPU time of a process, all its threads, user and system, in clock ticks.
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  # The name in parentheses may hold spaces; the fields after it are fixed.
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  echo $((${12} + ${13}))
}

# Run time of a process's threads now, in ns, from the scheduler's own
# account (/proc/<pid>/task/*/schedstat), and the threads it counts:
# "ns tid tid ...". Finer than cpu_ticks, which counts whole clock ticks,
# but a thread that ends takes its time with it; cpu_share checks for that.
cpu_ns_sample() {
  local tids
  [ -d "/proc/$1/task" ] || return 1
  tids=$(ls "/proc/$1/task" 2>/dev/null | tr '\n' ' ')
  echo "$(cat "/proc/$1"/task/*/schedstat 2>/dev/null | awk '{ ns += $1 } END { print ns + 0 }') $tids"
}

# What a process ran between two samples as a share of one core, in per
# cent with two decimals: cpu_share "TICKS0 NS_SAMPLE0" "TICKS1 NS_SAMPLE1" MS.
# The threads' run time when every thread of the first sample is still
# there at the second, the process's clock ticks (which keep what ended
# threads used, to 1/CLK_TCK s) otherwise.
cpu_share() {
  awk -v a="$1" -v b="$2" -v ms="$3" -v hz="$(getconf CLK_TCK)" 'BEGIN {
    n = split(a, x, " "); m = split(b, y, " ")
    for (i = 3; i <= m; i++) there[y[i]] = 1
    precise = n >= 3 && y[2] >= x[2]
    for (i = 3; i <= n; i++) if (!(x[i] in there)) precise = 0
    if (precise) share = 100 * (y[2] - x[2]) / (ms * 1e6)
    else share = 100 * (y[1] - x[1]) / hz / (ms / 1000)
    printf "%.2f", share
  }'
}

# Both samples of a process at once, for cpu_share.
cpu_sample() {
  local ticks ns
  ticks=$(cpu_ticks "$1") && ns=$(cpu_ns_sample "$1") && echo "$ticks $ns"
}

# Resident memory of a process in kB.
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null; }

# rss_split_kb PID [OWN-DIR [FIELD]]: the process's resident memory (smaps
# Rss, kB; FIELD Private for its private part, Private_Clean and
# Private_Dirty) by what holds it, on one line in this order: heap and other anonymous
# memory; the program's own code (its executable and the libraries under
# OWN-DIR); Qt's libraries and plug-ins; text (FreeType, HarfBuzz,
# fontconfig, their caches and the font files); JACK's client library with
# what it loads and maps beside it (libdb, the server's registry and
# database files, semaphores); ALSA's library; other shared libraries;
# JACK's shared segments, which every JACK client maps; other mappings (X
# images, the loader).
rss_split_kb() {
  awk -v own="${2:-/nonexistent}" -v field="${3:-Rss}" -v exe="$(readlink "/proc/$1/exe" 2>/dev/null)" '
    function kind(path) {
      if (path == "" || path == "[heap]" || path ~ /^\[stack/ || path ~ /^\[anon/) return 0
      if (path == exe || index(path, own "/") == 1) return 1
      if (path ~ /\/libQt6/ || path ~ /\/qt6\/plugins\//) return 2
      if (path ~ /\.(ttf|otf|ttc|pfb|pfa|pcf|woff|woff2)(\.gz)?$/ || path ~ /\/fontconfig\/.*\.cache-/ ||
          path ~ /\/lib(freetype|harfbuzz|fontconfig|graphite2)\./) return 3
      if (path ~ /^\/dev\/shm\/jack-[0-9]+-[0-9]+$/) return 7
      if (path ~ /\/lib(jack|db-)[^\/]*\.so/ || path ~ /^\/dev\/shm\/jack/) return 4
      if (path ~ /\/libasound\.so/) return 5
      if (path ~ /\.so(\.[0-9]+)*$/) return 6
      return 8
    }
    /^[0-9a-f]+-[0-9a-f]+ / {
      path = ""
      for (i = 6; i <= NF; i++) path = path (i > 6 ? " " : "") $i
      k = kind(path)
      next
    }
    field == "Rss" && /^Rss:/ { kb[k] += $2 }
    field == "Private" && /^Private_(Clean|Dirty):/ { kb[k] += $2 }
    END { for (i = 0; i <= 8; i++) printf "%d%s", kb[i], (i < 8 ? " " : "\n") }
  ' "/proc/$1/smaps" 2>/dev/null
}

# ---- the end-to-end scripts (tests/e2e/)

# One line a behaviour checked, named after the script.
pass() { echo "PASS: $E2E_NAME: $*"; }

# A private JACK server named $1 under $WORK, the lock held only while it
# starts; a script that fails on either says why and ends.
start_private_jack_server() {
  take_private_jack_lock || fail "another private JACK server held the lock too long"
  start_private_jack "$1" "$WORK" || fail "the JACK server did not answer"
  release_private_jack_lock
}

# What a script that drives the program from the shell needs before it
# starts anything: the JACK and D-Bus tools (and any named here), a build,
# and an environment with no display and no MIDI setting of the caller's.
need_headless_client_run() {
  local tool
  for tool in jackd jack_lsp flock dbus-daemon "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
  done
  [ -x "$APP" ] && [ -x "$SIM" ] || fail "build first"
  export QT_QPA_PLATFORM=offscreen JACK_NO_START_SERVER=1
  unset DISPLAY WAYLAND_DISPLAY MIXCONTROL_MIDI_BACKEND
}

# The program as a client of the running one (a subcommand such as
# `status` or `set`); sets OUT, ERR and STATUS. A client that gets no answer
# gives up after 10 s, so that a program that stopped answering fails the
# script instead of holding it.
client() {
  OUT=$(timeout 10 "$APP" "$@" 2>"$WORK/client.err")
  STATUS=$?
  ERR=$(cat "$WORK/client.err")
}

# e2e_begin NAME [build-dir] [LOG...]: what every end-to-end script starts
# with. Sets BUILD (absolute), APP, SIM and WORK (a fresh folder), and on the
# way out, whatever happens, stops every process started, removes the
# private JACK server's leftovers when JACK_NAME is set, copies the
# pictures and logs to SHOTS when it is set, and removes WORK unless
# something failed. LOG names WORK's files (globs allowed) whose last lines
# `fail` prints; a script may define e2e_on_failure for more. Call it after
# setting JACK_NAME and SHOTS, if the script uses them.
e2e_begin() {
  E2E_NAME=$1
  BUILD=${2:-build}
  shift 2 2>/dev/null || shift $#
  E2E_LOGS=("$@")
  case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
  APP="$BUILD/bin/mixcontrol"
  SIM="$BUILD/bin/kr-sim"
  WORK=$(mktemp -d "/tmp/mixcontrol-${E2E_NAME//_/-}.XXXXXX")
  FAILED=0
  e2e_define_fail_and_log
  trap e2e_cleanup EXIT
  trap 'FAILED=1; echo "FAIL: $E2E_NAME: interrupted"; exit 1' INT TERM
}

e2e_cleanup() {
  stop_started
  exec 7>&- 2>/dev/null
  if [ -n "${JACK_NAME:-}" ]; then
    remove_jack_leftovers "$JACK_NAME"
    release_private_jack_lock
  fi
  if [ -n "${SHOTS:-}" ]; then
    mkdir -p "$SHOTS" && cp -f "$WORK"/*.png "$WORK"/*.log "$WORK"/*.out "$SHOTS"/ 2>/dev/null
  fi
  if [ "$FAILED" -eq 0 ]; then rm -rf "$WORK"; else echo "   logs kept in $WORK"; fi
}

# fail and log, as every end-to-end script uses them; defined by
# e2e_begin, so that the other scripts sourcing this file keep their own.
e2e_define_fail_and_log() {
  # Says why, with the last lines of the script's logs, and ends the script.
  fail() {
    FAILED=1
    echo "FAIL: $E2E_NAME: $*"
    declare -F e2e_on_failure >/dev/null && e2e_on_failure
    local pattern f
    for pattern in "${E2E_LOGS[@]}"; do
      for f in "$WORK"/$pattern; do
        [ -s "$f" ] && { echo "--- last lines of ${f##*/}"; tail -n 15 "$f"; }
      done
    done
    exit 1
  }
  log() { echo "   $*"; }
}

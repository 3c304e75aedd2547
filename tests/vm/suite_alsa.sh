# Sourced by guest.sh: the program on the guest kernel's ALSA sequencer,
# with kr-sim as the interface, the way a user runs it: no MIDI setting in
# the environment (the sequencer is the default), a real window on a
# private X server, the pointer driven by xdotool. The program starts
# before the sequencer module is loaded, so it first says why it finds no
# interface, then takes the sequencer when it appears. As on any system with
# the kernel's modules in place, the sequencer's first listing makes the
# kernel load "Midi Through" itself (its client, 14, is asked for), so the
# program goes straight to ports that are not the interface's.
KEEP_ALIVE='[240, 82, 0, 0, 49, 11, 247]'
IDENTITY_REQUEST='[240, 126, 0, 6, 1, 247]'
TITLE="OSTREL KR-7 Mix Control"

# ---- a private X server in the guest
Xvfb :5 -screen 0 1280x800x24 -nolisten tcp > "$OUT/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=:5
for _ in $(seq 100); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done

# kr-sim N [PEAK_RATE]: a simulated interface reading front-panel commands
# from a fifo (in the guest's own /tmp: the output share takes no special
# files); 20 peak messages a second unless told.
SIM_PID=
start_sim() {
  local n=$1 rate=${2:-20}
  rm -f "/tmp/panel-$n" && mkfifo "/tmp/panel-$n"
  bash -c 'exec "$0" --backend alsa --peak-rate "$4" < "$1" > "$2" 2> "$3"' \
    "$BIN/kr-sim" "/tmp/panel-$n" "$OUT/kr-sim-$n.out" "$OUT/kr-sim-$n.err" "$rate" &
  SIM_PID=$!
  exec 7> "/tmp/panel-$n"
}
sim_received() { grep -qF -- "$2" "$OUT/kr-sim-$1.out" 2>/dev/null; }
wait_sim() { # N TEXT SECONDS
  local i
  for i in $(seq $(($3 * 5))); do sim_received "$1" "$2" && return 0; sleep 0.2; done
  return 1
}

title_of() { xdotool search --name "$TITLE" getwindowname 2>/dev/null | head -1; }
wait_title() { # TEXT SECONDS
  local i
  for i in $(seq $(($2 * 5))); do [ "$(title_of)" = "$1" ] && return 0; sleep 0.2; done
  return 1
}

# ---- the program, with no sequencer yet and no JACK server
[ ! -e /dev/snd/seq ] || fail "/dev/snd/seq exists before snd-seq is loaded"
# Its log reaches the output share through a pipe, as it reaches a terminal
# or the journal: a write to a file on the share waits for the host, a
# wake-up of the program's own for every line it logs.
rm -f /tmp/mixcontrol-err.fifo && mkfifo /tmp/mixcontrol-err.fifo
bash -c 'exec cat < /tmp/mixcontrol-err.fifo > "$0"' "$OUT/mixcontrol.err" &
env -u MIXCONTROL_MIDI_BACKEND -u JACK_DEFAULT_SERVER MIXCONTROL_VERBOSE=1 \
  bash -c 'exec "$0" < /dev/null > "$1" 2> /tmp/mixcontrol-err.fifo' "$BIN/mixcontrol" "$OUT/mixcontrol.out" &
APP_PID=$!
if wait_title "$TITLE (Disconnected)" 60; then pass "window up, disconnected"; else fail "no window titled '$TITLE (Disconnected)'"; fi
if wait_log "$OUT/mixcontrol.err" "The ALSA sequencer is not available: /dev/snd/seq is missing (load the snd-seq module)." 20; then
  pass "diagnosis: no sequencer module"
else
  fail "no diagnosis of the missing sequencer"
fi

# ---- the sequencer appears: the program takes it within a few seconds
# and lists it, and the kernel loads Midi Through on that first listing.
FOREIGN_PORTS="MIDI ports found, but none is a KR-7."
NO_PORTS="No MIDI ports found: is the KR-7 plugged in?"
load snd-seq || return
if wait_log "$OUT/mixcontrol.err" "$FOREIGN_PORTS" 30; then
  pass "took the sequencer when it appeared; diagnosis: ports, but none is a KR-7"
else
  fail "no hand-over to the sequencer"
fi
if grep -q '^snd_seq_dummy ' /proc/modules; then
  pass "the kernel loaded Midi Through on its own, from the guest's kernel package"
else
  fail "Midi Through was not loaded when the program listed the sequencer (the kernel asked for: $(autoloaded))"
fi

# ---- Midi Through unloaded, then loaded again: no ports, then foreign ones
# (the kernel asks for a client's module once a boot: it stays away now).
modprobe -d "$KDIR" -r snd-seq-dummy || fail "modprobe -r snd-seq-dummy"
if wait_log "$OUT/mixcontrol.err" "$NO_PORTS" 30; then
  pass "diagnosis: no ports"
else
  fail "no diagnosis of a sequencer without ports"
fi
load snd-seq-dummy || return
if wait_count "$OUT/mixcontrol.err" "$FOREIGN_PORTS" 2 30; then
  pass "diagnosis: ports, but none is a KR-7, once Midi Through is back"
else
  fail "no diagnosis of the foreign ports after Midi Through came back"
fi

# ---- the other model is plugged in
bash -c 'exec "$0" --backend alsa --model kr9 < /dev/null > "$1" 2> "$2"' \
  "$BIN/kr-sim" "$OUT/kr-sim-kr9.out" "$OUT/kr-sim-kr9.err" &
KR9_PID=$!
if wait_log "$OUT/mixcontrol.err" "A KR-9 is connected; this program is set up for the KR-7" 30; then
  pass "diagnosis: the other model"
else
  fail "no diagnosis of the KR-9"
fi
stop_pid "$KR9_PID"

# ---- a user outside the group that owns the sequencer
chgrp audio /dev/snd/seq && chmod 0660 /dev/snd/seq
mkdir -p /tmp/nobody && chown nobody /tmp/nobody
HOME=/tmp/nobody XDG_RUNTIME_DIR=/tmp/nobody QT_QPA_PLATFORM=offscreen \
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
  bash -c 'exec "$0" < /dev/null > "$1" 2> "$2"' "$BIN/mixcontrol" /tmp/nobody/mixcontrol.out /tmp/nobody/mixcontrol.err &
NOBODY_PID=$!
if wait_log /tmp/nobody/mixcontrol.err 'No permission to open /dev/snd/seq: add your user to the group "audio".' 30; then
  pass "diagnosis: no permission for the sequencer"
else
  fail "no diagnosis of the missing permission"
fi
stop_pid "$NOBODY_PID"
cp /tmp/nobody/mixcontrol.err "$OUT/mixcontrol-nobody.err"

# ---- the interface arrives
start_sim 1
if wait_sim 1 "$KEEP_ALIVE" 60; then pass "handshake done, keep-alive at kr-sim"; else fail "no keep-alive at kr-sim in 60 s"; fi
if wait_title "$TITLE" 20; then pass "title without the suffix"; else fail "title after the handshake: '$(title_of)'"; fi
sleep 3
alive=$(count_log "$OUT/kr-sim-1.out" "$KEEP_ALIVE")
# One every 500 ms: allow for the slow emulated machine.
if [ "$alive" -ge 3 ]; then pass "keep-alives keep coming ($alive)"; else fail "only $alive keep-alives"; fi

# ---- a setting both ways
echo "set directMonitorLevel 0 40" >&7
if wait_log "$OUT/mixcontrol.err" "Receive parameter change: \[240, 82, 0, 0, 49, 1, 0, 40, 247\]" 20; then
  pass "the front panel's change reached the program"
else
  fail "the front panel's change did not reach the program"
fi
WID=$(xdotool search --name "$TITLE" | head -1)
# A double click on channel 1's pan knob sends the centre, 50.
xdotool mousemove --window "$WID" 600 119 click --repeat 2 --delay 80 1
if wait_sim 1 "[240, 82, 0, 0, 49, 2, 0, 50, 247]" 20; then
  pass "a double click on the pan dial reached kr-sim"
else
  fail "the double click's change did not reach kr-sim"
fi

# ---- unplugged: kr-sim killed
kill -KILL "$SIM_PID"; wait "$SIM_PID" 2>/dev/null; exec 7>&-
if wait_log "$OUT/mixcontrol.err" "Lost connection with connected device." 30; then pass "kill: the program lost the connection"; else fail "no 'Lost connection' after the kill"; fi
if wait_title "$TITLE (Disconnected)" 20; then pass "kill: disconnected title"; else fail "title after the kill: '$(title_of)'"; fi
sleep 1

# ---- plugged in again
start_sim 2
if wait_sim 2 "$KEEP_ALIVE" 60; then pass "restart: linked again"; else fail "restart: no keep-alive at the new kr-sim"; fi

# ---- a quick replug, inside the program's 500 ms debounce
sleep 2
kill -TERM "$SIM_PID"; wait "$SIM_PID" 2>/dev/null; exec 7>&-
start_sim 3
if wait_sim 3 "$KEEP_ALIVE" 60; then pass "quick replug: linked again"; else fail "quick replug: no keep-alive at kr-sim #3"; fi
info "kr-sim #3 saw $(count_log "$OUT/kr-sim-3.out" "$IDENTITY_REQUEST") identity requests"
if wait_title "$TITLE" 20; then pass "quick replug: title without the suffix"; else fail "quick replug: title '$(title_of)'"; fi

# ---- linked, no peak data: what wakes the program
# With kr-sim sending nothing (--peak-rate 0) the only work left while
# linked is the keep-alive, one every 500 ms. Each thread's wake-ups are
# counted as its context switches (voluntary: it slept and was woken;
# nonvoluntary: preempted), which TCG leaves meaningful, unlike CPU time.
#
# What the keep-alive explains: one wake-up each, 2 a second. The main
# thread sleeps in poll until the scheduler's one QTimer is due, sends the
# keep-alive and sleeps again. What the send sets going on the loop (the
# message channel's request to the plug-in, its reply, the microtasks that
# hand the reply on) is posted from the main thread to itself: the posts
# make the loop's next polls return at once, in the same wake-up; the
# sequencer write and the log line's write to a pipe do not wait.
#
# So the bound is on the keep-alives kr-sim received in the same window
# (TCG stretches or squeezes the 500 ms a little; the window's edges cut
# one more or less). The thread's own wake-ups, its voluntary switches
# (it slept and its timer or a post woke it), may exceed them by 0.25 a
# second, 3 over the 12 s: the edges, a stray futex wait. Preemptions are
# the guest scheduler's doing (a woken kr-sim or log reader put on the
# main thread's processor: none to 0.24 a second measured) and get 1 a
# second more. Any periodic stray fails: a 2 s probe adds 0.5 a second,
# a 1 s countdown 1, a second wake-up per keep-alive 2 (a log line written
# straight to a file on the output share, which waits for the host, costs
# that: 3.84 voluntary a second), a 60 Hz frame 60.
IDLE_KEEP_ALIVES_PER_S=2
IDLE_WINDOW_S=12
IDLE_OWN_SPARE_PER_S=0.25
IDLE_PREEMPTED_SPARE_PER_S=1
# The aim ./dev bench judges on JACK, here on ALSA: the main thread's own
# wake-ups at most 2.2 a second, whatever the keep-alives counted.
IDLE_WAKE_AIM_PER_S=2.2
stop_pid "$SIM_PID"; exec 7>&-
wait_title "$TITLE (Disconnected)" 20 || true
start_sim 4 0
if wait_sim 4 "$KEEP_ALIVE" 60 && wait_title "$TITLE" 20; then
  pass "no peak data: linked"
else
  fail "no peak data: no link with kr-sim #4"
fi
# thread_switches FILE: "tid name voluntary nonvoluntary" for each of the
# program's threads, read in one go.
thread_switches() {
  awk 'FNR == 1 && tid { print tid, name, v, nv }
       /^Name:/ { name = substr($0, 7); gsub(/[^A-Za-z0-9_:.()-]/, "_", name) }
       /^Pid:/ { tid = $2 }
       /^voluntary_ctxt_switches:/ { v = $2 }
       /^nonvoluntary_ctxt_switches:/ { nv = $2 }
       END { if (tid) print tid, name, v, nv }' /proc/"$APP_PID"/task/*/status > "$1" 2> /dev/null
}
sleep 3  # the title's repaint and whatever the link's start set going
alive_before=$(count_log "$OUT/kr-sim-4.out" "$KEEP_ALIVE")
t0=$(date +%s%N)
thread_switches "$OUT/idle-threads-before.txt"
sleep "$IDLE_WINDOW_S"
thread_switches "$OUT/idle-threads-after.txt"
t1=$(date +%s%N)
alive=$(( $(count_log "$OUT/kr-sim-4.out" "$KEEP_ALIVE") - alive_before ))
# "main ALL VOLUNTARY NONVOLUNTARY others LIST": wake-ups per second over
# the window; the other threads by name, those of one name together. A
# thread born in the window counts from zero, one that ended in it is left
# out.
read -r _ main_rate main_vol main_nonvol _ others < <(awk -v main="$APP_PID" -v ms=$(( (t1 - t0) / 1000000 )) '
  NR == FNR { v0[$1] = $3; nv0[$1] = $4; next }
  { dv = ($3 - v0[$1]) * 1000 / ms; dnv = ($4 - nv0[$1]) * 1000 / ms
    if ($1 == main) { mv = dv; mnv = dnv; next }
    if (!($2 in rate)) names[++n] = $2
    rate[$2] += dv + dnv; count[$2]++ }
  END {
    for (i = 1; i <= n; i++)
      o = o sprintf("%s%s%s %.1f/s", i > 1 ? ", " : "", names[i],
                    count[names[i]] > 1 ? " (" count[names[i]] " threads)" : "", rate[names[i]])
    printf "main %.2f %.2f %.2f others %s\n", mv + mnv, mv, mnv, n ? o : "none" }' \
  "$OUT/idle-threads-before.txt" "$OUT/idle-threads-after.txt")
read -r window alive_rate per_keep_alive own_bound all_bound < <(awk -v ns=$((t1 - t0)) -v n="$alive" \
  -v m="$main_rate" -v own="$IDLE_OWN_SPARE_PER_S" -v pre="$IDLE_PREEMPTED_SPARE_PER_S" \
  'BEGIN { w = ns / 1e9; r = n / w
           printf "%.1f %.2f %.2f %.2f %.2f\n", w, r, n ? m * w / n : 0, r + own, r + own + pre }')
info "keep-alive only: $alive keep-alives at kr-sim in $window s ($alive_rate/s)"
info "keep-alive only: main thread $main_rate wake-ups/s ($main_vol voluntary, $main_nonvol preempted; aim: the keep-alive's $IDLE_KEEP_ALIVES_PER_S/s; $per_keep_alive per keep-alive sent), other threads: $others"
# The keep-alive at its own rate, within a quarter: a link that faltered
# makes the figures say nothing, and one sent too often is a fault too.
if awk -v r="$alive_rate" -v k="$IDLE_KEEP_ALIVES_PER_S" 'BEGIN { exit !(r >= 0.75 * k && r <= 1.25 * k) }' &&
   [ "$(title_of)" = "$TITLE" ]; then
  pass "keep-alive only: linked throughout, $alive_rate keep-alives/s"
else
  fail "keep-alive only: $alive_rate keep-alives/s (aim $IDLE_KEEP_ALIVES_PER_S), title '$(title_of)'"
fi
if awk -v v="$main_vol" -v m="$main_rate" -v ob="$own_bound" -v ab="$all_bound" 'BEGIN { exit !(v <= ob && m <= ab) }'; then
  pass "keep-alive only: the main thread wakes no more than the keep-alive explains ($main_vol/s of its own, at most $own_bound; $main_rate/s in all, at most $all_bound)"
else
  fail "keep-alive only: the main thread wakes more than the keep-alive explains ($main_vol/s of its own, at most $own_bound; $main_rate/s in all, at most $all_bound)"
  # What woke it: every thread's polls, waits, reads and writes for 4 s.
  if command -v strace > /dev/null; then
    timeout -s INT 4 strace -f -tt -e trace=poll,ppoll,futex,read,write,recvmsg,sendmsg,writev \
      -p "$APP_PID" -o "$OUT/idle-strace.log" 2> /dev/null
    info "keep-alive only: 4 s of the program under strace in idle-strace.log"
  fi
fi

if awk -v v="$main_vol" -v aim="$IDLE_WAKE_AIM_PER_S" 'BEGIN { exit !(v <= aim) }'; then
  pass "keep-alive only: the main thread's own wake-ups within the aim ($main_vol/s over $window s, at most $IDLE_WAKE_AIM_PER_S)"
else
  fail "keep-alive only: the main thread's own wake-ups above the aim ($main_vol/s over $window s, at most $IDLE_WAKE_AIM_PER_S)"
fi

# ---- the end
stop_pid "$SIM_PID"; exec 7>&-
stop_pid "$APP_PID"
stop_pid "$XVFB_PID"

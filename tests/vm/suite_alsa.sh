# Sourced by guest.sh: the program on the guest kernel's ALSA sequencer,
# with kr-sim as the interface, the way a user runs it: no MIDI setting in
# the environment (the sequencer is the default), a real window on a
# private X server, the pointer driven by xdotool. The program starts
# before the sequencer module is loaded, so it first says why it finds no
# interface, then takes the sequencer when it appears.
KEEP_ALIVE='[240, 82, 0, 0, 49, 11, 247]'
IDENTITY_REQUEST='[240, 126, 0, 6, 1, 247]'
TITLE="OSTREL KR-7 Mix Control"

# ---- a private X server in the guest
Xvfb :5 -screen 0 1280x800x24 -nolisten tcp > "$OUT/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=:5
for _ in $(seq 100); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done

# kr-sim N: a simulated interface reading front-panel commands from a fifo
# (in the guest's own /tmp: the output share takes no special files).
SIM_PID=
start_sim() {
  local n=$1
  rm -f "/tmp/panel-$n" && mkfifo "/tmp/panel-$n"
  bash -c 'exec "$0" --backend alsa --peak-rate 20 < "$1" > "$2" 2> "$3"' \
    "$BIN/kr-sim" "/tmp/panel-$n" "$OUT/kr-sim-$n.out" "$OUT/kr-sim-$n.err" &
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
env -u MIXCONTROL_MIDI_BACKEND -u JACK_DEFAULT_SERVER \
  bash -c 'exec "$0" < /dev/null > "$1" 2> "$2"' "$BIN/mixcontrol" "$OUT/mixcontrol.out" "$OUT/mixcontrol.err" &
APP_PID=$!
if wait_title "$TITLE (Disconnected)" 60; then pass "window up, disconnected"; else fail "no window titled '$TITLE (Disconnected)'"; fi
if wait_log "$OUT/mixcontrol.err" "The ALSA sequencer is not available: /dev/snd/seq is missing (load the snd-seq module)." 20; then
  pass "diagnosis: no sequencer module"
else
  fail "no diagnosis of the missing sequencer"
fi

# ---- the sequencer appears: the program takes it within a few seconds
load snd-seq || return
if wait_log "$OUT/mixcontrol.err" "No MIDI ports found: is the KR-7 plugged in?" 30; then
  pass "took the sequencer when it appeared; diagnosis: no ports"
else
  fail "no hand-over to the sequencer"
fi
# The kernel's "Midi Through" port: MIDI ports, but not the interface's.
load snd-seq-dummy || return
if wait_log "$OUT/mixcontrol.err" "MIDI ports found, but none is a KR-7." 30; then
  pass "diagnosis: ports, but none is a KR-7"
else
  fail "no diagnosis of the foreign ports"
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

# ---- the end
stop_pid "$SIM_PID"; exec 7>&-
stop_pid "$APP_PID"
stop_pid "$XVFB_PID"

# Sourced by guest.sh: the road a plugged-in interface takes. The kernel's
# gadget framework makes a USB MIDI device "KR-7" with two cables on the
# dummy host controller; snd-usb-audio enumerates it as it would the real
# interface (card "KR-7", sequencer ports "KR-7 MIDI 1" and "KR-7 MIDI 2").
# kr-sim plays the device on the gadget's side, on the gadget card's raw
# MIDI device, cable 1, which is "KR-7 MIDI 2" on the host side. Unbinding
# the gadget from its controller is an unplug, binding it again a replug.
# Then two devices that misbehave: one floods the program with garbage and
# makes a front-panel change right after, one answers the identity request
# first with a garbage version. The program is asked what it shows over a
# private session bus, with its own client (mixcontrol get, status).
KEEP_ALIVE='[240, 82, 0, 0, 49, 11, 247]'
IDENTITY_REQUEST='[240, 126, 0, 6, 1, 247]'
DUMP_REQUEST='[240, 82, 0, 0, 43, 247]'
G=/sys/kernel/config/usb_gadget/kr7

for m in snd-seq snd-seq-midi snd-usb-audio dummy_hcd libcomposite usb_f_midi; do load "$m" || return; done
mount -t configfs none /sys/kernel/config 2>/dev/null
mkdir -p "$G/strings/0x409" "$G/configs/c.1/strings/0x409" "$G/functions/midi.usb0"
echo 0x1d6b > "$G/idVendor"
echo 0x0104 > "$G/idProduct"
echo "OSTREL" > "$G/strings/0x409/manufacturer"
echo "KR-7" > "$G/strings/0x409/product"
echo "0001" > "$G/strings/0x409/serialnumber"
echo "MIDI" > "$G/configs/c.1/strings/0x409/configuration"
echo 2 > "$G/functions/midi.usb0/in_ports"
echo 2 > "$G/functions/midi.usb0/out_ports"
ln -s "$G/functions/midi.usb0" "$G/configs/c.1/"
UDC=$(ls /sys/class/udc | head -1)

# The number of the gadget's own card (its driver calls it "MIDI Gadget").
gadget_card() { awk '/\]: MIDI Gadget/ { print $1; exit }' /proc/asound/cards; }
# The sequencer client that holds a port named $1.
seq_port_seen() { grep -q "Port.*\"$1\"" /proc/asound/seq/clients; }
wait_until() { # SECONDS CMD...
  local limit=$1 i
  shift
  for i in $(seq $((limit * 5))); do "$@" && return 0; sleep 0.2; done
  return 1
}

plug() {
  echo "$UDC" > "$G/UDC"
  wait_until 20 seq_port_seen "KR-7 MIDI 2"
}
unplug() { echo "" > "$G/UDC"; }

SIM_PID=
DEVICE_CARD=
# start_device N [OPTION...]: kr-sim on the gadget's raw MIDI device, cable
# 1, its front panel a fifo on file descriptor 7 (in the guest's own /tmp:
# the output share takes no special files).
start_device() {
  local n=$1
  shift
  DEVICE_CARD=$(gadget_card)
  [ -n "$DEVICE_CARD" ] || { fail "no gadget card in /proc/asound/cards"; return 1; }
  rm -f "/tmp/panel-$n" && mkfifo "/tmp/panel-$n"
  bash -c 'exec "$0" --rawmidi "$1" --peak-rate 20 "${@:5}" < "$2" > "$3" 2> "$4"' \
    "$BIN/kr-sim" "hw:$DEVICE_CARD,0,1" "/tmp/panel-$n" "$OUT/kr-sim-$n.out" "$OUT/kr-sim-$n.err" "$@" &
  SIM_PID=$!
  exec 7> "/tmp/panel-$n"
}
stop_device() { stop_pid "$SIM_PID"; exec 7>&-; }
wait_sim() { # N TEXT SECONDS
  wait_until "$3" grep -sqF -- "$2" "$OUT/kr-sim-$1.out"
}

# ---- a session bus of the guest's own, for the program's client
dbus-daemon --session --nofork --print-address=5 5> /tmp/session-bus < /dev/null > "$OUT/dbus.log" 2>&1 &
DBUS_PID=$!
wait_until 10 test -s /tmp/session-bus || fail "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 /tmp/session-bus)
export DBUS_SESSION_BUS_ADDRESS
client() { QT_QPA_PLATFORM=offscreen "$BIN/mixcontrol" "$@" 2>> "$OUT/client.err"; }
# shows SETTING [CHANNEL] VALUE: the program gives that value for it.
shows() { [ "$(client get "${@:1:$#-1}")" = "${!#}" ]; }

if plug; then pass "gadget enumerated: sequencer port 'KR-7 MIDI 2'"; else fail "no 'KR-7 MIDI 2' after binding the gadget"; return; fi
sed -n 's/^ *\([0-9]*\) \[\(.*\)\]: \(.*\)/INFO: card \1 [\2]: \3/p' /proc/asound/cards
grep -E '^Client|^  Port' /proc/asound/seq/clients | sed 's/^/INFO: /'
start_device 1

QT_QPA_PLATFORM=offscreen env -u MIXCONTROL_MIDI_BACKEND MIXCONTROL_VERBOSE=1 \
  bash -c 'exec "$0" < /dev/null > "$1" 2> "$2"' "$BIN/mixcontrol" "$OUT/mixcontrol.out" "$OUT/mixcontrol.err" &
APP_PID=$!

if wait_log "$OUT/mixcontrol.err" "Connect target device(" 60; then pass "the program found the interface by its kernel names"; else fail "the program did not find 'KR-7 MIDI 2'"; fi
if wait_sim 1 "[240, 126, 0, 6, 1, 247]" 30; then pass "identity request crossed the USB MIDI driver"; else fail "no identity request at the device"; fi
if wait_sim 1 "[240, 82, 0, 0, 43, 247]" 30; then pass "dump request crossed"; else fail "no dump request at the device"; fi
if wait_sim 1 "$KEEP_ALIVE" 30; then pass "initialised: keep-alive at the device"; else fail "no keep-alive at the device"; fi
sleep 3
alive=$(count_log "$OUT/kr-sim-1.out" "$KEEP_ALIVE")
if [ "$alive" -ge 3 ]; then pass "the link holds ($alive keep-alives)"; else fail "only $alive keep-alives"; fi
info "$(grep -c 'Receive parameter change' "$OUT/mixcontrol.err") parameter changes received by the program"

# ---- unplug
unplug
stop_device
if wait_log "$OUT/mixcontrol.err" "Lost connection with connected device." 30; then pass "unplug: the program lost the connection"; else fail "unplug: no 'Lost connection'"; fi
if wait_until 10 sh -c '! grep -q "KR-7 MIDI 2" /proc/asound/seq/clients'; then pass "unplug: the ports are gone"; else fail "unplug: 'KR-7 MIDI 2' still listed"; fi

# ---- replug
sleep 1
if plug; then pass "replug: enumerated again"; else fail "replug: no 'KR-7 MIDI 2'"; fi
start_device 2
if wait_sim 2 "$KEEP_ALIVE" 60; then pass "replug: linked again"; else fail "replug: no keep-alive at the device"; fi

# ---- a flood: 100 kB of garbage from the device, then a front-panel change
# More than the program's sequencer client can hold at once: the kernel
# drops what does not fit, and the change may be among it. The program must
# show the device's value all the same.
FLOOD_BYTES=102400
if wait_until 20 shows directMonitorLevel 0 100; then
  pass "flood: the program shows the device's value before (directMonitorLevel 0: 100)"
else
  fail "flood: the program shows directMonitorLevel 0 as '$(client get directMonitorLevel 0)' before, not 100"
fi
dumps_before=$(count_log "$OUT/kr-sim-2.out" "$DUMP_REQUEST")
t0=$(date +%s%N)
flooded=$(python3 "$VMDIR/flood_device.py" "$DEVICE_CARD" 1 "$FLOOD_BYTES" /tmp/panel-2 "set directMonitorLevel 0 40" \
  2> "$OUT/flood.err")
t1=$(date +%s%N)
if [ "${flooded:-0}" -ge "$FLOOD_BYTES" ]; then
  pass "flood: $flooded bytes of garbage crossed the gadget"
else
  fail "flood: only '${flooded}' bytes of garbage written ($(head -c 300 "$OUT/flood.err"))"
fi
info "flood: written in $(( (t1 - t0) / 1000000 )) ms, the front panel's change right behind it"
if wait_until 20 shows directMonitorLevel 0 40; then
  pass "flood: the front panel's change right after it shows in the program (directMonitorLevel 0: 40)"
else
  fail "flood: the program shows directMonitorLevel 0 as '$(client get directMonitorLevel 0)' after the flood and the change to 40"
fi
info "flood: the program asked for the setting dump $(( $(count_log "$OUT/kr-sim-2.out" "$DUMP_REQUEST") - dumps_before )) more times"
# The kernel's count of the program's client: its input pool, and how often
# an event did not fit.
awk '/^Client/ { mine = /"AppMidiClient"/; input = 0 }
     mine && /Input pool/ { input = 1 }
     mine && input && /Pool size|Alloc failures/ { sub(/^ +/, ""); gsub(/ +: /, " "); seen = seen (seen ? ", " : "") $0 }
     END { if (seen) print "INFO: flood: the program'"'"'s sequencer input: " seen }' /proc/asound/seq/clients
stop_device

# ---- a garbage identity reply: its version bytes are no text
# The device answers the first identity request with the version bytes
# 01 02 03 04, then at once with its real reply, "1.00".
unplug
wait_count "$OUT/mixcontrol.err" "Lost connection with connected device." 2 30 ||
  fail "garbage identity: no 'Lost connection' after the unplug before"
sleep 1
plug || fail "garbage identity: no 'KR-7 MIDI 2' after the replug"
start_device 3 --no-identity-reply
identity_reply() { # the version's four bytes
  echo "raw 0xF0 0x7E 0x00 0x06 0x02 0x52 0x72 0x00 0x08 0x00 $* 0xF7" >&7
}
if wait_sim 3 "$IDENTITY_REQUEST" 60; then
  identity_reply 0x01 0x02 0x03 0x04
  identity_reply 0x31 0x2E 0x30 0x30
  pass "garbage identity: both replies sent to the first request"
else
  fail "garbage identity: no identity request at the device"
fi
if wait_sim 3 "$KEEP_ALIVE" 30; then pass "garbage identity: linked"; else fail "garbage identity: no keep-alive at the device"; fi
version=$(client status | sed -n 3p)
if [ "$version" = "1.00" ]; then
  pass "garbage identity: the program shows the real version, 1.00"
else
  fail "garbage identity: the program shows the version '$version', not 1.00"
fi

stop_pid "$APP_PID"
stop_device
stop_pid "$DBUS_PID"
unplug

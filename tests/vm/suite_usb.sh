# Sourced by guest.sh: the road a plugged-in interface takes. The kernel's
# gadget framework makes a USB MIDI device "KR-7" with two cables on the
# dummy host controller; snd-usb-audio enumerates it as it would the real
# interface (card "KR-7", sequencer ports "KR-7 MIDI 1" and "KR-7 MIDI 2").
# kr-sim plays the device on the gadget's side, on the gadget card's raw
# MIDI device, cable 1, which is "KR-7 MIDI 2" on the host side. Unbinding
# the gadget from its controller is an unplug, binding it again a replug.
KEEP_ALIVE='[240, 82, 0, 0, 49, 11, 247]'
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
start_device() { # N: kr-sim on the gadget's raw MIDI device, cable 1
  local card
  card=$(gadget_card)
  [ -n "$card" ] || { fail "no gadget card in /proc/asound/cards"; return 1; }
  bash -c 'exec "$0" --rawmidi "$1" --peak-rate 20 < /dev/null > "$2" 2> "$3"' \
    "$BIN/kr-sim" "hw:$card,0,1" "$OUT/kr-sim-$1.out" "$OUT/kr-sim-$1.err" &
  SIM_PID=$!
}
wait_sim() { # N TEXT SECONDS
  wait_until "$3" grep -sqF -- "$2" "$OUT/kr-sim-$1.out"
}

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
stop_pid "$SIM_PID"
if wait_log "$OUT/mixcontrol.err" "Lost connection with connected device." 30; then pass "unplug: the program lost the connection"; else fail "unplug: no 'Lost connection'"; fi
if wait_until 10 sh -c '! grep -q "KR-7 MIDI 2" /proc/asound/seq/clients'; then pass "unplug: the ports are gone"; else fail "unplug: 'KR-7 MIDI 2' still listed"; fi

# ---- replug
sleep 1
if plug; then pass "replug: enumerated again"; else fail "replug: no 'KR-7 MIDI 2'"; fi
start_device 2
if wait_sim 2 "$KEEP_ALIVE" 60; then pass "replug: linked again"; else fail "replug: no keep-alive at the device"; fi

stop_pid "$APP_PID"
stop_pid "$SIM_PID"
unplug

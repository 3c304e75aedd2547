# Sourced by guest.sh: the MIDI system layer's contract on the guest
# kernel's ALSA sequencer (the same typed suite runs on the host against
# the in-memory and JACK layers), against a user-space peer and against
# kernel ports: snd-virmidi, and a real MIDI card on the second UART
# (snd-serial-u16550), whose device side on the host sends a 300-byte
# System Exclusive message every half second.
for m in snd-seq snd-seq-midi snd-seq-dummy; do load "$m" || return; done
load snd-virmidi midi_devs=1 || return

# The serial driver owns the second UART at boot; hand it to the MIDI card.
for d in /sys/bus/pnp/devices/*; do
  if grep -q "io 0x2f8" "$d/resources" 2>/dev/null; then
    echo "${d##*/}" > /sys/bus/pnp/drivers/serial/unbind
  fi
done
load snd-serial-u16550 port=0x2f8 irq=3 adaptor=4 outs=1 ins=1 || return
sleep 1
sed -n 's/^ *\([0-9]*\) \[\(.*\)\]: \(.*\)/INFO: card \1 [\2]: \3/p' /proc/asound/cards
grep -E '^Client|^  Port' /proc/asound/seq/clients | sed 's/^/INFO: /'

T=$BIN/alsa_system_tests
if [ ! -x "$T" ]; then
  fail "no $T"
  return
fi
"$T" --gtest_color=no > "$OUT/alsa_system_tests.txt" 2>&1
status=$?
grep -E '^\[  (PASSED|FAILED) +\]|^\[==========\]' "$OUT/alsa_system_tests.txt" | sed 's/^/INFO: /'
grep -E '^\[  FAILED  \] [A-Za-z]' "$OUT/alsa_system_tests.txt" | grep -v ' listed below' | sed 's/^\[  FAILED  \] /FAIL: /'
if [ "$status" -eq 0 ] && grep -q '^\[  PASSED  \]' "$OUT/alsa_system_tests.txt"; then
  pass "alsa_system_tests: $(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$OUT/alsa_system_tests.txt" | head -1)"
else
  fail "alsa_system_tests exited with status $status"
fi

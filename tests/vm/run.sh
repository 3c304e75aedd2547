#!/usr/bin/env bash
# The suites that need a real kernel: the MIDI system layer's contract on
# the ALSA sequencer (contract), the program end to end on the sequencer
# (alsa) and through the USB MIDI class driver (usb). Each boots a guest
# of its own; they run side by side.
#
#   bash tests/vm/run.sh BUILD [SUITE...]     (default: contract alsa usb)
#
# One PASS or FAIL line per suite; exit status 0 when all passed.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:?usage: run.sh BUILD [SUITE...]}
shift
SUITES=("$@")
[ ${#SUITES[@]} -gt 0 ] || SUITES=(contract alsa usb)

for tool in qemu-system-x86_64 gcc cpio depmod modprobe apt-get dpkg-deb python3 Xvfb xdotool; do
  command -v "$tool" > /dev/null || { echo "FAIL: vm: $tool is not installed"; exit 1; }
done
KVER=$(bash "$HERE/prepare.sh" "$BUILD" | tail -1) || { echo "FAIL: vm: could not prepare the guest"; exit 1; }
echo "   guest kernel $KVER"

pids=()
for suite in "${SUITES[@]}"; do
  bash "$HERE/boot.sh" "$BUILD" "$suite" > "$BUILD/vm/$suite.verdict" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!SUITES[@]}"; do
  wait "${pids[$i]}" || failed=$((failed + 1))
  cat "$BUILD/vm/${SUITES[$i]}.verdict"
done
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# Boots the prepared kernel under QEMU with the host's root shared
# read-only, runs one suite of tests/vm/ inside and prints its verdict.
#
#   bash tests/vm/boot.sh BUILD SUITE
#
# The guest sees the build tree at the same path as the host. Software
# emulation (TCG): these machines offer no virtualisation to their guests.
# Output lands in BUILD/vm/out/SUITE/ (guest.log: the suite's own lines,
# console.log: the serial console, and the programs' logs). Exit status 0
# when the suite passed.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?usage: boot.sh BUILD SUITE}" && pwd)
SUITE=${2:?usage: boot.sh BUILD SUITE}
VM="$BUILD/vm"
OUT="$VM/out/$SUITE"
[ -f "$HERE/suite_$SUITE.sh" ] || { echo "FAIL: vm-$SUITE: no suite tests/vm/suite_$SUITE.sh"; exit 2; }
[ -e "$VM/kernel" ] && [ -e "$VM/initramfs.cpio.gz" ] || { echo "FAIL: vm-$SUITE: run tests/vm/prepare.sh first"; exit 2; }
KDIR=$(readlink -f "$VM/kernel")
KVER=${KDIR##*/kernel-}
rm -rf "$OUT" && mkdir -p "$OUT"

extra=()
feeder=
if [ "$SUITE" = contract ]; then
  # A second UART for a real kernel MIDI card (snd-serial-u16550): its
  # device side is a socket here, played by uart_device.py.
  sock="$OUT/uart.sock"
  extra=(-chardev "socket,id=uart1,path=$sock,server=on,wait=off,logfile=$OUT/uart-sent.bin"
         -device isa-serial,chardev=uart1,index=1,iobase=0x2f8,irq=3)
fi

start=$(date +%s%N)
timeout "${VM_TIMEOUT:-600}" qemu-system-x86_64 -accel tcg,thread=multi -cpu max -m 2048 -smp 4 \
  -display none -monitor none -serial stdio -no-reboot -nic none \
  -kernel "$KDIR/boot/vmlinuz-$KVER" -initrd "$VM/initramfs.cpio.gz" \
  -append "console=ttyS0 loglevel=4 panic=-1 SUITE=$SUITE BUILD=$BUILD VMDIR=$HERE KDIR=$KDIR" \
  -virtfs local,path=/,mount_tag=root,security_model=none,readonly=on,multidevs=remap \
  -virtfs "local,path=$OUT,mount_tag=out,security_model=none,multidevs=remap" \
  "${extra[@]}" < /dev/null > "$OUT/console.log" 2>&1 &
qemu=$!
if [ "$SUITE" = contract ]; then
  python3 "$HERE/uart_device.py" "$sock" > "$OUT/uart-device.log" 2>&1 &
  feeder=$!
fi
wait "$qemu"
rc=$?
[ -n "$feeder" ] && kill "$feeder" 2>/dev/null
wall=$(( ($(date +%s%N) - start) / 1000000 ))

status=$(cat "$OUT/status" 2>/dev/null || echo none)
grep -E '^(PASS|FAIL|INFO)' "$OUT/guest.log" 2>/dev/null | sed 's/^/   /'
if [ "$rc" -eq 0 ] && [ "$status" = 0 ] && grep -q "^PASS: vm-$SUITE\$" "$OUT/guest.log" 2>/dev/null; then
  echo "PASS: vm-$SUITE ($((wall / 1000)) s)"
  exit 0
fi
why="guest script status $status, qemu status $rc"
[ "$rc" -eq 124 ] && why="timed out after ${VM_TIMEOUT:-600} s"
echo "FAIL: vm-$SUITE: $why; logs in $OUT"
tail -n 20 "$OUT/console.log" | sed 's/^/   | /'
exit 1

"""A device that floods its host: from the USB MIDI gadget's side, writes
about TOTAL bytes of garbage to one cable of the gadget's raw MIDI device,
beside the kr-sim that plays the interface on the same cable. Each write is
one unit of 256 bytes: mostly what costs the host the most sequencer
events for its bytes (notes, program changes, active sensing: one event to
every three bytes or fewer), a short System Exclusive message of another
maker and a stray data byte, none of it anything the program takes. Each
unit waits until the gadget has room for it, so all of it crosses; append
mode keeps each unit whole between kr-sim's own messages (the kernel takes
append mode only without blocking).

    python3 flood_device.py CARD CABLE TOTAL [PANEL COMMAND]

Prints the bytes written. With PANEL, the front panel of the kr-sim on the
cable (a fifo), the script then gives it COMMAND at once: the change goes
out right behind the last of the garbage, while the host still has most of
the gadget's buffer of it to take in, as from a device that sends both in
one go."""
import fcntl
import os
import struct
import sys
import time

# SNDRV_CTL_IOCTL_RAWMIDI_PREFER_SUBDEVICE, _IOW('U', 0x42, int): the next
# open of the card's raw MIDI device by this process takes that subdevice
# (the cable), while the control device stays open.
PREFER_SUBDEVICE = 0x40045542

card, cable, total = (int(word) for word in sys.argv[1:4])
panel = sys.argv[4:6]
foreign = bytes([0xF0, 0x7D]) + bytes(i * 7 % 128 for i in range(29)) + bytes([0xF7])
notes = b"".join(bytes([0x90 | i % 16, 0x24 + i, 0x40]) for i in range(56))
programs = b"".join(bytes([0xC0 | i % 16, i]) for i in range(14))
unit = foreign + bytes([0x11]) + notes + programs + bytes([0xFE] * 27)
assert len(unit) == 256

control = os.open(f"/dev/snd/controlC{card}", os.O_RDWR)
fcntl.ioctl(control, PREFER_SUBDEVICE, struct.pack("i", cable))
midi = os.open(f"/dev/snd/midiC{card}D0", os.O_WRONLY | os.O_APPEND | os.O_NONBLOCK)
os.close(control)
written = 0
while written < total:
    try:
        n = os.write(midi, unit)
    except BlockingIOError:
        # Less room than a unit: the gadget drains its buffer to the host
        # within a few of its 1 ms frames.
        time.sleep(0.001)
        continue
    if n != len(unit):
        sys.exit(f"flood_device: wrote {n} of {len(unit)} bytes")
    written += n
if panel:
    with open(panel[0], "w") as front:
        front.write(panel[1] + "\n")
os.close(midi)
print(written)

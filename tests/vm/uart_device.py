"""The device side of the guest's second UART: a serial MIDI device that
sends a 300-byte System Exclusive message every half second, so the guest
sees a long message arrive through a real kernel MIDI card. What the guest
transmits is logged by QEMU itself (uart-sent.bin)."""
import socket
import sys
import time

path = sys.argv[1]
for _ in range(600):
    try:
        link = socket.socket(socket.AF_UNIX)
        link.connect(path)
        break
    except OSError:
        time.sleep(0.1)
else:
    sys.exit("uart_device: no socket at " + path)

message = bytes([0xF0] + [0x22] * 298 + [0xF7])
sent = 0
deadline = time.monotonic() + 600
while time.monotonic() < deadline:
    try:
        link.sendall(message)
    except OSError:
        break
    sent += 1
    time.sleep(0.5)
print("uart_device: sent", sent, "messages of", len(message), "bytes")

#!/usr/bin/python3
"""One of the flood's senders: COUNT messages to ADDRESS on the program's
OSC port through liblo's Python binding, the values counting round 0..127,
in bursts of 25 ten milliseconds apart, 2 500 a second (a fast fader many
times over), for about five seconds; then,
after a pause in which the kernel's queue drains, the last one, LAST. UDP
may drop what comes faster than the program reads; the last value must
still win.

    osc_flood.py PORT ADDRESS COUNT LAST
"""
import sys
import time

import liblo

port, address, count, last = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
target = liblo.Address("127.0.0.1", port, liblo.UDP)
for i in range(count - 1):
    liblo.send(target, address, ("i", i % 128))
    if i % 25 == 24:
        time.sleep(0.01)
time.sleep(0.2)
liblo.send(target, address, ("i", last))

#!/usr/bin/python3
"""One of the flood's senders: COUNT messages as fast as liblo's Python
binding sends them, to ADDRESS on the program's OSC port, the values
counting round 0..127, the last one LAST.

    osc_flood.py PORT ADDRESS COUNT LAST
"""
import sys

import liblo

port, address, count, last = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
target = liblo.Address("127.0.0.1", port, liblo.UDP)
for i in range(count - 1):
    liblo.send(target, address, ("i", i % 128))
liblo.send(target, address, ("i", last))

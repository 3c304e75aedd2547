#!/usr/bin/python3
"""A control surface that hears its answers: liblo's own Python binding
sends each message from one port of its own and prints every message that
comes back to that port, one a line ("/mixcontrol/error s no setting
named ..."), until WAIT seconds pass without one.

    osc_client.py PORT WAIT 'ADDRESS TYPES VALUE...' ...

TYPES are OSC's type tags (i, f, s; "-" for none), one VALUE each.
"""
import sys

import liblo


def message(text):
    parts = text.split(" ", 2)
    address = parts[0]
    types = parts[1] if len(parts) > 1 and parts[1] != "-" else ""
    values = parts[2].split(" ") if len(parts) > 2 and types else []
    if types == "s" and len(parts) > 2:
        values = [parts[2]]
    if len(values) != len(types):
        sys.exit(f"osc_client: {text!r}: {len(types)} types for {len(values)} values")
    m = liblo.Message(address)
    for t, v in zip(types, values):
        m.add((t, {"i": int, "f": float, "s": str}[t](v)))
    return m


def main():
    port, wait = int(sys.argv[1]), float(sys.argv[2])
    server = liblo.Server()
    heard = []

    def hear(path, args, types, source):
        heard.append(" ".join([path, types or "-"] + [str(a) for a in args]))

    server.add_method(None, None, hear)
    target = liblo.Address("127.0.0.1", port, liblo.UDP)
    for text in sys.argv[3:]:
        server.send(target, message(text))
        # Each answer in the order its message went.
        while server.recv(int(wait * 1000)):
            pass
    for line in heard:
        print(line, flush=True)


main()

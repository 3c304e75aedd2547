#!/usr/bin/python3
# The AT-SPI client of tests/e2e/screen_reader.sh: walks the program's tree
# on the accessibility bus with pyatspi as a screen reader does, acts
# through the same interfaces, and listens for its events. Debian's own
# python3, where python3-pyatspi installs.
#
#   screen_reader.py check MODEL              the tree of the live mixer
#   screen_reader.py dimmed MODEL             every control reads disabled
#   screen_reader.py press NAME               the Press action of NAME
#   screen_reader.py set NAME VALUE           NAME's value through Value
#   screen_reader.py has NAME                 a node named NAME is there
#   screen_reader.py reads NAME DESCRIPTION   NAME is there and reads so
#   screen_reader.py listen                   prints "ready", then one line
#                                             an event, until stopped
#
# Each command but listen prints what is wrong, one line each, and ends
# with 1 when something is; with 0 otherwise.
import re
import sys

import pyatspi

APP_PREFIX = "OSTREL "


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and (app.name or "").startswith(APP_PREFIX):
            return app
    return None


def nodes(root, depth=0):
    """Depth first: (depth, accessible) of every node below root."""
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is None:
            continue
        yield depth, child
        yield from nodes(child, depth + 1)


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def interfaces(node):
    return set(node.get_interfaces())


def actions(node):
    if "Action" not in interfaces(node):
        return []
    a = node.queryAction()
    return [a.getName(i) for i in range(a.nActions)]


def find(name):
    app = application()
    if app is None:
        return None
    for _, node in nodes(app):
        if node.name == name:
            return node
    return None


class Problems:
    def __init__(self):
        self.lines = []

    def __call__(self, line):
        self.lines.append(line)

    def end(self):
        for line in self.lines:
            print(line)
        sys.exit(1 if self.lines else 0)


# What each node of the live mixer must be: role, words (a pattern its
# description must match in full, or None for none), whether it takes a
# value, its actions.
LEVEL = r"-\u221e|-?\d+\.\d"
PAN = r"[LR]\d+|C"
MAGNIFICATION = r"-?\d+ dB"
CHANNEL_METER = r"silent|-?\d+ dB"
OUTPUT_METER = r"no signal|clip|below -48 dB|-?\d+ dB"


def expected(model):
    channels = 4 if model == "kr9" else 2
    adjustable = ["Increase", "Decrease"]
    table = []
    for c in range(1, channels + 1):
        table += [
            (f"Channel {c} magnification", "slider", MAGNIFICATION, True, adjustable),
            (f"Channel {c} meter", "progress bar", CHANNEL_METER, False, []),
            (f"Channel {c} direct monitor level", "dial", LEVEL, True, adjustable),
            (f"Channel {c} direct monitor pan", "dial", PAN, True, adjustable),
        ]
    table.append(("Loopback", "check box", r"on|off", True, ["Toggle", "Press"] + adjustable))
    if model == "kr9":
        table += [
            ("Headphone B source", "panel", r"USB out 1/2|USB out 3/4", True, adjustable),
            ("USB out 1/2", "radio button", None, False, ["Press"]),
            ("USB out 3/4", "radio button", None, False, ["Press"]),
        ]
    table += [
        ("Mode", "panel", r"Music|Streaming", True, adjustable),
        ("Music", "radio button", None, False, ["Press"]),
        ("Streaming", "radio button", None, False, ["Press"]),
        ("Output level", "panel", None, False, []),
        ("Output level left", "progress bar", OUTPUT_METER, False, []),
        ("Output level right", "progress bar", OUTPUT_METER, False, []),
    ]
    return table


def check(model):
    problem = Problems()
    app = application()
    if app is None:
        problem("no application named " + APP_PREFIX + "... on the accessibility bus")
        problem.end()
    label = "KR-9" if model == "kr9" else "KR-7"
    tree = list(nodes(app))
    top = [(d, n) for d, n in tree if d <= 1]
    shape = [(d, n.getRoleName(), n.name) for d, n in top]
    if shape != [(0, "frame", f"OSTREL {label} Mix Control"), (1, "panel", f"{label} mixer")]:
        problem(f"the window and its pane: {shape}")
    for depth, node in tree:
        if not node.name:
            problem(f"an unnamed {node.getRoleName()} at depth {depth}")
    by_name = {}
    for _, node in tree:
        by_name.setdefault(node.name, node)
    for name, role, words, takes_value, acts in expected(model):
        node = by_name.get(name)
        if node is None:
            problem(f"no node named {name!r}")
            continue
        got = node.getRoleName()
        if got != role:
            problem(f"{name}: role {got!r}, expected {role!r}")
        description = node.description or ""
        if words is None and description:
            problem(f"{name}: description {description!r}, expected none")
        if words is not None and not re.fullmatch(words, description):
            problem(f"{name}: description {description!r} is not the value in words ({words})")
        s = states(node)
        if not {"enabled", "sensitive", "showing"} <= s:
            problem(f"{name}: states {sorted(s)} on the live mixer")
        if role == "progress bar" and "read only" not in s:
            problem(f"{name}: a meter that is not read only")
        if ("Value" in interfaces(node)) != takes_value:
            problem(f"{name}: {'no' if takes_value else 'a'} Value interface")
        if actions(node) != acts:
            problem(f"{name}: actions {actions(node)}, expected {acts}")
    # A selector's segments: the selected one checked, each by its words.
    for group, first in [("Mode", "Music")] + ([("Headphone B source", "USB out 1/2")] if model == "kr9" else []):
        node = by_name.get(group)
        if node is None:
            continue
        segments = [node.getChildAtIndex(i) for i in range(node.childCount)]
        checked = [seg.name for seg in segments if seg is not None and "checked" in states(seg)]
        if checked != [node.description]:
            problem(f"{group}: checked {checked}, reads {node.description!r}")
        if segments and segments[0] is not None and segments[0].name != first:
            problem(f"{group}: first segment {segments[0].name!r}")
    versions = [n.name for _, n in tree if n.getRoleName() == "label"]
    if not any(re.fullmatch(r"Device Version:\d\.\d\d", v) for v in versions):
        problem(f"no firmware version among the texts: {versions}")
    if not any(re.fullmatch(r"Version:[0-9.]+", v) for v in versions):
        problem(f"no program version among the texts: {versions}")
    problem.end()


def dimmed(model):
    """Every control and meter reads disabled; only texts may not (the
    diagnostics line stays bright over the dimmed mixer)."""
    problem = Problems()
    app = application()
    seen = 0
    for _, node in nodes(app) if app is not None else []:
        if node.getRoleName() in ("frame", "panel") and node.name.startswith(("OSTREL", "KR-")):
            continue
        if node.getRoleName() == "label":
            continue
        seen += 1
        if states(node) & {"enabled", "sensitive"}:
            problem(f"{node.name}: {sorted(states(node))} on the dimmed mixer")
    if seen < len(expected(model)):
        problem(f"only {seen} controls and meters on the dimmed mixer")
    problem.end()


def press(name):
    problem = Problems()
    node = find(name)
    if node is None or "Press" not in actions(node):
        problem(f"no node {name!r} to press")
        problem.end()
    a = node.queryAction()
    if not a.doAction(actions(node).index("Press")):
        problem(f"{name}: Press answered false")
    problem.end()


def set_value(name, value):
    problem = Problems()
    node = find(name)
    if node is None or "Value" not in interfaces(node):
        problem(f"no node {name!r} that takes a value")
        problem.end()
    node.queryValue().currentValue = float(value)
    problem.end()


def has(name):
    problem = Problems()
    if find(name) is None:
        problem(f"no node named {name!r}")
    problem.end()


def reads(name, description):
    problem = Problems()
    node = find(name)
    if node is None:
        problem(f"no node named {name!r}")
    elif node.description != description:
        problem(f"{name} reads {node.description!r}, not {description!r}")
    problem.end()


def listen():
    def heard(event):
        source = event.source
        print(f"{event.type} {event.detail1} {source.getRoleName()} {source.name}", flush=True)

    for kind in ("object:state-changed:enabled", "object:state-changed:sensitive",
                 "object:property-change:accessible-description"):
        pyatspi.Registry.registerEventListener(heard, kind)
    print("ready", flush=True)
    pyatspi.Registry.start()


def main(argv):
    commands = {
        "check": (check, 1), "dimmed": (dimmed, 1), "press": (press, 1),
        "set": (set_value, 2), "has": (has, 1), "reads": (reads, 2), "listen": (listen, 0),
    }
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        print(__doc__ or "usage: see the file's head", file=sys.stderr)
        sys.exit(2)
    commands[argv[1]][0](*argv[2:])


if __name__ == "__main__":
    main(sys.argv)

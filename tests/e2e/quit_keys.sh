#!/usr/bin/env bash
# The window's own keys and its identity on a real X server: the program is
# started on a private X server, with nothing to link to, its window must
# carry the icon (_NET_WM_ICON, every size X11 takes) and the window class the desktop
# entry names; then Ctrl+Q, and in a second run Ctrl+W, typed as a user
# types them, must end the program with status 0.
#
#   bash tests/e2e/quit_keys.sh [build-dir]
#
# Every process it starts is stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
APP_ID=org.mixcontrol.MixControl
ENTRY="$ROOT/launcher/$APP_ID.desktop"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin quit_keys "${1:-build}" 'app-*.log'

for tool in Xvfb xdotool xprop python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$APP" ] || fail "no $APP (build first)"
[ -f "$ENTRY" ] || fail "no desktop entry $ENTRY"

start_xvfb "$WORK" 1280x800x24 || fail "Xvfb did not start"
start_private_session_bus "$WORK" || fail "the private session bus did not start"
log "X server on $DISPLAY"

# No interface and no server to find one on: the window opens disconnected,
# which is all these checks need. JACK must not start a server of its own.
export JACK_DEFAULT_SERVER="mixquit-$$-none" JACK_NO_START_SERVER=1 MIXCONTROL_MIDI_BACKEND=jack

# Starts the program and waits for its window; sets APP_PID and WID.
start_app() {
  start_bg "$APP" </dev/null >"$WORK/app-$1.log" 2>&1
  APP_PID=$LAST_PID
  wait_for 15 find_window "Mix Control" || fail "$1: no window appeared"
}

# Types the keys at the window as a user does: the window has the keyboard
# focus (there is no window manager here to give it) and the keys come from
# the X server's test extension, not as events sent to one window.
type_keys() {
  xdotool windowfocus --sync "$WID" || fail "cannot give the window the focus"
  xdotool key --clearmodifiers "$1" || fail "cannot type $1"
}

ended_with_zero() {
  local what=$1
  wait_for 10 process_ended "$APP_PID" || fail "$what: the program kept running"
  wait "$APP_PID"
  local status=$?
  [ "$status" -eq 0 ] || fail "$what: the program ended with status $status"
  stop_one "$APP_PID"
}

# ---- the first run: the window's identity, then Ctrl+Q
start_app ctrl-q
# Every size of the icon: a width and a height word, then the pixels.
icon=$(xprop -id "$WID" -notype 32c _NET_WM_ICON | head -c 4000)
grep -q "^_NET_WM_ICON = " <<<"$icon" || fail "no _NET_WM_ICON on the window: $(head -c 200 <<<"$icon")"
sizes=$(python3 - "$WID" <<'PY'
import subprocess, sys
raw = subprocess.run(["xprop", "-id", sys.argv[1], "-notype", "32c", "_NET_WM_ICON"],
                     capture_output=True, text=True).stdout
words = [int(w) for w in raw.split("=", 1)[1].replace(",", " ").split()]
found, i = [], 0
while i + 2 <= len(words):
    w, h = words[i], words[i + 1]
    found.append(f"{w}x{h}")
    i += 2 + w * h
print(" ".join(found))
PY
)
# Qt leaves out the 512 picture on X11, where one that large would be most
# of a request; the desktop takes it from the icon theme instead.
for n in 16 22 24 32 48 64 128 256; do
  grep -qw "${n}x${n}" <<<"$sizes" || fail "_NET_WM_ICON has no ${n}x${n} picture (has: $sizes)"
done
log "icon: $sizes"
# The desktop entry finds its window by the class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$ENTRY")
[ -n "$wm_class" ] || fail "the desktop entry names no StartupWMClass"
xprop -id "$WID" WM_CLASS | grep -qF "\"$wm_class\"" ||
  fail "WM_CLASS is $(xprop -id "$WID" WM_CLASS), the desktop entry expects '$wm_class'"
log "WM_CLASS: $(xprop -id "$WID" WM_CLASS | sed 's/.*= //')"

type_keys ctrl+q
ended_with_zero "Ctrl+Q"
log "Ctrl+Q: program ended with status 0"

# ---- the second run: Ctrl+W
start_app ctrl-w
type_keys ctrl+w
ended_with_zero "Ctrl+W"
log "Ctrl+W: program ended with status 0"

echo "PASS: quit_keys"

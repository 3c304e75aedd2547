#!/usr/bin/env bash
# The program driven from a shell, as a hotkey or a stream deck drives it:
# the client subcommands against a running program on a private session bus,
# with kr-sim playing a KR-7 on a private JACK server. What `set` sends must
# reach the interface as its exact bytes; a second start must hand over and
# end; a second start asking for another backend must be refused.
#
#   bash tests/e2e/scripting.sh [build-dir]
#
# Every process it starts is stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixscript-$$"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin scripting "${1:-build}" app.log sim.out

need_headless_client_run
start_private_session_bus "$WORK" || fail "the private session bus did not start"

# ---- nothing runs yet
client status
[ "$STATUS" -eq 1 ] && [ "$ERR" = "mixcontrol is not running" ] || fail "status with nothing running: $STATUS '$ERR'"
echo "   nothing running: said so, status 1"

start_private_jack_server "$JACK_NAME"
start_bg "$SIM" --backend jack --peak-rate 0 </dev/null >"$WORK/sim.out" 2>"$WORK/sim.log"
SIM_PID=$LAST_PID
# The option wins over the environment: on ALSA the link would never come up.
MIXCONTROL_MIDI_BACKEND=alsa start_bg "$APP" --backend jack </dev/null >"$WORK/app.log" 2>&1
APP_PID=$LAST_PID

linked() {
  client status
  [ "$STATUS" -eq 0 ] && [ "$(echo "$OUT" | head -n1)" = ready ]
}
wait_every 0.2 20 linked || fail "the link never became ready (status: $OUT $ERR)"
[ "$(echo "$OUT" | sed -n 2p)" = KR-7 ] || fail "status names no KR-7: $OUT"
[ -n "$(echo "$OUT" | sed -n 3p)" ] || fail "status gives no firmware: $OUT"
echo "   status: $(echo "$OUT" | tr '\n' ' ')"

# ---- the listing sees what the program sees
listing=$("$APP" --backend jack --list-devices 2>&1) || fail "--list-devices ended with $?: $listing"
echo "$listing" | grep -q "^IN \[0\] .*KR-7" || fail "--list-devices lists no KR-7 input: $listing"
echo "$listing" | grep -q "^KR-7: input \[[0-9]*\] .*, output \[[0-9]*\] " || fail "--list-devices picks no pair: $listing"
# The running program's ports are on the same server, and never the interface.
echo "$listing" | grep -q "AppMidiClient" && fail "--list-devices lists the program's own ports: $listing"
echo "   --list-devices: $(echo "$listing" | tail -n1)"

# ---- set: the exact bytes at the interface, then get reads it back
received() { grep -qxF -- "$1" "$WORK/sim.out"; }
client set directMonitorLevel 1 100
[ "$STATUS" -eq 0 ] || fail "set directMonitorLevel 1 100: $STATUS $ERR"
wait_for 5 received "[240, 82, 0, 0, 49, 1, 1, 100, 247]" || fail "the channel setting did not arrive as its bytes"
client set loopbackSw 1
[ "$STATUS" -eq 0 ] || fail "set loopbackSw 1: $STATUS $ERR"
wait_for 5 received "[240, 82, 0, 0, 49, 5, 1, 247]" || fail "the common setting did not arrive as its bytes"
client get directMonitorLevel 1
[ "$STATUS" -eq 0 ] && [ "$OUT" = 100 ] || fail "get directMonitorLevel 1: $STATUS '$OUT' $ERR"
client get loopbackSw
[ "$STATUS" -eq 0 ] && [ "$OUT" = 1 ] || fail "get loopbackSw: $STATUS '$OUT' $ERR"
echo "   set: arrived as bytes; get: read back"

# ---- bad arguments: refused by the program, nothing sent
# What kr-sim received, the keep-alives left out.
sent() { grep -vc "^\[240, 82, 0, 0, 49, 11, 247\]$" "$WORK/sim.out"; }
before=$(sent)
for bad in "set directMonitorLevel 2 10" "set directMonitorLevel 0 128" "set loudness 3" "get directMonitorLevel"; do
  # shellcheck disable=SC2086
  client $bad
  [ "$STATUS" -eq 1 ] && [ -n "$ERR" ] || fail "$bad: status $STATUS '$ERR'"
done
client set directMonitorLevel x 1
[ "$STATUS" -eq 2 ] || fail "a channel that is no number: status $STATUS"
client preset no-such-preset
[ "$STATUS" -eq 1 ] && echo "$ERR" | grep -q "no preset" || fail "unknown preset: $STATUS '$ERR'"
# What was sent before arrives within this; a change would come with it.
client set directMonitorLevel 0 7
wait_for 5 received "[240, 82, 0, 0, 49, 1, 0, 7, 247]" || fail "the last good change did not arrive"
[ "$(sent)" -eq "$((before + 1))" ] || fail "a refused call sent something: $(tail -n 5 "$WORK/sim.out")"
echo "   bad arguments: refused, nothing sent"

# ---- a second start: hands over and ends; another backend is refused
"$APP" --backend alsa >"$WORK/second.out" 2>&1
status=$?
[ "$status" -eq 1 ] && grep -q "jack" "$WORK/second.out" || fail "a second start asking for alsa: $status $(cat "$WORK/second.out")"
# A setup saved over the bus with the desktop's own tool, handed over by a
# second start with a path relative to where it starts.
gdbus call --session --dest org.mixcontrol.MixControl.KR7 --object-path /org/mixcontrol/MixControl \
  --method org.mixcontrol.MixControl1.SaveSetup "$WORK/saved.json" >/dev/null || fail "SaveSetup over gdbus failed"
[ -s "$WORK/saved.json" ] || fail "SaveSetup wrote nothing"
client set directMonitorLevel 0 9
wait_for 5 received "[240, 82, 0, 0, 49, 1, 0, 9, 247]" || fail "the change after saving did not arrive"
(cd "$WORK" && timeout 20 "$APP" --load saved.json) >"$WORK/second.out" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "a second start did not end with 0: $status $(cat "$WORK/second.out")"
process_ended "$APP_PID" && fail "the first program ended"
grep -q "Raised at the request of" "$WORK/app.log" || fail "the first program was not raised"
# The setup sends back the one setting that differs from it.
[ "$(grep -cxF "[240, 82, 0, 0, 49, 1, 0, 7, 247]" "$WORK/sim.out")" -eq 2 ] || fail "the handed-over setup was not sent"
echo "   second start: handed over; another backend: refused"
# Started without --verbose: the keep-alives and the changes went out, and
# not one line per message is in the log.
grep -qxF "[240, 82, 0, 0, 49, 11, 247]" "$WORK/sim.out" || fail "no keep-alive reached kr-sim"
grep -qE "^(Send midi message|Receive parameter change): " "$WORK/app.log" &&
  fail "per-message lines without --verbose: $(grep -cE "^(Send midi message|Receive parameter change): " "$WORK/app.log")"
echo "   without --verbose: no line per message in the log"

# ---- a standard proxy follows the properties; no interface, no pair
# The proxy runs until its standard input closes: a FIFO the script holds.
mkfifo "$WORK/proxy.in"
exec 8<>"$WORK/proxy.in"
start_bg /usr/bin/python3 "$ROOT/tests/launcher/properties_proxy.py" "$DBUS_SESSION_BUS_ADDRESS" \
  org.mixcontrol.MixControl.KR7 /org/mixcontrol/MixControl org.mixcontrol.MixControl1 \
  <&8 >"$WORK/proxy.out" 2>&1
proxy_said() { grep -qxF -- "$1" "$WORK/proxy.out"; }
wait_for 10 proxy_said ready || fail "the GDBusProxy did not start: $(cat "$WORK/proxy.out")"
proxy_said LinkState=ready || fail "the GDBusProxy's LinkState is not ready: $(cat "$WORK/proxy.out")"
proxy_said Backend=jack || fail "the GDBusProxy's Backend is not jack: $(cat "$WORK/proxy.out")"
stop_one "$SIM_PID"
wait_for 20 proxy_said LinkState=disconnected || fail "the GDBusProxy never saw the link go: $(cat "$WORK/proxy.out")"
echo "   a GDBusProxy saw LinkState change to disconnected"
"$APP" --backend jack --list-devices >"$WORK/listing.out" 2>&1
status=$?
[ "$status" -eq 1 ] && grep -q "^KR-7: no pair" "$WORK/listing.out" ||
  fail "--list-devices without a KR-7 ended with $status: $(cat "$WORK/listing.out")"
echo "   --list-devices without the interface: no pair, status 1"
echo "PASS: scripting"

#!/usr/bin/env bash
# OSC remote control from clients nobody here wrote, liblo's own oscsend
# and oscdump and its Python binding, with kr-sim playing a KR-7 on a
# private JACK server: nothing listens unless asked; --osc listens on the
# loopback only; a level sent arrives at kr-sim as its exact bytes; a
# subscriber hears a change made on the front panel; bad messages are
# answered with /mixcontrol/error and send nothing; --osc-listen beyond the
# loopback is warned of; a port in use is a clear error and the program
# runs on.
#
#   bash tests/e2e/osc.sh [build-dir]
#
# One PASS line per behaviour checked. Every process it starts is stopped on
# the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixosc-$$"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin osc "${1:-build}" app*.log sim.out sim.log dump.out

need_headless_client_run oscsend oscdump ss
/usr/bin/python3 -c "import liblo" 2>/dev/null || fail "liblo's Python binding (python3-liblo) is not installed"
CLIENT="$ROOT/tests/e2e/osc_client.py"
# The preferences of the user running the script stay out of it.
export XDG_CONFIG_HOME="$WORK/config"

# A UDP port nothing holds now, on the loopback.
free_port() { /usr/bin/python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# The UDP and TCP sockets a process listens on: "127.0.0.1:9000" a line.
listening_of() { ss -tulnpH 2>/dev/null | grep -F "pid=$1," | awk '{print $5}'; }

start_private_session_bus "$WORK" || fail "the private session bus did not start"
start_private_jack_server "$JACK_NAME"
mkfifo "$WORK/panel"
exec 7<>"$WORK/panel"
start_bg "$SIM" --backend jack --peak-rate 0 <"$WORK/panel" >"$WORK/sim.out" 2>"$WORK/sim.log"

linked() {
  client status
  [ "$STATUS" -eq 0 ] && [ "$(echo "$OUT" | head -n1)" = ready ]
}
received() { grep -qxF -- "$1" "$WORK/sim.out"; }
# What kr-sim received, the keep-alives left out.
sent() { grep -vc "^\[240, 82, 0, 0, 49, 11, 247\]$" "$WORK/sim.out"; }

# ---- without --osc, nothing listens
start_bg "$APP" --backend jack </dev/null >"$WORK/app-plain.log" 2>&1
APP_PID=$LAST_PID
wait_every 0.2 20 linked || fail "the link never became ready (status: $OUT $ERR)"
[ -z "$(listening_of "$APP_PID")" ] || fail "the program listens without --osc: $(listening_of "$APP_PID")"
grep -q "OSC" "$WORK/app-plain.log" && fail "OSC in the log without --osc: $(grep OSC "$WORK/app-plain.log")"
pass "without --osc the program listens on no port (ss -tuln)"
stop_one "$APP_PID"

# ---- --osc PORT: the loopback only
PORT=$(free_port)
start_bg "$APP" --backend jack --osc "$PORT" </dev/null >"$WORK/app.log" 2>&1
APP_PID=$LAST_PID
wait_every 0.2 20 linked || fail "the link never became ready with --osc (status: $OUT $ERR)"
[ "$(listening_of "$APP_PID")" = "127.0.0.1:$PORT" ] || fail "--osc $PORT listens on: $(listening_of "$APP_PID")"
grep -qF "OSC is listening on 127.0.0.1:$PORT (this computer only)." "$WORK/app.log" || fail "no log line for the OSC port"
pass "--osc $PORT listens on 127.0.0.1:$PORT only, UDP, and says so in the log"

# ---- oscsend: the exact bytes at kr-sim
oscsend localhost "$PORT" /mixcontrol/directMonitorLevel/1 i 100 || fail "oscsend failed"
wait_for 5 received "[240, 82, 0, 0, 49, 1, 1, 100, 247]" || fail "the level sent by oscsend did not arrive as its bytes"
oscsend localhost "$PORT" /mixcontrol/loopbackSw i 1 || fail "oscsend failed"
wait_for 5 received "[240, 82, 0, 0, 49, 5, 1, 247]" || fail "the common setting sent by oscsend did not arrive"
oscsend localhost "$PORT" /mixcontrol/directMonitorLevel/0/normalized f 1.0 || fail "oscsend failed"
wait_for 5 received "[240, 82, 0, 0, 49, 1, 0, 127, 247]" || fail "the fader's 1.0 did not arrive as 127"
client get directMonitorLevel 1
[ "$STATUS" -eq 0 ] && [ "$OUT" = 100 ] || fail "the bus does not read back what OSC set: $STATUS '$OUT' $ERR"
pass "oscsend's level, switch and fader arrive at kr-sim as their exact bytes; the bus reads them back"

# ---- get and status, answered to the sender
answers=$(/usr/bin/python3 "$CLIENT" "$PORT" 0.5 "/mixcontrol/get/directMonitorLevel/1 -" "/mixcontrol/status -")
[ "$(echo "$answers" | sed -n 1p)" = "/mixcontrol/directMonitorLevel/1 i 100" ] || fail "get answered: $answers"
echo "$answers" | sed -n 2p | grep -qE "^/mixcontrol/status sss ready KR-7 [0-9]" || fail "status answered: $answers"
pass "get and status are answered to the sender ($(echo "$answers" | tr '\n' ';'))"

# ---- a subscriber hears the front panel
DUMP_PORT=$(free_port)
start_bg oscdump -L "$DUMP_PORT" >"$WORK/dump.out" 2>&1
# oscdump puts the time tag before each message.
dumped() { cut -d' ' -f2- "$WORK/dump.out" | grep -qxF -- "$1"; }
subscribed() {
  oscsend localhost "$PORT" /mixcontrol/subscribe i "$DUMP_PORT"
  wait_for 1 dumped "/mixcontrol/status sss \"ready\" \"KR-7\" \"$(client status; echo "$OUT" | sed -n 3p)\""
}
wait_every 0.2 10 subscribed || fail "oscdump never heard the status after subscribing: $(cat "$WORK/dump.out")"
echo "set directMonitorLevel 0 40" >&7
wait_for 5 dumped "/mixcontrol/directMonitorLevel/0 i 40" || fail "the front panel's change did not reach oscdump: $(cat "$WORK/dump.out")"
dumped "/mixcontrol/directMonitorLevel/0/normalized f 0.314961" || fail "no normalized feedback: $(cat "$WORK/dump.out")"
# A change over the bus comes too.
client set loopbackSw 0
wait_for 5 dumped "/mixcontrol/loopbackSw i 0" || fail "the bus's change did not reach oscdump: $(cat "$WORK/dump.out")"
wait_for 5 received "[240, 82, 0, 0, 49, 5, 0, 247]" || fail "the bus's change did not reach kr-sim"
pass "oscdump, subscribed, hears the front panel's and the bus's changes with their fader positions"

# ---- bad messages: /mixcontrol/error to the sender, nothing at kr-sim
before=$(sent)
answers=$(/usr/bin/python3 "$CLIENT" "$PORT" 0.5 \
  "/mixcontrol/loudness i 3" \
  "/mixcontrol/directMonitorLevel/1 f 0.5" \
  "/mixcontrol/directMonitorLevel/1 i 128" \
  "/mixcontrol/directMonitorLevel/2 i 1" \
  "/mixcontrol/headphoneBSelect i 1" \
  "/mixcontrol/loopbackSw ii 1 1" \
  "/elsewhere -" \
  "/mixcontrol/preset s no-such-preset")
[ "$(echo "$answers" | grep -c "^/mixcontrol/error s ")" -eq 8 ] || fail "not one error per bad message: $answers"
echo "$answers" | grep -qF "headphoneBSelect is not a setting of the KR-7" || fail "the KR-9's setting: $answers"
echo "$answers" | grep -qF "takes a value from 0 to 127, not 128" || fail "the value out of range: $answers"
oscsend localhost "$PORT" /mixcontrol/directMonitorLevel/0 i 7
wait_for 5 received "[240, 82, 0, 0, 49, 1, 0, 7, 247]" || fail "the good change after the bad ones did not arrive"
[ "$(sent)" -eq "$((before + 1))" ] || fail "a bad message sent something: $(tail -n 5 "$WORK/sim.out")"
pass "eight bad messages: eight /mixcontrol/error answers, nothing at kr-sim"

# ---- --osc-listen beyond the loopback: an explicit choice, warned of
stop_one "$APP_PID"
start_bg "$APP" --backend jack --osc-listen "0.0.0.0:$PORT" </dev/null >"$WORK/app-open.log" 2>&1
APP_PID=$LAST_PID
wait_every 0.2 20 linked || fail "the link never became ready with --osc-listen (status: $OUT $ERR)"
[ "$(listening_of "$APP_PID")" = "0.0.0.0:$PORT" ] || fail "--osc-listen 0.0.0.0:$PORT listens on: $(listening_of "$APP_PID")"
grep -qF "OSC is listening on 0.0.0.0:$PORT: any computer on this network can change the mixer." "$WORK/app-open.log" ||
  fail "no warning for listening beyond the loopback: $(grep OSC "$WORK/app-open.log")"
pass "--osc-listen 0.0.0.0:$PORT listens there and warns that any computer on the network can change the mixer"
stop_one "$APP_PID"

# ---- a port in use: a clear error, and the program runs on
start_bg oscdump "$PORT" >/dev/null 2>&1
HOLDER=$LAST_PID
wait_for 5 eval '[ -n "$(listening_of "$HOLDER")" ]' || fail "oscdump did not take the port"
start_bg "$APP" --backend jack --osc "$PORT" </dev/null >"$WORK/app-taken.log" 2>&1
APP_PID=$LAST_PID
wait_every 0.2 20 linked || fail "the program did not run on with its OSC port taken (status: $OUT $ERR)"
grep -qF "OSC cannot listen on 127.0.0.1:$PORT: Address already in use" "$WORK/app-taken.log" ||
  fail "no clear error for the port in use: $(grep OSC "$WORK/app-taken.log")"
[ -z "$(listening_of "$APP_PID")" ] || fail "the program listens though its port was taken: $(listening_of "$APP_PID")"
pass "a port in use: \"OSC cannot listen on 127.0.0.1:$PORT: Address already in use\", and the program runs on"

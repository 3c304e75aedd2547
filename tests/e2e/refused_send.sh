#!/usr/bin/env bash
# A change set from a script just after the interface went away, before the
# program has noticed (it looks at the ports again half a second after JACK
# says they changed): the MIDI service refuses the send. `mixcontrol set`
# must fail with the bus's SendFailed error and status 1, `get` must still
# read the value the interface was last sent, and no SettingChanged may
# claim the new value. kr-sim plays a KR-7 on a private JACK server, the
# program runs on a private session bus, and dbus-monitor watches the bus.
#
#   bash tests/e2e/refused_send.sh [build-dir]
#
# Every process it starts is stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixrefused-$$"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin refused_send "${1:-build}" app.log sim.log monitor.log

need_headless_client_run dbus-monitor
start_private_session_bus "$WORK" || fail "the private session bus did not start"

start_private_jack_server "$JACK_NAME"
start_bg "$SIM" --backend jack --peak-rate 0 </dev/null >"$WORK/sim.out" 2>"$WORK/sim.log"
SIM_PID=$LAST_PID
start_bg "$APP" --backend jack </dev/null >"$WORK/app.log" 2>&1

linked() {
  client status
  [ "$STATUS" -eq 0 ] && [ "$(echo "$OUT" | head -n1)" = ready ]
}
wait_every 0.2 20 linked || fail "the link never became ready (status: $OUT $ERR)"

# The program's signals and its error replies, as a caller on the bus sees them.
start_bg dbus-monitor --session "type='signal',interface='org.mixcontrol.MixControl1'" "type='error'" \
  </dev/null >"$WORK/monitor.log" 2>&1
MONITOR_PID=$LAST_PID
# A monitor gives up its own name once it watches.
wait_for 5 grep -q "member=NameLost" "$WORK/monitor.log" || fail "dbus-monitor did not start watching"

# ---- a change the interface takes: the value before
received() { grep -qxF -- "$1" "$WORK/sim.out"; }
client set streamingLevel 1 40
[ "$STATUS" -eq 0 ] || fail "set streamingLevel 1 40 with kr-sim running: $STATUS $ERR"
wait_for 5 received "[240, 82, 0, 0, 49, 3, 1, 40, 247]" || fail "the first change did not reach kr-sim"
monitored() { grep -A3 "member=SettingChanged" "$WORK/monitor.log" | grep -q "int32 $1"; }
wait_for 5 monitored 40 || fail "dbus-monitor saw no SettingChanged for the taken change"
echo "PASS: refused_send: a change kr-sim takes is sent, answered and announced"

# ---- kr-sim goes; its ports leave JACK before the program looks again
kill -KILL "$SIM_PID"
stop_one "$SIM_PID"
killed_at=$(now_ms)
sim_ports_gone() { ! jack_tool jack_lsp 2>/dev/null | grep -q "^KR-7:"; }
wait_for 5 sim_ports_gone || fail "kr-sim's ports stayed on the JACK server"

client set streamingLevel 1 90
set_status=$STATUS set_err=$ERR
client get streamingLevel 1
get_status=$STATUS get_out=$OUT get_err=$ERR
window_ms=$(($(now_ms) - killed_at))
# Past the program's look at the ports, the calls meet a link that is down,
# which is another answer than the one this script checks.
grep -q "Lost connection with connected device." "$WORK/app.log" &&
  ! grep -q "Failed to send midi message" "$WORK/app.log" &&
  fail "the program saw the link go before the set reached it (${window_ms} ms after the kill)"

[ "$set_status" -eq 1 ] || fail "set after the kill ended with $set_status: $set_err"
echo "$set_err" | grep -q "streamingLevel 1 90 was not sent" || fail "set after the kill said: $set_err"
wait_for 5 grep -q "error_name=org.mixcontrol.MixControl1.Error.SendFailed" "$WORK/monitor.log" ||
  fail "the set's error was not SendFailed: $(grep "^error" "$WORK/monitor.log")"
grep -q "Failed to send midi message." "$WORK/app.log" || fail "the program logged no refused send"
echo "PASS: refused_send: set after the kill exits 1 with SendFailed ($set_err)"

[ "$get_status" -eq 0 ] && [ "$get_out" = 40 ] || fail "get after the refused set: $get_status '$get_out' $get_err"
echo "PASS: refused_send: get still reads the value the interface was sent (40)"

# Every signal the set could have caused has gone out before its answer;
# the link going down afterwards announces no setting.
stop_one "$MONITOR_PID"
monitored 90 &&
  fail "a SettingChanged claimed the refused value: $(grep -A3 "member=SettingChanged" "$WORK/monitor.log")"
echo "PASS: refused_send: no SettingChanged claimed the refused value (calls done ${window_ms} ms after the kill)"

#!/usr/bin/env bash
# The program outlives its JACK server: linked to kr-sim on a private
# server, the server is stopped under it, once with SIGTERM and once with
# SIGKILL. Meanwhile the program says so, keeps running past its next look
# for a server, and a second program on the same bus asks it for its status
# and lists the devices itself. Then the server and kr-sim start again and
# the same process links again.
#
#   bash tests/e2e/jack_restart.sh [build-dir]
#
# Every process it starts is stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixrestart-$$"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin jack_restart "${1:-build}" app.log sim.log jack.log

need_headless_client_run gdbus
start_private_session_bus "$WORK" || fail "the private session bus did not start"

# The private server, under the lock only while it starts.
start_jack() {
  start_private_jack_server "$JACK_NAME"
}

start_sim() {
  start_bg "$SIM" --backend jack --peak-rate 0 </dev/null >>"$WORK/sim.out" 2>>"$WORK/sim.log"
  SIM_PID=$LAST_PID
}

linked() {
  client status
  [ "$STATUS" -eq 0 ] && [ "$(echo "$OUT" | head -n1)" = ready ]
}

# The process that owns the program's name on the bus.
bus_owner() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.mixcontrol.MixControl.KR7 2>/dev/null |
    sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}

said_stopped() { [ "$(grep -cxF "The JACK server has stopped." "$WORK/app.log")" -ge "$1" ]; }

start_jack
start_sim
start_bg "$APP" --backend jack </dev/null >"$WORK/app.log" 2>&1
APP_PID=$LAST_PID
wait_every 0.2 20 linked || fail "the link never became ready (status: $OUT $ERR)"
[ "$(bus_owner)" = "$APP_PID" ] || fail "the bus name is not the program's: $(bus_owner)"
pass "linked to kr-sim on the private server"

# One round: the server stopped with the signal, the program through it,
# the server back.
round() {
  local signal=$1 count=$2 listing
  kill "-$signal" "$JACK_PID" || fail "jackd was not running"
  wait_for 10 process_ended "$JACK_PID" || fail "jackd outlived SIG$signal"
  stop_one "$JACK_PID"
  stop_one "$SIM_PID"
  wait_for 10 said_stopped "$count" || fail "SIG$signal: no word that the server has stopped"
  pass "SIG$signal: the program said \"The JACK server has stopped.\""

  client status
  [ "$STATUS" -eq 0 ] && [ "$(echo "$OUT" | head -n1)" = disconnected ] ||
    fail "SIG$signal: status while the server is down: $STATUS '$OUT' $ERR"
  pass "SIG$signal: a second program's status while the server is down: disconnected"
  # No pair to find: the listing says why and ends with 1, as a script tests it.
  listing=$("$APP" --backend jack --list-devices 2>&1)
  status=$?
  [ "$status" -eq 1 ] || fail "SIG$signal: --list-devices ended with $status: $listing"
  echo "$listing" | grep -qxF "KR-7: no pair: No MIDI service: no JACK server is running." ||
    fail "SIG$signal: --list-devices while the server is down: $listing"
  pass "SIG$signal: a second program's --list-devices while the server is down: no JACK server"

  # The program looks for a server every 2 s; the crash came with the first
  # look.
  ! wait_for 5 process_ended "$APP_PID" || fail "SIG$signal: the program ended without its server"
  pass "SIG$signal: the program runs on past its looks for a server"

  remove_jack_leftovers "$JACK_NAME"
  start_jack
  start_sim
  wait_every 0.2 20 linked || fail "SIG$signal: the link did not come back (status: $OUT $ERR)"
  [ "$(bus_owner)" = "$APP_PID" ] || fail "SIG$signal: another process holds the program's name: $(bus_owner)"
  pass "SIG$signal: the server and kr-sim back: linked again, the same process"
}

round TERM 1
round KILL 2
echo "PASS: $E2E_NAME"

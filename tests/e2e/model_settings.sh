#!/usr/bin/env bash
# The settings each model has, from the shell: the client subcommands
# against a running program on a private session bus, with kr-sim playing
# the interface on a private JACK server. On the KR-7, the KR-9's second
# headphone output is no setting, neither set nor read, and nothing of it
# reaches the interface; a setting of the whole mixer given a channel is
# refused; on the KR-9 the same headphone setting arrives as its bytes. And
# without any session bus a subcommand says so, not that nothing runs.
#
#   bash tests/e2e/model_settings.sh [build-dir]
#
# One PASS line per behaviour checked. Every process it starts is stopped on
# the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixmodels-$$"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin model_settings "${1:-build}" app*.log sim*.out sim*.log

need_headless_client_run

# ---- no session bus at all: no address, and none where a desktop keeps one
mkdir -p "$WORK/no-runtime"
OUT=$(env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$WORK/no-runtime" "$APP" status 2>"$WORK/client.err")
STATUS=$?
ERR=$(cat "$WORK/client.err")
[ "$STATUS" -eq 1 ] && [[ "$ERR" == "mixcontrol: no session bus: "?* ]] && [ -z "$OUT" ] ||
  fail "status without a session bus: $STATUS '$ERR'"
pass "status without a session bus says \"no session bus: …\" and ends with 1 ($ERR)"

start_private_session_bus "$WORK" || fail "the private session bus did not start"
start_private_jack_server "$JACK_NAME"

# Starts kr-sim as `model` and the program serving it; sets SIM_OUT, SIM_PID
# and APP_PID, and waits for the link.
start_pair() {
  local model=$1
  SIM_OUT="$WORK/sim-$model.out"
  start_bg "$SIM" --backend jack --model "$model" --peak-rate 0 </dev/null >"$SIM_OUT" 2>"$WORK/sim-$model.log"
  SIM_PID=$LAST_PID
  start_bg "$APP" --backend jack --model "$model" </dev/null >"$WORK/app-$model.log" 2>&1
  APP_PID=$LAST_PID
  linked() {
    client --model "$model" status
    [ "$STATUS" -eq 0 ] && [ "$(echo "$OUT" | head -n1)" = ready ]
  }
  wait_every 0.2 20 linked || fail "the $model link never became ready (status: $OUT $ERR)"
}

received() { grep -qxF -- "$1" "$SIM_OUT"; }
# What kr-sim received, the keep-alives left out.
sent() { grep -vc "^\[240, 82, 0, 0, 49, 11, 247\]$" "$SIM_OUT"; }

# ---- the KR-7
start_pair kr7
[ "$(echo "$OUT" | sed -n 2p)" = KR-7 ] || fail "status names no KR-7: $OUT"
before=$(sent)

client set headphoneBSelect 1
[ "$STATUS" -eq 1 ] && [ "$ERR" = "mixcontrol: headphoneBSelect is not a setting of the KR-7" ] ||
  fail "set headphoneBSelect 1 on the KR-7: $STATUS '$ERR'"
client get headphoneBSelect
[ "$STATUS" -eq 1 ] && [ "$ERR" = "mixcontrol: headphoneBSelect is not a setting of the KR-7" ] && [ -z "$OUT" ] ||
  fail "get headphoneBSelect on the KR-7: $STATUS '$OUT' '$ERR'"
client set loopbackSw 0 1
[ "$STATUS" -eq 1 ] && [ "$ERR" = "mixcontrol: loopbackSw takes no channel" ] ||
  fail "set loopbackSw 0 1: $STATUS '$ERR'"
client get loopbackSw 0
[ "$STATUS" -eq 1 ] && [ "$ERR" = "mixcontrol: loopbackSw takes no channel" ] ||
  fail "get loopbackSw 0: $STATUS '$ERR'"

# What was sent before arrives within this; a refused change would come
# with it.
client set loopbackSw 1
[ "$STATUS" -eq 0 ] || fail "set loopbackSw 1: $STATUS $ERR"
wait_for 5 received "[240, 82, 0, 0, 49, 5, 1, 247]" || fail "the good change after the refused ones did not arrive"
[ "$(sent)" -eq "$((before + 1))" ] || fail "a refused call sent something: $(tail -n 5 "$SIM_OUT")"
grep -q "^\[240, 82, 0, 0, 49, 6, " "$SIM_OUT" && fail "the KR-7 was sent a headphone-B change"
pass "on the KR-7, set headphoneBSelect 1 ends with 1, says \"headphoneBSelect is not a setting of the KR-7\" and sends nothing"
pass "on the KR-7, get headphoneBSelect is refused the same way"
pass "a setting of the whole mixer given a channel (set loopbackSw 0 1, get loopbackSw 0) is refused: \"loopbackSw takes no channel\", nothing sent"

stop_one "$APP_PID"
stop_one "$SIM_PID"

# ---- the KR-9
start_pair kr9
[ "$(echo "$OUT" | sed -n 2p)" = KR-9 ] || fail "status names no KR-9: $OUT"
client --model kr9 set headphoneBSelect 1
[ "$STATUS" -eq 0 ] || fail "set headphoneBSelect 1 on the KR-9: $STATUS '$ERR'"
wait_for 5 received "[240, 82, 0, 0, 49, 6, 1, 247]" || fail "the KR-9's headphone-B change did not arrive as its bytes"
client --model kr9 get headphoneBSelect
[ "$STATUS" -eq 0 ] && [ "$OUT" = 1 ] || fail "get headphoneBSelect on the KR-9: $STATUS '$OUT' $ERR"
client --model kr9 set headphoneBSelect 2 1
[ "$STATUS" -eq 1 ] && [ "$ERR" = "mixcontrol: headphoneBSelect takes no channel" ] ||
  fail "set headphoneBSelect 2 1 on the KR-9: $STATUS '$ERR'"
pass "on the KR-9 (--model kr9), headphoneBSelect is set, arrives as its bytes and reads back; given a channel it is refused"

#!/usr/bin/env bash
# A/B comparison from the shell, as a streamer flips between two mixes: the
# running program on a private session bus, kr-sim playing a KR-7 on a
# private JACK server. The live mix is A and a preset B; starting the
# comparison must send nothing, and each toggle, twice each way, must send
# kr-sim exactly the settings in which the two differ, as their bytes, in
# the dump's order. A change made on B must stay B's; keeping B ends the
# comparison; revert sends the preset last loaded again.
#
#   bash tests/e2e/compare.sh [build-dir]
#
# Every process it starts is stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixcompare-$$"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin compare "${1:-build}" app.log sim.out
need_headless_client_run gdbus python3
start_private_session_bus "$WORK" || fail "the private session bus did not start"
start_private_jack_server "$JACK_NAME"
start_bg "$SIM" --backend jack --peak-rate 0 </dev/null >"$WORK/sim.out" 2>"$WORK/sim.log"

CONFIG="$WORK/config"
PRESETS="$CONFIG/mixcontrol/presets"
mkdir -p "$PRESETS"
XDG_CONFIG_HOME="$CONFIG" start_bg "$APP" --backend jack </dev/null >"$WORK/app.log" 2>&1

linked() {
  client status
  [ "$STATUS" -eq 0 ] && [ "$(echo "$OUT" | head -n1)" = ready ]
}
wait_every 0.2 20 linked || fail "the link never became ready (status: $OUT $ERR)"

KEEP_ALIVE="[240, 82, 0, 0, 49, 11, 247]"
lines() { wc -l <"$WORK/sim.out"; }
# What kr-sim received after line $1 of its output, keep-alives left out.
received_after() { tail -n +"$(($1 + 1))" "$WORK/sim.out" | grep -vxF "$KEEP_ALIVE"; }
# Runs `mixcontrol ARGS...`, which answers once the last change is sent,
# and checks that kr-sim then received exactly $EXPECTED (empty: nothing).
sends() {
  local before got count
  before=$(lines)
  client "$@"
  [ "$STATUS" -eq 0 ] || fail "mixcontrol $*: status $STATUS '$ERR'"
  count=$(printf '%s' "$EXPECTED" | grep -c .)
  arrived() { [ "$(received_after "$before" | grep -c .)" -ge "$count" ]; }
  wait_for 5 arrived || fail "mixcontrol $* sent '$(received_after "$before")', expected
$EXPECTED"
  # Anything more would come within a few send intervals.
  sleep 0.3
  got=$(received_after "$before")
  [ "$got" = "$EXPECTED" ] || fail "mixcontrol $* sent
$got
expected
$EXPECTED"
}

# ---- B: the live mix with three settings changed, saved as a preset
gdbus call --session --dest org.mixcontrol.MixControl.KR7 --object-path /org/mixcontrol/MixControl \
  --method org.mixcontrol.MixControl1.SaveSetup "$WORK/live.json" >/dev/null || fail "SaveSetup over gdbus failed"
read -r A_SW A_LEVEL A_PAN B_SW B_LEVEL B_PAN <<<"$(python3 - "$WORK/live.json" "$PRESETS/show.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
a = (s["musicStreamingSw"], s["directMonitorLevel"][0], s["streamingPan"][1])
s["musicStreamingSw"] = 1 - a[0]
s["directMonitorLevel"][0] = (a[1] + 40) % 101
s["streamingPan"][1] = (a[2] + 30) % 101
json.dump(s, open(sys.argv[2], "w"), indent=2)
print(*a, s["musicStreamingSw"], s["directMonitorLevel"][0], s["streamingPan"][1])
PY
)" || fail "the saved setup is not as expected: $(cat "$WORK/live.json")"
[ -n "${B_PAN:-}" ] || fail "the saved setup is not as expected: $(cat "$WORK/live.json")"
TO_B="[240, 82, 0, 0, 49, 0, $B_SW, 247]
[240, 82, 0, 0, 49, 1, 0, $B_LEVEL, 247]
[240, 82, 0, 0, 49, 4, 1, $B_PAN, 247]"
TO_A="[240, 82, 0, 0, 49, 0, $A_SW, 247]
[240, 82, 0, 0, 49, 1, 0, $A_LEVEL, 247]
[240, 82, 0, 0, 49, 4, 1, $A_PAN, 247]"

# ---- what cannot be done yet is refused
client compare toggle
[ "$STATUS" -eq 1 ] && echo "$ERR" | grep -q "not comparing" || fail "a toggle before comparing: $STATUS '$ERR'"
client compare no-such-preset
[ "$STATUS" -eq 1 ] && echo "$ERR" | grep -q "no preset" || fail "an unknown preset: $STATUS '$ERR'"
pass "toggle before comparing and an unknown preset are refused"

# ---- A/B twice each way
EXPECTED=""
sends compare show
pass "comparing with the preset sends nothing"
for round in 1 2; do
  EXPECTED=$TO_B
  sends compare toggle
  EXPECTED=$TO_A
  sends compare toggle
  pass "round $round: A to B and back sent exactly the three differences, in the dump's order"
done

# ---- a change on B stays B's; keeping B ends the comparison
EXPECTED=$TO_B
sends compare toggle
EXPECTED="[240, 82, 0, 0, 49, 3, 0, 77, 247]"
sends set streamingLevel 0 77
ORIG_STREAM=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["streamingLevel"][0])' "$WORK/live.json")
BACK_TO_A="[240, 82, 0, 0, 49, 0, $A_SW, 247]
[240, 82, 0, 0, 49, 1, 0, $A_LEVEL, 247]
[240, 82, 0, 0, 49, 3, 0, $ORIG_STREAM, 247]
[240, 82, 0, 0, 49, 4, 1, $A_PAN, 247]"
EXPECTED=$BACK_TO_A
sends compare toggle
EXPECTED="[240, 82, 0, 0, 49, 0, $B_SW, 247]
[240, 82, 0, 0, 49, 1, 0, $B_LEVEL, 247]
[240, 82, 0, 0, 49, 3, 0, 77, 247]
[240, 82, 0, 0, 49, 4, 1, $B_PAN, 247]"
sends compare keep B
pass "a change made on B came back with B, and keep B from A sent B"
client compare toggle
[ "$STATUS" -eq 1 ] && echo "$ERR" | grep -q "not comparing" || fail "a toggle after keep B: $STATUS '$ERR'"
pass "keep B ended the comparison"

# ---- revert: the setup last saved, the SaveSetup above, which is A as it
# was at the start
EXPECTED=$BACK_TO_A
sends revert
pass "revert sent the setup last saved back"

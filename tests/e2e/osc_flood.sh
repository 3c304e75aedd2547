#!/usr/bin/env bash
# A flood of OSC: 50 000 messages from 4 senders at once, each on a setting
# of its own, while a D-Bus Get is asked every 100 ms with a 2 s time-out.
# Every Get must be answered, and each setting's last value must be the one
# at kr-sim at the end. How long the slowest Get took and the program's
# memory before and after are printed as figures, not held to a limit.
#
#   bash tests/e2e/osc_flood.sh [build-dir]
#
# One PASS line per behaviour checked. Every process it starts is stopped on
# the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixoscflood-$$"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin osc_flood "${1:-build}" app.log sim.log gets.out

need_headless_client_run gdbus
/usr/bin/python3 -c "import liblo" 2>/dev/null || fail "liblo's Python binding (python3-liblo) is not installed"
export XDG_CONFIG_HOME="$WORK/config"
SENDERS=4
EACH=12500

free_port() { /usr/bin/python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

start_private_session_bus "$WORK" || fail "the private session bus did not start"
start_private_jack_server "$JACK_NAME"
start_bg "$SIM" --backend jack --peak-rate 0 </dev/null >"$WORK/sim.out" 2>"$WORK/sim.log"
PORT=$(free_port)
start_bg "$APP" --backend jack --osc "$PORT" </dev/null >"$WORK/app.log" 2>&1
APP_PID=$LAST_PID
linked() {
  client status
  [ "$STATUS" -eq 0 ] && [ "$(echo "$OUT" | head -n1)" = ready ]
}
wait_every 0.2 20 linked || fail "the link never became ready (status: $OUT $ERR)"

# The senders' settings, and the bytes each one's last value arrives as.
addresses=(/mixcontrol/directMonitorLevel/0 /mixcontrol/directMonitorLevel/1 /mixcontrol/directMonitorPan/0 /mixcontrol/directMonitorPan/1)
finals=("[240, 82, 0, 0, 49, 1, 0, 41, 247]" "[240, 82, 0, 0, 49, 1, 1, 42, 247]" "[240, 82, 0, 0, 49, 2, 0, 43, 247]" "[240, 82, 0, 0, 49, 2, 1, 44, 247]")
# The last line kr-sim printed for a setting: its bytes up to the value.
last_of() { grep -F -- "${1%, *, 247]}" "$WORK/sim.out" | tail -n1; }

rss_before=$(rss_kb "$APP_PID")

# A Get every 100 ms for as long as the flood lasts; each line its time in
# ms and whether it was answered.
getter() {
  while [ ! -e "$WORK/flood.done" ]; do
    local t0 t1
    t0=$(now_ms)
    if gdbus call --session --timeout 2 --dest org.mixcontrol.MixControl.KR7 --object-path /org/mixcontrol/MixControl \
      --method org.mixcontrol.MixControl1.Get musicStreamingSw -- -1 >"$WORK/get.out" 2>&1; then
      t1=$(now_ms)
      echo "$((t1 - t0)) answered"
    else
      t1=$(now_ms)
      echo "$((t1 - t0)) unanswered"
    fi
    sleep 0.1
  done
}
getter >"$WORK/gets.out" 2>&1 &
GETTER=$!

t0=$(now_ms)
pids=()
for k in $(seq 0 $((SENDERS - 1))); do
  /usr/bin/python3 "$ROOT/tests/e2e/osc_flood.py" "$PORT" "${addresses[$k]}" "$EACH" "$((41 + k))" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || fail "a sender failed"; done
sent_ms=$(($(now_ms) - t0))
# The last values have arrived once each setting's last line is its final.
arrived() {
  local k
  for k in $(seq 0 $((SENDERS - 1))); do [ "$(last_of "${finals[$k]}")" = "${finals[$k]}" ] || return 1; done
}
wait_every 0.2 150 arrived
arrived_ok=$?
touch "$WORK/flood.done"
wait "$GETTER"
done_ms=$(($(now_ms) - t0))
rss_after=$(rss_kb "$APP_PID")

gets=$(wc -l <"$WORK/gets.out")
unanswered=$(grep -c unanswered "$WORK/gets.out")
slowest=$(sort -n "$WORK/gets.out" | tail -n1 | cut -d' ' -f1)
received=$(grep -vc "^\[240, 82, 0, 0, 49, 11, 247\]$" "$WORK/sim.out")
echo "   figures: $((SENDERS * EACH)) messages sent in ${sent_ms} ms; the last values at kr-sim after ${done_ms} ms;" \
  "$received changes reached kr-sim; $gets Gets, the slowest ${slowest} ms; memory ${rss_before} kB before, ${rss_after} kB after"
[ "$gets" -gt 0 ] && [ "$unanswered" -eq 0 ] || fail "$unanswered of $gets Gets were not answered within 2 s"
pass "every one of $gets D-Bus Gets during the flood was answered (the slowest in ${slowest} ms)"
[ "$arrived_ok" -eq 0 ] || {
  for k in $(seq 0 $((SENDERS - 1))); do echo "   ${addresses[$k]}: last at kr-sim $(last_of "${finals[$k]}")"; done
  fail "the last values did not win at kr-sim"
}
process_ended "$APP_PID" && fail "the program ended during the flood"
pass "each sender's last value is the one at kr-sim"

#!/usr/bin/env bash
# Why no interface is found, told by the program itself on this machine,
# which has no ALSA sequencer: first that the sequencer is missing; then a
# JACK server starts after the program, and what the program sees there
# shows it took the server: the other model, then the interface.
#
#   bash tests/e2e/link_diagnostics.sh [build-dir]
#
# Every process it starts is stopped on the way out, whatever happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JACK_NAME="mixdiag-$$"

# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin link_diagnostics "${1:-build}" app.log

logged() { grep -qF -- "$1" "$WORK/app.log"; }

for tool in jackd jack_lsp flock python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$APP" ] && [ -x "$SIM" ] || fail "build first"
[ ! -e /dev/snd/seq ] || { echo "PASS: link_diagnostics (skipped its first step: this machine has an ALSA sequencer)"; exit 0; }

# ---- the program on a machine with no sequencer and no JACK server
start_private_session_bus "$WORK" || fail "the private session bus did not start"
export JACK_DEFAULT_SERVER="$JACK_NAME" JACK_NO_START_SERVER=1
QT_QPA_PLATFORM=offscreen start_bg env -u MIXCONTROL_MIDI_BACKEND "$APP" </dev/null >"$WORK/app.log" 2>&1
wait_for 10 logged "The ALSA sequencer is not available: /dev/snd/seq is missing (load the snd-seq module)." ||
  fail "no word of the missing sequencer"
echo "   no sequencer: said so"

# ---- a JACK server starts after the program: it is taken within 2 s
take_private_jack_lock || fail "another private JACK server held the lock too long"
start_private_jack "$JACK_NAME" "$WORK" || fail "the JACK server did not answer"

# ---- the other model, seen on JACK only: so the program has taken it
start_bg "$SIM" --backend jack --model kr9 --peak-rate 0 </dev/null >"$WORK/kr9.out" 2>"$WORK/kr9.log"
KR9_PID=$LAST_PID
wait_for 10 logged "A KR-9 is connected; this program is set up for the KR-7" || fail "the KR-9 was not named"
stop_one "$KR9_PID"
echo "   a KR-9: named"

# ---- the interface itself
start_bg "$SIM" --backend jack --peak-rate 20 </dev/null >"$WORK/kr7.out" 2>"$WORK/kr7.log"
wait_for 15 grep -qF "[240, 82, 0, 0, 49, 11, 247]" "$WORK/kr7.out" || fail "no keep-alive at the KR-7"
echo "   the KR-7: linked"
echo "PASS: link_diagnostics"

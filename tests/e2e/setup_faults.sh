#!/usr/bin/env bash
# Setup files that are not what the caller thought, through the running
# program on a private session bus, with kr-sim playing a KR-7 on a private
# JACK server: a FIFO named by --preset or --load at start, or loaded over
# the bus while another client keeps asking for a value, must be refused at
# once while the link comes up and every answer still comes; a save onto a
# full file system must fail and leave the old file byte for byte, with no
# temporary file beside it; a save onto a FIFO or a user's own file must be
# refused and leave it as it was.
#
#   bash tests/e2e/setup_faults.sh [build-dir]
#
# The full file system is a small tmpfs mounted in a mount namespace of the
# script's own (as root, which CI runs as; elsewhere that step says why it
# is skipped). Every process it starts is stopped on the way out, whatever
# happens.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)

# Once, before anything starts: the script again in a mount namespace of its
# own, where its mounts are seen by what it starts and by nothing outside.
if [ -z "${SETUP_FAULTS_NAMESPACE:-}" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    SETUP_FAULTS_NAMESPACE="none: a tmpfs can be mounted by root only, and this runs as $(id -un)"
    export SETUP_FAULTS_NAMESPACE
  elif ! command -v unshare >/dev/null; then
    export SETUP_FAULTS_NAMESPACE="none: unshare is not installed"
  elif ! why=$(unshare -m --propagation private true 2>&1); then
    export SETUP_FAULTS_NAMESPACE="none: no mount namespace of its own: $why"
  else
    SETUP_FAULTS_NAMESPACE=own exec unshare -m --propagation private bash "$0" "$@"
  fi
fi

JACK_NAME="mixfaults-$$"
# shellcheck source=../../tools/scripts/lib.sh
. "$ROOT/tools/scripts/lib.sh"
e2e_begin setup_faults "${1:-build}" app.log sim.out
need_headless_client_run gdbus cmp
start_private_session_bus "$WORK" || fail "the private session bus did not start"
start_private_jack_server "$JACK_NAME"
start_bg "$SIM" --backend jack --peak-rate 0 </dev/null >"$WORK/sim.out" 2>"$WORK/sim.log"

linked() {
  client status
  [ "$STATUS" -eq 0 ] && [ "$(echo "$OUT" | head -n1)" = ready ]
}
KEEP_ALIVE="[240, 82, 0, 0, 49, 11, 247]"
keep_alives() { grep -cxF "$KEEP_ALIVE" "$WORK/sim.out"; }
more_keep_alives_than() { [ "$(keep_alives)" -gt "$1" ]; }
# Calls a method of the running program; sets OUT (the answer or the
# error's text) and STATUS.
bus_call() {
  local method=$1
  shift
  OUT=$(timeout 15 gdbus call --session --timeout 10 --dest org.mixcontrol.MixControl.KR7 \
    --object-path /org/mixcontrol/MixControl --method "org.mixcontrol.MixControl1.$method" "$@" 2>&1)
  STATUS=$?
}

CONFIG="$WORK/config"
mkdir -p "$CONFIG/mixcontrol/presets"
mkfifo "$WORK/nobody-writes.json" "$CONFIG/mixcontrol/presets/live.json"

# ---- a FIFO named at start: refused at once, the link comes up
# Starts the program with the given options, waits for its link and for
# kr-sim to hear its keep-alive, and checks the log's refusal of $FIFO.
start_refusing() {
  local fifo=$1
  shift
  XDG_CONFIG_HOME="$CONFIG" start_bg "$APP" --backend jack "$@" </dev/null >"$WORK/app.log" 2>&1
  APP_PID=$LAST_PID
  wait_every 0.2 20 linked || fail "$*: the link never became ready (status: $OUT $ERR)"
  local before
  before=$(keep_alives)
  wait_for 5 more_keep_alives_than "$before" || fail "$*: no keep-alive reached the interface"
  grep -qF "Load setup failed: $fifo: is not a regular file" "$WORK/app.log" ||
    grep -qF "Load preset failed: $fifo: is not a regular file" "$WORK/app.log" ||
    fail "$*: the FIFO was not refused in the log"
}
start_refusing "$CONFIG/mixcontrol/presets/live.json" --preset live
pass "--preset naming a FIFO is refused at start, and the link comes up beside it"
stop_one "$APP_PID"
start_refusing "$WORK/nobody-writes.json" --load "$WORK/nobody-writes.json"
pass "--load of a FIFO is refused at start, and the link comes up beside it"

# ---- LoadSetup of FIFOs while another client keeps asking
mkfifo "$WORK/held.json"
exec 8<>"$WORK/held.json"
ROUNDS=20
(
  for i in $(seq 1 "$ROUNDS"); do
    if answer=$(timeout 5 "$APP" get loopbackSw 2>&1); then echo "answer $answer"; else echo "no answer $i: $answer"; fi
  done
) >"$WORK/gets.out" &
GETS=$!
loads=0
while ! process_ended "$GETS"; do
  for fifo in "$WORK/nobody-writes.json" "$WORK/held.json"; do
    bus_call LoadSetup "$fifo"
    [ "$STATUS" -ne 0 ] && echo "$OUT" | grep -qF "Error.SetupFailed: $fifo: is not a regular file" ||
      fail "LoadSetup $fifo: status $STATUS: $OUT"
    loads=$((loads + 1))
  done
done
wait "$GETS"
exec 8>&-
answers=$(grep -c "^answer [0-9]*$" "$WORK/gets.out")
[ "$answers" -eq "$ROUNDS" ] || fail "$answers of $ROUNDS gets were answered: $(grep -v '^answer' "$WORK/gets.out" | head -n 3)"
pass "LoadSetup of a FIFO, with or without a writer, is refused at once ($loads times), and all $ROUNDS gets beside it are answered"

# ---- SaveSetup onto a FIFO and onto a user's file: refused, left alone
mkfifo "$WORK/save-here.json"
bus_call SaveSetup "$WORK/save-here.json"
[ "$STATUS" -ne 0 ] && echo "$OUT" | grep -qF "Error.SetupFailed: $WORK/save-here.json: is not a regular file" ||
  fail "SaveSetup onto a FIFO: status $STATUS: $OUT"
[ -p "$WORK/save-here.json" ] || fail "the FIFO is no longer a FIFO: $(ls -l "$WORK/save-here.json")"
printf 'call the venue at six\n' >"$WORK/notes.txt"
cp "$WORK/notes.txt" "$WORK/notes.orig"
bus_call SaveSetup "$WORK/notes.txt"
[ "$STATUS" -ne 0 ] && echo "$OUT" | grep -qF "Error.SetupFailed: $WORK/notes.txt: is not a mixer setup" ||
  fail "SaveSetup onto a text file: status $STATUS: $OUT"
cmp -s "$WORK/notes.txt" "$WORK/notes.orig" || fail "the text file changed: $(cat "$WORK/notes.txt")"
pass "SaveSetup onto a FIFO or a user's text file is refused, and each is left as it was"

# ---- SaveSetup onto a full file system
case "$SETUP_FAULTS_NAMESPACE" in
  none:*)
    why=${SETUP_FAULTS_NAMESPACE#none: }
    [ "${CI:-}" != true ] || fail "CI runs as root, where the full disk must be tried: $why"
    echo "   skipped the save onto a full file system: $why"
    ;;
  *)
    FULL="$WORK/full"
    mkdir -p "$FULL"
    mount -t tmpfs -o size=64k tmpfs "$FULL" || fail "no tmpfs could be mounted on $FULL"
    bus_call SaveSetup "$FULL/show.json"
    [ "$STATUS" -eq 0 ] || fail "the first save onto the tmpfs: $OUT"
    cp "$FULL/show.json" "$WORK/show.orig"
    dd if=/dev/zero of="$FULL/filler" bs=4k 2>/dev/null
    [ "$(df --output=avail "$FULL" | tail -n1 | tr -d ' ')" -eq 0 ] || fail "the tmpfs still has room: $(df "$FULL")"
    # The file the save would write differs from the old one.
    client set directMonitorLevel 0 77
    [ "$STATUS" -eq 0 ] || fail "set directMonitorLevel 0 77: $ERR"
    wait_for 5 grep -qxF "[240, 82, 0, 0, 49, 1, 0, 77, 247]" "$WORK/sim.out" || fail "the change did not arrive"
    bus_call SaveSetup "$FULL/show.json"
    [ "$STATUS" -ne 0 ] &&
      echo "$OUT" | grep -qF "Error.SetupFailed: $FULL/show.json: cannot be written: No space left on device" ||
      fail "SaveSetup onto the full tmpfs: status $STATUS: $OUT"
    cmp -s "$FULL/show.json" "$WORK/show.orig" || fail "the old file changed: $(ls -l "$FULL")"
    left=$(ls -A "$FULL" | tr '\n' ' ')
    [ "$left" = "filler show.json " ] || fail "the tmpfs holds $left"
    umount "$FULL"
    pass "SaveSetup onto a full file system fails with its cause, the old file is byte-identical, no temporary file is left"
    ;;
esac

process_ended "$APP_PID" && fail "the program ended"
linked || fail "the link is no longer ready: $OUT $ERR"

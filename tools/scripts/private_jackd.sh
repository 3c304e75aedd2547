#!/usr/bin/env bash
# The one recipe for a private JACK server, for the shell scripts (lib.sh)
# and the C++ test fixture alike: jackd with the dummy driver and no
# realtime scheduling under a name of its own, what its clients need in
# their environment, room in JACK's registry, and the files a stopped
# server leaves behind.
#
#   private_jackd.sh serve NAME       makes room in the registry if it is
#                                     full, removes a broken metadata
#                                     store, then becomes jackd (same pid)
#   private_jackd.sh client-env NAME  prints VAR=value lines for the clients
#   private_jackd.sh make-room        frees the registry slots of servers
#                                     whose process is gone, if none is free
#   private_jackd.sh repair-metadata  removes a broken metadata store
#   private_jackd.sh leftovers NAME   removes the semaphores that clients of
#                                     a stopped server left behind
#
# The caller holds the private servers' lock (/tmp/mixcontrol-private-jack-
# server.lock) while a server starts. For the tests of this recipe only:
# MIXCONTROL_JACKD names another jackd program, MIXCONTROL_JACK_REGISTRY
# another registry file.
set -uo pipefail

JACKD=${MIXCONTROL_JACKD:-jackd}
REGISTRY=${MIXCONTROL_JACK_REGISTRY:-/dev/shm/jack-shm-registry}

usage() {
  echo "usage: $0 serve NAME | client-env NAME | make-room | repair-metadata | leftovers NAME" >&2
  exit 2
}

# JACK's registry has eight server slots per machine and a server that was
# killed keeps its slot for good (only a new server of the same name takes
# it back), so killed servers of other names can fill it and every new
# server then fails with "Too many servers already active". Only a full
# registry is touched, and only the slots whose process is gone.
make_room() {
  python3 - "$REGISTRY" <<'PY'
import mmap, os, struct, sys
try:
    f = open(sys.argv[1], "r+b")
except OSError:
    raise SystemExit(0)
with f:
    if os.fstat(f.fileno()).st_size < 24:
        raise SystemExit(0)
    m = mmap.mmap(f.fileno(), 0)
    magic, _, _, _, hdr_len, _ = struct.unpack_from("<6I", m, 0)
    slots = 8
    stride = (hdr_len - 24) // slots
    if magic != 0x4A41434B or stride < 8 or 24 + slots * stride != hdr_len or hdr_len > len(m):
        raise SystemExit(0)
    pids = [struct.unpack_from("<i", m, 24 + i * stride)[0] for i in range(slots)]
    if any(pid <= 0 for pid in pids):
        raise SystemExit(0)
    for i, pid in enumerate(pids):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            at = 24 + i * stride
            m[at:at + stride] = bytes(stride)
        except PermissionError:
            pass
    m.close()
PY
}

# JACK keeps its metadata in a Berkeley DB environment that every server and
# client of the user shares (/dev/shm/jack_db-UID), made by whichever opens
# it first and removed by a server that ends. Made and removed at once by
# two processes (a server ending, a client opening), it can be left with an
# empty region file, and every JACK client then dies of SIGBUS as it opens.
# An environment in that state serves nobody: it goes, and the server makes
# it anew.
repair_metadata() {
  local dir f
  dir=/dev/shm/jack_db-$(id -u)
  for f in "$dir"/__db.*; do
    if [ -f "$f" ] && [ ! -s "$f" ]; then
      rm -rf "$dir"
      return
    fi
  done
}

cmd=${1:-}
case "$cmd" in
  serve)
    [ $# -eq 2 ] || usage
    make_room
    repair_metadata
    # Without it jackd asks the session bus for the audio device first.
    export JACK_NO_AUDIO_RESERVATION=1
    # The first -r is the server's "no realtime", the second the driver's
    # sample rate; -t gives clients time on a machine busy with other tests;
    # -p 64 ports are plenty for the app, the simulator and a test's peers.
    exec "$JACKD" -n "$2" -r -t 5000 -p 64 -d dummy -r 48000 -p 256
    ;;
  client-env)
    [ $# -eq 2 ] || usage
    # A client that finds no server must not start the default one.
    printf '%s\n' "JACK_DEFAULT_SERVER=$2" JACK_NO_START_SERVER=1
    ;;
  make-room)
    [ $# -eq 1 ] || usage
    make_room
    ;;
  repair-metadata)
    [ $# -eq 1 ] || usage
    repair_metadata
    ;;
  leftovers)
    [ $# -eq 2 ] || usage
    rm -f /dev/shm/*_"$2"_* 2>/dev/null
    exit 0
    ;;
  *) usage ;;
esac

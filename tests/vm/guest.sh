#!/usr/bin/env bash
# Runs inside the test guest as the child of its PID 1, on the host's root
# (read-only) with the build tree at the host's path. Loads modules from the
# unpacked kernel package, then sources tests/vm/suite_$SUITE.sh, which
# reports with `pass` and `fail`. Its last line is the suite's verdict.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/run/home TMPDIR=/tmp XDG_RUNTIME_DIR=/run/user/0 LANG=C.UTF-8
mkdir -p "$HOME" && mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
OUT=/run/out
BIN=$BUILD/bin
exec > >(tee -a "$OUT/guest.log") 2>&1

FAILURES=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
info() { echo "INFO: $*"; }

# Every module comes from the unpacked package, whatever the host's own
# module folder holds: those the suites load by name, here, and those the
# kernel loads on its own, through modprobe.sh (the host's /sbin/modprobe
# would find this kernel's modules only on a host that runs it).
load() { modprobe -d "$KDIR" "$@" || { fail "modprobe $*"; return 1; }; }
if [ ! -x "$VMDIR/modprobe.sh" ] || ! echo "$VMDIR/modprobe.sh" > /proc/sys/kernel/modprobe; then
  echo "FAIL: vm-$SUITE: cannot point the kernel's module loader at $VMDIR/modprobe.sh (is it executable?)"
  exit 1
fi
# What the kernel has asked modprobe.sh for so far, with each exit status.
autoloaded() {
  local asked
  asked=$(sed 's/^modprobe -q -- //' "$OUT/autoload.log" 2>/dev/null | paste -sd ' ' -)
  echo "${asked:-nothing}"
}

# Seconds since the guest booted, for log lines.
uptime_s() { cut -d' ' -f1 /proc/uptime; }

# wait_log FILE PATTERN SECONDS: the pattern shows in the file in time.
wait_log() {
  local file=$1 pattern=$2 limit=$3 tick=0
  until grep -q -- "$pattern" "$file" 2>/dev/null; do
    sleep 0.2
    tick=$((tick + 1))
    [ "$tick" -lt $((limit * 5)) ] || return 1
  done
}

# count_log FILE TEXT: the lines that hold the text, as it is (a message's
# "[240, ...]" would be a bracket expression to grep).
count_log() { local n; n=$(grep -scF -- "$2" "$1"); echo "${n:-0}"; }

# wait_count FILE TEXT N SECONDS: N lines of the file hold the text in time.
wait_count() {
  local file=$1 text=$2 n=$3 limit=$4 tick=0
  until [ "$(count_log "$file" "$text")" -ge "$n" ]; do
    sleep 0.2
    tick=$((tick + 1))
    [ "$tick" -lt $((limit * 5)) ] || return 1
  done
}

# Every program runs through `bash -c 'exec ...'` so that the pipes of its
# logs belong to it alone and the script does not wait on them at the end.
# start_logged NAME CMD...: sets STARTED_PID; logs in $OUT/NAME.out, .err.
start_logged() {
  local name=$1
  shift
  bash -c 'exec "$@" < /dev/null > "'"$OUT/$name.out"'" 2> "'"$OUT/$name.err"'"' _ "$@" &
  STARTED_PID=$!
}

# TERM, then KILL after 5 s; waits for the process itself, never a bare
# `wait` (the log's process substitution above never ends).
stop_pid() {
  local pid=$1 i
  kill -TERM "$pid" 2>/dev/null
  for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

info "kernel $(uname -r), suite $SUITE, script started at uptime $(uptime_s) s"
# shellcheck source=/dev/null
. "$VMDIR/suite_$SUITE.sh"
info "suite ended at uptime $(uptime_s) s; the kernel loaded on its own: $(autoloaded)"
if [ "$FAILURES" -eq 0 ]; then echo "PASS: vm-$SUITE"; else echo "FAIL: vm-$SUITE: $FAILURES failed"; fi
sync
exit "$FAILURES"

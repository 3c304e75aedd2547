#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build side by side.
#
#   bash tools/scripts/fuzz.sh [build-dir] [seconds]      (build-fuzz, 60)
#
# Each target starts from its seed corpus (fuzz/corpus/<target>/), copied
# into a scratch folder so that what the fuzzer adds to it, and any input
# that breaks a target, stays out of the repository. Prints one PASS or FAIL
# line per target and exits non-zero when any target has a finding: a crash,
# a broken property, a leak, an address or undefined behaviour report, a
# time-out on one input or running out of memory. The scratch folder of a
# failed run is kept and named, with the inputs that broke it.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build-fuzz}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
SECONDS_EACH=${2:-60}
# One input that takes longer than this is a finding of its own.
INPUT_TIMEOUT=10

shopt -s nullglob
targets=("$BUILD"/bin/*_fuzzer)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $BUILD/bin (configure with -DMIXCONTROL_FUZZ=ON and build mixcontrol-fuzzers)" >&2
  exit 2
fi

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/mixcontrol-fuzz.XXXXXX")
# A report of either checker ends the run with a stack; leaks count.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

pids=()
names=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
}
trap 'stop_all; exit 130' INT TERM

echo "fuzzing ${#targets[@]} targets for ${SECONDS_EACH} s each (scratch: $SCRATCH)"
for bin in "${targets[@]}"; do
  name=$(basename "$bin")
  work="$SCRATCH/$name"
  mkdir -p "$work/corpus" "$work/findings"
  if [ -d "$ROOT/fuzz/corpus/$name" ]; then
    cp -R "$ROOT/fuzz/corpus/$name/." "$work/corpus/"
  fi
  # Started in its own folder: libFuzzer writes what it finds to the
  # working folder unless told otherwise.
  (cd "$work" && exec "$bin" -max_total_time="$SECONDS_EACH" -timeout="$INPUT_TIMEOUT" -rss_limit_mb=2048 \
     -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" >"$work/log" 2>&1) &
  pids+=("$!")
  names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  work="$SCRATCH/$name"
  wait "${pids[$i]}"
  rc=$?
  findings=("$work"/findings/*)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
  if [ "$rc" -eq 0 ] && [ ${#findings[@]} -eq 0 ]; then
    printf 'PASS %-28s %s runs\n' "$name" "${runs:-?}"
  else
    failed=1
    printf 'FAIL %-28s exit %s, log %s\n' "$name" "$rc" "$work/log"
    for f in "${findings[@]}"; do echo "     input: $f"; done
    grep -m 3 -E 'ERROR:|runtime error:|fuzz property broken:|SUMMARY:' "$work/log" | sed 's/^/     /'
  fi
done

if [ "$failed" -eq 0 ]; then
  rm -rf "$SCRATCH"
else
  echo "fuzzing found faults; the inputs and logs are under $SCRATCH" >&2
fi
exit "$failed"

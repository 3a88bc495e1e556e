#!/usr/bin/env bash
# Runs the whole suite several times in a row and stops at the first run that fails: the check that
# the suite passes every time, not just once, on a machine that is busy with other work.
#
#   scripts/soak.sh RUNS [JOBS] [CPUS]
#       RUNS  how many whole-suite runs in a row
#       JOBS  CTest's parallel jobs (default: nproc)
#       CPUS  a taskset CPU list (e.g. 0,1) that pins the runs, X server included (default: none)
#   BUILD=DIR   the test tree to run (default build/tests; scripts/test.sh configures it)
#   LOGS=DIR    where each run's log and the summary go (default BUILD/soak/<start time>)
#
# Each run is the line scripts/test.sh ends with: CTest on a virtual display of its own with Mesa's
# software OpenGL. The tree is brought up to date first, so the runs count what the source says.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:?usage: scripts/soak.sh RUNS [JOBS] [CPUS]}"
JOBS="${2:-$(nproc)}"
CPUS="${3:-}"
BUILD="${BUILD:-$ROOT/build/tests}"
if [ ! -f "$BUILD/CTestTestfile.cmake" ]; then
    echo "$BUILD is not a configured test tree: run scripts/test.sh first" >&2
    exit 2
fi
BUILD="$(cd "$BUILD" && pwd)"
LOGS="${LOGS:-$BUILD/soak/$(date +%Y%m%d-%H%M%S)}"
cmake --build "$BUILD" --parallel "$JOBS"

PIN=()
if [ -n "$CPUS" ]; then
    PIN=(taskset -c "$CPUS")
fi

mkdir -p "$LOGS"
SUMMARY="$LOGS/summary"
HEAD="$(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)"
echo "$RUNS runs of $BUILD at $HEAD, $JOBS jobs${CPUS:+, cpus $CPUS}" | tee -a "$SUMMARY"

export LIBGL_ALWAYS_SOFTWARE=1
cd "$BUILD"
for i in $(seq 1 "$RUNS"); do
    log="$LOGS/run$i.log"
    start=$(date +%s)
    rc=0
    "${PIN[@]}" "$ROOT/scripts/x-server-run" "-noreset -screen 0 1920x1080x24" \
        ctest --output-on-failure --parallel "$JOBS" --timeout 900 > "$log" 2>&1 || rc=$?
    secs=$(( $(date +%s) - start ))
    result="$(grep -E 'tests passed|tests failed' "$log" | tail -1 || true)"
    echo "run $i: rc=$rc ${secs}s load $(cut -d' ' -f1-3 /proc/loadavg): ${result:-no CTest summary}" \
        | tee -a "$SUMMARY"
    if [ "$rc" -ne 0 ]; then
        awk '/The following tests FAILED/ { shown = 1 } shown' "$log" >> "$SUMMARY"
        echo "run $i failed: $log" >&2
        exit "$rc"
    fi
done
echo "all $RUNS runs passed" | tee -a "$SUMMARY"

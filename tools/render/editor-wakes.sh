#!/bin/bash
# How often each thread of a host with the idle editor open wakes: opens the editor with
# tessaron-render (no notes), waits for it to settle, then reads every thread's voluntary and
# involuntary context switches from /proc twice, 8 s apart, and prints them per second by thread.
#
# usage: editor-wakes.sh TESSARON-RENDER BUNDLE.vst3 SCALE on|off
# Needs an X display (run it under xvfb-run) and runs the host on the cores it is given.
set -eu
render=$1; bundle=$2; scale=$3; gl=$4
data=$(mktemp -d)
snap1=$(mktemp); snap2=$(mktemp)
trap 'rm -rf "$data" "$snap1" "$snap2"' EXIT

TESSARON_USER_DATA_DIR=$data "$render" "$bundle" --editor "$data/shot.png" --editor-seconds 24 \
    --scale "$scale" --opengl "$gl" > /dev/null 2>&1 &
pid=$!

# The editor settles in the first half of the run; the counts are taken in the second.
sleep 10
snapshot() {
    for task in /proc/$pid/task/*; do
        printf '%s|%s|%s|%s\n' "$(basename "$task")" "$(cat "$task/comm")" \
            "$(awk '/^voluntary_ctxt/ { print $2 }' "$task/status")" \
            "$(awk '/^nonvoluntary_ctxt/ { print $2 }' "$task/status")"
    done 2> /dev/null
}
snapshot > "$snap1"
sleep 8
snapshot > "$snap2"

python3 - "$snap1" "$snap2" <<'PY'
import sys
def read(path):
    rows = {}
    for line in open(path):
        tid, name, woke, pre = line.rstrip("\n").split("|")
        if woke and pre:
            rows[tid] = (name, int(woke), int(pre))
    return rows
first, second = read(sys.argv[1]), read(sys.argv[2])
rows = [(second[t][0], t, (second[t][1] - first[t][1]) / 8.0, (second[t][2] - first[t][2]) / 8.0)
        for t in second if t in first]
for name, tid, woke, pre in sorted(rows, key=lambda r: -r[2]):
    if woke or pre:
        print("%-18s %7s  wakes/s %7.1f  preempted/s %6.1f" % (name, tid, woke, pre))
print("all threads: %.1f wakes/s over %d threads" % (sum(r[2] for r in rows), len(rows)))
PY
wait "$pid" || true

#!/usr/bin/env bash
# Exports sessions in fresh headless Ardour processes, configuration after configuration in one
# loop, so that every configuration meets the same machine load, and counts the runs that did not
# exit 0 (a crash is exit 134 or 139).
#
#   tools/host-checks/interleaved-soak.sh ROUNDS TAG NAME=SESSION[,VAR=VALUE...] ...
#
# SESSION is a folder under $ARDOUR_CHECK_DIR/sessions made by the Ardour check scripts
# (tessaron.lua create ... save); VAR=VALUE pairs are set for that configuration's Ardour process
# only. Each run is `tessaron.lua SESSION load export:FILE`; the render is deleted afterwards.
# Logs go to $ARDOUR_CHECK_DIR/logs/soak-TAG/NAME-ROUND.log. Run several loops side by side (with
# different TAGs) for more runs in the same time; the machine is shared, so keep it to a few.
#   ARDOUR_SCRIPTS  the Ardour check scripts (default: ../shared/ardour beside the project)
#
# e.g. interleaved-soak.sh 25 a ace=ace tess=tess tess-noavx512=tess,ARDOUR_FPU_FLAGS=127
set -u
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
ARDOUR_SCRIPTS=${ARDOUR_SCRIPTS:-$ROOT/../shared/ardour}
. "$ARDOUR_SCRIPTS/env.sh"
rounds=${1:?usage: interleaved-soak.sh ROUNDS TAG NAME=SESSION[,VAR=VALUE...] ...}; tag=${2:?tag}; shift 2
log="$ARDOUR_CHECK_DIR/logs/soak-$tag"; rm -rf "$log"; mkdir -p "$log"
declare -A failed
for config in "$@"; do failed[${config%%=*}]=0; done
for round in $(seq 1 "$rounds"); do
    for config in "$@"; do
        name=${config%%=*}; rest=${config#*=}; session=${rest%%,*}; vars=()
        [ "$session" != "$rest" ] && IFS=',' read -r -a vars <<<"${rest#*,}"
        env "${vars[@]}" timeout 300 taskset -c "$ARDOUR_CPUS" nice -n 10 ardour7-lua "$ARDOUR_TOOLS/tessaron.lua" \
            "$ARDOUR_CHECK_DIR/sessions/$session" load export:"$ARDOUR_CHECK_DIR/wav/$tag-$name-$round.wav" \
            >"$log/$name-$round.log" 2>&1
        rc=$?
        [ $rc -ne 0 ] && failed[$name]=$(( ${failed[$name]} + 1 ))
        echo "round $round $name rc $rc"
        rm -f "$ARDOUR_CHECK_DIR/wav/$tag-$name-$round.wav"
    done
done
for config in "$@"; do name=${config%%=*}; echo "SOAK $tag $name: ${failed[$name]} of $rounds runs failed"; done

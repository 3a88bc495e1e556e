#!/usr/bin/env bash
# The idle editor against the framework's floor: opens the instrument's editor and the bare
# editor (a plug-in whose editor only fills itself with one colour, BareEditor.cpp) at the same
# time, each in tessaron-render on an X server of its own, drawn in software at content scales 1
# and 2, and prints each one's idle share of a core (the process open less closed, as the tool
# reports it with --idle-baseline). Side by side, both see the same load on the machine; the bare
# editor's figure is what any editor costs on this display before it does anything.
#
#   bench/whole/idle-floor.sh [BUILD_FOLDER] [ROUNDS]   (default: build/release, built here; 3)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${1:-$ROOT/build/release}"
ROUNDS="${2:-3}"
SECONDS_OPEN="${SECONDS_OPEN:-30}"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF -DTESSARON_BUILD_BENCH=ON > /dev/null
cmake --build "$BUILD" --parallel "${JOBS:-3}" --target Tessaron_VST3 TessaronBareEditor_VST3 tessaron-render tessaron-factory > /dev/null

TESSARON="$BUILD/Tessaron_artefacts/Release/VST3/Tessaron.vst3"
BARE="$BUILD/bench/whole/TessaronBareEditor_artefacts/Release/VST3/TessaronBareEditor.vst3"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

export LIBGL_ALWAYS_SOFTWARE=1
export TESSARON_USER_DATA_DIR="$WORK/user"
export TESSARON_SHARED_DATA_DIR="$WORK/shared"
mkdir -p "$TESSARON_SHARED_DATA_DIR"
"$BUILD/tools/tessaron-factory" install "$ROOT/resources/factory" > /dev/null

open_editor() # NAME BUNDLE SCALE
{
    local screen=1920x1080x24
    [ "$3" = 2 ] && screen=2560x1800x24
    "$ROOT/scripts/x-server-run" "-noreset -screen 0 $screen" "$BUILD/tools/tessaron-render" "$2" \
        --editor "$WORK/$1-$3.png" --editor-seconds "$SECONDS_OPEN" --idle-baseline --scale "$3" --opengl off \
        > "$WORK/$1-$3.txt" 2>&1 || echo "failed: $(tail -n 3 "$WORK/$1-$3.txt")" >> "$WORK/$1-$3.txt"
}

printf "%-6s %-6s %-22s %-22s %s\n" "round" "scale" "instrument (% core)" "bare editor (% core)" "load"
for round in $(seq 1 "$ROUNDS"); do
    for scale in 1 2; do
        load=$(cut -d' ' -f1 /proc/loadavg)
        open_editor tessaron "$TESSARON" "$scale" &
        open_editor bare "$BARE" "$scale" &
        wait
        share() { sed -n 's/^editor: *\([-0-9.]*\) %.*/\1/p' "$WORK/$1-$scale.txt"; }
        printf "%-6s %-6s %-22s %-22s %s\n" "$round" "$scale" "$(share tessaron)" "$(share bare)" "$load"
    done
done

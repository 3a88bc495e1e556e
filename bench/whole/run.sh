#!/usr/bin/env bash
# Whole-bundle benchmark: renders 1, 8 and 24 held notes of a heavy patch (unison on the
# oscillators, both filters, the resonator) through the built VST3 bundle with tessaron-render
# at 44.1, 48 and 96 kHz in host blocks of 32, 128 and 1024 samples, and prints the CPU time per
# second of audio, in total and per voice, and the nanoseconds per voice-sample. Then the cost of a
# voice measured in the instance itself (tessaron-voice-cost: thread CPU time of the audio
# callbacks, the INIT and the heavy patch at 1, 8 and 24 voices at 44.1, 48 and 96 kHz, the dearest
# chord-onset callback beside the median one, and the time to create an instance), and a heavy
# chord's onset played again and again, and what a silent instance costs once it rests.
#
#   bench/whole/run.sh [BUILD_FOLDER]      (default: build/release, built here in Release)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${1:-$ROOT/build/release}"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF > /dev/null
cmake --build "$BUILD" --parallel "${JOBS:-3}" --target Tessaron_VST3 tessaron-render tessaron-bench-patch tessaron-voice-cost > /dev/null

BUNDLE="$BUILD/Tessaron_artefacts/Release/VST3/Tessaron.vst3"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# The bundle's data folders point into the scratch folder, the factory set installed there.
export TESSARON_USER_DATA_DIR="$WORK/user"
export TESSARON_SHARED_DATA_DIR="$WORK/shared"
mkdir -p "$TESSARON_SHARED_DATA_DIR/Quorvale/Tessaron"
cp -r "$ROOT/resources/factory/." "$TESSARON_SHARED_DATA_DIR/Quorvale/Tessaron/"
"$BUILD/bench/whole/tessaron-bench-patch" "$ROOT/resources/factory" "$WORK" > /dev/null

printf "%-8s %-6s %-7s %16s %16s %16s\n" "rate" "block" "voices" "ms per s audio" "ms per voice" "ns/voice-sample"
for rate in 44100 48000 96000; do
    for block in 32 128 1024; do
        for voices in 1 8 24; do
            ms=$("$BUILD/tools/tessaron-render" "$BUNDLE" --state "$WORK/bench.state" \
                    --midi "$WORK/voices_$voices.mid" --rate "$rate" --block "$block" --seconds 4 \
                    --out "$WORK/out.wav" | sed -n 's/^time: *\([0-9.]*\) ms.*/\1/p')
            per_voice=$(awk -v m="$ms" -v v="$voices" 'BEGIN { printf "%.2f", m / v }')
            ns=$(awk -v m="$ms" -v v="$voices" -v r="$rate" 'BEGIN { printf "%.1f", m * 1.0e6 / (v * r) }')
            printf "%-8s %-6s %-7s %16s %16s %16s\n" "$rate" "$block" "$voices" "$ms" "$per_voice" "$ns"
        done
    done
done

# INIT and heavy at every rate in 256-sample blocks, and the small buffers where a chord's onset
# must fit its block (32 samples at 48 and 96 kHz).
echo
for case in 44100:256 48000:256 96000:256 48000:32 96000:32; do
    "$BUILD/bench/whole/tessaron-voice-cost" "$ROOT/resources/factory" --patches init,heavy \
        --rate "${case%%:*}" --block "${case##*:}"
    echo
done

# A 24-voice heavy chord's onset played 40 times over: the median and dearest onset callback beside
# the median callback after it, at 256-sample blocks and where the block is shortest.
for case in 48000:256 96000:32; do
    echo "rate ${case%%:*} Hz, host block ${case##*:}"
    "$BUILD/bench/whole/tessaron-voice-cost" "$ROOT/resources/factory" --patches heavy --voices 24 \
        --rate "${case%%:*}" --block "${case##*:}" --onsets 40 | tail -n 1
done

# What a silent instance costs once it rests (a note, then silence until it rests), beside the same
# silence kept awake by a controller message in every block, in the host blocks that cost the most.
for block in 32 256; do
    "$BUILD/bench/whole/tessaron-voice-cost" "$ROOT/resources/factory" --rest --patches init,heavy,fx \
        --block "$block" --seconds 60 | tail -n 4
done

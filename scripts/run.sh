#!/usr/bin/env bash
# Installs what is missing, builds the VST3 bundle in Release, installs the factory set (with the
# user guide, made with pictures of this build's editor) into the
# shared data folder as an installer would, renders a short phrase of notes through the bundle
# (loaded the way a host loads it) into a WAV file, and prints where both are.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh"

BUILD="$ROOT/build/release"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF
cmake --build "$BUILD" --parallel "${JOBS:-$(nproc)}" --target Tessaron_VST3 tessaron-render tessaron-factory

BUNDLE="$BUILD/Tessaron_artefacts/Release/VST3/Tessaron.vst3"
BINARY="$BUNDLE/Contents/x86_64-linux/Tessaron.so"
if ldd -r "$BINARY" 2>&1 | grep -q "undefined symbol"; then
    echo "run: the bundle has undefined symbols" >&2
    ldd -r "$BINARY" 2>&1 | grep "undefined symbol" >&2
    exit 1
fi

# The start patch every fresh instance loads, with its wavetable, and the sound library (the
# wavetables and resonator bodies, computed from their recipes in tools/factory).
"$BUILD/tools/tessaron-factory" install "$ROOT/resources/factory"
# The factory presets and tutorials, made from their recipes (tools/factory/recipes).
rm -rf "$BUILD/factory-library"
"$BUILD/tools/tessaron-factory" library "$BUILD/factory-library"
"$BUILD/tools/tessaron-factory" install "$BUILD/factory-library"
# Module, section and LFO presets, setups and the documents, made from their recipes.
"$BUILD/tools/tessaron-factory" install-content "$ROOT/resources/recipes"
# The user guide, with pictures of this build's editor.
"$ROOT/scripts/make-manual.sh" "$BUILD" "$BUILD/manual/Tessaron Manual.pdf"
"$BUILD/tools/tessaron-factory" install-document "$BUILD/manual/Tessaron Manual.pdf"

WAV="${1:-$BUILD/tessaron-phrase.wav}"
"$BUILD/tools/tessaron-render" "$BUNDLE" --out "$WAV" --rate 48000 --block 512

#!/usr/bin/env bash
# Every #include between folders of src/ must point down the layers: a folder may include its
# own files and those of any folder listed before it here, never one listed after it.
#   check-layers.sh [SRC_DIR]     prints each upward include as FILE:LINE and exits 1 if any
set -euo pipefail

LAYERS="
foundation    signals, properties, logger, release pool, hand-over, helpers, data folders
platform      our own stand-ins for interfaces this platform lacks
dsp           sample-processing primitives: no parameters, state or voices
state         the state tree, its ids, undo, state files, setups
params        parameter definitions, registry, run-time and host parameters
modulation    sources and the modulation system
fx            effect algorithms behind the blocks
blocks        block framework and catalogue
engine        synthesiser, voices, oscillators, wavetables, filters, sequencer, master
presets       preset files, browser model, packs, observers
model         the instrument model, its state part, sections and sub-presets
plugin        the processor and its frame
ui/framework  layout language, kits, colours, look and feel, OpenGL
ui/widgets    widgets, syncers, styles
ui/pages      the editor window and its pages
"

SRC="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../src" && pwd)}"
cd "$SRC"

files=$(find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) | sed 's|^\./||' | sort)
if [ -z "$files" ]; then
    echo "no source files under $SRC"
    exit 1
fi

# shellcheck disable=SC2086
awk -v layers="$LAYERS" '
    BEGIN {
        n = split (layers, rows, "\n")
        count = 0
        for (i = 1; i <= n; ++i)
            if (split (rows[i], w, " ") > 0)
                name[count++] = w[1]
        bad = 0
    }
    function rank (path,    i) {
        for (i = 0; i < count; ++i)
            if (index (path, name[i] "/") == 1)
                return i
        return -1
    }
    FNR == 1 {
        own = rank (FILENAME)
        if (own < 0) {
            print FILENAME ": lies in no layer (add its folder to tests/layers/check-layers.sh)"
            bad = 1
        }
        ++files
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
        target = $0
        sub (/^[^"]*"/, "", target)
        sub (/".*$/, "", target)
        to = rank (target)
        if (own >= 0 && to > own) {
            print FILENAME ":" FNR ": includes \"" target "\", which lies above " name[own] " (in " name[to] ")"
            bad = 1
        }
    }
    END {
        if (! bad)
            print "layers: " files " files, every include points down"
        exit bad
    }
' $files

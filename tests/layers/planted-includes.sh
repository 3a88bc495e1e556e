#!/usr/bin/env bash
# The layer check on small planted trees: it passes a tree whose includes point down and names
# the file and line of an upward include or of a file outside every layer.
set -uo pipefail

CHECK="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/check-layers.sh"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0

plant() {   # plant TREE FILE LINES...
    local tree="$1" file="$2"
    shift 2
    mkdir -p "$(dirname "$WORK/$tree/$file")"
    printf '%s\n' "$@" > "$WORK/$tree/$file"
}

expect() {  # expect TREE STATUS TEXT
    local tree="$1" status="$2" text="$3" out got
    out="$("$CHECK" "$WORK/$tree" 2>&1)"
    got=$?
    if [ "$got" -ne "$status" ] || ! grep -qF -- "$text" <<< "$out"; then
        echo "FAIL $tree: wanted status $status and \"$text\", got status $got:"
        echo "$out"
        failures=$((failures + 1))
    else
        echo "ok   $tree: $text"
    fi
}

plant down engine/Voice.h '#pragma once' '#include "dsp/Biquad.h"' '#include "foundation/Signal.h"' '#include <vector>'
plant down dsp/Biquad.h '#pragma once' '#include "dsp/Buffer.h"'
plant down ui/pages/Page.h '#include "ui/widgets/Slider.h"' '#include "plugin/TheProcessor.h"'
expect down 0 "every include points down"

plant up engine/Voice.h '#pragma once'
plant up dsp/Biquad.h '#pragma once' '' '  #  include "engine/Voice.h"'
expect up 1 'dsp/Biquad.h:3: includes "engine/Voice.h", which lies above dsp (in engine)'

plant ui ui/widgets/Slider.h '#include "ui/pages/Page.h"'
plant ui ui/pages/Page.h '#pragma once'
expect ui 1 'ui/widgets/Slider.h:1: includes "ui/pages/Page.h"'

plant stray misc/Thing.cpp '#include "dsp/Biquad.h"'
plant stray dsp/Biquad.h '#pragma once'
expect stray 1 "misc/Thing.cpp: lies in no layer"

if [ "$failures" -ne 0 ]; then
    echo "$failures planted case(s) misjudged"
    exit 1
fi

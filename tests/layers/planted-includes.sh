#!/usr/bin/env bash
# The layer check on small planted trees: it passes a tree whose includes point down and names
# the file and line of an upward include, of an interface class below the model or of a file
# outside every layer.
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

# Relative and angle-bracket spellings name the same files and are judged the same way.
plant relative engine/Voice.h '#pragma once'
plant relative dsp/Biquad.h '#pragma once' '#include "../engine/Voice.h"'
expect relative 1 'dsp/Biquad.h:2: includes "../engine/Voice.h", which lies above dsp (in engine)'

plant angle engine/Voice.h '#pragma once'
plant angle dsp/Biquad.h '#pragma once' '#include <engine/Voice.h>'
expect angle 1 'dsp/Biquad.h:2: includes <engine/Voice.h>, which lies above dsp (in engine)'

plant sibling ui/pages/Page.h '#pragma once'
plant sibling ui/widgets/Slider.h '#include "../pages/Page.h"'
expect sibling 1 'ui/widgets/Slider.h:1: includes "../pages/Page.h", which lies above ui/widgets (in ui/pages)'

# A name beside the including file is that file, even where a higher layer holds the same path;
# library headers in angle brackets are not the tree's.
plant beside engine/Table.h '#pragma once'
plant beside dsp/engine/Table.h '#pragma once'
plant beside dsp/Osc.h '#include "engine/Table.h"' '#include "./engine/Table.h"' '#include <juce_core/juce_core.h>' '#include <vector>'
expect beside 0 "every include points down"

# Menus, drags and dialogs are the interface's: refused below the model, wherever the line names
# them, and allowed from the model up; comments and forward declarations build nothing.
plant menus modulation/Source.cpp '#include "modulation/Source.h"' 'juce::PopupMenu make_menu();'
expect menus 1 'modulation/Source.cpp:2: uses juce::PopupMenu, which belongs to the interface, above modulation'

plant drags presets/Files.cpp '' '    juce::DragAndDropContainer::performExternalDragDropOfFiles (files, true);'
expect drags 1 'presets/Files.cpp:2: uses juce::DragAndDropContainer'

plant bare engine/Export.h 'struct Drop : FileDragAndDropTarget {};'
expect bare 1 'engine/Export.h:1: uses juce::FileDragAndDropTarget'

plant above model/Menus.cpp 'juce::PopupMenu menu; juce::AlertWindow::showMessageBoxAsync();'
plant above ui/pages/Page.cpp 'juce::FileChooser chooser ("Open");' 'juce::PopupMenu m;'
plant above engine/Voice.h 'namespace juce { class PopupMenu; }' '// shown in a PopupMenu by the page' \
    ' * a DragAndDropContainer starts it' 'juce::PopupMenuLike not_the_class;'
plant above engine/Other.h 'namespace juce' '{' 'class PopupMenu;' '}'
expect above 0 "no interface class below the model"

# A declaration the design fixes in a lower layer names its interface class there, and only there.
plant declared modulation/sources/ModSrcMidi.h 'static juce::PopupMenu make_kind_menu (Callback callback);' \
    'static juce::PopupMenu make_other_menu();'
plant declared_alone modulation/sources/ModSrcMidi.h 'static juce::PopupMenu make_kind_menu (Callback callback);'
expect declared_alone 0 "no interface class below the model"
plant declared modulation/Other.h 'static juce::PopupMenu make_kind_menu (Callback callback);'
expect declared 1 'modulation/Other.h:1: uses juce::PopupMenu'
expect declared 1 'modulation/sources/ModSrcMidi.h:2: uses juce::PopupMenu'

plant stray misc/Thing.cpp '#include "dsp/Biquad.h"'
plant stray dsp/Biquad.h '#pragma once'
expect stray 1 "misc/Thing.cpp: lies in no layer"

if [ "$failures" -ne 0 ]; then
    echo "$failures planted case(s) misjudged"
    exit 1
fi

#!/usr/bin/env bash
# Every #include between folders of src/ must point down the layers: a folder may include its
# own files and those of any folder listed before it here, never one listed after it. Below the
# model the framework's interface-only classes are not used either: menus, drags, drops, dialogs
# and file choosers are the interface's, above the model.
#   check-layers.sh [SRC_DIR]     prints each upward include or interface class as FILE:LINE
#                                 and exits 1 if any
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

# The framework's classes that only an interface uses, refused in every layer below "model".
INTERFACE_ONLY="PopupMenu DragAndDropContainer DragAndDropTarget FileDragAndDropTarget TextDragAndDropTarget AlertWindow NativeMessageBox FileChooser CallOutBox"
# Declarations the design fixes in a lower layer whose definitions live in the interface, as
# FILE:NAME (FILE without its folders, so that a move to a sub-folder keeps it); a line of that
# file naming NAME may name an interface class.
DECLARED_FOR_THE_INTERFACE="ModSrcMidi.h:make_kind_menu"

SRC="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../src" && pwd)}"
cd "$SRC"

files=$(find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) | sed 's|^\./||' | sort)
if [ -z "$files" ]; then
    echo "no source files under $SRC"
    exit 1
fi

# An include is judged by the file it names in the tree, however it is written: "layer/File.h" from
# src/, a path relative to the including file ("File.h", "../engine/Voice.h") or angle brackets
# (<engine/Voice.h>). Quotes look beside the including file first, as the compiler does.
# shellcheck disable=SC2086
awk -v layers="$LAYERS" -v listing="$files" -v interface_only="$INTERFACE_ONLY" \
    -v declared="$DECLARED_FOR_THE_INTERFACE" '
    BEGIN {
        n = split (layers, rows, "\n")
        count = 0
        for (i = 1; i <= n; ++i)
            if (split (rows[i], w, " ") > 0)
                name[count++] = w[1]
        m = split (listing, all, "\n")
        for (i = 1; i <= m; ++i)
            exists[all[i]] = 1
        for (i = 0; i < count; ++i)
            if (name[i] == "model")
                model_rank = i
        k = split (interface_only, classes, " ")
        for (i = 1; i <= k; ++i)
            interface_pattern = interface_pattern (i > 1 ? "|" : "") classes[i]
        interface_pattern = "(^|[^A-Za-z0-9_])(" interface_pattern ")([^A-Za-z0-9_]|$)"
        k = split (declared, pairs, " ")
        for (i = 1; i <= k; ++i)
            if (split (pairs[i], pair, ":") == 2)
                declared_name[pair[1]] = pair[2]
        bad = 0
    }
    function rank (path,    i) {
        for (i = 0; i < count; ++i)
            if (index (path, name[i] "/") == 1)
                return i
        return -1
    }
    # The path with "." and ".." folded away; "" when it climbs out of the tree.
    function normal (path,    parts, k, i, out, depth) {
        k = split (path, parts, "/")
        depth = 0
        for (i = 1; i <= k; ++i) {
            if (parts[i] == "" || parts[i] == ".")
                continue
            if (parts[i] == "..") {
                if (depth == 0)
                    return ""
                --depth
                continue
            }
            out[++depth] = parts[i]
        }
        path = ""
        for (i = 1; i <= depth; ++i)
            path = path (i > 1 ? "/" : "") out[i]
        return path
    }
    function folder (path) {
        if (match (path, /.*\//))
            return substr (path, 1, RLENGTH)
        return ""
    }
    function judge (target, quoted,    beside, resolved, to, shown) {
        resolved = ""
        if (quoted) {
            beside = normal (folder (FILENAME) target)
            if (beside != "" && beside in exists)
                resolved = beside
        }
        if (resolved == "") {
            resolved = normal (target)
            if (! quoted && ! (resolved in exists))
                return                                  # a library header, not one of ours
        }
        to = rank (resolved)
        if (own >= 0 && to > own) {
            shown = quoted ? "\"" target "\"" : "<" target ">"
            print FILENAME ":" FNR ": includes " shown ", which lies above " name[own] " (in " name[to] ")"
            bad = 1
        }
    }
    FNR == 1 {
        own = rank (FILENAME)
        if (own < 0) {
            print FILENAME ": lies in no layer (add its folder to tests/layers/check-layers.sh)"
            bad = 1
        }
        ++files
    }
    # An interface class named below the model, outside comments and forward declarations
    # ("namespace juce { class PopupMenu; }", on one line or with "class PopupMenu;" on a line of
    # its own, builds nothing).
    own >= 0 && own < model_rank && ! /^[ \t]*#/ {
        code = $0
        sub (/\/\/.*$/, "", code)
        if (code ~ /^[ \t]*(\/\*|\*)/ || code ~ /^[ \t]*namespace[ \t]+juce[ \t]*\{[ \t]*class[ \t]+[A-Za-z0-9_]+[ \t]*;[ \t]*\}[ \t]*$/ \
            || code ~ /^[ \t]*class[ \t]+[A-Za-z0-9_]+[ \t]*;[ \t]*$/)
            code = ""
        base = FILENAME
        sub (/.*\//, "", base)
        if ((base in declared_name) && index (code, declared_name[base]) > 0)
            code = ""
        if (match (code, interface_pattern)) {
            shown = substr (code, RSTART, RLENGTH)
            gsub (/[^A-Za-z0-9_]/, "", shown)
            print FILENAME ":" FNR ": uses juce::" shown ", which belongs to the interface, above " name[own]
            bad = 1
        }
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
        target = $0
        sub (/^[^"]*"/, "", target)
        sub (/".*$/, "", target)
        judge(target, 1)
    }
    /^[ \t]*#[ \t]*include[ \t]*</ {
        target = $0
        sub (/^[^<]*</, "", target)
        sub (/>.*$/, "", target)
        judge(target, 0)
    }
    END {
        if (! bad)
            print "layers: " files " files, every include points down, no interface class below the model"
        exit bad
    }
' $files

#!/usr/bin/env bash
# Makes the user guide, "Tessaron Manual.pdf": the text of docs/manual, the references that the
# factory tool takes from the repository (every control of the shipped layout, every module's
# dials, the factory content) and a picture of every page and dialog of the editor as built in
# BUILD, each taken by tessaron-render on a virtual X server. groff (ms, tbl) sets it; the factory
# tool turns each picture into the PDF that groff places.
#
#   scripts/make-manual.sh BUILD OUTPUT.pdf     (BUILD holds the bundle and the tools)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "$1" && pwd)"
OUTPUT="$2"

BUNDLE="$(find "$BUILD/Tessaron_artefacts" -maxdepth 3 -type d -name Tessaron.vst3 | head -n 1)"
FACTORY="$BUILD/tools/tessaron-factory"
RENDER="$BUILD/tools/tessaron-render"
if [ -z "$BUNDLE" ] || [ ! -x "$FACTORY" ] || [ ! -x "$RENDER" ]; then
    echo "make-manual: no bundle or tools in $BUILD" >&2
    exit 1
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tessaron-manual.XXXXXX")"
[ -n "${KEEP_MANUAL_WORK:-}" ] || trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/user" "$WORK/shared" "$WORK/shots" "$WORK/pictures"

# The pictures show an instrument with the whole factory set, in folders of the run's own.
export TESSARON_USER_DATA_DIR="$WORK/user" TESSARON_SHARED_DATA_DIR="$WORK/shared"
"$FACTORY" install "$ROOT/resources/factory" > /dev/null
# The factory presets and tutorials, made from their recipes as the set-up makes them, so that
# the browser's picture shows the library a user installs.
"$FACTORY" library "$WORK/library" > /dev/null
"$FACTORY" install "$WORK/library" > /dev/null
"$FACTORY" install-content "$ROOT/resources/recipes" > /dev/null
"$FACTORY" manual-sources "$ROOT" "$WORK/sources" > /dev/null 2>&1

# shoot PREFIX PRESET NAME[,NAME...]: the editor brought up at each page or dialog in turn.
shoot() {
    local prefix=$1 preset=$2 names=$3
    local args=("$BUNDLE" --editor "$WORK/shots/$prefix.png" --show "$names" --editor-seconds 1.5 --opengl off)
    if [ -n "$preset" ]; then args+=(--preset "$WORK/sources/presets/$preset.tessaron"); fi
    LIBGL_ALWAYS_SOFTWARE=1 "$ROOT/scripts/x-server-run" "-noreset -screen 0 1920x1080x24" "$RENDER" "${args[@]}" > "$WORK/shots/$prefix.log" 2>&1 || {
        echo "make-manual: the pictures of $names were not taken:" >&2
        cat "$WORK/shots/$prefix.log" >&2
        exit 1
    }
}

# Each run has its own X server and spends most of its time waiting for the editor to draw, so
# four lanes of runs go at once, the longest run in a lane of its own.
lanes=()
shoot start "" main,seq_tab,scan_tab,fil_tab,fx1_tab,MAIN_ADSR_tab,preset_dialog,save_dialog,file_exists_dialog,name_alert &
lanes+=($!)
{ shoot sources sources UNI_1_tab,UNI_2_tab,UNI_3_tab,UNI_4_tab,UNI_5_tab && shoot function function UNI_1_tab; } &
lanes+=($!)
{ shoot modules_1 modules_1 fx1_tab && shoot modules_2 modules_2 fx1_tab && shoot modules_3 modules_3 fx1_tab; } &
lanes+=($!)
{ shoot modules_4 modules_4 fx1_tab && shoot modules_5 modules_5 fx1_tab; } &
lanes+=($!)
failed=0
for lane in "${lanes[@]}"; do
    wait "$lane" || failed=1
done
[ "$failed" = 0 ] || exit 1

# Each picture as a PDF of its own size (a plain one groff can place), and its size for the
# text's picture macro.
{
    echo ".ds pic-dir $WORK/pictures"
    for png in "$WORK"/shots/*.png; do
        name="$(basename "$png" .png)"
        width=$(od -An -tu1 -j16 -N4 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
        height=$(od -An -tu1 -j20 -N4 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
        "$FACTORY" picture-pdf "$png" "$WORK/pictures/$name.pdf"
        echo ".nr pic-$name-w $width"
        echo ".nr pic-$name-h $height"
    done
} > "$WORK/sources/pictures.ms"

cd "$WORK/sources"
cp "$ROOT"/docs/manual/*.ms .
# Any warning (a picture the text names but no run took, a table that does not fit) fails.
# The cover names the version the editor and the changelog show.
VERSION="$(sed -n 's/.*product_version_text = "\([^"]*\)".*/\1/p' "$ROOT/src/foundation/app/ProductInfo.h")"
groff -s -ms -t -Tpdf -U -dversion="${VERSION:-unknown}" manual.ms \
    > "$WORK/manual.pdf" 2> "$WORK/groff.log"
if [ -s "$WORK/groff.log" ]; then
    echo "make-manual: groff did not set the guide cleanly:" >&2
    cat "$WORK/groff.log" >&2
    exit 1
fi
mkdir -p "$(dirname "$OUTPUT")"
cp "$WORK/manual.pdf" "$OUTPUT"
echo "manual: $OUTPUT ($(grep -ac '/Type */Page\b' "$OUTPUT") pages)"

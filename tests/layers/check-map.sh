#!/usr/bin/env bash
# Everything the map (docs/ARCHITECTURE.md) names in the code must exist: every file or folder
# path, every file name in its lists, every Class::member. A rename that forgets the map fails here.
# And the map's timer table names every file of src/ that starts a timer, so a new one is listed.
#   check-map.sh [REPO_DIR [MAP]]   prints each name the tree lacks as "map: LINE: NAME" and
#                                   exits 1 if any
# Paths are relative to src/ unless they start with another top folder, as the map says; a path
# without an extension names a source's stem. Spans with a placeholder (<family>, *) are patterns
# and are matched as such; the recipes' Thing and the build tree's outputs are left alone, and
# juce:: and std:: names are the framework's.
set -euo pipefail

REPO="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
MAP="${2:-$REPO/docs/ARCHITECTURE.md}"
cd "$REPO"

TOP_FOLDERS="src tests tools resources docs scripts cmake bench"
missing=0
# The files as they stand on disk (a rename not yet committed counts).
all_files="$(find $TOP_FOLDERS -type f 2>/dev/null | sort)"

report () { echo "map: $1: $2"; missing=1; }

path_exists () # path as the map writes it
{
    local p="$1" first="${1%%/*}" candidate
    case " $TOP_FOLDERS " in
        *" $first "*) candidate="$p" ;;
        *) candidate="src/$p" ;;
    esac
    if [[ "$candidate" == *"<"* || "$candidate" == *"*"* ]]; then
        # A pattern: <word> stands for one path segment, * for any part of a name.
        local regex
        regex="$(printf '%s' "$candidate" | sed -e 's/[.]/\\./g' -e 's/<[^>]*>/[^\/]+/g' -e 's/\*/[^\/]*/g')"
        grep -Eq "^${regex%/}(/|$)" <<<"$all_files"
        return
    fi
    [ -e "$candidate" ] && return 0
    # A class by its source's stem ("fx/delay/StereoDelay2": its .h and .cpp).
    [[ "$candidate" != */ && "${candidate##*/}" != *.* ]] && { [ -e "$candidate.h" ] || [ -e "$candidate.cpp" ]; } && return 0
    # A sub-folder named inside its layer's row ("filters/" under dsp) is any folder of src/ of
    # that name.
    [[ "$p" == */ ]] && grep -q "^src/\(.*/\)\?$p" <<<"$all_files"
}

file_name_exists () { grep -Eq "(^|/)$(printf '%s' "$1" | sed 's/[.]/\\./g')$" <<<"$all_files"; }

member_exists () # Class::member
{
    local cls="${1%%::*}" member="${1#*::}"
    # Written out somewhere as Class::member (a definition or a use), or a member of a class or
    # namespace of that name declared in some source.
    grep -rqwF --include='*.h' --include='*.cpp' -e "$1" src tests tools bench 2>/dev/null && return 0
    local holder
    while IFS= read -r holder; do
        grep -qw -e "$member" "$holder" && return 0
    done < <(grep -rlE --include='*.h' --include='*.cpp' "(class|struct|namespace|enum( class)?) $cls\b" src tests tools bench 2>/dev/null)
    # A name for a template's use ("using WavetableSlot = LockedSharedPtr<...>"): the template's member.
    local target
    target="$(grep -rhoE --include='*.h' "using $cls = [A-Za-z_][A-Za-z0-9_]*" src 2>/dev/null | head -1 | sed 's/.*= //')"
    [ -n "$target" ] && [ "$target" != "$cls" ] && member_exists "$target::$member" && return 0
    return 1
}

lineno=0
while IFS= read -r line; do
    lineno=$((lineno + 1))
    # Names in code spans.
    while IFS= read -r span; do
        span="${span#\`}"; span="${span%\`}"
        [ -n "$span" ] || continue
        case "$span" in
            juce::*|std::*|hn::*|*" "*|*"("*|*"="*|*'"'*|-*|*"\\"*) continue ;;
            # The recipes' placeholders and the build tree's outputs are not in the tree.
            *Thing*|build/*) continue ;;
        esac
        if [[ "$span" =~ ^[A-Za-z_][A-Za-z0-9_]*::~?[A-Za-z_][A-Za-z0-9_]*$ ]]; then
            member_exists "$span" || report "$lineno" "$span"
        elif [[ "$span" == */* ]]; then
            [[ "$span" =~ ^[A-Za-z0-9_.\<\>*/-]+$ ]] || continue
            [[ "$span" == http* ]] && continue
            path_exists "$span" || report "$lineno" "$span"
        elif [[ "$span" =~ ^[A-Za-z0-9_-]+\.(cpp|h|sh|txt|cmake)$ ]]; then
            file_name_exists "$span" || report "$lineno" "$span"
        fi
    done < <(grep -o '`[^`]*`' <<<"$line" || true)
    # File names written out in the flows' lists, outside code spans.
    while IFS= read -r name; do
        [ -n "$name" ] || continue
        file_name_exists "$name" || report "$lineno" "$name"
    done < <(sed 's/`[^`]*`//g' <<<"$line" | grep -oE '\b[A-Z][A-Za-z0-9_]*\.(cpp|h)\b' || true)
done < "$MAP"

# Every file of src/ that starts a timer is named in the timer table (the section "The timers").
timer_section="$(awk '/^#+ [0-9.]* *The timers/ { on = 1; next } on && /^#/ { on = 0 } on' "$MAP")"
while IFS= read -r file; do
    grep -qF "\`${file#src/}\`" <<<"$timer_section" || report "timers" "${file#src/} starts a timer the timer table leaves out"
done < <(grep -rnE --include='*.h' --include='*.cpp' '\bstartTimer(Hz)? *\(' src 2>/dev/null \
             | grep -vE ':[0-9]+: *//|void +([A-Za-z_]+::)?startTimer' | cut -d: -f1 | sort -u)

exit $missing

#!/usr/bin/env bash
# Reports the lines that the style (.clang-format) would write otherwise, and fails when there are
# any. By default only the lines a change touches are judged, so a change does not rewrite lines
# someone else is editing; --all judges every source file of the tree whole, and --fix writes
# every one of them in the style, in place.
#   scripts/check-format.sh [BASE]   the change is everything since BASE (committed, staged or
#                                    not, and new files git does not ignore); BASE defaults to
#                                    where HEAD left main, or HEAD on main itself
#   scripts/check-format.sh --all    every source file git tracks or does not ignore
#   scripts/check-format.sh --fix    formats all of those files in place
#   REPO=dir scripts/check-format.sh the checkout to judge (default: this one)
set -euo pipefail

REPO="${REPO:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$REPO"

FORMAT="$(command -v clang-format-14 || command -v clang-format || true)"
FORMAT_DIFF="$(command -v clang-format-diff-14 || command -v clang-format-diff || true)"
if [ -z "$FORMAT" ] || [ -z "$FORMAT_DIFF" ]; then
    echo "check-format: clang-format is not installed (scripts/setup.sh installs it)" >&2
    exit 2
fi

# The layout and colour texts under resources/ui are the editor's own languages in files named
# .cpp for the resource embedding, not C++.
sources=(-- '*.cpp' '*.h' '*.c' ':(exclude)resources/ui/*')

if [ "${1:-}" = --all ] || [ "${1:-}" = --fix ]; then
    report=""
    while IFS= read -r f; do
        [ -f "$f" ] || continue
        if [ "$1" = --fix ]; then
            "$FORMAT" --style=file -i "$f"
            continue
        fi
        whole="$("$FORMAT" --style=file "$f" | diff -u --label "a/$f" --label "b/$f" "$f" - || true)"
        [ -z "$whole" ] || report+=$'\n'"$whole"
    done < <(git ls-files --cached --others --exclude-standard "${sources[@]}")
    [ "$1" = --fix ] && { echo "check-format: every source file written in the style"; exit 0; }
    if [ -n "${report//[$'\n']/}" ]; then
        echo "check-format: lines of the tree that the style writes otherwise (scripts/check-format.sh --fix writes them):"
        printf '%s\n' "$report"
        exit 1
    fi
    echo "check-format: every source file follows the style"
    exit 0
fi

if [ $# -ge 1 ]; then
    BASE="$1"
elif git rev-parse -q --verify main >/dev/null; then
    BASE="$(git merge-base HEAD main)"
else
    BASE=HEAD
fi

# A hunk that only deletes adds no line (its header reads "+N,0"): dropped, so that the line
# before a deletion is not judged as if the change had written it.
report="$(git diff -U0 --no-color "$BASE" "${sources[@]}" | sed -E '/^@@ [^@]* \+[0-9]+,0 @@/d' \
          | "$FORMAT_DIFF" -p1 -binary "$FORMAT" || true)"

# Files git does not track yet are new: all their lines are the change's.
while IFS= read -r f; do
    [ -n "$f" ] || continue
    whole="$("$FORMAT" --style=file "$f" | diff -u --label "a/$f" --label "b/$f" "$f" - || true)"
    [ -z "$whole" ] || report+=$'\n'"$whole"
done < <(git ls-files --others --exclude-standard "${sources[@]}")

if [ -n "${report//[$'\n']/}" ]; then
    echo "check-format: lines of this change that the style writes otherwise (apply with clang-format-diff -p1 -i):"
    printf '%s\n' "$report"
    exit 1
fi
echo "check-format: the changed lines follow the style"

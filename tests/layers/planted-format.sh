#!/usr/bin/env bash
# The format check judges what a change adds and nothing else: tried on a small planted checkout
# whose committed lines are out of style, a change in style passes, a change out of style fails,
# and so does a new file out of style that git does not track yet; lines a change only deletes
# leave the lines beside them unjudged. Judged whole (--all), the tree fails on the old line out of
# style and passes once --fix has written every file in the style.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
CHECK="$ROOT/scripts/check-format.sh"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

cd "$WORK"
git init -q -b main .
git config user.email planted@example.invalid
git config user.name planted
cp "$ROOT/.clang-format" .
# Out of style from the start: an old line the check must leave alone.
printf 'int old_one(int a){return a;}\n' > a.cpp
# A hand-aligned table of one-liners, which the style would write otherwise.
printf 'int one()   { return 1; }\nint two()   { return 2; }\nint three() { return 3; }\n' > c.cpp
git add . && git commit -qm base

fail=0
expect () # expected-rc what [option]
{
    local rc=0
    REPO="$WORK" bash "$CHECK" ${3:-} >"$WORK/out" 2>&1 || rc=$?
    if [ "$rc" -ne "$1" ]; then
        echo "planted-format: $2: exit $rc, expected $1"; cat "$WORK/out"; fail=1
    fi
}

printf 'int old_one(int a){return a;}\n\nint f (int a)\n{\n    const int b = g (a, 1);\n    return b;\n}\n' > a.cpp
expect 0 "a change in style beside an old line out of style"

printf 'int old_one(int a){return a;}\n\nint f(int a){ return g(a,1); }\n' > a.cpp
expect 1 "a changed line out of style"

git checkout -q a.cpp
printf 'int one()   { return 1; }\nint three() { return 3; }\n' > c.cpp
expect 0 "a line deleted from a table out of style"

git checkout -q c.cpp
printf 'int h(int a){return a;}\n' > b.cpp
expect 1 "a new untracked file out of style"

rm b.cpp
expect 1 "the whole tree, committed lines out of style" --all
REPO="$WORK" bash "$CHECK" --fix > /dev/null
expect 0 "the whole tree once written in the style" --all

exit $fail

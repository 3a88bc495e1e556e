#!/usr/bin/env bash
# Every out-of-line body of a class's member lies in the folder of the header that declares the
# class (in one file or several), so that a reader finds a class whole in one folder. The one
# exception is what the design declares below the model and defines in the interface (the same
# list as check-layers.sh's).
#   check-bodies.sh [SRC_DIR]   prints each body away from its class as
#                               "FILE:LINE: Class::member (declared in FOLDER)" and exits 1 if any
set -euo pipefail

DEFINED_IN_THE_INTERFACE="ModSrcExp::make_kind_menu"

SRC="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../src" && pwd)}"
cd "$SRC"

# "Class folder" for each class or struct a header declares (not a forward declaration); a name
# two headers declare has both folders.
declared="$(grep -rnE --include='*.h' '^[[:space:]]*(class|struct)[[:space:]]+[A-Z][A-Za-z0-9_]*([[:space:]]+final)?[[:space:]]*(:.*)?$' . \
    | sed -E 's|^\./||; s|^([^:]*)/[^/:]*:[0-9]+:[[:space:]]*(class\|struct)[[:space:]]+([A-Za-z0-9_]+).*|\3 \1|' | sort -u)"

# "file line Class::member" of each body: a line at the start of a .cpp whose first "(" follows a
# qualified name; the class is the name's last qualifier.
bodies="$(grep -rnE --include='*.cpp' '^[A-Za-z_][^(]*[A-Z][A-Za-z0-9_]*::~?[A-Za-z_][A-Za-z0-9_]* ?\(' . \
    | grep -vE '^[^:]*:[0-9]+:(return|else|if|for|while|using|typedef|case)[ (]' \
    | sed -E 's|^\./||; s|^([^:]*):([0-9]+):([^(]*[^A-Za-z0-9_:~])?(([A-Za-z_][A-Za-z0-9_]*::)+~?[A-Za-z_][A-Za-z0-9_]*) ?\(.*|\1 \2 \4|' \
    | grep -E '^[^ ]+ [0-9]+ [A-Za-z_:~0-9]+$' || true)"

awk -v declared="$declared" -v allowed="$DEFINED_IN_THE_INTERFACE" '
    BEGIN {
        n = split (declared, rows, "\n")
        for (i = 1; i <= n; ++i)
            if (split (rows[i], w, " ") == 2)
                folders[w[1]] = folders[w[1]] " " w[2] " "
        m = split (allowed, a, " ")
        for (i = 1; i <= m; ++i)
            exempt[a[i]] = 1
        bad = 0
    }
    {
        file = $1; line = $2; name = $3
        k = split (name, part, "::")
        cls = part[k - 1]
        member = cls "::" part[k]
        if (! (cls in folders) || (member in exempt))
            next
        folder = file; sub (/\/[^\/]*$/, "", folder)
        if (index (folders[cls], " " folder " ") == 0)
        {
            where = folders[cls]; gsub (/^ +| +$/, "", where); gsub (/  +/, ", ", where)
            print file ":" line ": " member " (declared in " where ")"
            bad = 1
        }
    }
    END { exit bad }
' <<<"$bodies"

#!/usr/bin/env bash
# What a chord struck in one callback costs: tessaron-voice-cost strikes 24 notes of INIT, the start
# patch and the heavy patch 30 times over, at 96 kHz in host blocks of 32 and at 48 kHz in blocks
# of 64, pinned to one core, and the runs alternate between the two so that the machine's load
# falls on both alike. Prints per rate, block and patch the medians over the runs of: the dearest
# callback of a strike (median of the 30), the worst strike, the worst after the first, the first
# strike of the instance, and the strike after 5 s in which the instance rested; in microseconds,
# beside the budget a callback has (the block's length of audio). Given a second build, the two
# take turns run by run, so that the machine's load falls on both alike, and each has its table.
#
#   bench/whole/strikes.sh [BUILD_FOLDER [OTHER_BUILD_FOLDER]]   (default: build/release, built
#                                                                here in Release)
#   RUNS=N runs per configuration (default 7); CORE=N the core to pin to (default 1).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${1:-$ROOT/build/release}"

if [[ ! -x "$BUILD/bench/whole/tessaron-voice-cost" ]]; then
    cmake --preset release > /dev/null
    cmake --build "$BUILD" --parallel "${JOBS:-3}" --target tessaron-voice-cost > /dev/null
fi

BUILDS=("$BUILD")
[[ $# -ge 2 ]] && BUILDS+=("$2")
RAW=()
for ((b = 0; b < ${#BUILDS[@]}; ++b)); do RAW+=("$(mktemp)"); done
trap 'rm -f "${RAW[@]}"' EXIT
for ((run = 0; run < ${RUNS:-7}; ++run)); do
    for ((b = 0; b < ${#BUILDS[@]}; ++b)); do
        for config in "96000 32" "48000 64"; do
            read -r rate block <<< "$config"
            taskset -c "${CORE:-1}" "${BUILDS[b]}/bench/whole/tessaron-voice-cost" "$ROOT/resources/factory" --rate "$rate" \
                --block "$block" --voices 24 --onsets 30 --patches init,start,heavy 2>&1 |
                awk -v config="$rate/$block" '
                    /onsets: onset callback median/ { ++patch; median = $8; worst = $11; later = $17; sub (/,/, "", worst); sub (/;/, "", later) }
                    /the first onset/ { print config, patch, median, worst, later, $4, $(NF - 4) }' >> "${RAW[b]}"
        done
    done
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((b = 0; b < ${#BUILDS[@]}; ++b)); do
[[ ${#BUILDS[@]} -gt 1 ]] && echo "${BUILDS[b]}"
python3 - "${RAW[b]}" "${RUNS:-7}" << 'PY'
import collections, statistics, sys
names = {'1': 'INIT', '2': 'start', '3': 'heavy'}
runs = collections.defaultdict(list)
for line in open(sys.argv[1]):
    config, patch, *figures = line.split()
    runs[(config, patch)].append([float(x) for x in figures])
print('24-note strikes, us, medians over %s runs' % sys.argv[2])
print('%-10s %-6s %7s %8s %8s %12s %8s %8s' % ('rate/block', 'patch', 'budget', 'median', 'worst', 'worst later', 'first', 'rested'))
for (config, patch), values in runs.items():
    rate, block = (int(x) for x in config.split('/'))
    m = [statistics.median(v[i] for v in values) for i in range(5)]
    print('%-10s %-6s %7.0f %8.1f %8.1f %12.1f %8.1f %8.1f' % (config, names[patch], 1.0e6 * block / rate, *m))
PY
done

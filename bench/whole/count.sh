#!/usr/bin/env bash
# Instruction counts of the voice through the built VST3 bundle, with valgrind's callgrind: counts
# repeat to a hundredth of a percent where times on a shared machine swing by half, so the next
# change can be compared by count. tessaron-render hosts the bundle and plays 2 s at 48 kHz in host
# blocks of 256 with 1 note held and with the notes of each span held; only the host's audio
# callbacks are counted. Prints, per patch (INIT, the start patch, the heavy patch: INIT with
# unison 3, both filters and the resonator; the rolling patch: INIT with an LFO rolling the scan
# and the secondary oscillator on):
#   - for each span 1->N, the instructions per added voice-sample (the N-note count less the
#     1-note count, over N - 1 voices' samples) and the same per voice and 32-sample sub-block;
#     the spans that cross into a new group of voices (9, 17) show what a voice alone costs;
#   - the functions that make up the added voice over the first span, instructions per added
#     voice-sample each (its own instructions, not its callees').
# And for a resting instance (a short note of INIT, then silence until it rests): the instructions
# per sample of the whole callback and of the instance's own processBlock (the rest is the host's
# layer), from two lengths of silence, so that what the note and the wait to rest cost drops out.
#
#   bench/whole/count.sh [BUILD_FOLDER] [PATCHES]   (default: build/release, built here in Release;
#                                                     PATCHES: init,start,heavy,rolling,rest)
#   RATE=HZ the host's rate (default 48000); SPANS=N,N,... the note counts (2 to 24; default
#   8,9,16,17,24); KERNELS=N shows the N dearest
#   functions (default 25); KEEP=DIR keeps the callgrind files there.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${1:-$ROOT/build/release}"
PATCHES="${2:-init,start,heavy,rolling,rest}"
KERNELS="${KERNELS:-25}"
IFS=',' read -r -a voices <<< "${SPANS:-8,9,16,17,24}"

command -v valgrind > /dev/null || { echo "count.sh: valgrind is not installed (scripts/setup.sh)" >&2; exit 1; }

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF > /dev/null
cmake --build "$BUILD" --parallel "${JOBS:-3}" --target Tessaron_VST3 tessaron-render tessaron-bench-patch > /dev/null

BUNDLE="$BUILD/Tessaron_artefacts/Release/VST3/Tessaron.vst3"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
OUT="${KEEP:-$WORK}"
mkdir -p "$OUT"

export TESSARON_USER_DATA_DIR="$WORK/user"
export TESSARON_SHARED_DATA_DIR="$WORK/shared"
mkdir -p "$TESSARON_SHARED_DATA_DIR/Quorvale/Tessaron"
cp -r "$ROOT/resources/factory/." "$TESSARON_SHARED_DATA_DIR/Quorvale/Tessaron/"
"$BUILD/bench/whole/tessaron-bench-patch" "$ROOT/resources/factory" "$WORK" > /dev/null

RATE="${RATE:-48000}"
BLOCK=256
SECONDS_HELD=2

# Counts only inside the host's call of the instance's processBlock (the VST3 layer included).
count () # STATE MIDI SECONDS NAME
{
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*VST3PluginInstance::processBlock*' \
        --callgrind-out-file="$OUT/$4.cg" \
        "$BUILD/tools/tessaron-render" "$BUNDLE" --state "$1" --midi "$2" --rate "$RATE" --block "$BLOCK" \
        --seconds "$3" --out "$WORK/out.wav" > /dev/null 2> "$WORK/$4.log" \
        || { cat "$WORK/$4.log" >&2; exit 1; }
}

state_of () { case "$1" in init) echo "$WORK/init.state" ;; start) echo "$WORK/start.state" ;; heavy) echo "$WORK/bench.state" ;; rolling) echo "$WORK/rolling.state" ;; esac; }

IFS=',' read -r -a names <<< "$PATCHES"
for patch in "${names[@]}"; do
    if [ "$patch" = rest ]; then
        # 12 s and 22 s of a short note of INIT and silence: the instance rests well before 12 s.
        count "$WORK/init.state" "$WORK/short_note.mid" 12 rest_12
        count "$WORK/init.state" "$WORK/short_note.mid" 22 rest_22
        /usr/bin/env python3 - "$OUT/rest_12.cg" "$OUT/rest_22.cg" "$((10 * RATE))" << 'EOF'
import re, subprocess, sys
def inclusive(path):
    text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", path],
                          capture_output=True, text=True, check=True).stdout
    total = int(re.search(r"^([\d,]+) \(100\.0%\)\s+PROGRAM TOTALS", text, re.M).group(1).replace(",", ""))
    ours = 0
    for line in text.splitlines():
        m = re.match(r"^\s*([\d,]+) \([^)]*\)\s+\S*?:(.*)$", line)
        if m and re.search(r"tessaron::PluginProcessor::processBlock\(juce::AudioBuffer<float>", m.group(2)):
            ours = max(ours, int(m.group(1).replace(",", "")))
    return total, ours
a, b = inclusive(sys.argv[1]), inclusive(sys.argv[2])
samples = int(sys.argv[3])
print("resting instance: %.1f instructions per sample in the callback, %.1f of them the instance's processBlock"
      % ((b[0] - a[0]) / samples, (b[1] - a[1]) / samples))
EOF
        continue
    fi
    state="$(state_of "$patch")"
    [ -n "$state" ] || { echo "count.sh: no patch $patch" >&2; exit 2; }
    count "$state" "$WORK/voices_1.mid" "$SECONDS_HELD" "${patch}_1"
    spans=()
    for n in "${voices[@]}"; do
        [ "$n" -ge 2 ] && [ "$n" -le 24 ] || { echo "count.sh: SPANS takes 2 to 24 notes, not $n" >&2; exit 2; }
        count "$state" "$WORK/voices_$n.mid" "$SECONDS_HELD" "${patch}_$n"
        spans+=("$n=$OUT/${patch}_$n.cg")
    done
    /usr/bin/env python3 - "$patch" "$OUT/${patch}_1.cg" "$((SECONDS_HELD * RATE))" "$KERNELS" "${spans[@]}" << 'EOF'
import re, subprocess, sys
patch, one, samples, shown = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
spans = [(int(a.split("=", 1)[0]), a.split("=", 1)[1]) for a in sys.argv[5:]]
def functions(path):
    text = subprocess.run(["callgrind_annotate", "--threshold=100", path],
                          capture_output=True, text=True, check=True).stdout
    total = int(re.search(r"^([\d,]+) \(100\.0%\)\s+PROGRAM TOTALS", text, re.M).group(1).replace(",", ""))
    own = {}
    for line in text.splitlines():
        m = re.match(r"^\s*([\d,]+) \([^)]*\)\s+(?:\S*?:)?(\S.*?)(?: \[[^\]]*\])?$", line)
        if m and "PROGRAM TOTALS" not in line:
            name = m.group(2)
            own[name] = own.get(name, 0) + int(m.group(1).replace(",", ""))
    return total, own
t1, f1 = functions(one)
print("%-6s one voice: %.1f instructions a sample" % (patch, t1 / samples))
for k, (n, path) in enumerate(spans):
    tn, fn = functions(path)
    voice_samples = samples * (n - 1)
    per = (tn - t1) / voice_samples
    print("%-6s 1->%-2d %7.1f instructions per added voice-sample, %8.0f per voice and sub-block of 32"
          % (patch, n, per, per * 32))
    # The functions that make up the added voice, over the first span.
    if k == 0:
        rows = sorted(((fn.get(f, 0) - f1.get(f, 0)) / voice_samples, f) for f in set(f1) | set(fn))
        rows.reverse()
        for cost, name in rows[:shown]:
            if abs(cost) >= 0.05:
                print("   %7.1f  %s" % (cost, name[:150]))
EOF
done

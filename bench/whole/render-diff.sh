#!/usr/bin/env bash
# How far one build's sound lies from another's: every factory preset rendered through two VST3
# bundles (the first one twice, to tell the presets that render alike every time from those whose
# random sources or free-running modulation differ from run to run), 3 s at 48 kHz (or RATE) in
# host blocks of 256 with 1 note and with 9 notes held from the start, and for each render the
# largest sample difference between the bundles in dBFS (-999: the same samples) and the first
# bundle's peak.
# The presets read their wavetables and bodies from a shared data folder made here from
# resources/factory and the library that BUILD_FOLDER's tessaron-factory makes.
#
#   bench/whole/render-diff.sh BEFORE.vst3 AFTER.vst3 [BUILD_FOLDER]   (default: build/release)
#   NOTES=N,N,... the note counts (default 1,9); JOBS=N renders at once (default 2); RATE=HZ the rate;
#   ONLY=TEXT only the presets whose path holds TEXT.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BEFORE="$1"
AFTER="$2"
BUILD="${3:-$ROOT/build/release}"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
SHARED="$WORK/shared/Quorvale/Tessaron"
mkdir -p "$SHARED" "$WORK/renders"
cp -r "$ROOT/resources/factory/." "$SHARED/"
"$BUILD/tools/tessaron-factory" library "$SHARED" > /dev/null
"$BUILD/bench/whole/tessaron-bench-patch" "$ROOT/resources/factory" "$WORK" > /dev/null

midis=()
IFS=',' read -r -a notes <<< "${NOTES:-1,9}"
for n in "${notes[@]}"; do midis+=("$WORK/voices_$n.mid"); done

/usr/bin/env python3 - "$BUILD/tools/tessaron-render" "$BEFORE" "$AFTER" "$WORK/shared" "$WORK/renders" "${JOBS:-2}" \
    "${RATE:-48000}" "${midis[@]}" << 'PY'
import array, concurrent.futures, math, os, subprocess, sys
render, before, after, shared, out, jobs, rate = sys.argv[1:8]
midis = sys.argv[8:]
presets = sorted(os.path.join(root, f) for root, _, files in os.walk(shared) for f in files if f.endswith('.tessaron'))
presets = [p for p in presets if os.environ.get('ONLY', '') in p]

def samples(path):
    data = open(path, 'rb').read()
    i, fmt = 12, None
    while i < len(data):
        kind, size = data[i:i + 4], int.from_bytes(data[i + 4:i + 8], 'little')
        if kind == b'fmt ':
            fmt = (int.from_bytes(data[i + 8:i + 10], 'little'), int.from_bytes(data[i + 22:i + 24], 'little'))
        if kind == b'data':
            assert fmt == (3, 32), 'not 32-bit float: %s' % path
            a = array.array('f')
            a.frombytes(data[i + 8:i + 8 + size])
            return a
        i += 8 + size + (size & 1)
    raise RuntimeError('no samples in ' + path)

def take(bundle, preset, midi, tag):
    path = os.path.join(out, '%d_%s.wav' % (hash((preset, midi)) & 0xffffff, tag))
    env = dict(os.environ, TESSARON_SHARED_DATA_DIR=shared, TESSARON_USER_DATA_DIR=os.path.join(out, 'user_' + tag))
    subprocess.run([render, bundle, '--preset', preset, '--midi', midi, '--rate', rate, '--block', '256', '--seconds', '3',
                    '--out', path], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    x = samples(path)
    os.remove(path)
    return x

def compare(job):
    preset, midi = job
    first, again, other = take(before, preset, midi, 'a'), take(before, preset, midi, 'b'), take(after, preset, midi, 'c')
    worst = max((abs(p - q) for p, q in zip(first, other)), default=0.0) if len(first) == len(other) else float('inf')
    return preset, midi, first == again, worst, max((abs(p) for p in first), default=0.0)

with concurrent.futures.ThreadPoolExecutor(int(jobs)) as pool:
    for preset, midi, alike, worst, peak in pool.map(compare, [(p, m) for p in presets for m in midis]):
        print('%-56s %-13s %-6s %8.1f dBFS  (peak %.3f)' % (os.path.relpath(preset, os.path.join(shared, 'Quorvale', 'Tessaron'))[-56:], os.path.basename(midi),
              'alike' if alike else 'varies', -999.0 if worst == 0 else 20 * math.log10(worst), peak), flush=True)
PY

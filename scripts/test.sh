#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite with CTest.
#   ASAN=1 scripts/test.sh     the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   TSAN=1 scripts/test.sh     the same under ThreadSanitizer (cannot be combined with ASAN=1)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh"

JOBS="${JOBS:-$(nproc)}"
if [ "${ASAN:-0}" = "1" ] && [ "${TSAN:-0}" = "1" ]; then
    echo "ASAN=1 and TSAN=1 cannot be combined" >&2
    exit 2
fi

if [ "${ASAN:-0}" = "1" ]; then
    BUILD="$ROOT/build/asan"
    EXTRA=(-DASAN=ON)
    # intercept_tls_get_addr=0: this compiler's runtime takes a dynamic TLS block that happens to
    # start 16 bytes into a page for an old C library's block with a header, reads a range out of
    # the two words before it, and the leak check's thread walk then dies on it ("Tracer caught
    # signal 11"). The plug-in's thread-locals are dynamic TLS, so a long run meets it sooner or later.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$ROOT/tests/sanitizers/ubsan.supp}"
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/tests/sanitizers/lsan.supp}"
elif [ "${TSAN:-0}" = "1" ]; then
    BUILD="$ROOT/build/tsan"
    EXTRA=(-DTSAN=ON)
    export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/sanitizers/tsan.supp}"
else
    BUILD="$ROOT/build/tests"
    EXTRA=()
fi

# The benchmarks are not tests: the suite's build leaves them out (configure with
# -DTESSARON_BUILD_BENCH=ON, the project's default, to build them).
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARON_BUILD_TESTS=ON \
    -DTESSARON_BUILD_BENCH=OFF "${EXTRA[@]}"
# The build stays silent: a compiler warning fails the run. ccache hands out a cached object's
# warnings again, so a warm build is judged as a fresh one is.
BUILD_LOG="$(mktemp)"
trap 'rm -f "$BUILD_LOG"' EXIT
cmake --build "$BUILD" --parallel "$JOBS" 2>&1 | tee "$BUILD_LOG"
if grep -q "warning:" "$BUILD_LOG"; then
    echo "test.sh: the build printed warnings (a fresh build is silent):" >&2
    grep "warning:" "$BUILD_LOG" >&2
    exit 1
fi

# Editor tests need a display: a virtual one with Mesa's software OpenGL. The server must not
# reset when its last client leaves: many short test processes come and go, and one that connects
# while the server resets has its connection closed under it.
export LIBGL_ALWAYS_SOFTWARE=1
cd "$BUILD"
"$ROOT/scripts/x-server-run" "-noreset -screen 0 1920x1080x24" ctest --output-on-failure --parallel "$JOBS" --timeout 900

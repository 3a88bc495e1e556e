#include "dsp/core/VectorDispatch.h"

#include <algorithm>
#include <cstdlib>

namespace tessaron
{

namespace
{
int detect() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma") && __builtin_cpu_supports ("bmi2")
        && __builtin_cpu_supports ("f16c") && __builtin_cpu_supports ("sse4.2") && __builtin_cpu_supports ("pclmul")
        && __builtin_cpu_supports ("aes"))
        return 3;
    if (__builtin_cpu_supports ("sse4.2") && __builtin_cpu_supports ("pclmul") && __builtin_cpu_supports ("aes"))
        return 2;
    if (__builtin_cpu_supports ("ssse3"))
        return 1;
#endif
    return 0;
}

// TESSARON_VECTOR_LEVEL (0 to 3) lowers the choice, never raises it past what the machine runs:
// the tests run every kernel's narrower builds this way on a machine that would pick the widest.
int capped (int level) noexcept
{
    const char* cap = std::getenv ("TESSARON_VECTOR_LEVEL");
    if (cap == nullptr || cap[0] < '0' || cap[0] > '3' || cap[1] != '\0')
        return level;
    return std::min (level, cap[0] - '0');
}
} // namespace

// Asked afresh on every call (a few reads once the CPU model is filled in), so that kernels may
// choose while the library's static objects are still being made.
int vector_level() noexcept
{
    return capped (detect());
}

const char* vector_level_name() noexcept
{
    static const char* const names[] = { "scalar", "SSSE3", "SSE4", "AVX2" };
    return names[vector_level()];
}

} // namespace tessaron

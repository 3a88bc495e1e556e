#pragma once

// Run-time choice among the builds of a vector kernel. A kernel file compiles its functions once
// per instruction set with Highway's foreach_target (tessaron::N_AVX2::Fn, N_SSE4::Fn, ...);
// TESSARON_VECTOR_CHOICE (Fn), used after HWY_ONCE in that file, gives the build for the widest
// set this machine runs. The machine is asked once, by CPUID: no library, no allocation, so the
// choice can be made wherever the kernel is first needed.

namespace tessaron
{

// 3: AVX2 with FMA, BMI2 and F16C (what Highway's AVX2 build assumes); 2: SSE4.2 with PCLMUL and
// AES (its SSE4 build); 1: SSSE3; 0: none of them.
int vector_level() noexcept;
const char* vector_level_name() noexcept;

template <typename Fn>
Fn vector_pick (Fn avx2, Fn sse4, Fn ssse3, Fn base) noexcept
{
    const int level = vector_level();
    if (level >= 3 && avx2 != nullptr)
        return avx2;
    if (level >= 2 && sse4 != nullptr)
        return sse4;
    if (level >= 1 && ssse3 != nullptr)
        return ssse3;
    return base;
}

} // namespace tessaron

#if defined(HWY_TARGETS)
#if HWY_TARGETS & HWY_AVX2
#define TESSARON_IF_AVX2(x) x
#else
#define TESSARON_IF_AVX2(x) nullptr
#endif
#if HWY_TARGETS & HWY_SSE4
#define TESSARON_IF_SSE4(x) x
#else
#define TESSARON_IF_SSE4(x) nullptr
#endif
#if HWY_TARGETS & HWY_SSSE3
#define TESSARON_IF_SSSE3(x) x
#else
#define TESSARON_IF_SSSE3(x) nullptr
#endif
#if HWY_TARGETS & HWY_SCALAR
#define TESSARON_BASE_NS N_SCALAR
#else
#define TESSARON_BASE_NS N_EMU128
#endif
#define TESSARON_VECTOR_CHOICE(name)                                                                                             \
    ::tessaron::vector_pick<decltype (&TESSARON_BASE_NS::name)> (TESSARON_IF_AVX2 (&N_AVX2::name),                               \
                                                                 TESSARON_IF_SSE4 (&N_SSE4::name),                               \
                                                                 TESSARON_IF_SSSE3 (&N_SSSE3::name), &TESSARON_BASE_NS::name)
#endif

/*
 * Describes the processor's vector-instruction sets for the log and tells whether the processor
 * meets the build's requirement. The flags are gathered in a SimdLevels first, so the choice of
 * the best name can also be made for any given set of flags.
 */
#include "foundation/app/SimdCheck.h"

namespace tessaron
{

juce::String plugin_variant_message()
{
    return juce::String ("Plugin variant expects CPU with ") + "SSE" + " using " + "4" + " floats per instruction. ";
}

SimdLevels SimdLevels::of_this_cpu()
{
    using S = juce::SystemStats;

    SimdLevels levels;
    levels.neon = S::hasNeon();
    levels.avx2 = S::hasAVX2();
    levels.avx = S::hasAVX();
    levels.sse42 = S::hasSSE42();
    levels.sse41 = S::hasSSE41();
    levels.ssse3 = S::hasSSSE3();
    levels.sse3 = S::hasSSE3();
    levels.sse2 = S::hasSSE2();
    return levels;
}

juce::String best_simd_level_name (const SimdLevels& l)
{
    // The order decides, since the first offered entry wins: with sse2, sse42 and avx set the
    // result is "AVX".
    const std::pair<bool, const char*> best_first[] = {
        { l.neon, "NEON" },   { l.avx2, "AVX2" },   { l.avx, "AVX" },   { l.sse42, "SSE42" },
        { l.sse41, "SSE41" }, { l.ssse3, "SSSE3" }, { l.sse3, "SSE3" }, { l.sse2, "SSE2" },
    };

    for (const auto& [offered, name] : best_first)
        if (offered)
            return name;

    return "unknown";
}

juce::String best_simd_level_name()
{
    return best_simd_level_name (SimdLevels::of_this_cpu());
}

juce::String cpu_simd_message()
{
    return "CPU supports SIMD with " + best_simd_level_name() + " standard.";
}

bool cpu_supports_plugin_variant()
{
    // Must agree with the requirement named in plugin_variant_message, as the log header prints
    // both.
    return juce::SystemStats::hasSSE();
}

} // namespace tessaron

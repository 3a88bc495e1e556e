#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** What the signal processing of this build expects of the processor. */
juce::String plugin_variant_message();

/** The vector-instruction sets a processor may offer, as the framework's CPU information reports
    them. */
struct SimdLevels
{
    bool neon = false, avx2 = false, avx = false, sse42 = false, sse41 = false, ssse3 = false, sse3 = false, sse2 = false;

    /** What this machine's processor offers. */
    static SimdLevels of_this_cpu();
};

/** The best of the given sets: "NEON", "AVX2", "AVX", "SSE42", "SSE41", "SSSE3", "SSE3" or "SSE2",
    best first; "unknown" when none is offered. */
juce::String best_simd_level_name (const SimdLevels& levels);
/** The best set this machine's processor offers. */
juce::String best_simd_level_name();

/** The best vector-instruction set the processor supports, as a log text. */
juce::String cpu_simd_message();

/** Whether the processor can run this build's signal processing. */
bool cpu_supports_plugin_variant();

} // namespace tessaron

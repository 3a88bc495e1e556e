#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** What the signal processing of this build expects of the processor. */
juce::String plugin_variant_message();

/** The best vector-instruction set the processor supports, as a log text. */
juce::String cpu_simd_message();

/** Whether the processor can run this build's signal processing. */
bool cpu_supports_plugin_variant();

} // namespace tessaron

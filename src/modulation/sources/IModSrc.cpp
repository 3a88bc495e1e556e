#include "modulation/sources/IModSrc.h"

#include <cmath>

namespace tessaron
{

IModSrc::IModSrc (juce::String uuid_, ISynth* synth_)
    : uuid (std::move (uuid_)),
      synth (synth_)
{
}

IModSrc::~IModSrc() = default;

float IModSrc::test_sine() const
{
    // A source that never reached the provider has no counter: it stands still at 0.
    if (sample_counter == nullptr)
        return 0.0f;

    const float c = (float) sample_counter->load (std::memory_order_relaxed);
    return std::sin (c / 44100.0f);
}

float IModSrc::get_voice_value (int)
{
    return test_sine();
}

float IModSrc::get_value()
{
    return test_sine();
}

void IModSrc::publish_shown_value()
{
    shown_value.store (get_value(), std::memory_order_relaxed);
    shown_bipolar.store (is_bipolar(), std::memory_order_relaxed);
}

} // namespace tessaron

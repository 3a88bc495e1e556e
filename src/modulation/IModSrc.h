#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** A modulation source as the offset sums read it: one value per voice (by the voice's
    index), one global value and a display value. */
class IModSrc
{
public:
    virtual ~IModSrc() = default;

    virtual float get_voice_value (int voice) = 0;
    virtual float get_value() = 0;
    virtual float get_display_value() { return get_value(); }
};

} // namespace tessaron

#pragma once

namespace tessaron
{

/** What a modulation offset reads of its source: one value per voice (by the voice's index),
    the global value and the value the interface shows. The modulation sources implement it;
    the parameters see nothing else of them. Read on the audio thread. */
class ModValueSource
{
public:
    virtual ~ModValueSource() = default;

    virtual float get_voice_value (int voice) = 0;
    virtual float get_value() = 0;
    virtual float get_display_value() = 0;
};

} // namespace tessaron

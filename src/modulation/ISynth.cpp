/*
 * Answers mono-play questions from the mono note state, turning a voice index outside the voice
 * list into no_voice, so that any other result can index the list.
 */
#include "modulation/ISynth.h"

#include "modulation/sources/MonoNoteState.h"

namespace tessaron
{

bool ISynth::is_mono()
{
    return get_mono_state().is_on();
}

int ISynth::get_mono_voice()
{
    const auto& mono = get_mono_state();
    const int v = mono.get_sounding_voice();
    return mono.is_on() && v >= 0 && v < get_voice_count() ? v : no_voice;
}

int ISynth::get_mono_current_voice()
{
    const auto& mono = get_mono_state();
    const int v = mono.get_current_voice();
    return mono.is_on() && v >= 0 && v < get_voice_count() ? v : no_voice;
}

} // namespace tessaron

/*
 * Turns the key each voice was started with into a modulation value and keeps it in one slot per
 * voice. Starting and processing a voice both go through update, which places the note on the
 * keyboard and looks that position up in the curve stored on the tree. Readers only fetch the
 * stored slots. In mono play they are redirected to the current voice of the mono note state.
 */
#include "modulation/sources/ModSrcUniKbd.h"

#include "foundation/text/KeyboardLayout.h"
#include "modulation/ISynth.h"
#include "modulation/curves/LinearCurve.h"
#include "modulation/sources/ModSrcOutput.h"
#include "modulation/sources/MonoNoteState.h"
#include "state/StateIds.h"

namespace tessaron
{

ModSrcUniKbd::ModSrcUniKbd (juce::ValueTree tree_, juce::String uuid_, ISynth* synth_)
    : IModSrc (std::move (uuid_), synth_),
      tree (std::move (tree_)),
      values ((size_t) (synth_ != nullptr ? synth_->get_voice_count() : 24), 0.0f)
{
    post_voice_idle = true; // post_process_voice is the empty default
    assign_source_index (*this, tree);

    // An existing curve is kept; the default is written before the curve object is built on the
    // same property.
    if (! tree.hasProperty (ids::UNI_KBD_CURVE))
        tree.setProperty (ids::UNI_KBD_CURVE, LinearCurveData::make_default().to_var(), nullptr);

    curve = std::make_shared<LinearCurve> (tree, ids::UNI_KBD_CURVE);
}

ModSrcUniKbd::~ModSrcUniKbd() = default;

juce::Identifier ModSrcUniKbd::get_curve_id()
{
    return ids::UNI_KBD_CURVE;
}

float ModSrcUniKbd::key_position (int note) noexcept
{
    return key_span (note, keyboard_white_key_width, keyboard_black_key_factor).centre();
}

void ModSrcUniKbd::update (int voice)
{
    if (voice < 0 || voice >= (int) values.size() || synth == nullptr)
        return;

    const auto note = synth->get_voice_note (voice);
    // A voice without a starting note keeps the value it had, so its slot is not pulled to 0.
    if (note.initial_note < 0)
        return;

    values[(size_t) voice] = curve->get_value (key_position (note.initial_note));
}

void ModSrcUniKbd::start_voice (int voice)
{
    update (voice);
}
void ModSrcUniKbd::process_voice (int voice, int)
{
    update (voice);
}

int ModSrcUniKbd::reported_voice (int voice)
{
    if (synth == nullptr || ! synth->is_mono())
        return voice;

    const int current = synth->get_mono_state().get_current_voice();
    return current >= 0 ? current : voice;
}

float ModSrcUniKbd::get_voice_value (int voice)
{
    const int v = reported_voice (voice);
    return v >= 0 && v < (int) values.size() ? values[(size_t) v] : 0.0f;
}

float ModSrcUniKbd::get_value()
{
    if (synth != nullptr && synth->is_mono())
    {
        const int current = synth->get_mono_state().get_current_voice();
        if (current >= 0)
            return current < (int) values.size() ? values[(size_t) current] : 0.0f;
    }

    // Reached in poly play, and in mono play while no voice is current.
    return max_active_voice_value (*this, values);
}

} // namespace tessaron

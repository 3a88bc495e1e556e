/*
 * Turns a parameter's modulated value into a source value, per voice or globally, by way of an
 * output stage. Each processing step stores the parameter's value as the stage's raw input and
 * then advances the stage; a voice read stores it once more, so it follows the parameter even when
 * steps were skipped. The macro adds nothing further, while the function source gives the stage a
 * curve and a rise and fall slew and shifts the result afterwards when bipolar.
 */
#include "modulation/sources/ModSrcMacro.h"

#include "modulation/ISynth.h"
#include "modulation/curves/LinearCurve.h"
#include "params/PluginParam.h"
#include "state/StateIds.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tessaron
{

namespace
{
// A rate of -1.0 means none is known yet; the stage is then prepared later by set_sample_rate.
void prepare_when_rate_known (ISynth* synth, ModSrcOutput& output)
{
    if (synth != nullptr && synth->get_sample_rate() != -1.0)
        output.prepare (synth->get_sample_rate());
}
} // namespace

//==============================================================================
ModSrcMacroBase::ModSrcMacroBase (juce::ValueTree tree_, juce::String uuid_, ISynth* synth_)
    : IModSrc (std::move (uuid_), synth_),
      tree (std::move (tree_)),
      output (synth_, this)
{
    post_voice_idle = true; // post_process_voice is the empty default
}

ModSrcMacroBase::~ModSrcMacroBase() = default;

float ModSrcMacroBase::param_value (int voice) const
{
    if (param == nullptr)
        return 0.0f;

    // A negative voice selects the modulation that belongs to no voice.
    return voice >= 0 ? param->get_voice_modulated_value (voice) : param->get_modulated_value();
}

void ModSrcMacroBase::start_voice (int voice)
{
    if (synth != nullptr)
        synth->update_voice_offsets (voice);

    output.start_voice (voice);
}

void ModSrcMacroBase::release_voice (int voice)
{
    output.release_voice (voice);
}

void ModSrcMacroBase::process_voice (int voice, int n)
{
    // The raw value must be stored before the step, or the stage would advance on the previous
    // block's value.
    output.set_raw (voice, param_value (voice));
    output.process_voice (voice, n);
}

bool ModSrcMacroBase::voice_steps_idle()
{
    // With a slew the stage has to advance on each step even if the input stands still, so such a
    // source is not idle.
    if (param == nullptr || synth == nullptr || output.get_slew() != nullptr || param->offsets.may_have_voice_offsets())
        return false;

    // Without voice offsets every voice reads the same value; the values of silent voices are
    // read by no one, and a voice that starts is asked about again.
    const float value = param->get_voice_modulated_value (0);
    // The comparison is on bit patterns: a NaN equals itself and cannot keep the source busy for
    // good, while 0.0 and -0.0 count as different.
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    // Capped at the global entry, so that the loop looks at voice entries only.
    const int voices = std::min (synth->get_voice_count(), output.global_entry());

    for (int v = 0; v < voices; ++v)
    {
        const float held = output.get_raw_at (v);
        std::uint32_t held_bits;
        std::memcpy (&held_bits, &held, sizeof held_bits);
        // If the parameter moves from 0.5 to 0.6, a sounding voice still holding 0.5 makes the
        // step necessary; a silent one does not.
        if (held_bits != bits && synth->is_voice_active (v))
            return false;
    }

    return true;
}

void ModSrcMacroBase::process_global (int n)
{
    output.set_raw (no_voice, param_value (no_voice));
    output.process_global (n);
}

void ModSrcMacroBase::set_sample_rate (double rate)
{
    output.prepare (rate);
}

float ModSrcMacroBase::read_voice (int voice)
{
    output.set_raw (voice, param_value (voice));
    const bool mono = synth != nullptr && synth->is_mono();
    // In mono play the voice's own entry is passed over for the global one, which process_global
    // fills.
    return output.get_value (mono ? no_voice : voice);
}

float ModSrcMacroBase::get_voice_value (int voice)
{
    // Read before the pause test, so the stage keeps receiving the parameter's value while the
    // source reports 0.
    const float value = read_voice (voice);
    return paused.load (std::memory_order_relaxed) ? 0.0f : value;
}

float ModSrcMacroBase::get_value()
{
    const bool voices = synth != nullptr && ! synth->is_mono() && synth->get_active_voice_count() > 0;

    if (paused.load (std::memory_order_relaxed))
        return 0.0f;

    // While voices sound in polyphonic play the stage supplies one value for them; otherwise the
    // global value is read.
    return voices ? output.get_mono_value() : get_voice_value (no_voice);
}

//==============================================================================
ModSrcMacro::ModSrcMacro (juce::ValueTree tree_, juce::String uuid_, ISynth* synth_)
    : ModSrcMacroBase (std::move (tree_), std::move (uuid_), synth_)
{
    // Comes first, since the uuid and the parameter id below are built from the index.
    assign_source_index (*this, tree);

    if (! uuid.startsWith ("MAC_"))
    {
        // Index 2 gives "MAC_2". The tree is updated too, so that both carry the same id; without
        // an undo manager the change is not undoable.
        uuid = "MAC_" + juce::String (index);
        tree.setProperty (ids::object_id, uuid, nullptr);
    }

    const auto id = "mac" + juce::String (index);
    // Only 1 to 3 have a parameter: a macro of another index stays at 0.
    if (synth != nullptr)
        param = synth->get_param (id);
    param_ids.add (id);

    prepare_when_rate_known (synth, output);
}

IModSrc* create_macro_source (juce::ValueTree tree, juce::String uuid, ISynth* synth)
{
    return new ModSrcMacro (std::move (tree), std::move (uuid), synth);
}

//==============================================================================
ModSrcFun::ModSrcFun (juce::ValueTree tree_, juce::String uuid_, ISynth* synth_)
    : ModSrcMacroBase (std::move (tree_), std::move (uuid_), synth_)
{
    assign_source_index (*this, tree);

    const auto prefix = "fun" + juce::String (index) + "_";
    // For index 2, "fun2_" becomes "cfo2_": the bipolar switch is the very parameter that the
    // ModSrcCFO of that index reads.
    const auto shared_prefix = prefix.replace ("fun", "cfo");

    if (synth != nullptr)
    {
        param = synth->get_param (prefix + "INPUT");
        rise = synth->get_param (prefix + "RISE");
        fall = synth->get_param (prefix + "FALL");
        bipolar = synth->get_param (shared_prefix + "BIPOLAR");
    }

    param_ids.addArray ({ prefix + "INPUT", prefix + "RISE", prefix + "FALL", shared_prefix + "BIPOLAR" });

    // The default is stored before the LinearCurve below is built on this property.
    if (! tree.hasProperty (ids::UNI_FUN_CURVE))
        tree.setProperty (ids::UNI_FUN_CURVE, LinearCurveData::make_default().to_var(), nullptr);

    // The curve shapes the unipolar value; the bipolar shift comes after the stage.
    curve = std::make_shared<LinearCurve> (tree, ids::UNI_FUN_CURVE);
    output.set_curve (curve);
    // One entry for each voice and one more for the global value: 16 voices need 17.
    output.set_slew (std::make_shared<ModSlewLimiterADRegistry> (voice_count_of (synth) + 1, rise, fall));

    prepare_when_rate_known (synth, output);
}

ModSrcFun::~ModSrcFun() = default;

juce::Identifier ModSrcFun::get_curve_id()
{
    return ids::UNI_FUN_CURVE;
}

bool ModSrcFun::is_bipolar() const
{
    return bipolar != nullptr && bipolar->get_value01() > 0.5f;
}

float ModSrcFun::get_voice_value (int voice)
{
    const float value = ModSrcMacroBase::get_voice_value (voice);
    return is_bipolar() ? value - 0.5f : value;
}

// The base version cannot simply be shifted: without voices it calls the overridden
// get_voice_value, which has already shifted, so a bipolar 0.75 would end at -0.25 instead of
// 0.25. Here each path shifts exactly once.
float ModSrcFun::get_value()
{
    const bool voices = synth != nullptr && ! synth->is_mono() && synth->get_active_voice_count() > 0;

    if (! voices)
        return get_voice_value (no_voice);

    const float value = output.get_mono_value();
    return is_bipolar() ? value - 0.5f : value;
}

} // namespace tessaron

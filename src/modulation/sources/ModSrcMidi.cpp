/*
 * Turns played notes, MPE channel data, controllers and the pitch wheel into modulation values.
 * Events write raw numbers into an output stage, per voice or into one global entry, and the
 * chosen kind decides which events count. A read first refreshes the entry where the kind or mono
 * play calls for it, then returns it shaped by the output stage. Expression slots take kind and
 * controller from the synth setup, universal sources from their own tree. Both constructors need
 * the source's index first, since setup keys or parameter ids are picked by it.
 */
#include "modulation/sources/ModSrcMidi.h"

#include "foundation/text/MidiControllerNames.h"
#include "modulation/ISynth.h"
#include "modulation/curves/LinearCurve.h"
#include "modulation/sources/MonoNoteState.h"
#include "params/PluginParam.h"
#include "state/StateIds.h"

namespace tessaron
{

namespace
{
// Full scale of 14-bit data. Dividing 16383 by it gives exactly 1, which press_slide relies on to
// detect full pressure.
constexpr float max14 = 16383.0f;

struct KindName
{
    const char* long_name;
    const char* short_name;
};

// By kind number; kind 6 is named after its controller.
constexpr KindName kind_names[] = {
    { "PRESSURE", "PRESS" },   { "VELOCITY", "VEL" }, { "SLIDE", "SLIDE" }, { "GLIDE", "GLIDE" },
    { "PITCHBEND", "P-BEND" }, { "LIFT", "LIFT" },    { "", "" },           { "PRESSLIDE", "PRESSLIDE" },
};

// The setup keys of an expression slot and their defaults.
struct SetupSlot
{
    const char* mode;
    const char* cc;
    const char* curve;
    int default_mode;
};

// Row 0 belongs to slot 1. A setup tree without these keys gives velocity, controller 1 and
// pressure for the three slots.
constexpr SetupSlot setup_slots[] = {
    { "E1Mode", "E1CC", "E1Curve", midi_velocity },
    { "E2Mode", "E2CC", "E2Curve", midi_controller },
    { "E3Mode", "E3CC", "E3Curve", midi_pressure },
};

// Slots count from 1: index 3 gives row 2, while 0 or 4 gives null, which callers must test
// because a tree may carry another index.
const SetupSlot* setup_slot (int index)
{
    return index >= 1 && index <= 3 ? &setup_slots[index - 1] : nullptr;
}
} // namespace

//==============================================================================
ModSrcMidiBase::ModSrcMidiBase (juce::ValueTree tree_, juce::String uuid_, ISynth* synth_)
    : IModSrc (std::move (uuid_), synth_),
      tree (std::move (tree_)),
      output (synth_, this)
{
    post_voice_idle = true; // post_process_voice is the empty default
}

ModSrcMidiBase::~ModSrcMidiBase()
{
    Receiver::disconnect();
}

float ModSrcMidiBase::unit_from_7_bit (int value) noexcept
{
    // Two straight lines meet at 64, so the centre lands on 8192 and both ends are exact: 96 gives
    // 8192 + 4160 = 12352, about 0.754, and 127 gives 8192 + 8191 = 16383, which is 1.
    const int v = juce::jlimit (0, 127, value);
    const int v14 = v <= 64 ? v * 128 : 8192 + (int) ((float) (v - 64) * 8191.0f / 63.0f);
    return (float) v14 / max14;
}

// The output stage needs the flag as well, because it selects the bipolar reading of the curve and
// is passed on to the strip.
void ModSrcMidiBase::set_kind (int k)
{
    kind.store (k, std::memory_order_relaxed);
    output.set_bipolar (k == midi_glide);
}

float ModSrcMidiBase::channel_pressure (int voice) const
{
    // A global read, a missing synthesiser or an index past the voices gives 0. Pressure belongs
    // to the channel of the voice's note, so two voices on one channel read the same number.
    if (voice < 0 || synth == nullptr || voice >= synth->get_voice_count())
        return 0.0f;

    return (float) synth->get_channel_pressure14 (synth->get_voice_note (voice).channel) / max14;
}

float ModSrcMidiBase::channel_slide (int voice) const
{
    if (voice < 0 || synth == nullptr || voice >= synth->get_voice_count())
        return 0.0f;

    return (float) synth->get_channel_slide14 (synth->get_voice_note (voice).channel) / max14;
}

float ModSrcMidiBase::press_slide (int voice) const
{
    // The first half follows pressure; once pressure is full, the upper half follows slide.
    float p = channel_pressure (voice);
    // Pressure 0.6 gives 0.3. At full pressure with slide at 0.5 the sum is 1.5 and the result
    // 0.75.
    if (p >= 1.0f)
        p = channel_slide (voice) + 1.0f;
    return p * 0.5f;
}

float ModSrcMidiBase::glide (int voice) const
{
    if (voice < 0 || synth == nullptr || voice >= synth->get_voice_count())
        return 0.0f;

    return 0.5f * synth->get_channel_pitch_bend (synth->get_voice_note (voice).channel);
}

void ModSrcMidiBase::start_voice (int voice)
{
    output.start_voice (voice);

    // The entry gets the new note's value at once, so a read does not find what the previous note
    // left there. Controller and pitch-bend kinds have no case: their value lives in the global
    // entry and get_voice_value copies it over.
    switch (get_kind())
    {
        case midi_pressure: output.set_raw (voice, channel_pressure (voice)); break;
        case midi_velocity:
        {
            const float velocity = synth != nullptr && voice >= 0 ? (float) synth->get_voice_note (voice).velocity14 / max14
                                                                  : 0.0f;
            output.set_raw (voice, velocity);
            break;
        }
        case midi_slide: output.set_raw (voice, channel_slide (voice)); break;
        case midi_glide: output.set_raw (voice, glide (voice)); break;
        // Lift stays 0 while the note is held; release_voice puts the release velocity in.
        case midi_lift: output.set_raw (voice, 0.0f); break;
        case midi_press_slide: output.set_raw (voice, press_slide (voice)); break;
        default: break;
    }
}

void ModSrcMidiBase::release_voice (int voice)
{
    if (get_kind() == midi_lift)
    {
        const float lift = synth != nullptr && voice >= 0 ? (float) synth->get_voice_note (voice).release_velocity14 / max14
                                                          : 0.0f;
        output.set_raw (voice, lift);
    }

    output.release_voice (voice);
}

void ModSrcMidiBase::note_pressure_changed (int voice)
{
    // Press-slide depends on both pressure and slide, so this handler and note_timbre_changed each
    // recompute it in full.
    const int k = get_kind();
    if (k == midi_pressure)
        output.set_raw (voice, channel_pressure (voice));
    else if (k == midi_press_slide)
        output.set_raw (voice, press_slide (voice));
}

void ModSrcMidiBase::note_pitchbend_changed (int voice)
{
    if (get_kind() == midi_glide)
        output.set_raw (voice, glide (voice));
}

void ModSrcMidiBase::note_timbre_changed (int voice)
{
    const int k = get_kind();
    if (k == midi_slide)
        output.set_raw (voice, channel_slide (voice));
    else if (k == midi_press_slide)
        output.set_raw (voice, press_slide (voice));
}

void ModSrcMidiBase::process_voice (int voice, int n)
{
    output.process_voice (voice, n);
}
void ModSrcMidiBase::process_global (int n)
{
    output.process_global (n);
}
void ModSrcMidiBase::set_sample_rate (double rate)
{
    output.prepare (rate);
}

// Writes the global entry, where 64 gives about 0.504 and 127 gives 1. Events of another
// controller, or under another kind, leave the entry as it is.
void ModSrcMidiBase::controller_changed (int, int controller, int value)
{
    // The controller's channel does not matter.
    if (get_kind() == midi_controller && controller == get_cc_number())
        output.set_raw (no_voice, (float) value / 127.0f);
}

// Moves a bend of -1 to 1 onto 0 to 1, so a wheel at rest gives 0.5.
void ModSrcMidiBase::pitch_wheel_changed (float bend)
{
    if (get_kind() == midi_pitchbend)
        output.set_raw (no_voice, (bend + 1.0f) * 0.5f);
}

// Some kinds overwrite the voice's raw entry here, so reading changes state. In mono play
// pressure, slide and press-slide come from the channel of the current mono voice, whichever voice
// is asked for; with no current voice the stored number stands. Glide and lift are read as their
// handlers stored them.
float ModSrcMidiBase::get_voice_value (int voice)
{
    const int k = get_kind();
    const bool mono = synth != nullptr && synth->is_mono();
    const int mono_voice = mono ? synth->get_mono_current_voice() : no_voice;

    switch (k)
    {
        case midi_pressure:
            if (! mono)
                output.set_raw (voice, channel_pressure (voice));
            else if (mono_voice != no_voice)
                output.set_raw (voice, channel_pressure (mono_voice));
            break;

        case midi_velocity:
            if (mono)
            {
                // Velocity needs no refresh, just the entry of the mono state's current voice; the
                // asked voice's own entry is used when there is none.
                const int index = synth->get_mono_state().get_current_voice();
                if (index >= 0)
                    return output.get_value (index); // beyond the voices: the global slot
            }
            break;

        case midi_slide:
            if (mono_voice != no_voice)
                output.set_raw (voice, channel_slide (mono_voice));
            break;

        case midi_press_slide:
            if (mono_voice != no_voice)
                output.set_raw (voice, press_slide (mono_voice));
            break;

        case midi_pitchbend:
        // The global number is copied into the voice's entry so that it is shaped with that
        // voice's own slew slot.
        case midi_controller: output.set_raw (voice, output.get_raw (no_voice)); break;

        default: break;
    }

    return output.get_value (voice);
}

// Unlike get_voice_value this refreshes no entry: the active voices are compared with their raw
// values as they stand.
float ModSrcMidiBase::get_value()
{
    const int k = get_kind();

    if (k == midi_velocity && synth != nullptr && synth->is_mono())
    {
        const int index = synth->get_mono_state().get_current_voice();
        return index < 0 ? 0.0f : output.get_value (index);
    }

    if (k == midi_pitchbend || k == midi_controller)
        return output.get_value (no_voice);

    return output.get_mono_value();
}

//==============================================================================
ModSrcExp::ModSrcExp (juce::ValueTree tree_, juce::String uuid_, ISynth* synth_, juce::ValueTree setup_tree_, Strips strips)
    : ModSrcMidiBase (std::move (tree_), std::move (uuid_), synth_),
      setup_tree (std::move (setup_tree_)),
      setup_signals (setup_tree)
{
    // Comes first: the uuid, the setup keys and the strip below all depend on index.
    assign_source_index (*this, tree);

    if (! uuid.startsWith ("EXP_"))
    {
        uuid = "EXP_" + juce::String (index);
        tree.setProperty (ids::object_id, uuid, nullptr);
    }

    if (const auto* slot = setup_slot (index))
    {
        output.set_strip (strips[(size_t) index - 1]);
        // The setup's curve is shown with the slot; the value is shaped by the strip alone.
        curve = std::make_shared<LinearCurve> (setup_tree, slot->curve);
        output.set_curve (curve);
    }

    output.curve_bypass = true;
    output.set_bipolar (false);
    update_from_setup();

    // A change of any setup property rereads both mode and controller, so the property's name is
    // not looked at.
    setup_signals._on_property_changed.connect (this,
                                                [this] (juce::ValueTree&, const juce::Identifier&) { update_from_setup(); });

    // With a rate of -1 the output is left unprepared until set_sample_rate is called.
    if (synth != nullptr && synth->get_sample_rate() != -1.0)
        output.prepare (synth->get_sample_rate());
}

ModSrcExp::~ModSrcExp()
{
    // The setup callback captures this, so it is cut off before the members it uses are destroyed;
    // the base destructor's own disconnect runs after they are gone.
    Receiver::disconnect();
}

void ModSrcExp::update_from_setup()
{
    if (const auto* slot = setup_slot (index))
    {
        set_cc_number ((int) setup_tree.getProperty (slot->cc, 1));
        set_kind ((int) setup_tree.getProperty (slot->mode, slot->default_mode));
        return;
    }

    // An index without a setup slot keeps its kind; setting it again brings the output's bipolar
    // flag in line with it.
    set_kind (get_kind());
}

float ModSrcExp::get_voice_value (int voice)
{
    // A paused slot skips the base class, so reads during the pause refresh neither its raw entry
    // nor its slew target.
    return paused.load (std::memory_order_relaxed) ? 0.0f : ModSrcMidiBase::get_voice_value (voice);
}

float ModSrcExp::get_value()
{
    return paused.load (std::memory_order_relaxed) ? 0.0f : ModSrcMidiBase::get_value();
}

juce::String ModSrcExp::make_kind_names (int kind, int cc_number, bool short_form)
{
    if (kind < 0)
        return {};

    if (kind <= midi_press_slide && kind != midi_controller)
        return short_form ? kind_names[kind].short_name : kind_names[kind].long_name;

    // The list starts at controller 1, so 1 is entry 0 and 127 is entry 126; controller 0 has no
    // entry and is shown as invalid.
    if (cc_number < 1 || cc_number > 127)
        return juce::String ("invalid CC").toUpperCase();

    auto name = midi_controller_names()[cc_number - 1];

    if (short_form && name.containsChar ('('))
        name = name.upToFirstOccurrenceOf ("(", false, false);

    return name.toUpperCase();
}

IModSrc* create_expression_source (juce::ValueTree tree, juce::String uuid, ISynth* synth, juce::ValueTree setup_tree,
                                   ModSrcExp::Strips strips)
{
    return new ModSrcExp (std::move (tree), std::move (uuid), synth, std::move (setup_tree), std::move (strips));
}

//==============================================================================
ModSrcUniMidi::ModSrcUniMidi (juce::ValueTree tree_, juce::String uuid_, ISynth* synth_)
    : ModSrcMidiBase (std::move (tree_), std::move (uuid_), synth_),
      tree_signals (tree)
{
    assign_source_index (*this, tree);

    // For index 2 this leads to midi2_RISE and midi2_FALL, with the polarity under cfo2_BIPOLAR.
    const auto prefix = "midi" + juce::String (index) + "_";
    const auto shared_prefix = prefix.replace ("midi", "cfo");

    if (synth != nullptr)
    {
        rise = synth->get_param (prefix + "RISE");
        fall = synth->get_param (prefix + "FALL");
        bipolar = synth->get_param (shared_prefix + "BIPOLAR");
    }

    param_ids.addArray ({ prefix + "RISE", prefix + "FALL", shared_prefix + "BIPOLAR" });

    if (! tree.hasProperty (ids::UNI_MIDI_CURVE))
        tree.setProperty (ids::UNI_MIDI_CURVE, LinearCurveData::make_default().to_var(), nullptr);

    curve = std::make_shared<LinearCurve> (tree, ids::UNI_MIDI_CURVE);
    output.set_curve (curve);
    // One slot per voice plus a global one, the same count as the output stage's entries, because
    // an entry number is used directly as slot number.
    output.set_slew (std::make_shared<ModSlewLimiterADRegistry> (voice_count_of (synth) + 1, rise, fall));

    // The handler is run by hand to load the stored choice; the signal connected below reports
    // later changes.
    on_property_changed (ids::CC_NUM);
    on_property_changed (ids::MIDI_SRC);

    tree_signals._on_property_changed.connect (this, [this] (juce::ValueTree& changed, const juce::Identifier& property) {
        if (changed == tree)
            on_property_changed (property);
    });

    if (synth != nullptr && synth->get_sample_rate() != -1.0)
        output.prepare (synth->get_sample_rate());
}

ModSrcUniMidi::~ModSrcUniMidi()
{
    Receiver::disconnect();
}

juce::Identifier ModSrcUniMidi::get_curve_id()
{
    return ids::UNI_MIDI_CURVE;
}

// Without these properties the source follows velocity, with controller 1 set for when the kind
// turns to controller. Other properties change nothing here.
void ModSrcUniMidi::on_property_changed (const juce::Identifier& property)
{
    if (property == ids::CC_NUM)
        set_cc_number ((int) tree.getProperty (ids::CC_NUM, 1));
    else if (property == ids::MIDI_SRC)
        set_kind ((int) tree.getProperty (ids::MIDI_SRC, midi_velocity));
}

} // namespace tessaron

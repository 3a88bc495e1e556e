#pragma once

#include "foundation/signals/Signal.h"
#include "foundation/signals/ValueTreeSignals.h"
#include "modulation/sources/IModSrc.h"
#include "modulation/sources/ModSrcOutput.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace juce
{
class PopupMenu;
}

namespace tessaron
{

class LinearCurve;
class PluginParam;

/** What a MIDI source follows. Numbers outside the list are kept as they come and react to
    nothing. */
enum MidiSrcKind {
    midi_pressure = 0,
    midi_velocity = 1,
    midi_slide = 2,
    midi_glide = 3,
    midi_pitchbend = 4,
    midi_lift = 5,
    midi_controller = 6,
    midi_press_slide = 7
};

/** The common half of the sources that turn played MIDI and MPE data into values: the choice
    of input (a kind and a controller number) and the values it gives per voice and globally,
    written into an output stage. Kind and controller are set on the message thread and read by
    the audio thread. */
class ModSrcMidiBase : public IModSrc, public Receiver
{
public:
    ModSrcMidiBase (juce::ValueTree tree, juce::String uuid, ISynth* synth);
    ~ModSrcMidiBase() override;

    void start_voice (int voice) override;
    void release_voice (int voice) override;
    void note_pressure_changed (int voice) override;
    void note_pitchbend_changed (int voice) override;
    void note_timbre_changed (int voice) override;
    void process_voice (int voice, int num_samples) override;
    /** A voice's step only moves its slew. */
    bool voice_steps_idle() override { return output.get_slew() == nullptr; }
    void process_global (int num_samples) override;
    bool can_skip_global() override { return output.is_timeless(); }
    void set_sample_rate (double rate) override;
    void controller_changed (int channel, int controller, int value) override;
    void pitch_wheel_changed (float bend) override;
    float get_voice_value (int voice) override;
    float get_value() override;
    bool is_bipolar() const override { return get_kind() == midi_glide; }

    /** Message thread: the input to follow; the bipolar flag goes with the kind. */
    void set_kind (int kind);
    void set_cc_number (int number) { cc_number.store (number, std::memory_order_relaxed); }
    int get_kind() const { return kind.load (std::memory_order_relaxed); }
    int get_cc_number() const { return cc_number.load (std::memory_order_relaxed); }

    // The played data of a voice, 0 without one.
    float channel_pressure (int voice) const;
    float channel_slide (int voice) const;
    float press_slide (int voice) const;
    /** Half the bend of the voice's channel; 0 for a note on channel 1. */
    float glide (int voice) const;

    /** A 7-bit controller value on the MPE 14-bit scale, then to 0..1: 64 gives 8192 / 16383. */
    static float unit_from_7_bit (int value) noexcept;

    juce::ValueTree tree;
    ModSrcOutput output;

private:
    std::atomic<int> kind { midi_pressure };
    std::atomic<int> cc_number { 1 };
};

/** One of the three expression slots "EXP_1".."EXP_3": the synth setup chooses what it follows
    (E1Mode..E3Mode, E1CC..E3CC) and its value runs through the modulation-shaping strip
    "exp1".."exp3". The setup's curve ("E1Curve"..) is kept for display only. */
class ModSrcExp : public ModSrcMidiBase
{
public:
    static constexpr const char* type_name = "EXP";
    using Strips = std::array<std::shared_ptr<IModStrip>, 3>;

    /** setup_tree: the synth setup's tree; strips: the shaping strips of the slots 1 to 3. */
    ModSrcExp (juce::ValueTree tree, juce::String uuid, ISynth* synth, juce::ValueTree setup_tree, Strips strips);
    ~ModSrcExp() override;

    float get_voice_value (int voice) override;
    float get_value() override;
    juce::String get_type_name() const override { return type_name; }

    /** Message thread: kind and controller of the source's setup slot, read again. */
    void update_from_setup();

    /** The text that shows a kind: its long or short name, the controller's name for kind 6
        (and numbers above 7), empty for a negative kind. */
    static juce::String make_kind_names (int kind, int cc_number, bool short_form);
    /** The menu of kinds; every item calls back with (kind, controller or -1). A menu is the
        interface's: defined there (ui/widgets/modulation/ExpressionKindMenu.cpp). */
    static juce::PopupMenu make_kind_menu (std::function<void (int, int)> callback);

    juce::ValueTree setup_tree;
    ValueTreeSignals setup_signals;
    std::shared_ptr<LinearCurve> curve;
};

/** The MIDI part of a universal source: it follows MIDI_SRC and CC_NUM of the universal tree,
    shapes its value by "UNI_MIDI_CURVE" and smooths it by its rise and fall parameters. */
class ModSrcUniMidi : public ModSrcMidiBase
{
public:
    static constexpr const char* type_name = "MIDI";

    ModSrcUniMidi (juce::ValueTree tree, juce::String uuid, ISynth* synth);
    ~ModSrcUniMidi() override;

    void reset_strip() override { output.reset_strip(); }
    juce::StringArray get_param_ids() override { return param_ids; }
    juce::String get_type_name() const override { return type_name; }

    void on_property_changed (const juce::Identifier& property);
    static juce::Identifier get_curve_id();

    ValueTreeSignals tree_signals;
    std::shared_ptr<PluginParam> rise, fall, bipolar;
    juce::StringArray param_ids;
    std::shared_ptr<LinearCurve> curve;
};

/** The registry's factory for "EXP" trees. */
IModSrc* create_expression_source (juce::ValueTree tree, juce::String uuid, ISynth* synth, juce::ValueTree setup_tree,
                                   ModSrcExp::Strips strips);

} // namespace tessaron

#pragma once

#include "modulation/sources/IModSrc.h"
#include "modulation/sources/ModSrcOutput.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tessaron
{

class LinearCurve;
class PluginParam;

/** The common half of the sources whose value is a parameter's: the parameter's modulated
    value per voice and globally, handed to an output stage. Since the parameter may itself be
    modulated, such a source turns another source's per-voice modulation of it into a value that
    can drive further destinations. */
class ModSrcMacroBase : public IModSrc
{
public:
    ModSrcMacroBase (juce::ValueTree tree, juce::String uuid, ISynth* synth);
    ~ModSrcMacroBase() override;

    juce::StringArray get_param_ids() override { return param_ids; }
    /** Recomputes the voice's offsets first, so the first block already reads the new note's. */
    void start_voice (int voice) override;
    bool start_keeps_values() const override { return output.start_is_inert(); }
    void release_voice (int voice) override;
    void process_voice (int voice, int num_samples) override;
    /** A voice's step stores the parameter's value for the voice: nothing to do while no voice
        has an offset of its own, nothing slews, and every sounding voice holds the value. */
    bool voice_steps_idle() override;
    void process_global (int num_samples) override;
    bool can_skip_global() override { return output.is_timeless(); }
    void set_sample_rate (double rate) override;
    float get_voice_value (int voice) override;
    float get_value() override;
    bool is_bipolar() const override { return false; }

    /** The parameter's plain value with the voice's modulation (the mono modulation without a
        voice); 0 without a parameter. */
    float param_value (int voice) const;

    std::shared_ptr<PluginParam> param;
    juce::ValueTree tree;
    ModSrcOutput output;
    juce::StringArray param_ids;

protected:
    /** The value stored for the voice, then read through the stage; no pause test. */
    float read_voice (int voice);
};

/** One of the three macros "MAC_1".."MAC_3": the value of its host parameter "mac1".."mac3". */
class ModSrcMacro : public ModSrcMacroBase
{
public:
    static constexpr const char* type_name = "MACRO";

    ModSrcMacro (juce::ValueTree tree, juce::String uuid, ISynth* synth);

    juce::String get_type_name() const override { return type_name; }
};

/** The function part of a universal source: its input parameter through the curve
    "UNI_FUN_CURVE", smoothed by rise and fall, shifted to -0.5..0.5 when bipolar. */
class ModSrcFun : public ModSrcMacroBase
{
public:
    static constexpr const char* type_name = "FUN";

    ModSrcFun (juce::ValueTree tree, juce::String uuid, ISynth* synth);
    ~ModSrcFun() override;

    float get_voice_value (int voice) override;
    float get_value() override;
    bool is_bipolar() const override;
    juce::String get_type_name() const override { return type_name; }

    static juce::Identifier get_curve_id();

    std::shared_ptr<PluginParam> rise, fall, bipolar;
    std::shared_ptr<LinearCurve> curve;
};

/** The registry's factory for "MAC" trees. */
IModSrc* create_macro_source (juce::ValueTree tree, juce::String uuid, ISynth* synth);

} // namespace tessaron

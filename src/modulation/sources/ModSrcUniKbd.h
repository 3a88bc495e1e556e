#pragma once

#include "modulation/sources/IModSrc.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace tessaron
{

class LinearCurve;

/** The keyboard part of a universal source: the key a voice plays, placed on the on-screen
    keyboard (white keys of equal width, narrower black keys, middle C at 0.5), read through the
    curve the user draws over that keyboard ("UNI_KBD_CURVE" of the tree). Per voice, unipolar;
    in mono play every reading follows the voice of the newest held key. */
class ModSrcUniKbd : public IModSrc
{
public:
    static constexpr const char* type_name = "KBD";

    ModSrcUniKbd (juce::ValueTree tree, juce::String uuid, ISynth* synth);
    ~ModSrcUniKbd() override;

    void start_voice (int voice) override;
    /** Recomputed every block, so that curve edits are heard on held notes. */
    void process_voice (int voice, int num_samples) override;
    bool can_skip_global() override { return true; }
    float get_voice_value (int voice) override;
    float get_value() override;
    bool is_bipolar() const override { return false; }
    juce::String get_type_name() const override { return type_name; }

    static juce::Identifier get_curve_id();

    /** Where a note lies on the keyboard: the centre of its key; above 1 for notes beyond 120. */
    static float key_position (int note) noexcept;

    juce::ValueTree tree;
    std::vector<float> values;
    std::shared_ptr<LinearCurve> curve;

private:
    void update (int voice);
    /** The voice whose value a reading reports: the mono line's current voice, when there is one. */
    int reported_voice (int voice);
};

} // namespace tessaron

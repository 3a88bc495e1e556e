#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "dsp/filters/StereoHighPass.h"
#include "fx/distort/NoiseGenerator.h"

namespace tessaron
{

/** NOISIFY: roughens the positive half-waves of each channel with bright, dark and gradient
    noise tuned to the note (200 Hz unless a caller sets another); a 10 Hz high-pass takes the
    offset away. A new block adds nothing: Wet starts at 0. */
class NoisifyBlock final : public VoiceBlock
{
public:
    enum Param { wet = 0, bright, dark, perlin };

    explicit NoisifyBlock (const BlockTypeEntry::Args& args);
    ~NoisifyBlock() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "NoisfyBlock"; }
    void build_panel (BlockPanel& panel) override { build_block_panel (panel, module_id, "NOISIFY"); }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void reset() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    /** The gradient noises move on; the white noises' draws are not replayed. */
    void skip (std::int64_t samples) override
    {
        noise_left.skip (samples);
        noise_right.skip (samples);
    }
    void start_note (float value) override;
    void set_note_value (float value) override { note = value; }

    NoiseGenerator noise_left, noise_right;
    float note = 200.0f;
    StereoHighPass high_pass;
};

} // namespace tessaron

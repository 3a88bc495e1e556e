/*
 * Implements three blocks that process a stereo buffer in place and then blend it with the dry
 * signal: a compressor, a limiter and a multi-band compressor. The helpers at the top supply
 * shared parameter rows and a delayed dry mix. The limiter and the multi-band block put out their
 * signal late, so their prepare builds a pair of dry delays of the same length, and their process
 * does nothing until those exist. In each process call the settings are passed on first, then the
 * audio runs, then the mix writes the final result.
 */
#include "blocks/utils/DynamicsBlocks.h"

#include "blocks/utils/UtilsBlockParts.h"

#include <cmath>

namespace tessaron
{

namespace
{
    // The top is fixed at 0 dB and the caller picks the bottom: -60 for the compressor, -12 for
    // the limiter. The default of 0.9 lies outside both ranges, so it is a position on the dial,
    // not a level in dB.
    ParamSpec threshold_row (float min)
    {
        return ParamSpec ("Threshold", "THRESHOLD", "Threshold")
            .with_range (min, 0.0f, 0.0f)
            .with_default (0.9f)
            .with_unit ("dB")
            .with_description ("Threshold above which to compress.");
    }

    ParamSpec knee_row()
    {
        return ParamSpec ("Knee", "KNEE", "Knee")
            .with_range (0.0f, 20.0f, 0.0f)
            .with_unit ("dB")
            .with_description ("Curve of threshold transition.");
    }

    // The top of 500 ms is shared, while the lower end and the centre vary: 20 and 160 for the
    // compressor, 10 and 80 for the limiter.
    ParamSpec release_row (float min, float centre)
    {
        return ParamSpec ("Release", "RELEASE", "Release")
            .with_range (min, 500.0f, 0.0f)
            .with_centre (centre)
            .with_default (0.1f)
            .with_unit ("ms")
            .with_description ("Time in ms for compressor to stop acting.");
    }


    /** A dry delay of d samples with room for at least d + 1. */
    std::shared_ptr<RingBuffer> make_dry_delay (int d)
    {
        // The extra slot is there because the mix pushes before it pops. With d = 2, three samples
        // are held for a moment: the two still waiting and the new one.
        return std::make_shared<RingBuffer> (d + 1, d);
    }

    /** Per sample: the dry copy goes through the delays, and each channel becomes
        (1 - w) x delayed dry + w x processed. */
    void mix_with_delayed_dry (VoiceBlock& block, RingBuffer& left, RingBuffer& right, StereoBuffer& buffer, int n,
                               int wet) noexcept
    {
        // The dry copy is not checked: it must exist and hold at least n samples of the
        // unprocessed input.
        const auto& d = *block.dry;
        for (int i = 0; i < n; ++i)
        {
            // One step per sample frame, taken ahead of both channels, so left and right share the
            // same weight.
            const float w = block.next_smoothed (wet);
            left.push (d.l[i]);
            right.push (d.r[i]);
            // With w = 0.25, a delayed dry 0.8 and a processed 0.4 give 0.75 x 0.8 + 0.25 x 0.4 =
            // 0.7. At w = 0 the output is the delayed dry signal, not the direct input, so the
            // timing stays the same at every wet setting.
            buffer.l[i] = (1.0f - w) * left.pop() + w * buffer.l[i];
            buffer.r[i] = (1.0f - w) * right.pop() + w * buffer.r[i];
        }
    }
}

//==============================================================================
CompressorBlock::CompressorBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order,
                  a.description, a.voice, a.on_param_id, a.smoothed_ids, a.switch_ids, a.model)
{
    compressor.detect_louder_channel = true;
}

CompressorBlock::~CompressorBlock()
{
    Receiver::disconnect();
}

ParamSpecList CompressorBlock::param_table()
{
    // The order of the rows matters, as process reads the parameters by enum position: threshold,
    // ratio, knee, attack, release, wet.
    return {
        threshold_row (-60.0f),
        ParamSpec ("Ratio", "RATIO", "Ratio")
            .with_range (1.0f, 20.0f, 0.0f)
            .with_default (0.1f)
            .with_description ("Ratio of attenuation for signals above threshold."),
        knee_row(),
        ParamSpec ("Attack", "ATTACK", "Attack")
            .with_range (0.01f, 250.0f, 0.0f)
            .with_centre (20.0f)
            .with_default (0.1f)
            .with_unit ("ms")
            .with_description ("Time in ms for compressor to act."),
        release_row (20.0f, 160.0f),
        wet_row ("COMPRESSOR").with_extra_text ("z10_01"),
    };
}

BlockTypeEntry CompressorBlock::catalogue_entry()
{
    return utils_entry<CompressorBlock> ("COMPRESSOR", "Comp", "CmprBlk", "A dynamic downward compressor");
}

void CompressorBlock::prepare (double rate)
{
    compressor.set_detector (0);
    compressor.prepare (rate);
    prepared_rate = rate;
}

void CompressorBlock::process (StereoBuffer& buffer, int n)
{
    // Returns before anything is changed, so the input passes through as it is.
    if (! has_params (*this, 6) || n <= 0)
        return;

    update_param_smoothers();
    compressor.set_threshold (get_modulated_param (threshold));
    compressor.set_ratio (get_modulated_param (ratio));
    compressor.set_knee (get_modulated_param (knee));
    compressor.set_attack_ms (get_modulated_param (attack));
    compressor.set_release_ms (get_modulated_param (release));

    // Overwrites the buffer, so the mix below has to take the dry signal from elsewhere.
    compressor.process (buffer.l, buffer.r, n);

    mix_with_dry (*this, buffer, n, wet);
}

//==============================================================================
LimiterBlock::LimiterBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order,
                  a.description, a.voice, a.on_param_id, a.smoothed_ids, a.switch_ids, a.model)
{
    compressor.detect_louder_channel = true;
}

LimiterBlock::~LimiterBlock()
{
    Receiver::disconnect();
    dry_right.reset();
    dry_left.reset();
}

ParamSpecList LimiterBlock::param_table()
{
    // There are no rows for ratio and attack, because prepare fixes both.
    return {
        threshold_row (-12.0f),
        knee_row(),
        release_row (10.0f, 80.0f),
        wet_row ("LIMITER").with_extra_text ("z10_01"),
    };
}

BlockTypeEntry LimiterBlock::catalogue_entry()
{
    return utils_entry<LimiterBlock> ("LIMITER", "Lim", "LimiterBlock", "A dynamic downward limiter");
}

void LimiterBlock::reset()
{
    // The compressor and the dry delays are emptied together, so that neither side of the mix
    // carries on with old sound. The delays are null until the first prepare, hence the checks.
    compressor.reset();
    if (dry_left != nullptr)
        dry_left->clear();
    if (dry_right != nullptr)
        dry_right->clear();
}

void LimiterBlock::prepare (double rate)
{
    // The limiter is the same compressor with fixed settings. At a ratio of 40, a steady level 8
    // dB above the threshold, and clear of the knee, ends up 8 / 40 = 0.2 dB above it.
    compressor.set_detector (1);
    compressor.set_ratio (40.0f);
    compressor.set_attack_ms (1.0f);
    compressor.set_lookahead_ms (1.0f);
    compressor.automatic_makeup = false;
    compressor.prepare (rate);

    // Read after the compressor is prepared, because the length in samples depends on the rate: 1
    // ms is 48 samples at 48 kHz.
    const int d = compressor.get_lookahead_samples();
    // Each prepare allocates new delays, which drops any dry sound still waiting in the old ones.
    dry_left = make_dry_delay (d);
    dry_right = make_dry_delay (d);
    prepared_rate = rate;
}

int LimiterBlock::get_latency_samples() const
{
    // A null delay means prepare has not run, and process then passes the audio through undelayed,
    // so the latency is 0.
    return dry_left != nullptr ? compressor.get_lookahead_samples() : 0;
}

void LimiterBlock::process (StereoBuffer& buffer, int n)
{
    // Testing the left delay is enough, since prepare creates both together.
    if (! has_params (*this, 4) || dry_left == nullptr || n <= 0)
        return;

    update_param_smoothers();
    compressor.set_threshold (get_modulated_param (threshold));
    compressor.set_knee (get_modulated_param (knee));
    compressor.set_release_ms (get_modulated_param (release));

    compressor.process (buffer.l, buffer.r, n);

    // Moves both delays on by n samples, in step with the compressor. Running one without the
    // other would shift dry against wet.
    mix_with_delayed_dry (*this, *dry_left, *dry_right, buffer, n, wet);
}

//==============================================================================
OTT2Block::OTT2Block (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order,
                  a.description, a.voice, a.on_param_id, a.smoothed_ids, a.switch_ids, a.model)
{
}

OTT2Block::~OTT2Block()
{
    // Disconnects first, while the delays are still there.
    Receiver::disconnect();
    dry_right.reset();
    dry_left.reset();
}

ParamSpecList OTT2Block::param_table()
{
    // Builds the row of one band; range is the word put into the description.
    auto band = [] (const char* id, const char* short_name, const char* name, const char* range)
    {
        return ParamSpec (id, short_name, name)
            .make_bipolar()
            .with_description (juce::String ("Turn left for upwards- and right for downwards-compression of the ") + range
                               + " range. Neutral in center position.");
    };

    return {
        band ("band1", "LOW", "Low", "low"),
        band ("band2", "MAIN/MID", "Main/Mid", "mid"),
        band ("band3", "HIGH", "High", "high"),
        ParamSpec ("use_low", "USE LOW", "Use low")
            .with_choices ({ "OFF", "ON" }, 0)
            .with_description ("If active there is an extra dial for the low range."),
        ParamSpec ("use_high", "USE HIGH", "Use high")
            .with_choices ({ "OFF", "ON" }, 0)
            .with_description ("If active there is an extra dial for the high range."),
        wet_row ("OTT"),
    };
}

BlockTypeEntry OTT2Block::catalogue_entry()
{
    // The two ids must match those of the switch rows in param_table.
    return utils_entry<OTT2Block> ("OTT", "Ott", "OttBlock", "A coloring multi-band compressor for sound design.", { "use_low", "use_high" });
}

void OTT2Block::reset()
{
    ott.reset();
    // Walks every enum position from band1 to wet, so that the values take effect at once after a
    // reset instead of gliding from old ones.
    for (int i = band1; i <= wet; ++i)
        jump_smoother (i);
    if (dry_left != nullptr)
        dry_left->clear();
    if (dry_right != nullptr)
        dry_right->clear();
}

void OTT2Block::start_note (float)
{
    // Does the same as reset except that the dry delays keep their contents. The argument is
    // ignored.
    ott.reset();
    for (int i = band1; i <= wet; ++i)
        jump_smoother (i);
}

void OTT2Block::prepare (double rate)
{
    ott.prepare (rate);
    // Only the three band depths get this smoothing time; the wet smoother is left as it is. The
    // size check covers a block with fewer smoothers than bands.
    for (int i = band1; i <= band3; ++i)
        if (i < (int) smoothers.size())
            set_smoother_time (i, 0.05f);

    // The dry delay has to equal the processor's latency, which is read once it has been prepared
    // for the rate.
    const int d = ott.get_latency_samples();
    dry_left = make_dry_delay (d);
    dry_right = make_dry_delay (d);
    prepared_rate = rate;
}

int OTT2Block::get_latency_samples() const
{
    return dry_left != nullptr ? ott.get_latency_samples() : 0;
}

void OTT2Block::process (StereoBuffer& buffer, int n)
{
    // Before the first prepare there are no delays, so the buffer is left alone and no smoother
    // moves.
    if (! has_params (*this, 6) || dry_left == nullptr || n <= 0)
        return;

    // The depths change once per block: one step now, the other n after processing.
    for (int i = band1; i <= band3; ++i)
        update_smoother (i);
    ott.low_amount = next_smoothed (band1);
    ott.mid_amount = next_smoothed (band2);
    ott.high_amount = next_smoothed (band3);
    // Index 1 is "ON" in the row's list of choices.
    ott.low_split = get_switch_value (use_low) == 1;
    ott.high_split = get_switch_value (use_high) == 1;

    ott.process (buffer, n);

    // The wet smoother is kept apart from the band loops because the mix below steps it once per
    // sample.
    update_smoother (wet);
    mix_with_delayed_dry (*this, *dry_left, *dry_right, buffer, n, wet);

    for (int i = band1; i <= band3; ++i)
        skip_smoother (i, n);
}

void OTT2Block::build_panel (BlockPanel& panel)
{
    // Either switch may be missing, so each use below tests for null.
    auto low = get_switch_param (use_low);
    auto high = get_switch_param (use_high);

    if (low != nullptr)
        panel.link_greyed_out_to_param (low->def.id, "low_lo");
    if (high != nullptr)
        panel.link_greyed_out_to_param (high->def.id, "high_lo");

    build_block_panel (panel, module_id, "OTT");

    // The widget lookup comes after build_block_panel, and a panel without the dial is skipped.
    // p_0 and p_2 carry the positions of the low and high bands, each tied to the switch of its
    // own range.
    if (low != nullptr && panel.has_widget ("p_0"))
        panel.on_mouse_down_for_all ({ "p_0" }, { low->def.id });
    if (high != nullptr && panel.has_widget ("p_2"))
        panel.on_mouse_down_for_all ({ "p_2" }, { high->def.id });
}

} // namespace tessaron

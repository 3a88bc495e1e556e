// Every parameter of every effect block, moved alone in a setting where it acts, changes what the
// block renders from a burst of noise and its tail, and changes it otherwise than the parameter
// listed before it: a parameter that is never read, or read from its neighbour's key, renders
// what the default or the neighbour renders and shows here. Two swapped reads still render two
// different changes; the value checks tell them apart: a block that hands its engine named
// values has each parameter move exactly its own, and a block that reads its parameters in its
// sample loop has each give the rendered value its role asks for.

#include "BlockFixture.h"

#include "blocks/delay/DelayBlocks.h"
#include "blocks/distort/AsymDriveBlock.h"
#include "blocks/distort/MalSyncBlock.h"
#include "blocks/distort/NoisifyBlock.h"
#include "blocks/distort/OrbModBlock.h"
#include "blocks/distort/SaturationBlockOS.h"
#include "blocks/modfx/DiffusorBlock.h"
#include "blocks/modfx/FxChorusBlock.h"
#include "blocks/modfx/FxPhaserBlock.h"
#include "blocks/modfx/Juno60ChorusBlock.h"
#include "blocks/reverb/FxReverbBlocks.h"
#include "blocks/utils/DynamicsBlocks.h"
#include "blocks/utils/UtilityBlocks.h"
#include "fx/modfx/Chorus.h"
#include "fx/reverb/CloudsReverb.h"
#include "fx/modfx/Phaser.h"
#include "fx/reverb/Shimmer2.h"
#include "fx/reverb/SimpleReverb.h"
#include "dsp/shaping/SaturationCurves.h"
#include "fx/delay/StereoDelay2.h"
#include "support/DspTestSignals.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tessaron::test
{
namespace
{

// A parameter moved well away from its default; a choice to a choice, as the editor sets it.
float moved01 (const PluginParam& p)
{
    const float d = p.value->get_default_value01();
    const float m = d < 0.5f ? std::min (1.0f, d + 0.6f) : std::max (0.0f, d - 0.6f);
    return p.get_choice_text().isNotEmpty() ? p.to_value01 (std::round (p.to_real (m))) : m;
}

using Setting = std::vector<std::pair<std::string, float>>;

/** What a parameter needs beyond its block's defaults to act, and where it is moved to. */
struct Need
{
    Setting setting {}; // other parameters of the block (generic ids, normalised)
    float to01 = -1.0f; // where it is moved to (normalised); else well away from its default
};

struct EffectRows
{
    const char* block;                    // the instance id of the block's first instance
    std::map<std::string, Need> needs {}; // by generic id; every other parameter moves alone
    float level = 0.25f;                  // the burst's peak
};

// The effect strip's blocks. A parameter missing from its row's needs acts on its own.
const std::vector<EffectRows> effect_rows {
    { "ShimmerFx_1" },
    { "CloudsFx_1" },
    { "ReverbFx_1" },
    { "GrainFx_1" },
    // The tempo counts while the delay is not synced to the host's; the symmetry is the ping-pong's.
    { "DelayFx_1", { { "Bpm", { { { "Sync", 0.0f } } } }, { "PiPoSym", { { { "PingPong", 1.0f } } } } } },
    // The link makes the right feedback the left one's: the two are moved apart for it.
    { "DualDelayFx_1", { { "Bpm", { { { "Sync", 0.0f } } } }, { "Link", { { { "Feedback_L", 0.9f } } } } } },
    // At the default density a loop seldom plays within the tail; dense, the loops play at once.
    { "Loophole_1", { { "Decay", { { { "Dense", 1.0f } } } }, { "Reverse", { { { "Dense", 1.0f } } } } } },
    { "J60Chorus_1" },
    { "Diffuser_1" },
    { "PhaserFx_1" },
    { "ChorusFx_1" },
    { "AsymDrive_1" },
    { "Saturate_1" },
    { "Malsync_1" },
    // The kinds of noise are heard once some noise is added.
    { "NoisifyBlk_1",
      { { "Bright", { { { "Wet", 0.5f } } } }, { "Dark", { { { "Wet", 0.5f } } } }, { "Perlin", { { { "Wet", 0.5f } } } } } },
    // The orbit's shape is heard once it has some character.
    { "OrbMod_1",
      { { "Ratio", { { { "Amt", 0.5f } } } },
        { "Flux", { { { "Amt", 0.5f } } } },
        { "Inharm", { { { "Amt", 0.5f } } } },
        { "Mode", { { { "Amt", 0.5f } } } } } },
    { "CmprBlk_1" },
    // The limiter acts on a burst that reaches its threshold.
    { "LimiterBlock_1", {}, 1.0f },
    // The low and high dials count while their bands are split off; a split band is heard once
    // its dial leaves the centre.
    { "OttBlock_1",
      { { "band1", { { { "use_low", 1.0f } } } },
        { "band3", { { { "use_high", 1.0f } } } },
        { "use_low", { { { "band1", 0.9f } } } },
        { "use_high", { { { "band3", 0.9f } } } } } },
    // At unity gain the dry and the wet signal are the same.
    { "GainBlock_1", { { "Wet", { { { "Gain", 0.9f } } } } } },
    { "EQBlock_1" },
    { "MagicEq_1" },
};

class EffectParamRenders : public BlockFixture
{
protected:
    static constexpr double rate = 48000.0;

    /** A new block, made by the effect strip's own factory, alone in a new strip: each render
        starts from what a host's fresh instance starts from (a cleared block keeps the phases of
        its modulators, its random draws, ...). */
    std::shared_ptr<VoiceBlock> place (const juce::String& instance_id)
    {
        fx_chain = test_chain_def().create_block_chain (fx_strip.get(), context);
        placed = insert_effect_block (instance_id, rate);
        return placed;
    }

    /** Through a new block: its fade-in in silence, then a burst of noise and the tail after it. */
    std::vector<float> render (const char* instance_id, float level)
    {
        if (place (instance_id) == nullptr)
            return {};
        const int fade = (int) (0.2 * rate), burst = (int) (0.1 * rate), tail = (int) (1.6 * rate);
        const auto l = make_signal (SignalKind::noise, burst, 7), r = make_signal (SignalKind::noise, burst, 8);
        std::vector<float> out;
        float bl[kSubBlockSize], br[kSubBlockSize];
        for (int done = 0; done < fade + burst + tail; done += kSubBlockSize)
        {
            for (int i = 0; i < kSubBlockSize; ++i)
            {
                const int k = done + i - fade;
                const bool in_burst = k >= 0 && k < burst;
                bl[i] = in_burst ? level * l[(size_t) k] : 0.0f;
                br[i] = in_burst ? level * r[(size_t) k] : 0.0f;
            }
            auto io = StereoBuffer::view (bl, br, kSubBlockSize);
            fx_chain->process (io, kSubBlockSize, 1.0f);
            if (done >= fade)
                out.insert (out.end(), bl, bl + kSubBlockSize), out.insert (out.end(), br, br + kSubBlockSize);
        }
        return out;
    }

    /** A parameter of the block by its generic id, through the block now in the strip. */
    std::shared_ptr<PluginParam> block_param (const juce::String& generic_id) const
    {
        return placed != nullptr ? placed->find_param (placed->to_specific_id (generic_id)) : nullptr;
    }

    std::shared_ptr<VoiceBlock> placed;

    static float largest_difference (const std::vector<float>& a, const std::vector<float>& b)
    {
        float d = 0.0f;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            d = std::max (d, std::abs (a[i] - b[i]));
        return d;
    }
};

//==============================================================================
// The blocks whose engines take their parameters in named fields: each parameter, moved alone,
// moves exactly its own field, as the engine reads it after a sub-block. A render tells a
// parameter that is never read, or read from its neighbour's key; only this tells two swapped.
using Fields = std::vector<std::pair<std::string, float>>;

struct FieldRow
{
    std::string param;           // generic id
    std::set<std::string> moves; // the fields it moves
    Setting setting {};
};

struct EngineRows
{
    const char* block;
    std::function<Fields (VoiceBlock&)> fields;
    std::vector<FieldRow> rows;
};

template <class Engine>
Engine& engine_of (const std::shared_ptr<FxHolder>& holder)
{
    return *std::dynamic_pointer_cast<Engine> (holder->engine);
}

Fields holder_fields (const FxHolder& h)
{
    return { { "wet", h.params->wet } };
}

Fields with (Fields a, const Fields& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

const std::vector<EngineRows> engine_rows {
    { "ShimmerFx_1",
      [] (VoiceBlock& b) {
    auto& h = dynamic_cast<FxShimmerBlock&> (b).holder;
    const auto& e = engine_of<Shimmer2> (h);
    return with (holder_fields (*h),
                 { { "size", e.size }, { "semitones", e.semitones }, { "cutoff", e.cutoff }, { "drunk", e.drunk } });
     },
      { { "Size", { "size" } },
        { "Shift", { "semitones" } },
        { "Dark", { "cutoff" } },
        { "Drunk", { "drunk" } },
        { "Wet", { "wet" } } } },
    { "CloudsFx_1",
      [] (VoiceBlock& b) {
    auto& h = dynamic_cast<FxCloudsBlock&> (b).holder;
    const auto& e = engine_of<CloudsReverb> (h);
    return with (holder_fields (*h), { { "size", e.size }, { "space", e.space }, { "early", e.early }, { "lush", e.lush } });
     },
      { { "Size", { "size" } },
        { "Space", { "space" } },
        { "Early", { "early" } },
        { "Lush", { "lush" } },
        { "Wet", { "wet" } } } },
    { "ReverbFx_1",
      [] (VoiceBlock& b) {
    auto& h = dynamic_cast<FxReverbBlock&> (b).holder;
    const auto& e = engine_of<SimpleReverb> (h);
    return with (holder_fields (*h), { { "width", e.width }, { "damp", e.damp }, { "size", e.size } });
     },
      { { "Width", { "width" } }, { "Damp", { "damp" } }, { "Size", { "size" } }, { "Wet", { "wet" } } } },
    { "DelayFx_1",
      [] (VoiceBlock& b) {
    auto& d = dynamic_cast<FxDelayBlock&> (b);
    const auto& e = *d.engine;
    return with (holder_fields (*d.holder), { { "delay_ms", e.delay_ms },
                                              { "highpass_hz", e.highpass_hz },
                                              { "lowpass_hz", e.lowpass_hz },
                                              { "feedback", e.feedback },
                                              { "ping_pong", e.ping_pong },
                                              { "ping_pong_sym", e.ping_pong_sym } });
     },
      // The tempo counts while the delay is not synced to the host's (120); it is moved away
      // from 120 for the sync switch to show.
      { { "Rate", { "delay_ms" } },
        { "Low", { "highpass_hz" } },
        { "High", { "lowpass_hz" } },
        { "Feedback", { "feedback" } },
        { "Wet", { "wet" } },
        { "Bpm", { "delay_ms" }, { { "Sync", 0.0f } } },
        { "PingPong", { "ping_pong" } },
        { "Sync", { "delay_ms" }, { { "Bpm", 0.9f } } },
        { "PiPoSym", { "ping_pong_sym" } } } },
    { "PhaserFx_1",
      [] (VoiceBlock& b) {
    auto& h = dynamic_cast<FxPhaserBlock&> (b).holder;
    const auto& e = engine_of<Phaser> (h);
    return with (holder_fields (*h),
                 { { "rate", e.rate }, { "depth", e.depth }, { "feedback", e.feedback }, { "centre_hz", e.centre_hz } });
     },
      { { "Rate", { "rate" } },
        { "Depth", { "depth" } },
        { "Feedback", { "feedback" } },
        { "Freq", { "centre_hz" } },
        { "Wet", { "wet" } } } },
    { "ChorusFx_1",
      [] (VoiceBlock& b) {
    auto& h = dynamic_cast<FxChorusBlock&> (b).holder;
    const auto& e = engine_of<Chorus> (h);
    return with (holder_fields (*h),
                 { { "rate", e.rate }, { "depth", e.depth }, { "feedback", e.feedback }, { "thick", e.thick } });
     },
      { { "Rate", { "rate" } },
        { "Depth", { "depth" } },
        { "Feedback", { "feedback" } },
        { "Thick", { "thick" } },
        { "Wet", { "wet" } } } },
    // These two mix their wet signal in the sample loop: it moves none of the engine's fields.
    { "OttBlock_1",
      [] (VoiceBlock& b) {
    const auto& e = dynamic_cast<OTT2Block&> (b).ott;
    return Fields { { "low", e.low_amount },
                    { "mid", e.mid_amount },
                    { "high", e.high_amount },
                    { "low_split", (float) e.low_split },
                    { "high_split", (float) e.high_split } };
     },
      { { "band1", { "low" } },
        { "band2", { "mid" } },
        { "band3", { "high" } },
        { "use_low", { "low_split" } },
        { "use_high", { "high_split" } },
        { "Wet", {} } } },
    { "EQBlock_1",
      [] (VoiceBlock& b) {
    const auto& e = dynamic_cast<EQBlock&> (b).eq;
    return Fields { { "low", e.low_shelf_db }, { "mid", e.peak1_db }, { "high", e.high_shelf_db } };
     },
      { { "band1", { "low" } }, { "band2", { "mid" } }, { "band3", { "high" } }, { "Wet", {} } } },
    // The blocks below hand their engines what they read once per sub-block; those that mix
    // their wet signal in the sample loop are checked by their renders further down.
    { "NoisifyBlk_1",
      [] (VoiceBlock& b) {
    const auto& e = dynamic_cast<NoisifyBlock&> (b).noise_left;
    return Fields { { "bright", e.get_bright() }, { "dark", e.get_dark() }, { "perlin", e.get_perlin() } };
     },
      { { "Wet", {} }, { "Bright", { "bright" } }, { "Dark", { "dark" } }, { "Perlin", { "perlin" } } } },
    { "OrbMod_1",
      [] (VoiceBlock& b) {
    const auto& e = dynamic_cast<OrbModBlock&> (b).orbit;
    const auto s = e.settings();
    return Fields { { "amount", s.amount },
                    { "control", s.control },
                    { "octave_offset", s.octave_offset },
                    { "offset_hz", s.offset_hz },
                    { "mix", s.mix },
                    { "through_hilbert", (float) e.modulator_through_hilbert },
                    { "from_chainsaw", (float) e.modulator_from_chainsaw } };
     },
      // The mode moved once: CIRCLE, the chainsaw through the Hilbert pair.
      { { "Amt", { "amount" } },
        { "Ratio", { "control" } },
        { "Flux", { "offset_hz" } },
        { "Inharm", { "octave_offset" } },
        { "Mode", { "through_hilbert" } },
        { "Wet", { "mix" } } } },
    { "CmprBlk_1",
      [] (VoiceBlock& b) {
    const auto s = dynamic_cast<CompressorBlock&> (b).compressor.settings();
    return Fields { { "threshold", s.threshold_db },
                    { "ratio", s.ratio },
                    { "knee", s.knee_db },
                    { "attack", s.attack_ms },
                    { "release", s.release_ms } };
     },
      { { "Threshold", { "threshold" } },
        { "Ratio", { "ratio" } },
        { "Knee", { "knee" } },
        { "Attack", { "attack" } },
        { "Release", { "release" } },
        { "Wet", {} } } },
    { "LimiterBlock_1",
      [] (VoiceBlock& b) {
    const auto s = dynamic_cast<LimiterBlock&> (b).compressor.settings();
    return Fields { { "threshold", s.threshold_db },
                    { "ratio", s.ratio },
                    { "knee", s.knee_db },
                    { "attack", s.attack_ms },
                    { "release", s.release_ms } };
     },
      { { "Threshold", { "threshold" } }, { "Knee", { "knee" } }, { "Release", { "release" } }, { "Wet", {} } } },
    { "MagicEq_1",
      [] (VoiceBlock& b) {
    const auto& e = dynamic_cast<MagicEqBlock&> (b).left;
    return Fields { { "rumble", e.amounts[MagicEq::rumble].get_target() },
                    { "mud", e.amounts[MagicEq::mud].get_target() },
                    { "warmth", e.amounts[MagicEq::warmth].get_target() },
                    { "presence", e.amounts[MagicEq::presence].get_target() },
                    { "air", e.amounts[MagicEq::air].get_target() } };
     },
      { { "unrumble", { "rumble" } },
        { "unmud", { "mud" } },
        { "warmth", { "warmth" } },
        { "presence", { "presence" } },
        { "air", { "air" } },
        { "Wet", {} } } },
    { "DualDelayFx_1",
      [] (VoiceBlock& b) {
    const auto& e = *dynamic_cast<DualDelayBlock&> (b).engine;
    return Fields { { "tone", e.tone_left.last_tone },
                    { "feedback_left", e.feedback_left_ramp.target },
                    { "feedback_right", e.feedback_right_ramp.target },
                    { "spill", e.spill_ramp.target },
                    { "left_ms", e.delay_left_ms },
                    { "right_ms", e.delay_right_ms } };
     },
      // The tempo counts while not synced to the host's (120), the sync switch once the tempo is
      // moved away from 120; the link once the two feedbacks differ.
      { { "Tone", { "tone" } },
        { "Feedback_L", { "feedback_left" } },
        { "Feedback_R", { "feedback_right" } },
        { "Wet", {} },
        { "Rate_L", { "left_ms" } },
        { "Rate_R", { "right_ms" } },
        { "SPILL", { "spill" } },
        { "Bpm", { "left_ms", "right_ms" }, { { "Sync", 0.0f } } },
        { "Sync", { "left_ms", "right_ms" }, { { "Bpm", 0.9f } } },
        { "Link", { "feedback_right" }, { { "Feedback_L", 0.9f } } } } },
    { "Loophole_1",
      [] (VoiceBlock& b) {
    const auto& e = *dynamic_cast<FxLoophole&> (b).looper;
    const auto& line = e.left_lines[0];
    return Fields { { "feedback", line.feedback },
                    { "hold_ms", line.envelope.hold_ms },
                    { "gap_ms", line.envelope.gap_ms },
                    { "wet", e.wet.target },
                    { "reverse", (float) line.reverse_request } };
     },
      { { "Dense", { "hold_ms", "gap_ms" } }, { "Decay", { "feedback" } }, { "Wet", { "wet" } }, { "Reverse", { "reverse" } } } },
    { "J60Chorus_1",
      [] (VoiceBlock& b) {
    const auto& e = dynamic_cast<Juno60ChorusBlock&> (b).engine;
    return Fields { { "amount", e.amount.target }, { "mode", (float) e.get_mode() } };
     },
      { { "Wet", { "amount" } }, { "Mode", { "mode" } } } },
    { "Diffuser_1",
      [] (VoiceBlock& b) {
    const auto& e = *dynamic_cast<DiffusorBlock&> (b).diffuser;
    return Fields { { "depth", e.left.get_stage (0).mod_depth } };
     },
      { { "Wet", {} }, { "Sugar", { "depth" } } } },
    { "GrainFx_1",
      [] (VoiceBlock& b) {
    auto& g = dynamic_cast<FxGrainsBlock&> (b);
    const auto& e = *g.engine->impl;
    return with (holder_fields (*g.holder), { { "overlap", e.overlap },
                                              { "density", e.density },
                                              { "jitter", e.position_jitter },
                                              { "pitch", e.pitch },
                                              { "octave_probability", e.octave_probability },
                                              { "detune", e.detune } });
     },
      // Glitter moved to its low end: an octave down, none of the grains jumping.
      { { "Glitter", { "pitch" } },
        { "Detune", { "detune" } },
        { "Jit", { "jitter" } },
        { "Calm", { "overlap", "density" } },
        { "Wet", { "wet" } } } },
    };

TEST_F (EffectParamRenders, EachParameterOfANamedFieldEngineMovesItsOwnField)
{
    for (const auto& table : engine_rows)
    {
        SCOPED_TRACE (table.block);
        // One sub-block of silence through a new block: the engine's fields as it reads them.
        auto read = [&] {
            EXPECT_NE (place (table.block), nullptr);
            float l[kSubBlockSize] {}, r[kSubBlockSize] {};
            auto io = StereoBuffer::view (l, r, kSubBlockSize);
            fx_chain->process (io, kSubBlockSize, 1.0f);
            return table.fields (*placed);
        };
        ASSERT_NE (place (table.block), nullptr);
        const auto specs = placed->get_param_defs();
        ASSERT_EQ (specs.size(), table.rows.size()) << "a row for every parameter";

        for (const auto& row : table.rows)
        {
            SCOPED_TRACE (row.param);
            auto param = block_param (row.param);
            ASSERT_NE (param, nullptr);
            for (const auto& [id, v] : row.setting)
                block_param (id)->value->set_value01_now (v);
            const auto before = read();
            const float d = param->value->get_default_value01();
            block_param (row.param)->value->set_value01_now (moved01 (*param));
            const auto after = read();
            block_param (row.param)->value->set_value01_now (d);
            for (const auto& [id, v] : row.setting)
                block_param (id)->value->set_value01_now (block_param (id)->value->get_default_value01());

            std::set<std::string> changed;
            for (size_t i = 0; i < after.size(); ++i)
                if (after[i].second != before[i].second)
                    changed.insert (after[i].first);
            EXPECT_EQ (changed, row.moves);
        }
    }
}

// A difference this small is not one a listener or the next block could hear.
constexpr float audible = 1.0e-4f;

TEST_F (EffectParamRenders, EachParameterChangesTheRenderOtherwiseThanTheOneBeforeIt)
{
    for (const auto& rows : effect_rows)
    {
        SCOPED_TRACE (rows.block);
        // The parameters outlive the blocks (they are the host's): each new block reads them.
        ASSERT_NE (place (rows.block), nullptr);
        const auto specs = placed->get_param_defs();
        auto render = [&] { return this->render (rows.block, rows.level); };

        const auto plain = render();
        const auto again = render();
        EXPECT_EQ (largest_difference (again, plain), 0.0f) << "a new block renders the same";

        std::vector<float> before;
        juce::String before_id;
        for (const auto& spec : specs)
        {
            const std::string generic = spec.id.toStdString();
            SCOPED_TRACE (generic);
            auto param = block_param (spec.id);
            ASSERT_NE (param, nullptr);

            const auto need = rows.needs.count (generic) != 0 ? rows.needs.at (generic) : Need {};
            auto set_generic = [&] (const std::string& id, float v) { block_param (id)->value->set_value01_now (v); };
            auto reset_generic = [&] (const std::string& id) {
                auto p = block_param (id);
                p->value->set_value01_now (p->value->get_default_value01());
            };

            for (const auto& [id, v] : need.setting)
                set_generic (id, v);
            const auto base = need.setting.empty() ? plain : render();
            set_generic (generic, need.to01 >= 0.0f ? need.to01 : moved01 (*param));
            const auto moved = render();
            reset_generic (generic);
            for (const auto& [id, v] : need.setting)
                reset_generic (id);

            EXPECT_GT (largest_difference (moved, base), audible) << "moving it changes nothing";
            if (! before.empty())
            {
                EXPECT_GT (largest_difference (moved, before), audible) << "it renders what " << before_id << " renders";
            }
            before = moved;
            before_id = spec.id;
        }
    }
}

//==============================================================================
// The blocks that read their parameters in their sample loops: each parameter, moved alone in a
// setting where it acts, gives the rendered value its own role asks for (a gain in dB, a pan's
// share, a drive's slope through the block's curve, the harmonics a sync ratio makes), so a read
// from another parameter's key, swapped or not, renders another value and shows here.
using Plain = std::function<float (const std::string&)>; // a parameter's plain value as now set

/** A steady input and the output of a new block, from its first sample on. */
struct Rendered
{
    std::vector<float> in_l, in_r, l, r;
    int from = 0, to = 0; // the measured window: after the fades, the smoothers and the followers
    float hz = 0.0f;

    static float rms (const std::vector<float>& x, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) x[(size_t) i] * x[(size_t) i];
        return (float) std::sqrt (sum / (to - from));
    }

    float gain_l() const { return rms (l, from, to) / rms (in_l, from, to); }
    float gain_r() const { return rms (r, from, to) / rms (in_r, from, to); }

    /** The ratio of the output's mid (or side) level to the input's. */
    float mid_gain (float sign) const
    {
        std::vector<float> a (l.size()), b (l.size());
        for (size_t i = 0; i < l.size(); ++i)
            a[i] = l[i] + sign * r[i], b[i] = in_l[i] + sign * in_r[i];
        return rms (a, from, to) / rms (b, from, to);
    }

    /** The amplitude of the left output at `harmonic` times the input's frequency (the window
        holds a whole number of its cycles). */
    float amplitude (float harmonic) const
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * harmonic * hz / 48000.0;
        double re = 0.0, im = 0.0;
        for (int i = from; i < to; ++i)
            re += l[(size_t) i] * std::cos (w * i), im += l[(size_t) i] * std::sin (w * i);
        return (float) (2.0 * std::sqrt (re * re + im * im) / (to - from));
    }
};

enum class Input {
    tone, // a 1500 Hz sine in both channels
    noise // a different noise in each channel
};

struct FeatureRow
{
    const char* block;
    std::string param;    // generic id
    Setting setting {};   // other parameters (generic ids, normalised)
    float to_plain = NAN; // where it is moved to (plain); else well away from its default
    Input input = Input::tone;
    float level = 0.25f;
    std::function<Fields (const Rendered&)> measure;
    std::function<Fields (const Plain&)> expect;
    float tolerance = 0.01f; // of each value, absolute below 1, else relative
};

// The slope at 0 of ASYM's curve for drive l and operating point m, times the slope of the
// soft clipper at its high-pass's output (3).
float asym_slope (float l, float m)
{
    constexpr float d = 1.0e-3f;
    const float clipper = soft_clip_parabolic (d) / d;
    return clipper * (AsymDriveBlock::shape (d, l, m) - AsymDriveBlock::shape (-d, l, m)) / (2.0f * d);
}

// The slope at 0 of the saturator's curve, normalised as it is to reach 1 at 1.
float saturation_slope (const Plain& v)
{
    const int type = (int) std::lround (v ("Type"));
    const float g = saturation::gain (type, false) * v ("Drive");
    constexpr float d = 1.0e-6f;
    return saturation::curve (type, g * d) / d / saturation::curve (type, g);
}

Fields small_signal (const Rendered& r)
{
    return { { "gain", r.gain_l() } };
}
Fields channels (const Rendered& r)
{
    return { { "left", r.gain_l() }, { "right", r.gain_r() }, { "mid", r.mid_gain (1.0f) }, { "side", r.mid_gain (-1.0f) } };
}
Fields harmonics (const Rendered& r)
{
    // Relative to the whole output: the level matching scales it all alike.
    Fields f;
    const float total = Rendered::rms (r.l, r.from, r.to) * std::sqrt (2.0f);
    for (float k : { 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f })
        f.push_back ({ "h" + juce::String (k, 1).toStdString(), r.amplitude (k) / total });
    return f;
}

// The share of each harmonic in an output made of the amplitudes given (the rest 0).
Fields shares (const std::vector<std::pair<float, float>>& amplitudes)
{
    double sum = 0.0;
    for (auto [k, a] : amplitudes)
        sum += (double) a * a;
    Fields f;
    for (float k : { 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f })
    {
        float a = 0.0f;
        for (auto [h, x] : amplitudes)
            if (h == k)
                a = x;
        f.push_back ({ "h" + juce::String (k, 1).toStdString(), (float) (a / std::sqrt (sum)) });
    }
    return f;
}

const std::vector<FeatureRow> feature_rows {
    // ASYM: the drive is the curve's steepness, the asymmetry its operating point.
    { "AsymDrive_1",
      "Drive",
      {},
      NAN,
      Input::tone,
      1.0e-3f,
      small_signal,
      [] (const Plain& v) {
    return Fields { { "gain", asym_slope (v ("Drive"), v ("Asym")) } };
     } },
    { "AsymDrive_1",
      "Asym",
      { { "Drive", 0.4f } },
      NAN,
      Input::tone,
      1.0e-3f,
      small_signal,
      [] (const Plain& v) {
    return Fields { { "gain", asym_slope (v ("Drive"), v ("Asym")) } };
     } },
    // SATURATOR: the drive and the type set the slope; the attenuation scales it by its dB.
    { "Saturate_1",
      "Drive",
      {},
      NAN,
      Input::tone,
      1.0e-4f,
      small_signal,
      [] (const Plain& v) {
    return Fields { { "gain", saturation_slope (v) } };
     } },
    { "Saturate_1",
      "Type",
      {},
      NAN,
      Input::tone,
      1.0e-4f,
      small_signal,
      [] (const Plain& v) {
    return Fields { { "gain", saturation_slope (v) } };
     } },
    { "Saturate_1",
      "Atten",
      {},
      NAN,
      Input::tone,
      1.0e-4f,
      small_signal,
      [] (const Plain& v) {
    return Fields { { "gain", saturation_slope (v) * std::pow (10.0f, -v ("Atten") / 20.0f) } };
     } },
    // GAIN: the dB scale both channels; the balance takes its share from the other side; the
    // width scales the side against the mid.
    { "GainBlock_1",
      "Gain",
      {},
      NAN,
      Input::noise,
      0.25f,
      channels,
      [] (const Plain& v) {
    const float a = std::pow (10.0f, v ("Gain") / 20.0f);
    return Fields { { "left", a }, { "right", a } };
     } },
    { "GainBlock_1",
      "Pan",
      {},
      0.4f,
      Input::noise,
      0.25f,
      channels,
      [] (const Plain& v) {
    return Fields { { "left", std::min (1.0f - v ("Pan"), 1.0f) }, { "right", std::min (1.0f + v ("Pan"), 1.0f) } };
     } },
    { "GainBlock_1",
      "Wide",
      {},
      NAN,
      Input::noise,
      0.25f,
      channels,
      [] (const Plain& v) {
    const float w = v ("Wide");
    return Fields { { "mid", 2.0f / (w + 1.0f) }, { "side", 2.0f * w / (w + 1.0f) } };
     } },
    // MAL-SYNC on a sine of amplitude a, x the share of its cycle gone: a sync ratio s gives
    // a cos (2 pi s x) sin (2 pi x), the harmonics s - 1 and s + 1 alike; skew k, with the sync
    // at 0, gives (1 - k) a sin (2 pi x) plus k cos (2 pi (10 k + 1) x) sin (2 pi x); phat h,
    // with the sync at 0, adds h tanh (h a cos (pi x)), about h^2 a times a half cosine a cycle
    // (harmonic n: 8 n / (pi (4 n^2 - 1))).
    { "Malsync_1",
      "MalSync",
      {},
      3.0f,
      Input::tone,
      0.25f,
      harmonics,
      [] (const Plain&) {
    return shares ({ { 2.0f, 0.5f }, { 4.0f, 0.5f } });
     },
      0.02f },
    { "Malsync_1",
      "Skew",
      { { "MalSync", 0.0f } },
      0.5f,
      Input::tone,
      0.25f,
      harmonics,
      [] (const Plain& v) {
    const float k = v ("Skew");
    return shares ({ { 1.0f, (1.0f - k) * 0.25f }, { 5.0f, 0.5f * k }, { 7.0f, 0.5f * k } });
     },
      0.02f },
    { "Malsync_1",
      "Phat",
      { { "MalSync", 0.0f } },
      NAN,
      Input::tone,
      0.25f,
      harmonics,
      [] (const Plain& v) {
    const float h = v ("Phat"), half_cosine = h * h * 0.25f;
    std::vector<std::pair<float, float>> a;
    for (int n = 1; n < 16; ++n)
        a.push_back (
            { (float) n, half_cosine * 8.0f * (float) n / (juce::MathConstants<float>::pi * (4.0f * (float) (n * n) - 1.0f)) });
    a[0].second += 0.25f;
    return shares (a);
     },
      0.01f },
    };

/** A block whose "Wet" mixes its dry and its processed signal in the sample loop. */
struct MixRow
{
    const char* block;
    Setting setting {}; // where the processed signal differs from the dry one
    float level = 0.5f;
    bool random = false; // its processed signal is drawn anew by each block: mixed by level
    float at01 = 0.3f;   // the wet mix checked (normalised)
};

const std::vector<MixRow> mix_rows {
    { "AsymDrive_1", { { "Drive", 0.6f } } },
    { "Saturate_1", { { "Drive", 0.9f } } },
    { "Malsync_1" },
    { "GainBlock_1", { { "Gain", 0.9f } } },
    { "NoisifyBlk_1", { { "Bright", 0.9f } }, 0.5f, true },
    { "CmprBlk_1", { { "Threshold", 0.6f }, { "Ratio", 0.9f } }, 1.0f },
    { "LimiterBlock_1", {}, 1.0f },
    { "MagicEq_1" },
    { "DualDelayFx_1" },
    { "Diffuser_1" },
};

class EffectParamValues : public EffectParamRenders
{
protected:
    /** A new block, fed `kind` for one second from its first sample. */
    Rendered render_steady (const char* instance_id, Input kind, float level)
    {
        Rendered out;
        if (place (instance_id) == nullptr)
            return out;
        const int n = (int) rate;
        out.hz = 1500.0f;
        out.in_l = kind == Input::tone ? make_sine (out.hz, rate, level, n) : make_signal (SignalKind::noise, n, 7);
        out.in_r = kind == Input::tone ? out.in_l : make_signal (SignalKind::noise, n, 8);
        if (kind == Input::noise)
            for (auto* x : { &out.in_l, &out.in_r })
                for (auto& s : *x)
                    s *= level;
        out.l = out.in_l, out.r = out.in_r;
        for (int done = 0; done < n; done += kSubBlockSize)
        {
            auto io = StereoBuffer::view (out.l.data() + done, out.r.data() + done, kSubBlockSize);
            fx_chain->process (io, kSubBlockSize, 1.0f);
        }
        // 0.6 .. 1 s: 600 cycles of the tone, 300 of its half.
        out.from = (int) (0.6 * rate), out.to = n;
        return out;
    }

    void set_generic (const std::string& id, float v01) { block_param (id)->value->set_value01_now (v01); }
    void reset_generic (const std::string& id)
    {
        auto p = block_param (id);
        p->value->set_value01_now (p->value->get_default_value01());
    }
};

TEST_F (EffectParamValues, EachParameterReadInTheSampleLoopGivesTheValueItsRoleAsks)
{
    for (const auto& row : feature_rows)
    {
        SCOPED_TRACE (std::string (row.block) + " " + row.param);
        ASSERT_NE (place (row.block), nullptr);
        auto param = block_param (row.param);
        ASSERT_NE (param, nullptr);

        for (const auto& [id, v] : row.setting)
            set_generic (id, v);
        set_generic (row.param, std::isnan (row.to_plain) ? moved01 (*param) : param->to_value01 (row.to_plain));
        const Plain plain = [this] (const std::string& id) {
            auto p = block_param (id);
            return p->to_real (p->value->get_value01());
        };
        const auto expected = row.expect (plain);
        const auto measured = row.measure (render_steady (row.block, row.input, row.level));
        reset_generic (row.param);
        for (const auto& [id, v] : row.setting)
            reset_generic (id);

        for (const auto& [name, value] : expected)
        {
            const auto it = std::find_if (measured.begin(), measured.end(), [&] (const auto& m) { return m.first == name; });
            ASSERT_NE (it, measured.end()) << name;
            EXPECT_NEAR (it->second, value, row.tolerance * std::max (1.0f, std::abs (value))) << name;
        }
    }
}

TEST_F (EffectParamValues, EachWetMixedInTheSampleLoopMixesByItsValue)
{
    for (const auto& row : mix_rows)
    {
        SCOPED_TRACE (row.block);
        ASSERT_NE (place (row.block), nullptr);
        for (const auto& [id, v] : row.setting)
            set_generic (id, v);
        auto wet = block_param ("Wet");
        ASSERT_NE (wet, nullptr);

        auto render_at = [&] (float v01) {
            wet->value->set_value01_now (v01);
            return render_steady (row.block, Input::tone, row.level);
        };
        const auto dry = render_at (0.0f), full = render_at (1.0f), part = render_at (row.at01);
        const float w = wet->to_real (row.at01);
        reset_generic ("Wet");
        for (const auto& [id, v] : row.setting)
            reset_generic (id);

        if (row.random)
        {
            // The noise added, (processed - dry) w, is w times as loud as at full. It is taken
            // from sample to sample: at any wet but 0 the block's float 10 Hz high-pass rounds
            // its input otherwise and wanders by some 1e-4 at a few hertz, at every wet alike.
            std::vector<float> added_part { 0.0f }, added_full { 0.0f };
            for (size_t i = 1; i < dry.l.size(); ++i)
            {
                added_part.push_back ((part.l[i] - dry.l[i]) - (part.l[i - 1] - dry.l[i - 1]));
                added_full.push_back ((full.l[i] - dry.l[i]) - (full.l[i - 1] - dry.l[i - 1]));
            }
            const float full_level = Rendered::rms (added_full, dry.from, dry.to);
            EXPECT_GT (full_level, 0.01f) << "the processed signal is the dry one";
            EXPECT_NEAR (Rendered::rms (added_part, dry.from, dry.to) / full_level, w, 0.08f * w);
            continue;
        }

        float apart = 0.0f, off = 0.0f;
        for (int i = dry.from; i < dry.to; ++i)
            for (auto ch : { &Rendered::l, &Rendered::r })
            {
                const float d = (dry.*ch)[(size_t) i], f = (full.*ch)[(size_t) i], p = (part.*ch)[(size_t) i];
                apart = std::max (apart, std::abs (f - d));
                off = std::max (off, std::abs (p - ((1.0f - w) * d + w * f)));
            }
        EXPECT_GT (apart, 0.01f) << "the processed signal is the dry one";
        EXPECT_LT (off, 1.0e-4f) << "at " << w << " it is not (1 - " << w << ") dry + " << w << " processed";
    }
}

} // namespace
} // namespace tessaron::test

// Every parameter of every effect block, moved alone in a setting where it acts, changes what the
// block renders from a burst of noise and its tail, and changes it otherwise than the parameter
// listed before it: a parameter that is never read, or read from its neighbour's key, renders
// what the default or the neighbour renders and shows here.

#include "BlockFixture.h"

#include "blocks/delay/DelayBlocks.h"
#include "blocks/modfx/FxChorusBlock.h"
#include "blocks/modfx/FxPhaserBlock.h"
#include "blocks/reverb/FxReverbBlocks.h"
#include "blocks/utils/DynamicsBlocks.h"
#include "blocks/utils/UtilityBlocks.h"
#include "fx/modfx/Chorus.h"
#include "fx/reverb/CloudsReverb.h"
#include "fx/modfx/Phaser.h"
#include "fx/reverb/Shimmer2.h"
#include "fx/reverb/SimpleReverb.h"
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
    Setting setting {};   // other parameters of the block (generic ids, normalised)
    float to01 = -1.0f;   // where it is moved to (normalised); else well away from its default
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
    { "NoisifyBlk_1", { { "Bright", { { { "Wet", 0.5f } } } }, { "Dark", { { { "Wet", 0.5f } } } }, { "Perlin", { { { "Wet", 0.5f } } } } } },
    // The orbit's shape is heard once it has some character.
    { "OrbMod_1", { { "Ratio", { { { "Amt", 0.5f } } } }, { "Flux", { { { "Amt", 0.5f } } } }, { "Inharm", { { { "Amt", 0.5f } } } },
                    { "Mode", { { { "Amt", 0.5f } } } } } },
    { "CmprBlk_1" },
    // The limiter acts on a burst that reaches its threshold.
    { "LimiterBlock_1", {}, 1.0f },
    // The low and high dials count while their bands are split off; a split band is heard once
    // its dial leaves the centre.
    { "OttBlock_1", { { "band1", { { { "use_low", 1.0f } } } }, { "band3", { { { "use_high", 1.0f } } } },
                      { "use_low", { { { "band1", 0.9f } } } }, { "use_high", { { { "band3", 0.9f } } } } } },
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
    std::string param;             // generic id
    std::set<std::string> moves;   // the fields it moves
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

Fields holder_fields (const FxHolder& h) { return { { "wet", h.params->wet } }; }

Fields with (Fields a, const Fields& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

const std::vector<EngineRows> engine_rows {
    { "ShimmerFx_1",
      [] (VoiceBlock& b)
      {
          auto& h = dynamic_cast<FxShimmerBlock&> (b).holder;
          const auto& e = engine_of<Shimmer2> (h);
          return with (holder_fields (*h), { { "size", e.size }, { "semitones", e.semitones }, { "cutoff", e.cutoff }, { "drunk", e.drunk } });
      },
      { { "Size", { "size" } }, { "Shift", { "semitones" } }, { "Dark", { "cutoff" } }, { "Drunk", { "drunk" } }, { "Wet", { "wet" } } } },
    { "CloudsFx_1",
      [] (VoiceBlock& b)
      {
          auto& h = dynamic_cast<FxCloudsBlock&> (b).holder;
          const auto& e = engine_of<CloudsReverb> (h);
          return with (holder_fields (*h), { { "size", e.size }, { "space", e.space }, { "early", e.early }, { "lush", e.lush } });
      },
      { { "Size", { "size" } }, { "Space", { "space" } }, { "Early", { "early" } }, { "Lush", { "lush" } }, { "Wet", { "wet" } } } },
    { "ReverbFx_1",
      [] (VoiceBlock& b)
      {
          auto& h = dynamic_cast<FxReverbBlock&> (b).holder;
          const auto& e = engine_of<SimpleReverb> (h);
          return with (holder_fields (*h), { { "width", e.width }, { "damp", e.damp }, { "size", e.size } });
      },
      { { "Width", { "width" } }, { "Damp", { "damp" } }, { "Size", { "size" } }, { "Wet", { "wet" } } } },
    { "DelayFx_1",
      [] (VoiceBlock& b)
      {
          auto& d = dynamic_cast<FxDelayBlock&> (b);
          const auto& e = *d.engine;
          return with (holder_fields (*d.holder), { { "delay_ms", e.delay_ms }, { "highpass_hz", e.highpass_hz }, { "lowpass_hz", e.lowpass_hz },
                                                    { "feedback", e.feedback }, { "ping_pong", e.ping_pong }, { "ping_pong_sym", e.ping_pong_sym } });
      },
      // The tempo counts while the delay is not synced to the host's (120); it is moved away
      // from 120 for the sync switch to show.
      { { "Rate", { "delay_ms" } }, { "Low", { "highpass_hz" } }, { "High", { "lowpass_hz" } }, { "Feedback", { "feedback" } },
        { "Wet", { "wet" } }, { "Bpm", { "delay_ms" }, { { "Sync", 0.0f } } }, { "PingPong", { "ping_pong" } },
        { "Sync", { "delay_ms" }, { { "Bpm", 0.9f } } }, { "PiPoSym", { "ping_pong_sym" } } } },
    { "PhaserFx_1",
      [] (VoiceBlock& b)
      {
          auto& h = dynamic_cast<FxPhaserBlock&> (b).holder;
          const auto& e = engine_of<Phaser> (h);
          return with (holder_fields (*h), { { "rate", e.rate }, { "depth", e.depth }, { "feedback", e.feedback }, { "centre_hz", e.centre_hz } });
      },
      { { "Rate", { "rate" } }, { "Depth", { "depth" } }, { "Feedback", { "feedback" } }, { "Freq", { "centre_hz" } }, { "Wet", { "wet" } } } },
    { "ChorusFx_1",
      [] (VoiceBlock& b)
      {
          auto& h = dynamic_cast<FxChorusBlock&> (b).holder;
          const auto& e = engine_of<Chorus> (h);
          return with (holder_fields (*h), { { "rate", e.rate }, { "depth", e.depth }, { "feedback", e.feedback }, { "thick", e.thick } });
      },
      { { "Rate", { "rate" } }, { "Depth", { "depth" } }, { "Feedback", { "feedback" } }, { "Thick", { "thick" } }, { "Wet", { "wet" } } } },
    // These two mix their wet signal in the sample loop: it moves none of the engine's fields.
    { "OttBlock_1",
      [] (VoiceBlock& b)
      {
          const auto& e = dynamic_cast<OTT2Block&> (b).ott;
          return Fields { { "low", e.low_amount }, { "mid", e.mid_amount }, { "high", e.high_amount },
                          { "low_split", (float) e.low_split }, { "high_split", (float) e.high_split } };
      },
      { { "band1", { "low" } }, { "band2", { "mid" } }, { "band3", { "high" } }, { "use_low", { "low_split" } },
        { "use_high", { "high_split" } }, { "Wet", {} } } },
    { "EQBlock_1",
      [] (VoiceBlock& b)
      {
          const auto& e = dynamic_cast<EQBlock&> (b).eq;
          return Fields { { "low", e.low_shelf_db }, { "mid", e.peak1_db }, { "high", e.high_shelf_db } };
      },
      { { "band1", { "low" } }, { "band2", { "mid" } }, { "band3", { "high" } }, { "Wet", {} } } },
};

TEST_F (EffectParamRenders, EachParameterOfANamedFieldEngineMovesItsOwnField)
{
    for (const auto& table : engine_rows)
    {
        SCOPED_TRACE (table.block);
        // One sub-block of silence through a new block: the engine's fields as it reads them.
        auto read = [&]
        {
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
            auto reset_generic = [&] (const std::string& id)
            {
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

} // namespace
} // namespace tessaron::test

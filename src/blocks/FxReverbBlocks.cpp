/*
 * Supplies the parameter tables, catalogue entries and engines of the reverb blocks, and the
 * shared base that runs them. Each create_engine makes an engine, wraps it in a holder and binds
 * parameters straight to the engine's float fields, so knob values reach the engine without
 * passing through the block; only SHIMMER's Dark is converted by hand. The base then forwards
 * reset, prepare and process to the holder, and does nothing while there is none. Parameters are
 * addressed by their row in param_table, so the tables and the indices used for binding must
 * change together.
 */
#include "blocks/FxReverbBlocks.h"

#include "blocks/BlockPanel.h"

#include "fx/CloudsReverb.h"
#include "fx/Shimmer2.h"
#include "fx/SimpleReverb.h"

namespace tessaron
{

namespace
{
// The centre lies at the arithmetic middle of 0 .. 1, so a dial position and its value are the
// same number.
ParamSpec unit_param (const char* id, const char* short_name, const char* name, float default01,
                      const char* description)
{
    return ParamSpec (id, short_name, name)
        .with_range (0.0f, 1.0f, 0.0f)
        .with_centre (0.5f)
        .with_default (default01)
        .with_decimals (2)
        .with_description (description);
}

// Fills only what the reverbs have in common; the caller still has to set param_defs and make.
BlockTypeEntry reverb_entry (const char* display_name, const char* short_name, const char* type_id,
                             const char* description)
{
    BlockTypeEntry e;
    e.display_name = display_name;
    e.short_name = short_name;
    e.type_id = type_id;
    e.on_switch_id = "IsOn";
    e.description = description;
    return e;
}

constexpr double holder_silence_tail = 2.0;
// Relative to a full scale of 1.0 this is -140 dB.
constexpr float holder_output_flush = 1.0e-7f;
} // namespace

//==============================================================================
FxHolderReverbBlock::FxHolderReverbBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order,
                  a.description, a.voice, a.on_param_id, a.smoothed_ids, a.switch_ids, a.model)
{
}

// Disconnects first, while the holder still exists, and only then gives up the block's share of
// it.
FxHolderReverbBlock::~FxHolderReverbBlock()
{
    Receiver::disconnect();
    holder.reset();
}

void FxHolderReverbBlock::reset()
{
    if (auto* h = holder.get())
        h->request_reset();
}

// The rate is not stored here: a create_engine that prepares its own holder reads sample_rate
// instead.
void FxHolderReverbBlock::prepare (double rate)
{
    if (auto* h = holder.get())
        h->prepare (rate);
}

void FxHolderReverbBlock::process (StereoBuffer& buffer, int n)
{
    if (auto* h = holder.get())
        h->process_replacing (buffer, n);
}

void FxHolderReverbBlock::release_buffers()
{
    // Without a holder there is nothing to shrink, and remaking would give the block an engine it
    // never had.
    if (holder != nullptr)
        remake_engine_unprepared();
}

// Needs a holder already in place, as it is dereferenced unchecked. Wet and on go to the holder's
// own parameters, the rest to the engine. The fields are raw addresses, so the engine must live as
// long as the connections.
void FxHolderReverbBlock::bind_holder (int wet_index, std::initializer_list<std::pair<int, float*>> fields)
{
    auto& c = *holder->connections;
    c.bind_param (&holder->params->wet, get_param_shared (wet_index));
    c.bind_param (&holder->params->on, on_param);
    for (const auto& [index, field] : fields)
        c.bind_param (field, get_param_shared (index));

    // These settings belong to the holder, so each newly made one needs them again.
    holder->set_silence_tail (holder_silence_tail);
    holder->set_output_flush (holder_output_flush);
}

//==============================================================================
FxShimmerBlock::FxShimmerBlock (const BlockTypeEntry::Args& args) : FxHolderReverbBlock (args)
{
}

// Runs before the base destructor, so the block's own share of the engine goes before the holder
// does.
FxShimmerBlock::~FxShimmerBlock()
{
    engine.reset();
}

// Row order is the index: Size 0, Shift 1, Dark 2, Drunk 3, Wet 4. create_engine and process rely
// on it.
ParamSpecList FxShimmerBlock::param_table()
{
    return {
        unit_param ("Size", "SIZE", "Size", 0.5f, "The size of the SHIMMER effect."),
        ParamSpec ("Shift", "SHIFT", "Shift")
            .with_range (-12.0f, 12.0f, 0.0f)
            .with_centre (0.0f)
            .with_decimals (1)
            .centered()
            .with_description ("The amount of pitch-shifting applied in the feedback loop."),
        ParamSpec ("Dark", "DARK", "Dark")
            .with_range (0.0f, 19900.0f, 0.0f)
            .with_centre (19000.0f)
            .with_default (0.0f)
            .with_decimals (2)
            .with_description ("Darkens the SHIMMER effect by muting higher frequencies in the internal feedback loop."),
        ParamSpec ("Drunk", "DRUNK", "Drunk")
            .with_range (0.02f, 0.99f, 0.0f)
            .with_centre (0.1f)
            .with_default (0.25f)
            .with_decimals (2)
            .with_description ("Higher values lead to detuned sound."),
        unit_param ("Wet", "WET", "Wet", 0.5f, "The dry/wet of the SHIMMER effect."),
    };
}

BlockTypeEntry FxShimmerBlock::catalogue_entry()
{
    auto e = reverb_entry ("SHIMMER", "Shimmer", "ShimmerFx", "A galactic shimmer effect.");
    e.param_defs = &FxShimmerBlock::param_table;
    e.make = BlockTypeEntry::maker_of<FxShimmerBlock>();
    return e;
}

void FxShimmerBlock::create_engine()
{
    engine = std::make_shared<Shimmer2>();
    holder = std::make_shared<FxHolder> (engine);
    // Dark is not bound: process turns it into the engine's cutoff itself.
    bind_holder (4, { { 0, &engine->size }, { 1, &engine->semitones }, { 3, &engine->drunk } });

    // Without a positive rate the holder stays unprepared until the next prepare, as
    // release_buffers needs.
    if (sample_rate > 0.0)
        holder->prepare (sample_rate);
}

void FxShimmerBlock::process (StereoBuffer& buffer, int n)
{
    auto* h = holder.get();
    auto* e = engine.get();
    if (h == nullptr || e == nullptr)
        return;

    // Read once per call, so one cutoff holds for all n samples; without a third parameter Dark
    // counts as 0.
    const float dark = params.size() > 2 && params[2] != nullptr ? get_modulated_param (2) : 0.0f;
    e->cutoff = Shimmer2::cutoff_for_dark (dark);

    // The engine works at an eighth of the strip's level; its clamp acts at eight times full scale.
    Buffer::apply_gain (buffer.l, 0.125f, n);
    Buffer::apply_gain (buffer.r, 0.125f, n);
    h->process_replacing (buffer, n);
    // Undoes the eighth: a sample of 0.5 goes in as 0.0625 and, if unaltered, returns as 0.5. No
    // return may come between the two scalings, or the strip would stay at an eighth of its level.
    Buffer::apply_gain (buffer.l, 8.0f, n);
    Buffer::apply_gain (buffer.r, 8.0f, n);
}

//==============================================================================
ParamSpecList FxCloudsBlock::param_table()
{
    // Row order is the index: Size 0, Space 1, Early 2, Lush 3, Wet 4.
    return {
        unit_param ("Size", "SIZE", "Size", 0.7f, "The size of the CLOUDS effect. High values lead to long tails."),
        unit_param ("Space", "SPACE", "Space", 0.3f, "The spaciness of the CLOUDS."),
        unit_param ("Early", "EARLY", "Early", 0.5f, "The amount of early reflections of the CLOUDS effect."),
        unit_param ("Lush", "LUSH", "Lush", 0.5f, "The lushness of the CLOUDS effect."),
        unit_param ("Wet", "WET", "Wet", 0.5f, "The dry/wet of the CLOUDS effect."),
    };
}

BlockTypeEntry FxCloudsBlock::catalogue_entry()
{
    auto e = reverb_entry ("CLOUDS", "CLOUDS", "CloudsFx", "This is a vintage, epic reverb.");
    e.param_defs = &FxCloudsBlock::param_table;
    e.make = BlockTypeEntry::maker_of<FxCloudsBlock>();
    return e;
}

// The block keeps no engine pointer of its own, so the holder's share must keep the engine, and
// with it the bound fields, alive.
void FxCloudsBlock::create_engine()
{
    auto engine = std::make_shared<CloudsReverb>();
    holder = std::make_shared<FxHolder> (engine);
    // Each pair carries its own index, so Lush (3) may stand before Early (2).
    bind_holder (4, { { 0, &engine->size }, { 1, &engine->space }, { 3, &engine->lush }, { 2, &engine->early } });

    if (sample_rate > 0.0)
        holder->prepare (sample_rate);
}

//==============================================================================
ParamSpecList FxReverbBlock::param_table()
{
    // With one row fewer than the other reverbs, Wet sits at index 3 here, not 4.
    return {
        unit_param ("Width", "WIDTH", "Width", 0.5f, "The width of the REVERB effect."),
        unit_param ("Damp", "DAMP", "Damp", 0.5f, "How much the reverb gets dampened."),
        unit_param ("Size", "SIZE", "Size", 0.5f, "The size of the REVERB effect. High values lead to long tails."),
        unit_param ("Wet", "WET", "Wet", 0.5f, "The dry/wet of the REVERB effect."),
    };
}

BlockTypeEntry FxReverbBlock::catalogue_entry()
{
    auto e = reverb_entry ("REVERB", "REVERB", "ReverbFx", "This is an 80s reverb.");
    e.param_defs = &FxReverbBlock::param_table;
    e.make = BlockTypeEntry::maker_of<FxReverbBlock>();
    return e;
}

void FxReverbBlock::create_engine()
{
    auto engine = std::make_shared<SimpleReverb>();
    holder = std::make_shared<FxHolder> (engine);
    bind_holder (3, { { 2, &engine->size }, { 0, &engine->width }, { 1, &engine->damp } });
    // No parameter drives the gain, so it is set by hand on every new engine.
    engine->gain = 0.7f;
    // Not prepared here: the chain prepares a block it adopts before the block runs.
}

} // namespace tessaron

namespace tessaron
{

void FxShimmerBlock::build_panel (BlockPanel& panel)
{
    // The Shift dial, row 1 of the table, needs this extra step before the shared layout is built.
    panel.bind_slider_sync ("p_1");
    build_tail_panel (panel, *this, "SHIMMER");
}

} // namespace tessaron

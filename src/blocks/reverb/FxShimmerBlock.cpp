/*
 * Runs a pitch-shifting reverb engine through the shared holder, with its own processing step
 * around it. The block keeps a typed pointer to the engine besides the holder, because process has
 * to write the cutoff directly before each run. The other engine fields follow their parameters
 * through the bindings made in create_engine.
 */
#include "blocks/reverb/FxShimmerBlock.h"
#include "blocks/reverb/ReverbBlockParts.h"

#include "blocks/framework/BlockPanel.h"

#include "fx/reverb/Shimmer2.h"

namespace tessaron
{

FxShimmerBlock::FxShimmerBlock (const BlockTypeEntry::Args& args)
    : FxHolderReverbBlock (args)
{
}

FxShimmerBlock::~FxShimmerBlock()
{
    // Drops only this block's own share of the engine. The base destructor runs after this one,
    // then disconnects and releases the holder.
    engine.reset();
}

ParamSpecList FxShimmerBlock::param_table()
{
    // Each row is tagged with its enum position because process reads Dark by index; the bindings
    // in create_engine go by id instead.
    return in_enum_order ({
        param_at (size, unit_param ("Size", "SIZE", "Size", 0.5f, "The size of the SHIMMER effect.")),
        param_at (shift, ParamSpec ("Shift", "SHIFT", "Shift")
                             .with_range (-12.0f, 12.0f, 0.0f)
                             .with_centre (0.0f)
                             .with_decimals (1)
                             .centered()
                             .with_description ("The amount of pitch-shifting applied in the feedback loop.")),
        param_at (dark, ParamSpec ("Dark", "DARK", "Dark")
                            .with_range (0.0f, 19900.0f, 0.0f)
                            .with_centre (19000.0f)
                            .with_default (0.0f)
                            .with_decimals (2)
                            .with_description (
                                "Darkens the SHIMMER effect by muting higher frequencies in the internal feedback loop.")),
        param_at (drunk, ParamSpec ("Drunk", "DRUNK", "Drunk")
                             .with_range (0.02f, 0.99f, 0.0f)
                             .with_centre (0.1f)
                             .with_default (0.25f)
                             .with_decimals (2)
                             .with_description ("Higher values lead to detuned sound.")),
        param_at (wet, unit_param ("Wet", "WET", "Wet", 0.5f, "The dry/wet of the SHIMMER effect.")),
    });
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
    bind_holder ({ { "Size", &engine->size }, { "Shift", &engine->semitones }, { "Drunk", &engine->drunk } });

    if (sample_rate > 0.0)
        holder->prepare (sample_rate);
}

void FxShimmerBlock::process (StereoBuffer& buffer, int n)
{
    auto* h = holder.get();
    auto* e = engine.get();
    // Checked before any gain is applied, so a block without an engine leaves the buffer
    // untouched.
    if (h == nullptr || e == nullptr)
        return;

    // A missing Dark parameter counts as 0, the same as the row's default.
    const float d = params.size() > dark && params[dark] != nullptr ? get_modulated_param (dark) : 0.0f;
    // Set once per call, ahead of the engine, so one cutoff value holds for the whole buffer.
    e->cutoff = Shimmer2::cutoff_for_dark (d);

    // The engine works at an eighth of the strip's level; its clamp acts at eight times full scale.
    Buffer::apply_gain (buffer.l, 0.125f, n);
    Buffer::apply_gain (buffer.r, 0.125f, n);
    h->process_replacing (buffer, n, grid_phase);
    // Undoes the 0.125 above. Both factors are powers of two, so a sample of 0.5 goes in as 0.0625
    // and, if the holder leaves it unchanged, comes back as exactly 0.5.
    Buffer::apply_gain (buffer.l, 8.0f, n);
    Buffer::apply_gain (buffer.r, 8.0f, n);
}

void FxShimmerBlock::build_panel (BlockPanel& panel)
{
    // The 1 in p_1 is the position of Shift in the parameter table.
    panel.bind_slider_sync ("p_1");
    build_tail_panel (panel, *this, "SHIMMER");
}

} // namespace tessaron

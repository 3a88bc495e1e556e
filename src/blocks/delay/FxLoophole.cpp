/*
 * Drives a set of micro-loopers directly, without an FxHolder, so wet and the clearing request are
 * handled here. process() first honours a pending clear, then converts the density, reads one
 * smoothed decay value and passes everything to the looper before it runs. request_clear() only
 * raises an atomic flag for process() to pick up. Methods that use the looper take a null one as
 * nothing to do.
 */
#include "blocks/delay/FxLoophole.h"
#include "blocks/delay/DelayBlockParts.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

FxLoophole::FxLoophole (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

FxLoophole::~FxLoophole()
{
    looper.reset();
    Receiver::disconnect();
}

ParamSpecList FxLoophole::param_table()
{
    return in_enum_order (
        { param_at (dense, unit_knob ("Dense", "DENSE", "Dense", 0.5f, "The density of loops playing.")),
          param_at (decay, unit_knob ("Decay", "DECAY", "Decay", 0.5f,
                                      "The rate of decay for the looper lines. High values lead to eternal sound.")
                               .with_centre (0.8f)),
          param_at (wet, unit_knob ("Wet", "WET", "Wet", 0.5f, "The dry/wet of the LOOPHOLE effect.")),
          switch_at (reverse_switch, switch_of ("Reverse", "REV", "Reverse", { "FWD", "REV" }, 0,
                                                "You can have the micro-loopers play forward or reverse.")) });
}

BlockTypeEntry FxLoophole::catalogue_entry()
{
    return entry_of<FxLoophole> ("LOOPHOLE", "LOOPHOLE", "Loophole", "Erratic grid of Micro-loopers.", { "Reverse" });
}

// More density means longer holds and shorter gaps. The factor 0.94 stops short of the full
// travel: 0 gives 100 and 7500, 0.5 gives 523 and 4069, and 1 gives 946 and 638, so the gap does
// not shrink to its formula's end of 200.
void FxLoophole::density_to_scales (float dense, float& hold_scale, float& gap_scale) noexcept
{
    const float d = 0.94f * dense;
    hold_scale = 100.0f + 900.0f * d;
    gap_scale = 7500.0f - 7300.0f * d;
}

void FxLoophole::create_engine()
{
    looper = std::make_shared<MicroLooper> (6, 1000.0f, 1000.0f);

    // A looper made before the sample rate is known stays unprepared until prepare() is called.
    if (sample_rate > 0.0)
        looper->prepare (sample_rate);
}

void FxLoophole::release_buffers()
{
    if (looper != nullptr)
        remake_engine_unprepared();
}

void FxLoophole::reset()
{
    if (auto l = looper)
    {
        l->reset();

        // The count test guards the fixed index 1 on a block with fewer than two smoothed
        // parameters.
        if (num_smoothed > 1)
            jump_smoother (1);
    }
}

void FxLoophole::prepare (double rate)
{
    if (auto l = looper)
        l->prepare (rate);
}

void FxLoophole::request_clear()
{
    clear_requested.store (true, std::memory_order_release);
}

void FxLoophole::process (StereoBuffer& buffer, int n)
{
    auto l = looper;

    if (l == nullptr || num_smoothed < 3 || num_switches < 1 || ! all_present (*this))
        return;

    // The exchange reads and lowers the flag in one step, so several requests before a buffer
    // cause a single reset and one arriving later is kept for the next. Because the early return
    // comes first, a request also stays pending while the block cannot process.
    if (clear_requested.exchange (false, std::memory_order_acquire))
        l->reset();

    const float d = get_modulated_param (dense);
    const float w = get_modulated_param (wet);
    const bool reverse = get_switch_value (reverse_switch) == 1;

    float hold_scale = 0.0f, gap_scale = 0.0f;
    density_to_scales (d, hold_scale, gap_scale);

    // The looper takes one decay value for the whole buffer. The smoother is therefore read once
    // here and moved on by the buffer's length afterwards; without that skip its ramp would
    // advance one sample per buffer.
    update_smoother (decay);
    const float feedback = next_smoothed (decay);
    l->set_params (feedback, hold_scale, gap_scale, w, reverse);
    l->process (buffer, n);
    skip_smoother (decay, n);
}

std::vector<int> FxLoophole::window_progress (int cells) const
{
    std::vector<int> cells_played;

    // The result has one entry per looper pair, in index order, and is empty when there is no
    // looper.
    if (auto l = looper)
        for (int i = 0; i < l->pairs; ++i)
            cells_played.push_back (l->line_progress (i, cells));

    return cells_played;
}

} // namespace tessaron

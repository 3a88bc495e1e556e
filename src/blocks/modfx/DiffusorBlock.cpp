/*
 * Runs the signal through a diffuser and mixes the result with a dry copy taken from each block.
 * create_engine must come first, since prepare derives the wet fade and the warm-up length from
 * the size it sets. prepare ends in a reset, after which process plays dry until the warm-up count
 * runs out and then lets wet_fade bring the diffused sound in. skip moves the same count and fade
 * over a rest, so its rounding must match that of process.
 */
#include "blocks/modfx/DiffusorBlock.h"

#include <algorithm>
#include <limits>

namespace tessaron
{

DiffusorBlock::DiffusorBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

DiffusorBlock::~DiffusorBlock()
{
    Receiver::disconnect();
}

ParamSpecList DiffusorBlock::param_table()
{
    // process reads parameters by enum position, so a new entry needs its place in Param as well
    // as here.
    return in_enum_order ({
        param_at (wet, ParamSpec ("Wet", "WET", "Wet")
                           .with_range (0.0f, 1.0f, 0.0f)
                           .with_default (0.5f)
                           .with_description ("The dry/wet of the SWEET effect.")),
        param_at (sugar,
                  ParamSpec ("Sugar", "SUGAR", "Sugar")
                      .with_range (0.0f, 0.99f, 0.0f)
                      .with_centre (0.1f)
                      .with_default (0.5f)
                      .with_description ("Defines the intensity of the sugar. Use high values for aleatoric cluster effect.")),
    });
}

BlockTypeEntry DiffusorBlock::catalogue_entry()
{
    BlockTypeEntry e;
    e.display_name = "SWEET";
    e.short_name = "Sweet";
    e.type_id = "Diffuser";
    e.description = "This adds some sweetness. Too much can cause stomach ache.";
    e.param_defs = &DiffusorBlock::param_table;
    e.make = BlockTypeEntry::maker_of<DiffusorBlock>();
    return e;
}

void DiffusorBlock::create_engine()
{
    size_ms = 50.0f;
    diffuser = std::make_shared<StereoDiffuser> (2, size_ms, diffuser_seed);
}

void DiffusorBlock::release_buffers()
{
    if (diffuser != nullptr)
        create_engine();
}

void DiffusorBlock::prepare (double rate)
{
    if (dry_copy == nullptr)
        dry_copy = std::make_shared<StereoBuffer> (max_block);

    if (diffuser != nullptr)
        diffuser->prepare (rate);

    // At 48000 Hz the 50 ms size gives a fade of 0.2 s and a warm-up of 2400 samples. Both must be
    // set before start_note, which resets the block and loads the count from warmup_length.
    wet_fade.set_time (size_ms / 1000.0f * 4.0f, rate);
    warmup_length = (int) ((double) size_ms * rate / 1000.0);
    start_note (0.0f);
}

void DiffusorBlock::reset()
{
    jump_all_smoothers();

    if (diffuser != nullptr)
        diffuser->reset();

    wet_fade.restart_from_zero();
    wet_fade.set_target (1.0f);
    warmup_remaining = warmup_length;
}

void DiffusorBlock::settle()
{
    // A cleared diffuser holds what one fed silence would: no warm-up is left to wait out.
    warmup_remaining = 0;
    wet_fade.settle_at (1.0f);
}

void DiffusorBlock::skip (std::int64_t samples)
{
    if (diffuser == nullptr || samples <= 0)
        return;

    diffuser->skip (samples);

    // The wet fade runs only once the warm-up has passed (which counts down a block at a time).
    std::int64_t after = samples;
    if (warmup_remaining > 0)
    {
        // Rounded up to whole blocks, because process plays a block dry in full even when the
        // count ends inside it. With 32-sample blocks and 2205 left, 69 blocks or 2208 samples are
        // warm-up: a rest of 3000 leaves the count at -3 and moves the fade by 792.
        const auto blocks = ((std::int64_t) warmup_remaining + max_block - 1) / max_block;
        const auto warm = std::min (samples, blocks * max_block);
        warmup_remaining = (int) std::max<std::int64_t> ((std::int64_t) warmup_remaining - warm, -max_block);
        after = samples - warm;
    }
    if (after > 0)
        wet_fade.skip ((int) std::min<std::int64_t> (after, std::numeric_limits<int>::max()));
}

void DiffusorBlock::process (StereoBuffer& buffer, int n)
{
    if (diffuser == nullptr || dry_copy == nullptr || num_smoothed <= sugar || params[wet] == nullptr || params[sugar] == nullptr)
        return;

    // dry_copy is made for max_block samples, so no more than that is handled in a call.
    n = std::min (n, max_block);
    update_param_smoothers();

    // One Sugar value per block.
    const float sugar_value = next_smoothed (sugar);
    skip_smoother (sugar, n);

    auto& dry_in = *dry_copy;
    Buffer::copy_from (dry_in.l, buffer.l, n);
    Buffer::copy_from (dry_in.r, buffer.r, n);

    diffuser->set_params (0.25f, sugar_value, -0.25f);
    diffuser->set_grid_phase (grid_phase);
    diffuser->process (buffer, n);
    Buffer::apply_gain (buffer.l, 0.7f, n);
    Buffer::apply_gain (buffer.r, 0.7f, n);

    // The diffuser has already run, so it fills while its output is replaced by the dry signal.
    // Neither the Wet smoother nor wet_fade is stepped here, so the fade starts with the first
    // block after the warm-up.
    if (warmup_remaining > 0)
    {
        warmup_remaining -= n;
        Buffer::copy_from (buffer.l, dry_in.l, n);
        Buffer::copy_from (buffer.r, dry_in.r, n);
        return;
    }

    auto& wet_smoother = smoothers[wet];

    if (! wet_smoother.is_ramping() && ! wet_fade.is_ramping())
    {
        // Settled: fixed gains, mixed in place in vector steps.
        const float e = wet_fade.value * wet_smoother.value;
        Buffer::mix (buffer.l, dry_in.l, buffer.l, 1.0f - e, e, n);
        Buffer::mix (buffer.r, dry_in.r, buffer.r, 1.0f - e, e, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // Both ramps scale the wet share: Wet at 0.5 with the fade at 0.5 gives 0.25 wet and 0.75
        // dry.
        const float w = next_smoothed (wet) * wet_fade.next();
        buffer.l[i] = (1.0f - w) * dry_in.l[i] + w * buffer.l[i];
        buffer.r[i] = (1.0f - w) * dry_in.r[i] + w * buffer.r[i];
    }
}

} // namespace tessaron

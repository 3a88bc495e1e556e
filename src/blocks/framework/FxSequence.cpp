/*
 * Edits the ordered list of blocks and runs audio through it. Each edit works on a clone with the
 * next generation number and returns a sequence even when it refuses the change, so the one being
 * played keeps its list. Insertions leave a request in starts, which start_blocks compares with
 * the generation taken over before. After that, process sends one buffer through the blocks in
 * place, each block reading what the one before it left.
 */
#include "blocks/framework/FxSequence.h"

#include "blocks/framework/VoiceBlock.h"
#include "foundation/app/TheLog.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
bool exceeds_full_scale (const StereoBuffer& buffer, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (std::abs (buffer.l[i]) > 1.0f || std::abs (buffer.r[i]) > 1.0f)
            return true;

    return false;
}
/** A block whose output holds a NaN or an infinity (met at its input or made by itself) has
    poisoned its memories: it is cleared at once and plays on from silence at the next
    sub-block; the bad samples leave as zeros, so no block after it meets them. */
void clear_after_non_finite (VoiceBlock& block, StereoBuffer& buffer, int n) noexcept
{
    if (buffer.clear_non_finite (n))
        block.reset();
}
} // namespace

std::shared_ptr<FxSequence> FxSequence::clone() const
{
    auto copy = std::make_shared<FxSequence> (*this);
    // Refused edits return a clone as well, so the generation goes up even when the order stays
    // the same.
    copy->generation = generation + 1;
    return copy;
}

int FxSequence::index_of (const VoiceBlock* block) const noexcept
{
    for (int i = 0; i < size(); ++i)
        if (blocks[(size_t) i] == block)
            return i;

    return -1;
}

int FxSequence::order_at (int i) const noexcept
{
    // The sentinels beyond both ends let can_swap compare neighbours without special cases at the
    // edges.
    if (i < 0)
        return -1000000;

    if (i >= size())
        return 10000000;

    return blocks[(size_t) i]->sort_order;
}

bool FxSequence::is_sorted() const noexcept
{
    int bound = -10000000;

    for (auto* b : blocks)
    {
        if (b->sort_order < bound)
            return false;

        bound = b->sort_order;
    }

    return true;
}

std::shared_ptr<FxSequence> FxSequence::swap (int from, int to) const
{
    auto copy = clone();

    if (from < 0 || from >= size() || to < 0 || to >= size())
    {
        log_static ("block_chain: invalid swap ignored with chain_pos " + juce::String (from) + " <-> " + juce::String (to));
        return copy;
    }

    copy->reorder_generation = copy->generation;
    auto* moved = copy->blocks[(size_t) from];
    copy->blocks.erase (copy->blocks.begin() + from);
    // The block is moved, not exchanged: in A, B, C a swap from 0 to 2 gives B, C, A. The erase
    // has shortened the list by one, so inserting at the last position is an append.
    copy->blocks.insert (copy->blocks.begin() + to, moved);
    return copy;
}

std::shared_ptr<FxSequence> FxSequence::remove (int index) const
{
    auto copy = clone();

    if (index < 0 || index >= size())
    {
        log_static ("block_chain: invalid remove ignored with chain_pos=" + juce::String (index));
        return copy;
    }

    copy->reorder_generation = copy->generation;
    auto* removed = copy->blocks[(size_t) index];
    removed->in_use = false;
    copy->blocks.erase (copy->blocks.begin() + index);
    // The start request goes with the block, so start_blocks does not restart one that is no
    // longer in the list.
    copy->starts.erase (std::remove_if (copy->starts.begin(), copy->starts.end(),
                                        [removed] (const StartRequest& r) { return r.block == removed; }),
                        copy->starts.end());
    return copy;
}

std::shared_ptr<FxSequence> FxSequence::insert (int index, VoiceBlock* block) const
{
    auto copy = clone();

    if (index < 0 || index > size() || block == nullptr)
    {
        log_static ("block_chain: invalid insert ignored with chain_pos=" + juce::String (index));
        return copy;
    }

    copy->blocks.insert (copy->blocks.begin() + index, block);

    if (! copy->is_sorted())
    {
        log_static ("block_chain: invalid insert ignored - lead to invalid sort order" + block->instance_id);
        // A fresh clone is returned because copy already holds the block; in_use and starts are
        // still untouched at this point.
        return clone();
    }

    // The fade and the block's state are restarted by the audio thread when it takes the
    // sequence over (start_blocks).
    block->in_use = true;
    copy->starts.erase (std::remove_if (copy->starts.begin(), copy->starts.end(),
                                        [block] (const StartRequest& r) { return r.block == block; }),
                        copy->starts.end());
    copy->starts.push_back ({ block, copy->generation });
    return copy;
}

bool FxSequence::can_swap (int i, int j) const noexcept
{
    if (i == j || i < 0 || j < 0 || i >= size() || j >= size())
        return false;

    const int b = order_at (i);
    const int c = order_at (j);

    // In a sorted sequence only blocks of equal sort_order get past this test: with orders 10, 10,
    // 20, positions 0 and 1 may swap, 1 and 2 may not.
    if ((j < i && c < b) || (i < j && b < c))
        return false;

    if (c < order_at (i - 1) || order_at (i + 1) < c || b < order_at (j - 1))
        return false;

    return order_at (j + 1) >= b;
}

int FxSequence::get_latency_samples() const noexcept
{
    int total = 0;

    for (auto* b : blocks)
        if (b->is_fully_on())
            total += b->get_latency_samples();

    return total;
}

int FxSequence::get_settled_latency_samples (bool chain_on) const noexcept
{
    if (! chain_on)
        return 0;

    int total = 0;

    for (auto* b : blocks)
        if (b->is_on_param_on())
            total += b->get_latency_samples();

    return total;
}

void FxSequence::start_blocks (int taken) const noexcept
{
    for (const auto& request : starts)
    {
        // With taken at 4 and requests of generations 3, 5 and 6, the first is skipped and the
        // other two start now, even if the sequence of generation 5 was never run.
        if (request.generation <= taken)
            continue;

        request.block->fade.restart_from_zero();
        request.block->reset();
    }
}

void FxSequence::process (StereoBuffer& buffer, int n, bool chain_on, int grid_phase) const noexcept
{
    for (auto* block : blocks)
    {
        block->grid_phase = grid_phase;
        const float t = chain_on && block->is_on_param_on() ? 1.0f : 0.0f;
        block->fade.update (t);
        // The counter gains n at each pass and goes back to 0 when an output sample exceeds full
        // scale, so it tells how many samples have passed since the last such buffer.
        block->clip_counter.fetch_add (n, std::memory_order_relaxed);

        if (block->is_fully_off())
        {
            // The flag makes the reset happen once per switch-off; it is cleared when the block is
            // next found not fully off.
            if (! block->reset_done)
            {
                block->reset();
                block->reset_done = true;
            }

            continue;
        }

        block->reset_done = false;
        auto& dry = *block->dry;

        if (block->is_fully_on())
        {
            Buffer::copy_from (dry.l, buffer.l, n);
            Buffer::copy_from (dry.r, buffer.r, n);
            block->process (buffer, n);
            // This comes before the level test, so infinite samples are zeros by then and do not
            // count as clipping.
            clear_after_non_finite (*block, buffer, n);

            if (exceeds_full_scale (buffer, n))
                block->clip_counter.store (0, std::memory_order_relaxed);

            continue;
        }

        if (! block->fade.is_ramping() && ! (block->fade.value >= 0.0f))
            continue;

        Buffer::copy_from (dry.l, buffer.l, n);
        Buffer::copy_from (dry.r, buffer.r, n);
        block->process (buffer, n);

        for (int i = 0; i < n; ++i)
        {
            // With f at 0.25 the output is three quarters dry and one quarter processed. The check
            // for non-finite samples after the loop still catches a bad processed sample at f = 0,
            // since 0 times NaN or infinity is NaN.
            const float f = block->fade.next();
            buffer.l[i] = (1.0f - f) * dry.l[i] + f * buffer.l[i];
            buffer.r[i] = (1.0f - f) * dry.r[i] + f * buffer.r[i];
        }

        clear_after_non_finite (*block, buffer, n);

        if (exceeds_full_scale (buffer, n))
            block->clip_counter.store (0, std::memory_order_relaxed);
    }
}

} // namespace tessaron

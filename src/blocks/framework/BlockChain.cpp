#include "blocks/framework/BlockChain.h"

#include "blocks/framework/BlockStripState.h"
#include "foundation/app/TheLog.h"
#include "state/StateIds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaron
{

BlockChain::BlockChain (BlockStripState* strip_, std::shared_ptr<PluginParam> on_param_)
    : on_param (std::move (on_param_)),
      strip (strip_)
{
    sequence.publish_to_both (std::make_shared<FxSequence>());
    edit_fade.settle_at (1.0f);

    if (strip != nullptr)
    {
        strip->_on_module_added.connect (this, [this] (juce::ValueTree module, int index) {
            insert_block (module.getProperty (ids::BLOCK_IID).toString(), index);
        });
        // Removals and moves follow the module's instance id, not the tree's index: the two
        // only agree while the sequence mirrors the tree exactly.
        strip->_on_module_removed.connect (this, [this] (juce::ValueTree module, int) {
            remove_block (module.getProperty (ids::BLOCK_IID).toString());
        });
        strip->_on_modules_moved.connect (this, [this] (int, int to) {
            move_block_to (strip->tree.getChild (to).getProperty (ids::BLOCK_IID).toString(), to);
        });
    }
}

BlockChain::~BlockChain()
{
    Receiver::disconnect();
}

//==============================================================================
namespace
{
/** Whether taking `next` over changes nothing that is heard: the blocks that sound (not fully
    faded out) keep their order, none leaves, and none that sounds is restarted. Blocks `next`
    inserts fade in by themselves. No allocation: the audio thread asks. */
bool sounds_the_same (const FxSequence& now, const FxSequence& next, int taken) noexcept
{
    auto sounding = [] (const VoiceBlock* b) { return ! b->is_fully_off(); };

    for (const auto& request : next.starts)
        if (request.generation > taken && now.index_of (request.block) >= 0 && sounding (request.block))
            return false;

    int i = 0, j = 0;
    for (;;)
    {
        while (i < now.size() && ! sounding (now.get (i)))
            ++i;
        while (j < next.size() && (! sounding (next.get (j)) || now.index_of (next.get (j)) < 0))
            ++j;

        if (i == now.size() || j == next.size())
            return i == now.size() && j == next.size();

        if (now.get (i) != next.get (j))
            return false;

        ++i, ++j;
    }
}
} // namespace

const FxSequence* BlockChain::adopt() noexcept
{
    // While the strip dips for an edit, the sequence that plays on is the one before it; at
    // the bottom of the dip, where the strip is its dry input, the new order takes over.
    if (incoming != nullptr)
    {
        if (edit_fade.value <= 0.0f && ! edit_fade.is_ramping())
            finish_edit_fade();

        return audio_sequence.get();
    }

    // Nothing published since the sequence was taken over (every sub-block of every voice but a
    // few after an edit): it stays, without a copy of its pointer.
    if (sequence.holds_newest (audio_sequence))
        return audio_sequence.get();

    auto newest = audio_sequence;
    sequence.adopt (newest);

    if (newest != audio_sequence && renders_audio && audio_sequence != nullptr && newest != nullptr
        && newest->reorder_generation > taken_generation && edit_fade.ramp_length > 0
        && ! sounds_the_same (*audio_sequence, *newest, taken_generation))
    {
        incoming = std::move (newest);
        edit_fade.set_target (0.0f);
        return audio_sequence.get();
    }

    take (std::move (newest));
    return audio_sequence.get();
}

void BlockChain::take (std::shared_ptr<FxSequence> next) noexcept
{
    // Every published sequence is also held by the release pool: the one replaced here is not
    // freed on this thread.
    audio_sequence = std::move (next);

    // Blocks inserted since the last sequence taken over start here, between two sub-blocks.
    if (audio_sequence != nullptr && audio_sequence->generation != taken_generation)
    {
        audio_sequence->start_blocks (taken_generation);
        taken_generation = audio_sequence->generation;
        audio_generation.store (taken_generation, std::memory_order_release);
    }
}

void BlockChain::finish_edit_fade() noexcept
{
    // The newest publication, which may be newer than the one that started the dip.
    auto newest = std::move (incoming);
    incoming = nullptr;
    sequence.adopt (newest);
    take (std::move (newest));
    edit_fade.set_target (1.0f);
}

void BlockChain::process (StereoBuffer& buffer, int n, float wet_amount) noexcept
{
    // The dry copies hold one sub-block: longer calls run as several, cut on the grid.
    for (int offset = 0; offset < n;)
    {
        const int count = std::min (kSubBlockSize - grid_phase, n - offset);
        auto part = StereoBuffer::view (buffer.l + offset, buffer.r + offset, count);
        process_sub_block (part, count, wet_amount);
        grid_phase = (grid_phase + count) % kSubBlockSize;
        offset += count;
    }
}

bool BlockChain::is_switched_on() const noexcept
{
    return on_param == nullptr || on_param->get_value01() > 0.5f;
}

void BlockChain::process_sub_block (StereoBuffer& buffer, int n, float wet_amount) noexcept
{
    if (n <= 0)
        return;

    const bool chain_on = is_switched_on();
    on_fade.update (chain_on ? 1.0f : 0.0f);

    renders_audio = true;

    if (on_fade.value <= 0.0f && ! on_fade.is_ramping())
    {
        if (incoming != nullptr)
        {
            finish_edit_fade();
            edit_fade.settle_at (1.0f);
        }

        if (! blocks_reset)
        {
            reset_blocks();
            blocks_reset = true;
        }

        return;
    }

    Buffer::copy_from (dry.l, buffer.l, n);
    Buffer::copy_from (dry.r, buffer.r, n);
    // The blocks clear the bad samples they meet; the dry share must not bring them back (even
    // fully wet, 0 times a NaN is a NaN).
    dry.clear_non_finite (n);
    wet.update (wet_amount);

    if (const auto* current = adopt())
        current->process (buffer, n, chain_on, grid_phase);

    blocks_reset = false;

    for (int i = 0; i < n; ++i)
    {
        const float g = wet.next() * on_fade.next() * edit_fade.next();
        buffer.l[i] = (1.0f - g) * dry.l[i] + g * buffer.l[i];
        buffer.r[i] = (1.0f - g) * dry.r[i] + g * buffer.r[i];
    }
}

void BlockChain::reset_blocks() noexcept
{
    if (const auto* current = adopt())
        for (auto* b : current->blocks)
            b->reset();
}

void BlockChain::settle_blocks() noexcept
{
    const auto* current = adopt();
    if (incoming != nullptr)
        current = (finish_edit_fade(), audio_sequence.get());
    edit_fade.settle_at (1.0f);

    const bool chain_on = is_switched_on();
    on_fade.settle_at (chain_on ? 1.0f : 0.0f);
    wet.jump = true;
    blocks_reset = ! chain_on;

    if (current == nullptr)
        return;

    for (auto* b : current->blocks)
    {
        b->reset();
        const bool on = chain_on && b->is_on_param_on();
        b->fade.settle_at (on ? 1.0f : 0.0f);
        b->reset_done = ! on;
        b->jump_all_smoothers();
        b->settle();
    }
}

int BlockChain::get_latency_samples() noexcept
{
    const auto* current = adopt();
    return current != nullptr ? current->get_latency_samples() : 0;
}

int BlockChain::get_settled_latency_samples() const
{
    const auto newest = sequence.load();
    return newest != nullptr ? newest->get_settled_latency_samples (is_switched_on()) : 0;
}

double BlockChain::get_tail_seconds() noexcept
{
    double longest = 0.0;
    if (const auto* current = adopt())
        for (auto* b : current->blocks)
            longest = std::max (longest, b->get_tail_seconds());
    return longest;
}

bool BlockChain::holds_sound() noexcept
{
    if (const auto* current = adopt())
        for (auto* b : current->blocks)
            if (b->holds_sound())
                return true;
    return false;
}

void BlockChain::skip_blocks (std::int64_t samples) noexcept
{
    if (samples > 0)
        grid_phase = (int) (((std::int64_t) grid_phase + samples) % kSubBlockSize);
    if (samples <= 0)
        return;

    // A chain that has faded out runs nothing: its blocks were reset and wait as they are.
    const bool chain_on = on_param == nullptr || on_param->get_value01() > 0.5f;
    const bool was_running = on_fade.value > 0.0f || on_fade.is_ramping();
    const int steps = (int) std::min<std::int64_t> (samples, std::numeric_limits<int>::max());
    on_fade.update (chain_on ? 1.0f : 0.0f);
    on_fade.skip (steps);
    wet.skip (steps);
    edit_fade.skip (steps);

    if (! was_running)
        return;

    if (const auto* current = adopt())
        for (auto* b : current->blocks)
        {
            b->clip_counter.fetch_add (samples, std::memory_order_relaxed);
            // A block that has faded out is reset and runs nothing until it is on again.
            if (! b->is_fully_off())
                b->skip_rest (samples);
        }
}

float BlockChain::modulate (int voice, float value) noexcept
{
    if (const auto* current = adopt())
        for (auto* b : current->blocks)
            if (b->is_on_param_on())
                value = b->modulate (voice, value);

    return value;
}

void BlockChain::begin_sub_block() noexcept
{
    adopt();
}

void BlockChain::start_voice (int voice) noexcept
{
    if (const auto* current = adopt())
        for (auto* b : current->blocks)
            b->start_voice (voice);
}

void BlockChain::release_voice (int voice) noexcept
{
    if (const auto* current = adopt())
        for (auto* b : current->blocks)
            b->release_voice (voice);
}

void BlockChain::set_bipolar (bool flag)
{
    const std::scoped_lock hold (edit_lock);
    for (auto& b : instances)
        b->set_bipolar (flag);
}

void BlockChain::prepare (double rate)
{
    const std::scoped_lock hold (edit_lock);
    if (rate == sample_rate)
        return;

    // Only the placed blocks size their buffers for the rate; the others when they are placed.
    for (auto& b : instances)
    {
        b->retime_for (rate);

        if (b->in_use)
        {
            b->prepare (rate);
            b->prepared_rate = rate;
        }
    }

    // The chain's own ramps are timed in double precision (0.02 s is 960 samples at 48 kHz),
    // unlike the blocks' float ramp times.
    sample_rate = rate;
    on_fade.ramp_length = (int) std::floor (0.1 * rate);
    on_fade.rate = rate;
    on_fade.settle_at (1.0f);
    wet.ramp_length = (int) std::floor (0.02 * rate);
    wet.rate = rate;
    wet.settle_at (1.0f);
    // No audio runs during a prepare: the newest sequence, and an edit still waiting for its
    // dip, are taken over at once.
    if (incoming != nullptr)
        finish_edit_fade();
    else
    {
        auto newest = audio_sequence;
        sequence.adopt (newest);
        take (std::move (newest));
    }
    edit_fade.retime (rate);
    edit_fade.settle_at (1.0f);
    release_removed_blocks();
}

//==============================================================================
void BlockChain::add_block_instance (std::shared_ptr<VoiceBlock> block, const juce::String& category)
{
    if (block == nullptr || get_block_by_instance_id (block->instance_id) != nullptr)
        return;

    block->chain = this;
    block->strip = strip;

    if (strip != nullptr)
    {
        const auto prefix = block->module_id + "_";
        auto* b = block.get();

        strip->_on_property_changed.connect (b, [b, prefix] (juce::String property) {
            if (property.startsWith (prefix))
                b->_on_property_changed.emit (property.substring (prefix.length()));
        });
    }

    block->create_engine();
    block->in_use = false;
    block->fade.restart_from_zero();

    // Timed for the chain's rate now; prepared (its buffers sized) when it is placed.
    if (sample_rate > 0.0)
        block->retime_for (sample_rate);

    instances.push_back (std::move (block));
    categories.add (category);
}

std::shared_ptr<VoiceBlock> BlockChain::get_block_by_instance_id (const juce::String& instance_id) const
{
    for (auto& b : instances)
        if (b->instance_id == instance_id)
            return b;

    return {};
}

std::shared_ptr<VoiceBlock> BlockChain::get_block_for_tree (const juce::ValueTree& module) const
{
    return get_block_by_instance_id (BlockBase::from_tree (module).instance_id);
}

juce::String BlockChain::get_strip_name() const
{
    return strip != nullptr ? strip->name : juce::String();
}

int BlockChain::find_block_index (const juce::String& instance_id) const
{
    auto pending = sequence.load();

    if (pending == nullptr)
    {
        log_static_error ("Cant find idx of active block, as there is bno sequence.");
        return -1;
    }

    for (int i = 0; i < pending->size(); ++i)
        if (pending->get (i)->instance_id == instance_id)
            return i;

    return -1;
}

int BlockChain::find_insert_index (const juce::ValueTree& module) const
{
    auto block = get_block_for_tree (module);

    if (block == nullptr)
        return -1;

    auto pending = sequence.load();
    int index = 0;

    for (int i = 0; pending != nullptr && i < pending->size(); ++i)
        if (pending->get (i)->sort_order <= block->sort_order)
            index = i + 1;

    return index;
}

bool BlockChain::can_swap_blocks (int i, int j) const
{
    auto pending = sequence.load();
    return pending != nullptr && pending->can_swap (i, j);
}

void BlockChain::clear()
{
    if (strip != nullptr)
        strip->remove_all_modules();
}

//==============================================================================
void BlockChain::publish (std::shared_ptr<FxSequence> next)
{
    sequence.store (std::move (next));
}

void BlockChain::insert_block (const juce::String& instance_id, int index)
{
    const std::scoped_lock hold (edit_lock);
    release_removed_blocks();

    auto block = get_block_by_instance_id (instance_id);

    if (block == nullptr)
    {
        log_static_error ("Can't add block " + instance_id + " as it is unknown.");
        return;
    }

    if (block->in_use)
    {
        log_static ("block_chain: insert block " + instance_id + " is already set to be used!");
        return;
    }

    auto pending = sequence.load();

    if (index < 0 || index > pending->size())
    {
        log_static_error ("Can't insert block " + instance_id + " at invalid pos " + juce::String (index));
        return;
    }

    // Placed again, the block's earlier removals say nothing of it any more: the audio thread may
    // leave their sequences behind while it runs the one published below, which holds the block.
    // Only a later removal may give its buffers back.
    removals.erase (std::remove_if (removals.begin(), removals.end(),
                                    [&block] (const Removal& r) { return r.block == block.get(); }),
                    removals.end());

    // The buffers are sized here, on the message thread, before the sequence that holds the
    // block is published: the audio thread only ever meets it prepared. It cannot be running
    // now (a placed block was prepared at the chain's rate).
    if (sample_rate > 0.0 && block->prepared_rate != sample_rate)
    {
        block->retime_for (sample_rate);
        block->prepare (sample_rate);
        block->prepared_rate = sample_rate;
    }

    block->on_inserted();

    if (block->context != nullptr && block->context->set_module_preset_name)
        block->context->set_module_preset_name (block->module_id, "DEFAULT", false);

    publish (pending->insert (index, block.get()));
}

void BlockChain::remove_block_at (int index)
{
    const std::scoped_lock hold (edit_lock);
    auto pending = sequence.load();
    auto* block = pending->get (index);

    // A removal the strip signals for a position the sequence does not hold changes nothing.
    if (block == nullptr)
    {
        log_static ("block_chain: invalid remove ignored with chain_pos=" + juce::String (index));
        return;
    }

    block->on_removing();
    auto next = pending->remove (index);
    removals.push_back ({ block, next->generation });
    publish (std::move (next));
    block->on_removed();
    release_removed_blocks();
}

void BlockChain::release_removed_blocks()
{
    const std::scoped_lock hold (edit_lock);
    const int running = audio_generation.load (std::memory_order_acquire);
    auto still_running = [running] (const Removal& r) { return r.generation > running; };

    for (const auto& r : removals)
        if (! still_running (r) && ! r.block->in_use)
        {
            r.block->release_buffers();
            r.block->prepared_rate = -1.0;
        }

    removals.erase (std::remove_if (removals.begin(), removals.end(),
                                    [&] (const Removal& r) { return ! still_running (r) || r.block->in_use; }),
                    removals.end());
}

void BlockChain::remove_block (const juce::String& instance_id)
{
    const int index = find_block_index (instance_id);

    if (index >= 0)
        remove_block_at (index);
}

void BlockChain::move_block_to (const juce::String& instance_id, int to)
{
    const int from = find_block_index (instance_id);

    if (from >= 0 && to >= 0 && to < sequence.load()->size())
        move_block (from, to);
}

void BlockChain::move_block (int from, int to)
{
    const std::scoped_lock hold (edit_lock);
    if (from != to)
        publish (sequence.load()->swap (from, to));
}

} // namespace tessaron

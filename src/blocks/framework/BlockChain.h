#pragma once

#include <atomic>
#include <cstdint>

#include "blocks/framework/FxSequence.h"
#include "dsp/core/ParamSmoother.h"
#include "blocks/framework/VoiceBlock.h"
#include "foundation/threads/LockedSharedPtr.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <mutex>
#include <vector>

namespace tessaron
{

class BlockStripState;

/** The audio side of one block strip. It owns one object of every block instance its chain
    definition registers and runs the ones the strip uses, in the strip's order, as an FxSequence
    published copy-on-write to the audio thread. It fades itself with its on switch, crossfades
    each block with the block's own switch, mixes a dry copy by the wet amount and reports the
    latency of the blocks that are fully on.

    Audio thread: process, reset_blocks, get_latency_samples, modulate and the voice hooks; each
    takes the newest published sequence with one try of the lock and never waits. Everything
    else runs on the message thread (prepare and set_bipolar on the thread that prepares the
    model, while no audio runs). A host may prepare on a thread of its own while the message
    thread edits the sequence or gives buffers back: those take `edit_lock`, which the audio
    thread never touches. */
class BlockChain : public Receiver
{
public:
    BlockChain (BlockStripState* strip, std::shared_ptr<PluginParam> on_param);
    ~BlockChain() override;

    // Audio thread.
    /** In place on any n: longer calls are split on the grid into sub-blocks of at most 32. */
    void process (StereoBuffer& buffer, int n, float wet) noexcept;
    /** Where the next process call starts in the instance's 32-sample grid cell (the
        synthesiser's own grid): what moves once per cell in a block moves on the same samples
        however the host's blocks cut the cells. Counted on by process and skip_blocks. */
    void set_grid_phase (int phase) noexcept { grid_phase = phase % kSubBlockSize; }
    /** Whether the strip's own switch is on (a strip without one always is). */
    bool is_switched_on() const noexcept;
    void reset_blocks() noexcept;
    /** After a change of the whole sound, while the output is silent: the newest sequence is
        taken over and every block is reset and starts where it will stand, its fade, smoothers
        and ramps at their targets, so that the first note plays as it would a second later. */
    void settle_blocks() noexcept;
    int get_latency_samples() noexcept;
    /** Not on the audio thread: the latency of the newest published sequence once its fades
        stand at their targets, as a state's sound has it from its first block on (a new sound
        starts with its blocks settled, `settle_blocks`). */
    int get_settled_latency_samples() const;
    /** The longest tail among the blocks the chain runs: how long it may stay silent while it
        still holds sound. 0 when it runs none. */
    double get_tail_seconds() noexcept;
    /** Whether a block of the strip still holds sound it may play (audio thread). */
    bool holds_sound() noexcept;
    float modulate (int voice, float value) noexcept;
    /** The instance rested through `samples` samples of silence and wakes (audio thread): the
        chain's own ramps move on, and every block the chain would have run through them moves
        its smoothers and clocks on (`VoiceBlock::skip_rest`). Nothing is rendered. */
    void skip_blocks (std::int64_t samples) noexcept;
    /** At the start of every sub-block: takes the newest published sequence (the blocks
        inserted since start here). */
    void begin_sub_block() noexcept;
    void start_voice (int voice) noexcept;
    void release_voice (int voice) noexcept;

    void set_bipolar (bool flag);
    void prepare (double rate);

    // Message thread.
    void add_block_instance (std::shared_ptr<VoiceBlock> block, const juce::String& category);
    std::shared_ptr<VoiceBlock> get_block_by_instance_id (const juce::String& instance_id) const;
    std::shared_ptr<VoiceBlock> get_block_for_tree (const juce::ValueTree& module) const;
    juce::String get_category (int i) const { return categories[i]; }
    juce::String get_strip_name() const;
    int find_block_index (const juce::String& instance_id) const;
    int find_insert_index (const juce::ValueTree& module) const;
    bool can_swap_blocks (int i, int j) const;
    void clear();

    // Sequence edits, driven by the strip's signals.
    void insert_block (const juce::String& instance_id, int index);
    void remove_block_at (int index);
    /** Message thread: the blocks taken out of the strip that the audio thread has stopped
        running (it has taken over a sequence published after their removal) give back their
        buffers. Strip edits and prepares call it; so may an owner's timer. */
    void release_removed_blocks();
    void move_block (int from, int to);
    /** The same edits found by instance id; an instance not in the sequence changes nothing. */
    void remove_block (const juce::String& instance_id);
    void move_block_to (const juce::String& instance_id, int to);

    /** The newest published sequence (message thread). */
    std::shared_ptr<FxSequence> get_sequence() const { return sequence.load(); }

    std::vector<std::shared_ptr<VoiceBlock>> instances;
    juce::StringArray categories;
    LockedSharedPtr<FxSequence> sequence;
    std::shared_ptr<PluginParam> on_param;
    ParamSmoother on_fade { 0.1f };
    ParamSmoother wet { 0.02f };
    /** Dips the strip to its dry input and back around a removal or a move (a block cannot
        play in two places at once, so the old and new orders cannot overlap). */
    ParamSmoother edit_fade { 0.004f };
    StereoBuffer dry { kSubBlockSize };
    double sample_rate = -1.0;
    BlockStripState* strip = nullptr;
    bool blocks_reset = true;

private:
    void process_sub_block (StereoBuffer& buffer, int n, float wet_amount) noexcept;
    const FxSequence* adopt() noexcept;
    void publish (std::shared_ptr<FxSequence> next);

    /** The audio thread's copy of the current sequence, and the generation whose block starts
        it has performed. */
    std::shared_ptr<FxSequence> audio_sequence;
    int taken_generation = 0;
    /** The generation of the sequence the audio thread runs, for the message thread. */
    std::atomic<int> audio_generation { 0 };
    struct Removal
    {
        VoiceBlock* block = nullptr;
        int generation = 0;
    };
    std::vector<Removal> removals;
    /** Orders a prepare against the sequence edits and the release of removed blocks. Recursive:
        an edit's own signals may lead to another edit of the same chain. */
    std::recursive_mutex edit_lock;
    /** A sequence that removed or moved blocks, waiting for the dip to reach the dry input. */
    std::shared_ptr<FxSequence> incoming;
    /** Only a chain that renders audio dips; the modulation strips take edits at once. */
    bool renders_audio = false;
    int grid_phase = 0;

    void take (std::shared_ptr<FxSequence> next) noexcept;
    void finish_edit_fade() noexcept;
};

} // namespace tessaron

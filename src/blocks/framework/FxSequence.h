#pragma once

#include "dsp/core/Buffer.h"

#include <memory>
#include <vector>

namespace tessaron
{

class VoiceBlock;

/** The blocks a chain runs, in processing order. Published as a whole and never changed after
    publication: every edit returns a new sequence. It does not own its blocks; the chain's
    instances keep them alive. */
class FxSequence
{
public:
    FxSequence() = default;

    std::shared_ptr<FxSequence> swap (int from, int to) const;
    std::shared_ptr<FxSequence> remove (int index) const;
    std::shared_ptr<FxSequence> insert (int index, VoiceBlock* block) const;
    std::shared_ptr<FxSequence> clone() const;

    int size() const noexcept { return (int) blocks.size(); }
    VoiceBlock* get (int i) const noexcept { return i >= 0 && i < size() ? blocks[(size_t) i] : nullptr; }
    int index_of (const VoiceBlock* block) const noexcept;
    int order_at (int i) const noexcept;
    bool is_sorted() const noexcept;
    bool can_swap (int i, int j) const noexcept;
    int get_latency_samples() const noexcept;
    /** The latency the sequence settles at: the blocks whose switch is on, while the chain's is
        (every fade at its target). Any thread: it reads the switches' parameters. */
    int get_settled_latency_samples (bool chain_on) const noexcept;

    /** Runs every block in order, each with its own crossfade against its dry copy. n <= 32.
        Audio thread. */
    void process (StereoBuffer& buffer, int n, bool chain_on, int grid_phase = 0) const noexcept;

    /** A block this sequence (or an earlier one not yet taken over) inserted: it starts from
        silence and a reset when the audio thread takes the sequence over. */
    struct StartRequest
    {
        VoiceBlock* block = nullptr;
        int generation = 0;
    };

    /** Audio thread, when it takes this sequence over from one of generation `taken`: restarts
        the fade of, and resets, every block inserted after that. The message thread never
        touches a block's audio state: a block can be running while the edit is made. */
    void start_blocks (int taken) const noexcept;

    std::vector<VoiceBlock*> blocks;
    /** One entry per block still in the sequence, the latest insertion's generation. */
    std::vector<StartRequest> starts;
    int generation = 0;
    /** The generation of the latest edit that took a block out or changed the order: a chain
        that takes such a sequence over crossfades to it (an insertion fades the new block in
        by itself). */
    int reorder_generation = 0;
};

} // namespace tessaron

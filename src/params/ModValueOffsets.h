#pragma once

#include "foundation/threads/LockedSharedPtr.h"
#include "params/ModValueSource.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace tessaron
{

class ModulationDepthParam;

/** The sources that modulate one destination and the depth of each (same position). Never
    changed after it is published. */
struct ModValueOffsetComputer
{
    ModValueOffsetComputer() = default;
    ModValueOffsetComputer (std::vector<std::shared_ptr<ModValueSource>> sources,
                            std::vector<std::shared_ptr<ModulationDepthParam>> depths);

    /** Sum of depth x the source's value for the voice, in list order. */
    float compute_voice_offset (int voice) const;

    /** (sum of depth x global value, sum of depth x display value). */
    std::pair<float, float> compute_mono_offsets() const;

    bool has_sources() const { return ! sources.empty(); }
    int get_num_sources() const { return (int) sources.size(); }

    std::vector<std::shared_ptr<ModValueSource>> sources;
    std::vector<std::shared_ptr<ModulationDepthParam>> depths;
};

/** The modulation offsets of one parameter and the computer that feeds them. The message
    thread publishes computers; the audio thread adopts the newest one with a single try at
    the lock and keeps the one it has when the try fails. */
class ModValueOffsets
{
public:
    explicit ModValueOffsets (int num_voices);

    /** Message thread: a new empty computer becomes pending and current; the offsets keep
        their values until the next update. */
    void reset();

    /** Message thread: publishes a computer; the audio side takes it at its next update. */
    void publish (std::shared_ptr<ModValueOffsetComputer> computer);

    /** Audio thread: adopt if possible, then recompute mono and display; returns display. */
    float update_mono();

    /** Message thread: the same sums over the newest computer, under the full lock. */
    float update_mono_locked();

    /** Audio thread: adopt if possible, then recompute the voice's offset. */
    void update_voice (int voice);

    /** Message thread: the voice's offset from the newest computer, under the full lock. */
    void update_voice_locked (int voice);

    /** Audio thread: adopts the newest computer if the lock is free; the adopted computer. */
    const ModValueOffsetComputer* adopt_computer();

    float get_voice_offset (int voice) const
    {
        note_read();
        if (voice < 0 || voice >= num_voices)
            return 0.0f;
        return voice_offsets[(size_t) voice].load (std::memory_order_relaxed);
    }
    /** Whether the voice has an offset of zero (of either sign); false for a voice outside the
        offsets. */
    bool is_voice_offset_zero (int voice) const noexcept
    {
        if ((unsigned) voice >= (unsigned) num_voices)
            return false;
        // Until an offset other than zero is first stored, every voice's is zero: a parameter
        // never modulated is answered without loading the offsets (and the first such store is
        // counted in first_offsets_seen, which a watching pass checks instead).
        if (! any_voice_offset.load (std::memory_order_acquire))
            return true;
        note_read();
        const float offset = voice_offsets[(size_t) voice].load (std::memory_order_relaxed);
        return is_zero (offset);
    }
    void set_voice_offset (int voice, float offset);

    /** Audio thread: update_voice, answering whether it stored the newest computer's offset
        (false when a busy lock kept the old computer or the store); `changed_by_last_update`
        then tells whether the value it stored differs from the one it replaced. */
    bool update_voice_noting_change (int voice);
    bool changed_by_last_update() const noexcept { return changed; }

    /** While a Watch lives, every reading of any offsets, on any thread, marks those offsets
        as read (`was_read`) until `forget_read`: a pass can tell whether what it stored was
        read by the sources it asked. (Readings of offsets that never held anything but zero
        are not marked: their first other value moves first_offsets_seen.) */
    struct Watch
    {
        Watch() noexcept { watches.fetch_add (1, std::memory_order_relaxed); }
        ~Watch() { watches.fetch_sub (1, std::memory_order_relaxed); }
        Watch (const Watch&) = delete;
        Watch& operator= (const Watch&) = delete;
    };
    void forget_read() noexcept { read.store (false, std::memory_order_relaxed); }
    bool was_read() const noexcept { return read.load (std::memory_order_relaxed); }

    /** Whether any voice may have had an offset other than zero (once true, it stays true). */
    bool may_have_voice_offsets() const noexcept { return any_voice_offset.load (std::memory_order_acquire); }
    /** Counts, over all parameters, the first offsets other than zero: a reader that kept
        values of parameters without voice offsets knows from it when one has gained them. */
    static uint32_t first_offsets_seen() noexcept { return first_offsets.load (std::memory_order_acquire); }
    int get_num_voices() const { return num_voices; }

    /** Whether the newest published computer has sources. */
    bool has_modulation() const;

    std::atomic<float> mono { 0.0f };
    std::atomic<float> display { 0.0f };

private:
    void note_read() const noexcept
    {
        if (watches.load (std::memory_order_relaxed) != 0)
            read.store (true, std::memory_order_relaxed);
    }

    static bool is_zero (float offset) noexcept
    {
        uint32_t bits = 0;
        std::memcpy (&bits, &offset, sizeof bits);
        return (bits << 1) == 0;
    }

    int num_voices;
    // Set before the first offset other than zero is stored, never cleared.
    std::atomic<bool> any_voice_offset { false };
    static std::atomic<uint32_t> first_offsets;
    static std::atomic<int> watches;
    mutable std::atomic<bool> read { false };
    bool changed = false; // touched by the audio thread only
    std::unique_ptr<std::atomic<float>[]> voice_offsets;
    LockedSharedPtr<ModValueOffsetComputer> computer;
    std::shared_ptr<ModValueOffsetComputer> adopted; // touched by the audio thread only
};

} // namespace tessaron

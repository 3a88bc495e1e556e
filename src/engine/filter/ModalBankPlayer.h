#pragma once

#include "dsp/core/Buffer.h"
#include "dsp/core/Smoother.h"
#include "engine/filter/ModalBank.h"
#include "foundation/threads/LockedSharedPtr.h"

#include <memory>

namespace tessaron
{

// Plays the voice through the two banks (left, right) that the section's slots hold, tuned to
// the note, taking over newly published banks at the start of every block.
class ModalBankPlayer
{
public:
    ModalBankPlayer (LockedSharedPtr<ModalBank>& leftSlot, LockedSharedPtr<ModalBank>& rightSlot);

    void prepare (double rate) noexcept;
    void reset() noexcept;
    void set_note_frequency (float hz) noexcept { note_frequency = hz; }
    void set_resonance (float r) noexcept { resonance_smoother.set_target (r); }
    void process (StereoBuffer& io, int n) noexcept;
    // process of players[v] on io[v], four voices: where each plays two banks of its own in one
    // piece (a settled resonance, a block within a sub-block), ModalBank::process_four_pairs;
    // otherwise one after the other. Each voice's samples as process alone gives them.
    static void process_four (ModalBankPlayer* const (&players)[4], StereoBuffer* const (&io)[4], int n) noexcept;

    // Semitones; rounded to whole semitones when played.
    float transpose = 0.0f;

    float get_played_frequency() const noexcept;

private:
    void adopt() noexcept;
    // process's set-up of a block: the banks taken over and prepared; false (nothing to play)
    // without both.
    bool take_banks() noexcept;
    // The banks tuned and set for the next n samples, the resonance stepped over them.
    void set_piece (int n) noexcept;

    LockedSharedPtr<ModalBank>* slots[2];
    std::shared_ptr<ModalBank> banks[2];
    Smoother resonance_smoother { 0.02f };
    double sample_rate = -1.0;
    float note_frequency = 100.0f;
    // Whether the banks held may have been played since the last reset.
    bool rung = true;
};

} // namespace tessaron

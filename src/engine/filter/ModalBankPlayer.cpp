#include "engine/filter/ModalBankPlayer.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

ModalBankPlayer::ModalBankPlayer (LockedSharedPtr<ModalBank>& leftSlot, LockedSharedPtr<ModalBank>& rightSlot)
    : slots { &leftSlot, &rightSlot }
{
    resonance_smoother.current = resonance_smoother.target = 0.5f;
    resonance_smoother.jump = false;
}

void ModalBankPlayer::adopt() noexcept
{
    // A failed attempt keeps the banks already held.
    slots[0]->adopt (banks[0]);
    slots[1]->adopt (banks[1]);
}

void ModalBankPlayer::prepare (double rate) noexcept
{
    sample_rate = rate;
    adopt();
    // Reset here, off the audio thread, so the next note's reset finds them as it would leave them.
    for (auto& b : banks)
        if (b != nullptr)
        {
            b->prepare (rate);
            b->reset();
        }
    rung = false;
    resonance_smoother.set_ramp_seconds (0.1f);
    resonance_smoother.prepare (rate);
    resonance_smoother.set_jump();
}

void ModalBankPlayer::reset() noexcept
{
    const ModalBank* held[] = { banks[0].get(), banks[1].get() };
    adopt();
    // A bank held since the last reset and not played since is as a reset leaves it; a newly
    // taken one is reset.
    for (int c = 0; c < 2; ++c)
        if (banks[c] != nullptr && (rung || banks[c].get() != held[c]))
            banks[c]->reset();
    rung = false;
    resonance_smoother.set_jump();
}

float ModalBankPlayer::get_played_frequency() const noexcept
{
    return std::pow (2.0f, std::round (transpose) / 12.0f) * note_frequency;
}

void ModalBankPlayer::process (StereoBuffer& io, int n) noexcept
{
    rung = true;
    adopt();
    if (banks[0] == nullptr || banks[1] == nullptr)
        return;

    banks[0]->prepare (sample_rate);
    banks[1]->prepare (sample_rate);

    const float f = get_played_frequency();
    const int chunk = resonance_smoother.is_smoothing() ? 16 : n;

    for (int start = 0; start < n; start += chunk)
    {
        const int len = std::min (chunk, n - start);
        const float h = resonance_smoother.next();
        resonance_smoother.skip (len);
        for (auto& b : banks)
            b->set (f, h, 0.0f, 1.0f);
        ModalBank::process_pair (*banks[0], *banks[1], io.l + start, io.r + start, len);
    }
}

} // namespace tessaron

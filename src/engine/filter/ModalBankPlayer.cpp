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

bool ModalBankPlayer::take_banks() noexcept
{
    rung = true;
    adopt();
    if (banks[0] == nullptr || banks[1] == nullptr)
        return false;
    banks[0]->prepare (sample_rate);
    banks[1]->prepare (sample_rate);
    return true;
}

void ModalBankPlayer::set_piece (int n) noexcept
{
    const float f = get_played_frequency();
    const float h = resonance_smoother.next();
    resonance_smoother.skip (n);
    for (auto& b : banks)
        b->set (f, h, 0.0f, 1.0f);
}

void ModalBankPlayer::process_four (ModalBankPlayer* const (&players)[4], StereoBuffer* const (&io)[4], int n) noexcept
{
    bool together = n <= kSubBlockSize;
    for (auto* p : players)
        together = together && ! p->resonance_smoother.is_smoothing();
    if (! together)
    {
        for (int v = 0; v < 4; ++v)
            players[v]->process (*io[v], n);
        return;
    }

    // Each voice set up as process sets it up. Eight distinct banks play in lanes; where a voice
    // cannot join, the voices before it and it play one after the other, in voice order.
    ModalBank* banks[8] {};
    float* channels[8] {};
    int joined = 0;
    bool inLanes = true;
    for (int v = 0; v < 4; ++v)
    {
        auto& p = *players[v];
        if (! p.take_banks())
            continue;
        p.set_piece (n);
        ModalBank* const left = p.banks[0].get();
        ModalBank* const right = p.banks[1].get();
        for (int c = 0; c < 2 * joined; ++c)
            inLanes = inLanes && banks[c] != left && banks[c] != right;
        inLanes = inLanes && left != right;
        if (! inLanes)
        {
            for (int k = 0; k < joined; ++k)
                ModalBank::process_pair (*banks[2 * k], *banks[2 * k + 1], channels[2 * k], channels[2 * k + 1], n);
            joined = 0;
            ModalBank::process_pair (*left, *right, io[v]->l, io[v]->r, n);
            continue;
        }
        banks[2 * joined] = left;
        banks[2 * joined + 1] = right;
        channels[2 * joined] = io[v]->l;
        channels[2 * joined + 1] = io[v]->r;
        ++joined;
    }
    if (joined == 4)
    {
        ModalBank::process_four_pairs (banks, channels, n);
        return;
    }
    for (int k = 0; k < joined; ++k)
        ModalBank::process_pair (*banks[2 * k], *banks[2 * k + 1], channels[2 * k], channels[2 * k + 1], n);
}

void ModalBankPlayer::process (StereoBuffer& io, int n) noexcept
{
    if (! take_banks())
        return;

    const int chunk = resonance_smoother.is_smoothing() ? 16 : n;
    for (int start = 0; start < n; start += chunk)
    {
        const int len = std::min (chunk, n - start);
        set_piece (len);
        ModalBank::process_pair (*banks[0], *banks[1], io.l + start, io.r + start, len);
    }
}

} // namespace tessaron

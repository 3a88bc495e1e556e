/*
 * Adds up modulation, depth times source value, into one offset per voice and a mono and a display
 * offset. A ModValueOffsetComputer holds the source and depth pairs and is replaced as a whole by
 * publish or reset. The ordinary updates adopt the newest computer, sum without the lock, and
 * store the result only if that computer is still the newest. The _locked updates load the
 * computer and store directly.
 */
#include "params/ModValueOffsets.h"

#include "params/ValueTreeParameter.h"

#include <cmath>

namespace tessaron
{

std::atomic<uint32_t> ModValueOffsets::first_offsets { 0 };
std::atomic<int> ModValueOffsets::watches { 0 };

namespace
{
// A depth that is no number would poison every sum it enters.
float finite_depth (ModulationDepthParam& depth)
{
    const float d = depth.get_value();
    return std::isfinite (d) ? d : 0.0f;
}
} // namespace

ModValueOffsetComputer::ModValueOffsetComputer (std::vector<std::shared_ptr<ModValueSource>> sources_,
                                                std::vector<std::shared_ptr<ModulationDepthParam>> depths_)
    : sources (std::move (sources_)),
      depths (std::move (depths_))
{
    // Sources and depths pair up by index. In a build without assertions the loops stop at the
    // shorter list: with three sources and two depths, the third source adds nothing.
    jassert (sources.size() == depths.size());
}

float ModValueOffsetComputer::compute_voice_offset (int voice) const
{
    float sum = 0.0f;

    for (size_t i = 0; i < sources.size() && i < depths.size(); ++i)
        sum += finite_depth (*depths[i]) * sources[i]->get_voice_value (voice);

    return sum;
}

std::pair<float, float> ModValueOffsetComputer::compute_mono_offsets() const
{
    float mono = 0.0f, display = 0.0f;

    for (size_t i = 0; i < sources.size() && i < depths.size(); ++i)
    {
        // Read once per pair, so both sums use the same depth even if it is changed meanwhile.
        const float depth = finite_depth (*depths[i]);
        mono += depth * sources[i]->get_value();
        display += depth * sources[i]->get_display_value();
    }

    return { mono, display };
}

//==============================================================================
ModValueOffsets::ModValueOffsets (int num_voices_)
    : num_voices (juce::jmax (0, num_voices_)),
      voice_offsets (new std::atomic<float>[(size_t) num_voices])
{
    // Before C++20 a default-constructed atomic holds no defined value, so each one is stored to
    // before anything can read it.
    for (int i = 0; i < num_voices; ++i)
        voice_offsets[(size_t) i].store (0.0f);

    reset();
}

void ModValueOffsets::reset()
{
    computer.publish_to_both (std::make_shared<ModValueOffsetComputer>());
}

void ModValueOffsets::publish (std::shared_ptr<ModValueOffsetComputer> c)
{
    computer.store (std::move (c));
}

const ModValueOffsetComputer* ModValueOffsets::adopt_computer()
{
    // The pointer returned is kept alive by adopted, which the next call may replace. The updates
    // that come through here share that member, so they must not overlap on one object.
    computer.adopt (adopted);
    return adopted.get();
}

float ModValueOffsets::update_mono()
{
    if (const auto* c = adopt_computer())
    {
        const auto sums = c->compute_mono_offsets();

        // Stored only while the summed computer is still the newest: one replaced during the
        // sums (the last modulation removed, its offsets zeroed) must not leave a stale sum.
        computer.with_lock_if_newest (adopted, [this, sums] {
            mono = sums.first;
            display = sums.second;
        });
    }

    return display;
}

float ModValueOffsets::update_mono_locked()
{
    // Leaves adopted alone and holds its own reference for the sums. Nothing checks for a newer
    // computer before the store, so the caller has to keep one from being published meanwhile.
    if (const auto c = computer.load())
    {
        const auto [m, d] = c->compute_mono_offsets();
        mono = m;
        display = d;
    }

    return display;
}

void ModValueOffsets::update_voice (int voice)
{
    if (voice < 0 || voice >= num_voices)
        return;

    if (const auto* c = adopt_computer())
    {
        const float offset = c->compute_voice_offset (voice);
        computer.with_lock_if_newest (adopted, [this, voice, offset] { set_voice_offset (voice, offset); });
    }
}

bool ModValueOffsets::update_voice_noting_change (int voice)
{
    // Cleared first, so that an early return or a dropped sum does not leave an earlier call's
    // answer standing.
    changed = false;
    if (voice < 0 || voice >= num_voices)
        return false;

    const auto* c = adopt_computer();
    if (c == nullptr)
        return false;
    const float offset = c->compute_voice_offset (voice);
    return computer.with_lock_if_newest (adopted, [this, voice, offset] {
        const float was = voice_offsets[(size_t) voice].load (std::memory_order_relaxed);
        // Compared by bits, and before the store overwrites the old offset: 0.0 to -0.0 counts as
        // a change, an identical NaN does not.
        changed = std::memcmp (&was, &offset, sizeof offset) != 0;
        set_voice_offset (voice, offset);
    });
}

void ModValueOffsets::update_voice_locked (int voice)
{
    if (voice < 0 || voice >= num_voices)
        return;

    if (const auto c = computer.load())
        set_voice_offset (voice, c->compute_voice_offset (voice));
}

void ModValueOffsets::set_voice_offset (int voice, float offset)
{
    if (voice >= 0 && voice < num_voices)
    {
        // The first non-zero offset raises the flag and adds one to first_offsets, which all
        // objects share. Later offsets, zero or not, leave both alone. The flag goes up before the
        // count, so a reader that acquires the new count also sees the flag.
        if (! is_zero (offset) && ! any_voice_offset.load (std::memory_order_relaxed))
        {
            any_voice_offset.store (true, std::memory_order_release);
            first_offsets.fetch_add (1, std::memory_order_acq_rel);
        }

        voice_offsets[(size_t) voice].store (offset, std::memory_order_relaxed);
    }
}

bool ModValueOffsets::has_modulation() const
{
    const auto c = computer.load();
    return c != nullptr && c->has_sources();
}

} // namespace tessaron

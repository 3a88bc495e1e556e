#pragma once

#include "dsp/filters/Biquad.h"
#include "dsp/core/Smoother.h"
#include "engine/filter/ModalKernel.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tessaron
{

// One channel of the modal resonator: band-pass modes at ratios of a base frequency, each with
// its own gain. Modes, ratios, gains and name are fixed once the bank is built.
class ModalBank
{
public:
    static constexpr int magic = 2678132;
    // What a value form from a state or preset may ask for: at least one mode (a single mode
    // plays alone), at most what training produces.
    static constexpr int min_modes = 1;
    static constexpr int max_modes = 32;
    static constexpr double max_form_value = 1.0e6;

    static std::shared_ptr<ModalBank> make_default();
    static std::shared_ptr<ModalBank> from_arrays (const std::vector<float>& ratios, const std::vector<float>& gains,
                                                   const juce::String& name);
    static std::shared_ptr<ModalBank> from_var (const juce::var& value);
    juce::var to_var() const;

    // Trains one bank from one channel: the strongest spectral peaks become the modes.
    static std::shared_ptr<ModalBank> compute_modes (const std::vector<float>& samples, double sampleRate, int fftOrder,
                                                     int numModes, const juce::String& name, double fallbackPitch);

    struct Pair
    {
        std::shared_ptr<ModalBank> left, right;
        /** Why the file trained nothing (both banks are then the default set); empty when the
            banks come from the file's audio. */
        juce::String refusal;
    };

    /** A file that cannot be read, holds no audio, less audio than its header claims, an
        unusable rate or samples that are not numbers gives two default banks and a refusal.
        Only the start the analysis can look at is read (`training_frames`). Any thread;
        `keep_going`, when given, is told the fraction read and may stop the training, which then
        gives the default banks and a refusal. */
    static Pair train_from_audio (const juce::File& path, const std::function<bool (double)>& keep_going = nullptr);

    /** The analysis looks at one transform's length of a channel, from a fifth in when the
        channel is at most a quarter longer than that, else from its start: past this many frames
        nothing changes the banks. */
    static constexpr juce::int64 training_frames = ((juce::int64) 1 << 17) + ((juce::int64) 1 << 15) + 1;

    void prepare (double rate) noexcept;
    void reset() noexcept;
    void set (float frequency, float resonance, float offset, float activeFraction) noexcept;
    void process (float* channel, int n) noexcept;
    // process of `left` on l and of `right` on r, the two banks' high-passes and clippers in the
    // lanes of one vector: the samples of each alone.
    static void process_pair (ModalBank& left, ModalBank& right, float* l, float* r, int n) noexcept;
    // process_pair of four voices' banks (banks[2 v] on io[2 v], banks[2 v + 1] on io[2 v + 1]) on
    // one sub-block, each voice's sums alone and the four pairs' gains, high-passes and clippers in
    // the lanes of one vector: the samples of each pair alone. Eight distinct banks.
    static void process_four_pairs (ModalBank* const (&banks)[8], float* const (&io)[8], int n) noexcept;
    // The same samples as process, computed one sample and one mode at a time (the plain form).
    void process_per_sample (float* channel, int n) noexcept;

    /** Above this rate the modes' and the high-pass's coefficients and memories are held in
        double precision: in float a low mode's poles, next to z = 1, land further from its
        frequency than its bandwidth (a 92 Hz mode 0.5 Hz off at 192 kHz, where it is 0.09 Hz
        wide). */
    static constexpr double fine_above_rate = 96000.0;

    int get_num_modes() const noexcept { return (int) ratios.size(); }
    const std::vector<float>& get_ratios() const noexcept { return ratios; }
    const std::vector<float>& get_gains() const noexcept { return gains; }
    const juce::String& get_name() const noexcept { return name; }
    float get_gain_target() const noexcept { return gain_smoother.get_target(); }
    float get_active_modes_target() const noexcept { return active_modes.get_target(); }
    /** Where mode i rings; 0 for a mode above the band, which is left out. */
    float get_mode_frequency (int i) const noexcept { return modes[(size_t) i].frequency; }

    ModalBank() = default;

private:
    struct Mode
    {
        float frequency = 0.0f;
    };

    // The modes' coefficients and memories side by side, mode i at index i, so that four modes
    // fill a vector. Lanes past the bank's modes hold zeros in the coefficients.
    struct alignas (16) Lanes
    {
        float v[max_modes] {};
    };

    void recompute() noexcept;
    // process above fine_above_rate: the plain form in double precision.
    void process_fine (float* channel, int n) noexcept;
    template <int Vectors>
    void run (const float* channel, float* sums, int n) noexcept;
    // The modes' ordered sums for a block, before the gain (sums may be the channel itself).
    void modal_sums (const float* channel, float* sums, int n) noexcept;
    // Both banks' ordered sums for a block, their mode updates in the lanes of one vector where
    // the machine's are wide enough (ModalKernel): the sums of each alone.
    static void modal_sums_pair (ModalBank& left, ModalBank& right, float* l, float* r, int n) noexcept;
    // process_four_pairs on the eight banks, each bank's modes in a lane of its own and the last
    // steps in the same loop (ModalKernel), `finish` the high-passes in lanes and gains[c] channel
    // c's gains (or, given, held[c] its gain all block long): the samples of each alone; false
    // (nothing done) where the kernel cannot take them.
    static bool eight_banks (ModalBank* const (&banks)[8], ModalFinishEight& finish, const float* const (&gains)[8],
                             const float* held, float* const (&io)[8], int n) noexcept;
    // The ordered sums from a block's products as modal_pair_updates lays them out: sample s's
    // product of mode i at products[s * stride + 8 (i / 4) + i % 4].
    void ordered_sums (const float* products, int stride, float* sums, int n) noexcept;
    // The lanes this bank's own updates run: four modes to a vector, 4 or 8 vectors.
    int update_lanes() const noexcept { return get_num_modes() <= 16 ? 16 : max_modes; }
    // The gain of each sample of a block.
    void gains_for (float* gains, int n) noexcept;
    // process_pair's last steps on one sub-block of sums (l, r) with the gains gl and gr: the two
    // high-passes and clippers side by side.
    static void finish_pair (ModalBank& left, ModalBank& right, float* l, float* r, const float* gl, const float* gr,
                             int n) noexcept;
    // The number of modes sounding, whole and fractional, for the active-modes value d.
    void active (float d, int& j, float& lastWeight) const noexcept;
    // The count of sounding modes for a block: a settled count is its target all block long.
    struct Sounding
    {
        bool gliding = false;
        int j = 0;
        float weight = 0.0f;
    };
    Sounding sounding() const noexcept;
    // The next sample's count: the settled one, or the gliding count's next step.
    void next_sounding (const Sounding& settled, int& j, float& lastWeight) noexcept;

    double sample_rate = -1.0;
    float max_frequency = -1.0f;
    float resonance = 0.0f; // stored as resonance + 0.1
    float offset = 0.0f;
    float active_fraction = 1.0f;
    float base_frequency = 440.0f;
    float gain_sum = 0.0f;
    std::vector<Mode> modes;
    Lanes b0s, nb0s, a1s, a2s, gs, s1s, s2s; // nb0s: -b0
    // The modes above fine_above_rate, in double precision (unused at lower rates).
    struct FineModes
    {
        double b0[max_modes] {}, a1[max_modes] {}, a2[max_modes] {}, s1[max_modes] {}, s2[max_modes] {};
        // The finishing high-pass: at 10 Hz its float section's 1 + a1 + a2 falls below a
        // float's step at such rates.
        double hb0 = 1.0, hb1 = 0.0, hb2 = 0.0, ha1 = 0.0, ha2 = 0.0, h1 = 0.0, h2 = 0.0;
    };
    FineModes fine;
    bool is_fine = false;
    std::vector<float> ratios;
    std::vector<float> gains;
    Biquad highpass;
    juce::String name;
    Smoother gain_smoother { 0.02f };
    Smoother active_modes { 0.02f };
    bool has_set = false;

    // What names this bank's coefficients (b0s, a1s, a2s, gs): a new value each time they are
    // computed, never given to another bank, so an unchanged stamp is an unchanged set.
    std::uint64_t stamp = 0;
    // modal_sums_pair's lanes, kept by the pair's left bank: the coefficients in the pair layout
    // stay from block to block while both banks' stamps are the ones they were laid out from (a
    // bank's size, and so the lanes, never changes); the memories are laid out anew each block.
    struct PairLayout
    {
        std::uint64_t own = 0, partner = 0;
        ModalPairLanes pair;
    };
    PairLayout pair_layout;
    void take_stamp() noexcept;
};

} // namespace tessaron

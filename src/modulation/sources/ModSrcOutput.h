#pragma once

#include "dsp/dynamics/BallisticsFollower.h"
#include "modulation/ISynth.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <vector>

namespace tessaron
{

class IModSrc;
class LinearCurve;
class PluginParam;

/** A source's own modulation strip as its output stage drives it (the chain of modulation-strip
    blocks). Audio-thread operations take no lock but one try at the chain's hand-over. */
class IModStrip
{
public:
    virtual ~IModStrip() = default;

    // Message thread.
    virtual void set_bipolar (bool bipolar) = 0;
    virtual void prepare (double sample_rate) = 0;
    /** Removes every block through the strip's state. */
    virtual void remove_all_modules() = 0;

    // Audio thread; voice is no_voice for the global value.
    /** Every block of the current sequence hears the voice start or release. */
    virtual void start_voice (int voice) = 0;
    virtual void release_voice (int voice) = 0;
    /** Once at the start of every sub-block: takes the newest block sequence over. The blocks
        have no per-voice work between the voice's start and release, so the strip hears no
        voice's sub-blocks. */
    virtual void begin_sub_block() = 0;
    /** Adopts the newest block sequence with one try and passes x through every block in order
        that has no on/off parameter or whose on/off parameter is above 0.5. */
    virtual float modulate (int voice, float x) = 0;
};

/** Rise/fall slew for a source's values: one follower per voice index plus a last, global slot,
    with the rise and fall times (ms) read from two parameters. */
class ModSlewLimiterADRegistry
{
public:
    ModSlewLimiterADRegistry (int slots, std::shared_ptr<PluginParam> rise, std::shared_ptr<PluginParam> fall);

    int size() const { return bank.size(); }
    /** Message thread: every slot is restarted for the rate and will start again from 0. */
    void prepare (double sample_rate);

    // Audio thread; slots outside the registry are ignored (and read as 0).
    /** The slot follows the value from now on; a slot marked for reset first restarts from 0. */
    void set_target (int slot, float value);
    void update_times (int slot);
    void advance (int slot, int num_samples);
    void reset (int slot);
    float get_output (int slot) const;
    /** The rise and fall times (ms) the slot last took from the parameters; 0 outside the registry. */
    float rise_ms (int slot) const { return valid (slot) ? bank.attack_ms (slot) : 0.0f; }
    float fall_ms (int slot) const { return valid (slot) ? bank.release_ms (slot) : 0.0f; }

    const std::shared_ptr<PluginParam> rise, fall;

private:
    bool valid (int slot) const { return slot >= 0 && slot < bank.size(); }

    BallisticsFollowerBank bank;
};

/** The output stage of a source whose values are shaped after they are produced: one raw value
    per voice and a global one, published through the source's curve, its own modulation strip
    and a rise/fall slew. A member of its source. */
class ModSrcOutput
{
public:
    ModSrcOutput (ISynth* synth, IModSrc* owner);

    // Message thread.
    void set_curve (std::shared_ptr<LinearCurve> c) { curve = std::move (c); }
    void set_slew (std::shared_ptr<ModSlewLimiterADRegistry> s) { slew = std::move (s); }
    const ModSlewLimiterADRegistry* get_slew() const { return slew.get(); }
    void set_strip (std::shared_ptr<IModStrip> s);
    void set_bipolar (bool b);
    bool is_bipolar() const { return bipolar.load (std::memory_order_relaxed); }
    void prepare (double rate);
    void reset_strip();

    // Audio thread. A voice index of no_voice (or outside the voices) means the global entry.
    float get_raw (int voice) const { return get_raw_at (entry_of (voice)); }
    void set_raw (int voice, float value) { set_raw_at (entry_of (voice), value); }
    float get_raw_at (int entry) const;
    void set_raw_at (int entry, float value);

    void start_voice (int voice);
    /** Whether start_voice does nothing (no strip to start, no slew to reset). */
    bool start_is_inert() const noexcept { return strip == nullptr && slew == nullptr; }
    void release_voice (int voice);
    void reset_slew (int voice);
    /** A voice's sub-block: its slew slot moves on. */
    void process_voice (int voice, int num_samples) { advance_slew (voice, num_samples); }
    /** The instrument's sub-block: the strip takes its newest blocks, the global slew slot moves on. */
    void process_global (int num_samples);
    void advance_slew (int voice, int num_samples);
    /** Whether nothing of the global value moves with time or with its readings: no slew that
        takes time. Audio thread. */
    bool is_timeless() const;

    /** The raw value through curve, strip and slew. Reading does not advance the slew. */
    float get_value (int voice);
    float get_value_by_index (int entry);
    /** Over the active voices: the largest value, or for a bipolar stage the value of the
        largest magnitude; 0 without active voices. */
    float get_mono_value();

    int global_entry() const { return (int) values.size() - 1; }
    double get_sample_rate() const { return sample_rate; }

    /** Set while the source is built, before it is published. */
    bool curve_bypass = false;

private:
    int entry_of (int voice) const { return voice >= 0 && voice < global_entry() ? voice : global_entry(); }

    std::vector<float> values;
    std::shared_ptr<LinearCurve> curve;
    std::shared_ptr<IModStrip> strip;
    std::shared_ptr<ModSlewLimiterADRegistry> slew;
    ISynth* const synth;
    std::atomic<bool> bipolar { false }; // set on the message thread, read by the audio thread
    double sample_rate = -1.0;
    IModSrc* const owner;
};

/** The largest of values[j] over the synthesiser's active voices j, never below 0. */
float max_active_voice_value (const IModSrc& source, const std::vector<float>& values);

/** Sets the source's index from the tree's MOD_SRC_INDEX, first writing the smallest index from
    1 that no published source of the same type uses when the tree has none. */
void assign_source_index (IModSrc& source, juce::ValueTree tree);

} // namespace tessaron

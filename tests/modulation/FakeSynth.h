/*
 * Stands in for the synthesiser so that modulation sources can be tested without an engine. Tests
 * write its public fields directly, and the ISynth overrides answer from them, from an optional
 * parameter registry or from an expression tracker fed with MIDI messages. A small step sequencer
 * whose state is equally open to the test can be plugged in through a pointer.
 */
#pragma once

#include "engine/midi/ChannelExpressionTracker.h"
#include "modulation/sources/AnalogADSR.h"
#include "modulation/ISynth.h"
#include "modulation/sources/MonoNoteState.h"
#include "params/ParamRegistry.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tessaron::test
{

/** The synthesiser as the modulation sources see it: voices with an active flag and an
    amplitude envelope each, the mono state, parameters from a registry. */
class FakeSynth : public ISynth
{
public:
    // The registry and provider are held as plain pointers and not owned, so they must outlive the
    // synth. Without a registry, parameter lookups give null and offset updates are merely
    // counted.
    explicit FakeSynth (int voices = 24, ParamRegistry* registry = nullptr, ModSrcProvider* provider_ = nullptr)
        : envelopes ((size_t) voices),
          active ((size_t) voices, false),
          mono (voices),
          params (registry),
          provider (provider_)
    {
    }

    int get_voice_count() const override { return (int) envelopes.size(); }
    int get_active_voice_count() const override
    {
        // Zero counts as a set value: with reported_active at 0 the answer is 0 even while flags
        // are on. A negative value falls back to counting them.
        return reported_active >= 0 ? reported_active : (int) std::count (active.begin(), active.end(), true);
    }
    bool is_voice_active (int v) const override { return v >= 0 && v < (int) active.size() && active[(size_t) v]; }
    double get_sample_rate() const override { return sample_rate; }
    MonoNoteState& get_mono_state() override { return mono; }

    AnalogADSR* get_voice_envelope (int v) override
    {
        // The pointer goes into the envelopes vector, so resizing that vector would leave it
        // dangling. Voice numbers outside the range give null.
        return v >= 0 && v < (int) envelopes.size() ? &envelopes[(size_t) v] : nullptr;
    }

    std::shared_ptr<PluginParam> get_param (const juce::String& id) const override
    {
        return params != nullptr ? params->get_param (id) : nullptr;
    }

    ModSrcProvider* get_mod_src_provider() const override { return provider; }

    VoiceNote get_voice_note (int v) const override
    {
        return v >= 0 && v < (int) notes.size() ? notes[(size_t) v] : VoiceNote {};
    }
    int get_channel_pressure14 (int channel) const override { return expression.get_pressure14 (channel); }
    int get_channel_slide14 (int channel) const override { return expression.get_slide14 (channel); }
    float get_channel_pitch_bend (int channel) const noexcept override
    {
        // Channel 1 and numbers outside 2 to 16 read as no bend, whatever the array holds. The
        // array has 17 entries so that a channel number indexes it without subtracting one.
        return channel >= 2 && channel <= 16 ? bends[(size_t) channel] : 0.0f;
    }
    void update_voice_offsets (int v) override
    {
        // Counted before the registry check, so tests can see the call even when there are no
        // parameters.
        ++offset_updates;
        if (params != nullptr)
            params->update_voice_offsets (v);
    }
    const IStepSequencer* get_step_sequencer() const override { return sequencer; }

    /** Feeds channel messages to the expression tracker, as the model does before a block. */
    void play_expression (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        // The messages all sit at sample 0 of a 32-sample block and are therefore processed in the
        // order given.
        expression.process (midi, 32);
    }

    // Replaces the active set instead of adding to it. The numbers index the flags directly, so
    // they must lie below the voice count.
    void set_active (std::initializer_list<int> voices)
    {
        std::fill (active.begin(), active.end(), false);
        for (int v : voices)
            active[(size_t) v] = true;
    }

    std::vector<AnalogADSR> envelopes;
    std::vector<bool> active;
    MonoNoteState mono;
    double sample_rate = -1.0;
    int reported_active = -1; // when set, the count the synthesiser reports instead of the flags' count
    ParamRegistry* params;
    ModSrcProvider* provider;
    // Sized from envelopes, which must stay declared above it, since members are initialised in
    // declaration order.
    std::vector<VoiceNote> notes = std::vector<VoiceNote> (envelopes.size());
    ChannelExpressionTracker expression;
    std::array<float, 17> bends {};
    const IStepSequencer* sequencer = nullptr;
    int offset_updates = 0;
};

/** A sequencer whose state the test sets. */
struct FakeSequencer final : IStepSequencer
{
    bool is_running() const override { return running; }
    int get_step_counter() const override { return counter; }
    std::uint64_t get_steps_taken() const override { return taken; }
    // Gives the same count as get_steps_taken, so to a reader no step ever falls inside the
    // current block.
    std::uint64_t get_steps_by_block_start() const override { return taken; }

    void step()
    {
        ++counter;
        ++taken;
    }

    bool running = false;
    int counter = 0;
    std::uint64_t taken = 0;
};

} // namespace tessaron::test

#pragma once

#include "foundation/signals/Signal.h"
#include "platform/TuningMaster.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace tessaron
{

/** The instance's microtuning client: follows a tuning master when one runs on the machine,
    polls once a second whether it is connected and what its scale is called, and answers the
    voices' questions. Without a master every answer is twelve-tone equal temperament. */
class MtsEsp : public juce::Timer
{
public:
    /** A client of the process's master library, wherever this platform keeps it. */
    MtsEsp();
    /** A client of the given master entry points (none: no library). */
    explicit MtsEsp (std::shared_ptr<const platform::TuningMasterApi> api);
    ~MtsEsp() override;

    bool has_master() const;
    bool is_active() const { return has_master() && enabled.load(); }
    bool is_continual() const { return has_master() && enabled.load() && continual.load(); }

    /** Whether the master silences the note; its initial note and channel (1..16) decide. */
    bool should_filter_note (const juce::MPENote& note) const;

    /** The frequency in Hz of the note's initial note on its channel. */
    float note_frequency (const juce::MPENote& note) const;
    /** The frequency in Hz of a note number on a MIDI channel (1..16). */
    float note_frequency_of (int note, int channel) const;

    void timerCallback() override;

    static constexpr int poll_period_ms = 1000;

    std::unique_ptr<platform::TuningClient> client;
    /** Set by the model from the synth setup; read by the voices on the audio thread. */
    std::atomic<bool> enabled { true };
    std::atomic<bool> continual { false };
    bool connected = false;
    juce::String scale_name;
    Signal<> _on_connection_change { "MtsEsp::_on_connection_change" };
    Signal<> _on_scale_name_change { "MtsEsp::_on_scale_name_change" };

private:
    /** The master's channel index (0..15) of a MIDI channel numbered 1..16. */
    static int master_channel (int midi_channel) noexcept;
};

/** The lowest and highest frequencies a tuned note may have. */
inline constexpr float min_tuned_frequency = 20.0f;
inline constexpr float max_tuned_frequency = 5000.0f;

/** The note number (fractional) of a frequency relative to the A4 reference. Frequencies
    outside 20 .. 5000 Hz are held at the nearer limit; a frequency that is not a number gives
    note 20. The result is at most 128. */
float frequency_to_note (float frequency, float a4);

} // namespace tessaron

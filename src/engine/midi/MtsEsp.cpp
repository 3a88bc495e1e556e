/*
 * Turns notes into frequencies and mute decisions through a tuning client, and watches the master
 * from a timer. Each tick compares the master's presence and scale name with the stored copies and
 * signals the differences. Note queries go straight to the client without waiting for a tick.
 */
#include "engine/midi/MtsEsp.h"

#include "foundation/app/TheLog.h"
#include "foundation/text/ToString.h"

#include <cmath>

namespace tessaron
{

MtsEsp::MtsEsp()
    : MtsEsp (platform::TuningMasterLibrary::shared())
{
}

MtsEsp::MtsEsp (std::shared_ptr<const platform::TuningMasterApi> api)
    : client (std::make_unique<platform::TuningClient> (std::move (api)))
{
    // The first tick comes one period later; until then `connected` stays false even if a master
    // is present.
    startTimer (poll_period_ms);
    log_static (to_string ("MTS-ESP: master_connected=", has_master()));
}

MtsEsp::~MtsEsp()
{
    // The callback uses the client, so polling stops before the client is released.
    stopTimer();
    client.reset();
}

bool MtsEsp::has_master() const
{
    return client != nullptr && client->library_loaded() && client->has_master();
}

int MtsEsp::master_channel (int midi_channel) noexcept
{
    // Notes count channels from 1, the master from 0.
    return juce::jlimit (0, 15, midi_channel - 1);
}

bool MtsEsp::should_filter_note (const juce::MPENote& note) const
{
    if (! is_active())
        return false;

    return client->should_filter_note (note.initialNote & 0x7F, master_channel (note.midiChannel));
}

float MtsEsp::note_frequency (const juce::MPENote& note) const
{
    return note_frequency_of (note.initialNote, note.midiChannel);
}

float MtsEsp::note_frequency_of (int note, int channel) const
{
    if (client == nullptr)
        return (float) platform::TuningClient::equal_tempered (note & 0x7F);

    return (float) client->note_to_frequency (note & 0x7F, master_channel (channel));
}

void MtsEsp::timerCallback()
{
    const bool c = has_master();

    if (c != connected)
    {
        connected = ! connected;
        _on_connection_change.emit();
        log_static (to_string ("MTS-ESP: master_connected=", connected));
    }

    // Losing the master keeps `scale_name`, so reconnecting under the same name emits only the
    // connection signal.
    if (! c)
        return;

    client->remember_master_table();

    const auto name = client != nullptr ? client->scale_name() : juce::String();

    if (name != scale_name)
    {
        scale_name = name;
        log_static (to_string ("MTS-ESP - new scale name:", name));
        _on_scale_name_change.emit();
    }
}

float frequency_to_note (float frequency, float a4)
{
    // Tested first because NaN would pass through jlimit unchanged.
    if (std::isnan (frequency))
        return 20.0f;

    // Held at the limits rather than sent to a fixed low note, so the top keys of a retuned
    // keyboard stay at the top.
    const float f = juce::jlimit (min_tuned_frequency, max_tuned_frequency, frequency);
    // With a4 = 440, 880 Hz gives 12 * 1 + 69 = 81.
    return juce::jmin (128.0f, 12.0f * std::log2 (f / a4) + 69.0f);
}

} // namespace tessaron

/*
 * Keeps the list of sounding MPE notes from incoming MIDI and tells the listeners what changed.
 * The setup calls edit `requested` and hand a copy over through `slot`; the next MIDI message
 * takes it up before it is handled. Messages then change the notes directly or go through the
 * pressure, pitchbend and timbre dimensions, whose last received value per channel also gives
 * later notes their start. Notes stay in the order they were played, which the lookups for the
 * last played note depend on.
 */
#include "engine/midi/MpeNoteTracker.h"

#include <thread>

namespace tessaron
{

namespace
{
// Marks a channel that has sent no low byte yet; a MIDI data byte ends at 127, so no received
// value can equal it.
constexpr juce::uint8 no_lsb = 0xff;

// A note held only by a pedal does not count: its key is up, so it no longer steers its channel's
// expression.
bool key_is_down (const juce::MPENote& note) noexcept
{
    return note.keyState == juce::MPENote::keyDown || note.keyState == juce::MPENote::keyDownAndSustained;
}
} // namespace

// Starts with one lower zone: master channel 1, members 2 to 16.
MpeNoteTracker::MpeNoteTracker()
    : MpeNoteTracker (juce::MPEZoneLayout (juce::MPEZone (juce::MPEZone::Type::lower, 15)))
{
}

MpeNoteTracker::MpeNoteTracker (juce::MPEZoneLayout layout)
{
    pressure_lsb.fill (no_lsb);
    timbre_lsb.fill (no_lsb);

    // Each dimension points at the note field it drives, so the same update code serves all three.
    // Where they differ, the code compares the dimension's address.
    pitchbend.value = &juce::MPENote::pitchbend;
    pressure.value = &juce::MPENote::pressure;
    timbre.value = &juce::MPENote::timbre;

    // Pressure starts at its minimum, the other dimensions at their centre.
    pressure.last_received.fill (juce::MPEValue::minValue());
    pitchbend.last_received.fill (juce::MPEValue::centreValue());
    timbre.last_received.fill (juce::MPEValue::centreValue());

    // The zones are set both here and in `requested`, so the first request starts from the layout
    // already in force.
    zone_layout = layout;
    requested.lower = layout.getLowerZone();
    requested.upper = layout.getUpperZone();
}

//==================================================================================================
// The hand-over of the setup

void MpeNoteTracker::publish (bool set_layout, bool release)
{
    // Runs on the setup side. It may wait, but only while the slot is being copied or written.
    for (;;)
    {
        int state = slot.load (std::memory_order_acquire);

        // The audio thread copies the slot for a moment: wait on this side, never on that one.
        if (state == slot_reading || state == slot_writing)
        {
            std::this_thread::yield();
            continue;
        }

        // Takes an idle slot or one still waiting. If the audio thread gets there first the
        // exchange fails, and the loop looks at the state again.
        if (slot.compare_exchange_weak (state, slot_writing, std::memory_order_acquire))
        {
            // A request not yet taken up keeps what it asked for.
            const bool waiting = state == slot_ready;
            // Example: setZoneLayout followed by setPressureTrackingMode before any MIDI arrives.
            // The second call passes false for both flags, yet the new layout and the release of
            // the notes must still happen, so both flags are carried over.
            const bool carried_layout = waiting && pending.set_layout;
            const bool carried_release = waiting && pending.release;
            pending = requested;
            pending.set_layout = set_layout || carried_layout;
            pending.release = release || carried_release;
            slot.store (slot_ready, std::memory_order_release);
            return;
        }
    }
}

void MpeNoteTracker::apply_pending_config() noexcept
{
    // Tries once and never waits: if the setup side is writing, the old setup serves this message
    // and a later one picks up the new. The plain load first spares the usual case, with nothing
    // pending, the costlier exchange.
    int state = slot_ready;
    if (slot.load (std::memory_order_relaxed) != slot_ready
        || ! slot.compare_exchange_strong (state, slot_reading, std::memory_order_acquire))
        return;

    // Copied out so the slot is free again before apply calls the listeners; a waiting setup
    // thread is held up for the copy alone.
    const Config config = pending;
    slot.store (slot_idle, std::memory_order_release);
    apply (config);
}

void MpeNoteTracker::apply (const Config& config) noexcept
{
    // Notes end before the zones change, so listeners hear the releases ahead of
    // zoneLayoutChanged.
    if (config.release)
        releaseAllNotes();

    if (config.set_layout)
    {
        const juce::MPEZoneLayout layout (config.lower, config.upper);
        // A request that repeats the current layout still ends the notes if it asked for that, but
        // sends no layout change.
        const bool changed = legacy.enabled != config.legacy.enabled || legacy.channels != config.legacy.channels
                          || legacy.pitchbend_range != config.legacy.pitchbend_range || zone_layout != layout;
        legacy = config.legacy;
        zone_layout = layout;

        if (changed)
            tell ([] (Listener& l) { l.zoneLayoutChanged(); });
    }

    // The indices must match those the three tracking setters write: 0 pressure, 1 pitchbend, 2
    // timbre.
    pressure.mode = config.modes[0];
    pitchbend.mode = config.modes[1];
    timbre.mode = config.modes[2];
}

void MpeNoteTracker::setZoneLayout (juce::MPEZoneLayout layout)
{
    // Choosing zones is also the way out of legacy mode.
    requested.legacy.enabled = false;
    requested.lower = layout.getLowerZone();
    requested.upper = layout.getUpperZone();
    publish (true, true);
}

void MpeNoteTracker::enableLegacyMode (int pitchbend_range, juce::Range<int> channel_range)
{
    // Once legacy mode is requested, further calls change nothing, even with another range;
    // setZoneLayout has to switch it off first.
    if (requested.legacy.enabled)
        return;

    requested.legacy = { true, channel_range, pitchbend_range };
    // Zones without members are inactive, so no channel belongs to a zone in legacy mode.
    requested.lower = juce::MPEZone (juce::MPEZone::Type::lower, 0);
    requested.upper = juce::MPEZone (juce::MPEZone::Type::upper, 0);
    publish (true, true);
}

void MpeNoteTracker::setPressureTrackingMode (TrackingMode mode)
{
    requested.modes[0] = mode;
    publish (false, false);
}

void MpeNoteTracker::setPitchbendTrackingMode (TrackingMode mode)
{
    requested.modes[1] = mode;
    publish (false, false);
}

void MpeNoteTracker::setTimbreTrackingMode (TrackingMode mode)
{
    requested.modes[2] = mode;
    publish (false, false);
}

bool MpeNoteTracker::addListener (Listener* listener)
{
    const int n = num_listeners.load (std::memory_order_relaxed);
    if (listener == nullptr || n >= max_listeners)
        return false;

    // Registering a listener twice leaves one entry, so it hears each change once.
    for (int i = 0; i < n; ++i)
        if (listeners[(size_t) i] == listener)
            return true;

    listeners[(size_t) n] = listener;
    // The count is raised after the entry is written, so a thread that reads the new count finds a
    // valid pointer behind it.
    num_listeners.store (n + 1, std::memory_order_release);
    return true;
}

void MpeNoteTracker::removeListener (Listener* listener)
{
    const int n = num_listeners.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        if (listeners[(size_t) i] != listener)
            continue;

        for (int j = i; j + 1 < n; ++j)
            listeners[(size_t) j] = listeners[(size_t) j + 1];
        listeners[(size_t) n - 1] = nullptr;
        num_listeners.store (n - 1, std::memory_order_release);
        return;
    }
}

//==================================================================================================
// MIDI

void MpeNoteTracker::processNextMidiEvent (const juce::MidiMessage& message) noexcept
{
    // Comes first, so that this message already meets the new zones and modes.
    apply_pending_config();

    // RPN messages may change the zones or their bend ranges.
    zone_layout.processNextMidiEvent (message);

    const int channel = message.getChannel();

    // The order of the tests matters: all notes off and reset all controllers are controller
    // messages too, and the general controller test would swallow them if it came earlier.
    if (message.isNoteOn (true))
    {
        // A note-on of velocity 0 is a note-off whose velocity is unknown: 64 by convention.
        if (message.getVelocity() == 0)
            note_off (channel, message.getNoteNumber(), juce::MPEValue::from7BitInt (64));
        else
            note_on (channel, message.getNoteNumber(), juce::MPEValue::from7BitInt (message.getVelocity()));
    }
    else if (message.isNoteOff (false))
        note_off (channel, message.getNoteNumber(), juce::MPEValue::from7BitInt (message.getVelocity()));
    else if (message.isAllNotesOff())
        end_notes (channel);
    else if (message.isResetAllControllers())
        reset_controllers (channel);
    else if (message.isPitchWheel())
        update_dimension (channel, pitchbend, juce::MPEValue::from14BitInt (message.getPitchWheelValue()));
    else if (message.isChannelPressure())
        update_dimension (channel, pressure, juce::MPEValue::from7BitInt (message.getChannelPressureValue()));
    else if (message.isController())
        controller (channel, message.getControllerNumber(), message.getControllerValue());
    else if (message.isAftertouch())
    {
        // Key pressure counts on a master channel only. Legacy mode has no master channels, so it
        // is ignored there.
        if (is_master_channel (channel))
            poly_aftertouch (channel, message.getNoteNumber(), juce::MPEValue::from7BitInt (message.getAfterTouchValue()));
    }
}

void MpeNoteTracker::controller (int channel, int number, int value) noexcept
{
    const auto index = (size_t) (channel - 1);

    switch (number)
    {
        case 64: sustain_or_sostenuto (channel, value >= 64, false); break;
        case 66: sustain_or_sostenuto (channel, value >= 64, true); break;
        // With a low byte stored the two make a 14-bit value: low byte 5 and value 64 give 5 + (64
        // << 7) = 8197. Without one, the 7-bit value is scaled up by itself.
        case 70:
            update_dimension (channel, pressure,
                              pressure_lsb[index] == no_lsb ? juce::MPEValue::from7BitInt (value)
                                                            : juce::MPEValue::from14BitInt (pressure_lsb[index] + (value << 7)));
            break;
        case 74:
            update_dimension (channel, timbre,
                              timbre_lsb[index] == no_lsb ? juce::MPEValue::from7BitInt (value)
                                                          : juce::MPEValue::from14BitInt (timbre_lsb[index] + (value << 7)));
            break;
        // A low byte only waits here and changes no note. It takes effect with the next controller
        // 70, as 106 does with 74, and stays in use for later ones.
        case 102: pressure_lsb[index] = (juce::uint8) value; break;
        case 106: timbre_lsb[index] = (juce::uint8) value; break;
        default: break;
    }
}

void MpeNoteTracker::note_on (int channel, int note_number, juce::MPEValue velocity) noexcept
{
    if (! is_using_channel (channel))
        return;

    // Built before the note joins the list: initial_value looks for another key down on the
    // channel and would otherwise find this one. While the sustain pedal is down, the note starts
    // as sustained.
    juce::MPENote added (channel, note_number, velocity, initial_value (channel, pitchbend), initial_value (channel, pressure),
                         initial_value (channel, timbre),
                         member_sustained[(size_t) channel - 1] ? juce::MPENote::keyDownAndSustained : juce::MPENote::keyDown);
    // A note outside every zone (on the master channel of a zone without members) has no bend.
    added.totalPitchbendInSemitones = 0.0;
    update_total_pitchbend (added);

    // A second note-on for a sounding note retriggers it: the old one ends first.
    if (const int old = find (channel, note_number); old >= 0)
    {
        auto& note = notes[(size_t) old];
        note.keyState = juce::MPENote::off;
        note.noteOffVelocity = juce::MPEValue::from7BitInt (64);
        const auto ended = note;
        tell ([&] (Listener& l) { l.noteReleased (ended); });
        remove_at (old);
    }

    // Within capacity by construction: every channel and note number holds one entry at most.
    if (num_notes >= max_notes)
        return;

    // Added at the end, which keeps the newest note last for find_last_played.
    notes[(size_t) num_notes++] = added;
    tell ([&] (Listener& l) { l.noteAdded (added); });
}

void MpeNoteTracker::note_off (int channel, int note_number, juce::MPEValue velocity) noexcept
{
    if (num_notes == 0 || ! is_using_channel (channel))
        return;

    // A note-off with no matching note is ignored.
    const int index = find (channel, note_number);
    if (index < 0)
        return;

    auto& note = notes[(size_t) index];
    // A pedal keeps the note in the list after its key is up; the pedal's release ends it later.
    note.keyState = note.keyState == juce::MPENote::keyDownAndSustained ? juce::MPENote::sustained : juce::MPENote::off;
    note.noteOffVelocity = velocity;

    // With no key left down on its channel, an MPE channel's expression starts afresh.
    if (! legacy.enabled && find_last_played (channel) < 0)
    {
        // The note's state was changed above, so the search no longer counts its key. The note
        // itself keeps its values; only the start of later notes is affected.
        const auto c = (size_t) channel - 1;
        pressure.last_received[c] = juce::MPEValue::minValue();
        pitchbend.last_received[c] = juce::MPEValue::centreValue();
        timbre.last_received[c] = juce::MPEValue::centreValue();
    }

    const auto changed = note;
    if (changed.keyState == juce::MPENote::off)
    {
        tell ([&] (Listener& l) { l.noteReleased (changed); });
        // Looked up again after the listeners have run, instead of relying on the earlier index;
        // remove_at ignores a result of -1.
        remove_at (find (changed.midiChannel, changed.initialNote));
    }
    else
    {
        tell ([&] (Listener& l) { l.noteKeyStateChanged (changed); });
    }
}

void MpeNoteTracker::end_notes (int channel) noexcept
{
    // In MPE mode the message ends a zone's notes and is sent on its master channel; in legacy
    // mode it ends the notes of its own channel.
    const bool in_legacy = legacy.enabled && legacy.channels.contains (channel);

    if (! in_legacy && ! is_master_channel (channel))
        return;

    // The check above leaves only master channels in MPE mode, so a channel other than 1 means the
    // upper zone. In legacy mode the zone goes unused.
    const auto zone = channel == 1 ? zone_layout.getLowerZone() : zone_layout.getUpperZone();

    // Goes backwards because remove_at moves later entries down: those were already visited, so
    // none is skipped.
    for (int i = num_notes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        const bool ends = in_legacy ? note.midiChannel == channel : zone.isUsing (note.midiChannel);

        if (ends)
        {
            note.keyState = juce::MPENote::off;
            note.noteOffVelocity = juce::MPEValue::from7BitInt (64);
            const auto ended = note;
            tell ([&] (Listener& l) { l.noteReleased (ended); });
            remove_at (i);
        }
    }
}

void MpeNoteTracker::reset_controllers (int channel) noexcept
{
    // The MIDI reset of a channel's controllers: the bend back to its centre, channel and key
    // pressure to none, the pedals up. In MPE mode a zone's master channel resets the whole zone,
    // a member channel itself; in legacy mode the message's own channel. Notes go on sounding,
    // except those only the pedal held.
    if (! is_using_channel (channel))
        return;

    const bool whole_zone = is_master_channel (channel);
    const auto zone = channel == 1 ? zone_layout.getLowerZone() : zone_layout.getUpperZone();
    const auto resets = [&] (int c) { return c == channel || (whole_zone && zone.isUsing (c)); };

    // The channel values are reset before the notes, since update_total_pitchbend reads the master
    // channel's stored bend and would otherwise add the old one.
    for (int c = 1; c <= 16; ++c)
        if (resets (c))
        {
            pitchbend.last_received[(size_t) c - 1] = juce::MPEValue::centreValue();
            pressure.last_received[(size_t) c - 1] = juce::MPEValue::minValue();
        }

    for (int i = num_notes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        if (! resets (note.midiChannel))
            continue;

        // Pressure is told only when it changes, unlike the bend below.
        if (note.pressure != juce::MPEValue::minValue())
        {
            note.pressure = juce::MPEValue::minValue();
            tell_dimension_changed (note, pressure);
        }

        // Every note hears of its bend: a note's pitch may follow the channel's bend without its
        // own value having moved (the tracking mode gives a bend to one note of the channel).
        note.pitchbend = juce::MPEValue::centreValue();
        update_total_pitchbend (note);
        tell_dimension_changed (note, pitchbend);
    }

    // The pedals up (sustain and sostenuto hold notes alike here: one release lifts both); what
    // only a pedal held ends now.
    sustain_or_sostenuto (channel, false, false);
}

void MpeNoteTracker::poly_aftertouch (int channel, int note_number, juce::MPEValue value) noexcept
{
    for (int i = num_notes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];

        // The value belongs to one key, so the channel's last received pressure stays as it is and
        // later notes do not start from it.
        if (note.midiChannel == channel && note.initialNote == note_number && note.*(pressure.value) != value)
        {
            note.*(pressure.value) = value;
            tell_dimension_changed (note, pressure);
        }
    }
}

void MpeNoteTracker::sustain_or_sostenuto (int channel, bool down, bool sostenuto) noexcept
{
    // In MPE mode a pedal holds a zone and is sent on its master channel; in legacy mode it holds
    // its own channel.
    if (legacy.enabled ? ! legacy.channels.contains (channel) : ! is_master_channel (channel))
        return;

    const auto zone = channel == 1 ? zone_layout.getLowerZone() : zone_layout.getUpperZone();

    for (int i = num_notes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];

        if (! (legacy.enabled ? note.midiChannel == channel : zone.isUsing (note.midiChannel)))
            continue;

        // Pedal down, key up, pedal up takes a note from keyDown through keyDownAndSustained and
        // sustained to off. If the pedal lifts first, the note returns to keyDown.
        if (note.keyState == juce::MPENote::keyDown && down)
            note.keyState = juce::MPENote::keyDownAndSustained;
        else if (note.keyState == juce::MPENote::sustained && ! down)
            note.keyState = juce::MPENote::off;
        else if (note.keyState == juce::MPENote::keyDownAndSustained && ! down)
            note.keyState = juce::MPENote::keyDown;

        const auto changed = note;
        if (changed.keyState == juce::MPENote::off)
        {
            tell ([&] (Listener& l) { l.noteReleased (changed); });
            remove_at (i);
        }
        else
        {
            // Every note within the pedal's reach is reported here unless it ended, including one
            // whose state stayed the same.
            tell ([&] (Listener& l) { l.noteKeyStateChanged (changed); });
        }
    }

    // Sostenuto holds only the notes sounding when it is pressed, so it must not mark the channels
    // for later ones.
    if (sostenuto)
        return;

    // Remembered for notes that start while the pedal is down; note_on reads it.
    member_sustained[(size_t) channel - 1] = down;

    if (! legacy.enabled)
    {
        // A zone's members count away from its master: with five members, the lower zone runs from
        // 2 up to 6 and the upper from 15 down to 11.
        if (zone.isLowerZone())
        {
            for (int c = zone.getFirstMemberChannel(); c <= zone.getLastMemberChannel(); ++c)
                member_sustained[(size_t) c - 1] = down;
        }
        else
        {
            for (int c = zone.getFirstMemberChannel(); c >= zone.getLastMemberChannel(); --c)
                member_sustained[(size_t) c - 1] = down;
        }
    }
}

void MpeNoteTracker::releaseAllNotes() noexcept
{
    for (int i = num_notes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        note.keyState = juce::MPENote::off;
        note.noteOffVelocity = juce::MPEValue::from7BitInt (64);
        const auto ended = note;
        // Listeners are told while the entries are still in the list; the count drops to zero in
        // one step after the loop, so nothing has to be shifted.
        tell ([&] (Listener& l) { l.noteReleased (ended); });
    }

    num_notes = 0;
}

//==================================================================================================
// Expression

juce::MPEValue MpeNoteTracker::initial_value (int channel, const Dimension& dimension) const noexcept
{
    // A second note on a busy MPE channel starts neutral rather than with the first one's values.
    if (! legacy.enabled && find_last_played (channel) >= 0)
        return &dimension == &pressure ? juce::MPEValue::minValue() : juce::MPEValue::centreValue();

    // A quiet channel's note starts from what was sent ahead of it, such as a bend set just before
    // the note-on. In legacy mode this holds for a busy channel too.
    return dimension.last_received[(size_t) channel - 1];
}

void MpeNoteTracker::update_dimension (int channel, Dimension& dimension, juce::MPEValue value) noexcept
{
    // Stored even with no notes sounding: later notes start from it, and the total bend takes the
    // master's share from here.
    dimension.last_received[(size_t) channel - 1] = value;

    if (num_notes == 0)
        return;

    // In legacy mode each channel in the range counts as a member, so the master branch is never
    // reached.
    if (is_member_channel (channel))
    {
        if (dimension.mode == juce::MPEInstrument::allNotesOnChannel)
        {
            for (int i = num_notes; --i >= 0;)
                if (notes[(size_t) i].midiChannel == channel)
                    update_dimension_for_note (notes[(size_t) i], dimension, value);
        }
        else if (const int index = find_by_mode (channel, dimension.mode); index >= 0)
        {
            // With several keys down, one note follows the channel and the others keep their
            // values.
            update_dimension_for_note (notes[(size_t) index], dimension, value);
        }
    }
    else if (is_master_channel (channel))
    {
        update_dimension_master (channel == 1, dimension, value);
    }
}

void MpeNoteTracker::update_dimension_master (bool lower_zone, Dimension& dimension, juce::MPEValue value) noexcept
{
    const auto zone = lower_zone ? zone_layout.getLowerZone() : zone_layout.getUpperZone();

    if (! zone.isActive())
        return;

    for (int i = num_notes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];

        if (! zone.isUsing (note.midiChannel))
            continue;

        // The new bend was stored by update_dimension before this call, so the total is worked out
        // from it and `value` is not needed.
        if (&dimension == &pitchbend)
        {
            // A master bend leaves the note's own bend and moves its total.
            update_total_pitchbend (note);
            const auto changed = note;
            tell ([&] (Listener& l) { l.notePitchbendChanged (changed); });
        }
        else if (note.*(dimension.value) != value)
        {
            note.*(dimension.value) = value;
            tell_dimension_changed (note, dimension);
        }
    }
}

void MpeNoteTracker::update_dimension_for_note (juce::MPENote& note, Dimension& dimension, juce::MPEValue value) noexcept
{
    // A repeated value is dropped here, so listeners hear only real changes.
    if (note.*(dimension.value) == value)
        return;

    note.*(dimension.value) = value;

    // Has to come before the listeners are told, or they would read the old total.
    if (&dimension == &pitchbend)
        update_total_pitchbend (note);

    tell_dimension_changed (note, dimension);
}

void MpeNoteTracker::tell_dimension_changed (const juce::MPENote& note, const Dimension& dimension) noexcept
{
    const auto changed = note;

    if (&dimension == &pressure)
        tell ([&] (Listener& l) { l.notePressureChanged (changed); });
    else if (&dimension == &timbre)
        tell ([&] (Listener& l) { l.noteTimbreChanged (changed); });
    else
        tell ([&] (Listener& l) { l.notePitchbendChanged (changed); });
}

void MpeNoteTracker::update_total_pitchbend (juce::MPENote& note) const noexcept
{
    if (legacy.enabled)
    {
        // The one range covers the whole bend: with a range of 2, a wheel at the top gives 2
        // semitones.
        note.totalPitchbendInSemitones = note.pitchbend.asSignedFloat() * (float) legacy.pitchbend_range;
        return;
    }

    auto zone = zone_layout.getLowerZone();

    if (! zone.isActive() || ! zone.isUsing (note.midiChannel))
    {
        const auto upper = zone_layout.getUpperZone();

        // A note outside every zone (the layout changed under it) keeps its total.
        if (! upper.isActive() || ! upper.isUsing (note.midiChannel))
            return;

        zone = upper;
    }

    // Stays zero for a note on the master channel, whose bend is added below and would count
    // twice. Example for a member: half a bend up with a range of 48 gives 24 semitones, half a
    // master bend with a range of 2 adds 1, in total 25.
    float own = 0.0f;
    if (zone.isUsingChannelAsMemberChannel (note.midiChannel))
        own = note.pitchbend.asSignedFloat() * (float) zone.perNotePitchbendRange;

    const float master = pitchbend.last_received[(size_t) zone.getMasterChannel() - 1].asSignedFloat()
                       * (float) zone.masterPitchbendRange;

    note.totalPitchbendInSemitones = own + master;
}

//==================================================================================================
// Channels and lookups

bool MpeNoteTracker::is_member_channel (int channel) const noexcept
{
    // The range excludes its end: 1 to 17 covers all sixteen channels.
    if (legacy.enabled)
        return legacy.channels.contains (channel);

    return zone_layout.getLowerZone().isUsingChannelAsMemberChannel (channel)
        || zone_layout.getUpperZone().isUsingChannelAsMemberChannel (channel);
}

bool MpeNoteTracker::is_master_channel (int channel) const noexcept
{
    if (legacy.enabled)
        return false;

    const auto lower = zone_layout.getLowerZone();
    const auto upper = zone_layout.getUpperZone();

    // An inactive zone still names a master channel, so without the isActive checks channels 1 and
    // 16 would pass as masters.
    return (lower.isActive() && channel == lower.getMasterChannel()) || (upper.isActive() && channel == upper.getMasterChannel());
}

bool MpeNoteTracker::is_using_channel (int channel) const noexcept
{
    if (legacy.enabled)
        return legacy.channels.contains (channel);

    return zone_layout.getLowerZone().isUsing (channel) || zone_layout.getUpperZone().isUsing (channel);
}

int MpeNoteTracker::find (int channel, int note_number) const noexcept
{
    // Matches whatever the key state, so striking a note that only the pedal holds retriggers it.
    for (int i = 0; i < num_notes; ++i)
        if (notes[(size_t) i].midiChannel == channel && notes[(size_t) i].initialNote == note_number)
            return i;

    return -1;
}

int MpeNoteTracker::find_last_played (int channel) const noexcept
{
    // Searches from the newest entry back and passes over notes whose key is up.
    for (int i = num_notes; --i >= 0;)
        if (notes[(size_t) i].midiChannel == channel && key_is_down (notes[(size_t) i]))
            return i;

    return -1;
}

int MpeNoteTracker::find_by_mode (int channel, TrackingMode mode) const noexcept
{
    if (mode == juce::MPEInstrument::lastNotePlayedOnChannel)
        return find_last_played (channel);

    const bool highest = mode == juce::MPEInstrument::highestNoteOnChannel;
    // Any other mode selects no single note; update_dimension handles allNotesOnChannel before it
    // gets here.
    if (! highest && mode != juce::MPEInstrument::lowestNoteOnChannel)
        return -1;

    int found = -1;
    // Start just outside 0 to 127, so the first note with its key down is taken whatever its
    // number.
    int best = highest ? -1 : 128;

    for (int i = num_notes; --i >= 0;)
    {
        const auto& note = notes[(size_t) i];

        if (note.midiChannel == channel && key_is_down (note) && (highest ? note.initialNote > best : note.initialNote < best))
        {
            found = i;
            best = note.initialNote;
        }
    }

    return found;
}

void MpeNoteTracker::remove_at (int index) noexcept
{
    // Also catches the -1 that find returns for a missing note.
    if (index < 0 || index >= num_notes)
        return;

    // Shifts the rest down rather than moving the last note into the gap, which would break the
    // order of play.
    for (int i = index; i + 1 < num_notes; ++i)
        notes[(size_t) i] = notes[(size_t) i + 1];

    --num_notes;
}

juce::MPENote MpeNoteTracker::getNote (int index) const noexcept
{
    // An index outside the list gives a default note, which reports itself as not valid.
    return index >= 0 && index < num_notes ? notes[(size_t) index] : juce::MPENote();
}

juce::MPENote MpeNoteTracker::getNote (int midi_channel, int note_number) const noexcept
{
    const int index = find (midi_channel, note_number);
    // A note that is not in the list gives the same default note.
    return index >= 0 ? notes[(size_t) index] : juce::MPENote();
}

} // namespace tessaron

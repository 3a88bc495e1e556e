#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tessaron
{

/** A linear ramp of a double over a fixed number of steps, with the semantics of the
    framework's linear smoothed value, except that a target approximately equal to the present
    one is ignored and that non-finite or negative ramp times mean no ramp. */
class LinearGlide
{
public:
    /** Steps per ramp = floor (seconds x rate); the current value jumps to the target. */
    void reset (double rate, double seconds);
    void set_current_and_target_value (double v);
    void set_target_value (double v);
    double get_next_value();
    void skip (int n);

    double get_current_value() const { return current; }
    double get_target_value() const { return target; }
    bool is_smoothing() const { return countdown > 0; }
    int get_steps_per_ramp() const { return steps_per_ramp; }

    static bool approximately_equal (double a, double b);

private:
    double current = 1.0;
    double target = 1.0;
    int countdown = 0;
    double step = 0.0;
    int steps_per_ramp = 0;
};

/** Which voices hold their keys, and the last pitch each voice reported. Sized once; a voice
    index outside that size is ignored, so nothing here ever allocates. */
class HeldNotes
{
public:
    explicit HeldNotes (int n);

    /** Ignored for a voice already held or outside the record. */
    void press (int v, double value);
    void release (int v);
    void set_value (int v, double value);
    void forget_value (int v);
    bool is_held (int v) const;
    double get_value (int v) const;

    int count() const { return held_count; }
    bool any() const { return held_count != 0; }
    void clear();

    /** The held voice other than v whose pitch lies nearest to v's; ties go to the lowest
        index; -1 when there is none. */
    int nearest (int v) const;

    int size() const { return flags.size(); }

private:
    bool in_range (int v) const { return v >= 0 && v < flags.size(); }

    juce::Array<bool> flags;
    juce::Array<double> values;
    int held_count = 0;
};

/** The monophonic instrument on top of a voice per note: which voice sounds, which voice's note
    the line plays and glides to, and which keys are still held. One per synthesiser; audio
    thread only, except set_sample_rate.

    The synthesiser and its voices drive it in this order:
    - prepare: set_sample_rate.
    - each sub-block, before its events: when the mono switch differs from is_on, kill every
      voice, then set_on; then set_glide_time (glide time in seconds) and set_glide_on.
    - a note starts on voice v: note_started (v, note); in mono play with a sounding voice S,
      retrigger S's envelope and the sources' retrigger_voice (S) when glide is off, or when S
      is releasing and held_count is 1; then the sources' start_voice (v). Only a voice for
      which may_render is true sets up its pitch, filter and stage memories.
    - each block a voice renders: in mono play set_note_value (v, pitch); the sounding voice
      plays next_glide_value instead of its own pitch; a voice that may not render stops there.
    - after every rendered piece of n samples: skip_glide (n, whether the piece ends its
      32-sample grid cell).
    - a key is released on v: release or stop v, then note_released (v) and, in mono play,
      stop v at once unless it sounds; the sources' release_voice (v) unless v sounds and keys
      are still held; when the last key goes and v does not sound, release_voice of the
      sounding voice as well.
    - a voice's note is cleared (envelope idle, killed, stolen): note_cleared (v).
    - a reset of all voices: kill each, then reset. */
class MonoNoteState
{
public:
    explicit MonoNoteState (int voice_count);

    void set_on (bool mono);
    bool is_on() const { return on; }
    void set_glide_on (bool b) { glide_on = b; }
    bool is_glide_on() const { return glide_on; }
    void set_glide_time (float seconds);
    void set_sample_rate (double rate);
    void reset();

    void note_started (int v, double note);
    void note_released (int v);
    void note_cleared (int v);
    void set_note_value (int v, double pitch);

    /** The line's pitch over the grid cell: one glide step at the cell's first piece, held for
        its later pieces (however a host's block cuts the cell) unless a note or the glide time
        moved the line within it; -1.0 when no voice is current. */
    double next_glide_value();
    void skip_glide (int n, bool ends_cell = true);

    bool may_render (int v) const { return ! on || v == sounding_voice; }
    bool is_sounding_voice (int v) const { return on && v == sounding_voice; }
    bool has_no_notes() const { return held.count() == 0; }
    bool has_notes() const { return held.count() != 0; }
    int held_count() const { return held.count(); }

    int get_sounding_voice() const { return sounding_voice; }
    int get_current_voice() const { return current_voice; }
    const LinearGlide& get_glide() const { return glide; }
    double get_glide_time() const { return glide_time; }
    const HeldNotes& get_held() const { return held; }

private:
    std::int32_t voice_slots;
    bool on = false;
    std::int32_t sounding_voice = -1;
    std::int32_t current_voice = -1;
    LinearGlide glide;
    double glide_time = 1.0;
    // The cell's pitch, once taken (next_glide_value); a change of the line takes it anew. The
    // pieces' samples are skipped at once at the cell's end (or before the line changes), so the
    // glide's steps are the same sums however the cell was cut.
    double cell_value = 0.0;
    bool cell_taken = false;
    int cell_skipped = 0;
    void catch_up_glide();
    double sample_rate = 44100.0;
    bool glide_on = false;
    HeldNotes held;
};

} // namespace tessaron

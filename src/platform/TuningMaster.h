#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

namespace tessaron::platform
{

/** The entry points of a microtuning master library. Any of them may be missing (null), which
    counts as no answer. Channels are MIDI channel indices 0..15; tables hold 128 frequencies in
    Hz, one per note number. */
struct TuningMasterApi
{
    void (*register_client)() = nullptr;
    void (*deregister_client)() = nullptr;
    bool (*has_master)() = nullptr;
    bool (*should_filter_note) (char note, char channel) = nullptr;
    bool (*should_filter_note_multi_channel) (char note, char channel) = nullptr;
    const double* (*get_tuning_table)() = nullptr;
    const double* (*get_multi_channel_tuning_table) (char channel) = nullptr;
    bool (*use_multi_channel_tuning) (char channel) = nullptr;
    const char* (*get_scale_name)() = nullptr;
};

/** Finds the master library where this platform keeps it and binds its entry points. */
struct TuningMasterLibrary
{
    /** The conventional place of the master library on this platform. */
    static juce::File default_location();

    /** Opens the library at the path and looks its entry points up by name; null when it cannot
        be opened. The library stays loaded while the table lives. */
    static std::shared_ptr<const TuningMasterApi> load (const juce::String& path);

    /** The process's table, loaded from the default location on first use; null when no master
        library is installed. */
    static std::shared_ptr<const TuningMasterApi> shared();
};

/** One instrument's registration with the master library. Every answer falls back to the
    client's own values (equal temperament, A4 = 440 Hz, scale "12-TET") when the library, the
    master or the entry point is missing. The queries may be called from the audio thread. */
class TuningClient
{
public:
    explicit TuningClient (std::shared_ptr<const TuningMasterApi> api);
    ~TuningClient();

    TuningClient (const TuningClient&) = delete;
    TuningClient& operator= (const TuningClient&) = delete;

    bool library_loaded() const noexcept { return api != nullptr; }
    bool has_master() const;

    /** Whether the master silences the note on the MIDI channel index (0..15). */
    bool should_filter_note (int note, int channel) const;

    /** The frequency in Hz of the note on the MIDI channel index (0..15). */
    double note_to_frequency (int note, int channel) const;

    /** The master's scale name while one is connected, else the client's own. */
    juce::String scale_name() const;

    /** Keeps a copy of the master's table, the answer when the master later goes. */
    void remember_master_table();

    static constexpr const char* own_scale_name = "12-TET";
    static double equal_tempered (int note) noexcept;

private:
    static bool usable (double frequency) noexcept;
    bool uses_multi_channel (int channel) const;

    std::shared_ptr<const TuningMasterApi> api;
    std::array<std::atomic<double>, 128> own_table;
};

} // namespace tessaron::platform

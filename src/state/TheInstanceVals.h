#pragma once

#include "state/Setup.h"
#include "state/SetupIds.h"

#include <atomic>

namespace tessaron
{

/** The values that belong to one instance but not to its sound: kept with the host's project,
    left alone by preset loads. Beside them, the author name of new presets, kept per user. */
struct TheInstanceVals : Receiver
{
    /** The setup's tree is the one the host state carries; settings is the processor's file. */
    TheInstanceVals (std::shared_ptr<Setup> setup, juce::PropertiesFile& settings);
    ~TheInstanceVals() override;

    /** The polyphony cap, for the audio thread. */
    int get_poly_cap() const noexcept { return poly_cap.load (std::memory_order_relaxed); }

    /** The checker of the instance values: "PolyCap" is a whole number of voices in 1 .. 24. */
    static SetupCheck check (const juce::String& name, const juce::var& value);

    static constexpr int default_poly_cap = 12;
    static constexpr int max_poly_cap = 24;

    std::shared_ptr<Setup> setup;
    Signal<> _on_change { "TheInstanceVals::_on_change" };
    SetupVal<int> PolyCap;

private:
    static int last_set_cap (juce::PropertiesFile& settings);

    std::atomic<int> poly_cap { default_poly_cap };
};

/** The author name for new presets: the setting, else the system's user name. */
juce::String get_author_name (juce::PropertiesFile& settings);

/** Stores a new author name, cleaned, in the settings file. */
void set_author_name (juce::PropertiesFile& settings, const juce::String& name);

/** The name cleaned for use as an author, "UNKNOWN HERO" when nothing is left. */
juce::String author_name_or_default (const juce::String& name);

} // namespace tessaron

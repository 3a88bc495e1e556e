#pragma once

#include "foundation/signals/Signal.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>

namespace tessaron
{

/** The process-wide table of named colours, filled from colours texts ("name = 0xAARRGGBB" or
    "name = other_name"). It belongs to the message thread and has no lock: a look-up from any
    other thread is reported once per colour name as a failed check in the log. */
namespace ColourRegistry
{
using ARGB = uint32_t;

/** The embedded colour table's resource name. */
inline constexpr const char* embedded_table_name = "Colours_cpp";

/** A colours file larger than this is not read (the embedded table is about 15 KB). */
inline constexpr juce::int64 max_file_bytes = 256 * 1024;

/** Adds the definitions of a colours text; does not clear first. Raises the generation. */
void parse_colours (juce::InputStream& input);

/** parse_colours over the embedded table; false (and a log line) when it is not embedded. */
bool parse_embedded_colours();

/** What an editor opens with: parse_embedded_colours unless the table is still the one its
        last call made (nothing parsed, loaded or cleared since), so that a process's editors,
        the throw-away ones included, parse the table once. */
bool use_embedded_colours();

/** How often the embedded table was parsed in this process. */
int embedded_parses();

/** Replaces the colours with those of a colours file. The file is read whole (at most
        max_file_bytes) and parsed into a table of its own, which takes the place of the current
        colours only when it defines at least one colour and every name the current table holds;
        the generation then rises by one. Otherwise nothing changes and one error line says why
        (naming the first few names it lacks). A path that names no file does nothing. */
bool load_file (const juce::File& file);

/** The trimmed text when it is a non-empty run of A-Z, a-z, 0-9 and "_", else "". */
juce::String parse_identifier (const juce::String& text);

/** True for exactly eight hexadecimal digits, with or without a leading "0x". */
bool parse_argb (const juce::String& text, ARGB& colour);

/** 0 while the registry is empty; the registered colour; else the default, after an error
        line (none for "<not_set>"). */
ARGB get_or_default (const juce::String& name, ARGB default_argb);

/** 0 while empty; the "hcm_" variant of a registered name when there is one, else its own
        colour; the missing colour for a name that is not registered. */
ARGB get_high_contrast (const juce::String& name);

/** What drawing code uses: get_high_contrast in high-contrast mode, else get_or_default with
        the missing colour as the default. */
ARGB get (const juce::String& name);
inline juce::Colour colour (const juce::String& name)
{
    return juce::Colour (get (name));
}

bool contains (const juce::String& name);
int size();

/** Removes every colour; the generation, missing colour and high-contrast mode stay. */
void clear();

int generation();
ARGB missing_colour();

bool high_contrast();
void set_high_contrast (bool on);
} // namespace ColourRegistry

/** A colour referred to by name, resolved through the registry and cached until the name changes
    or the owner resolves it again. */
struct NamedColour
{
    static constexpr ColourRegistry::ARGB missing_red = 0xffff0000u;

    /** The name a NamedColour has before it is given one; looking it up logs nothing. */
    static constexpr const char* not_set = "<not_set>";

    NamedColour();
    explicit NamedColour (const juce::String& colour_name, ColourRegistry::ARGB default_colour = missing_red);

    void resolve();
    ColourRegistry::ARGB get();
    juce::Colour colour() { return juce::Colour (get()); }

    juce::String name;
    juce::String resolved_name;
    ColourRegistry::ARGB argb = 0;
    ColourRegistry::ARGB default_argb = missing_red;
    int generation = -314;
};

/** Reloads the registry from a colours file. The editor calls reload when the high-contrast
    mode changes; the timer, when someone starts it, reloads when the file's modification time
    changes. */
struct ColourRegistryUpdater : juce::Timer
{
    explicit ColourRegistryUpdater (const juce::File& colours_file);
    ~ColourRegistryUpdater() override;

    /** Loads the file when there is one (ColourRegistry::load_file); then, when on_reload is
        set, calls it and emits _on_reloaded, also when no file is set or the file was refused. */
    void reload();

    void timerCallback() override;

    juce::int64 last_modified = 0;
    juce::File file;
    std::function<void()> on_reload;
    Signal<> _on_reloaded { "ColourRegistryUpdater::_on_reloaded" };
};

} // namespace tessaron

#include "ui/framework/kit/ColourRegistry.h"

#include "foundation/app/TheLog.h"
#include "ui/framework/kit/Resources.h"

#include <algorithm>

namespace tessaron
{

namespace
{
using ARGB = ColourRegistry::ARGB;
using ColourMap = juce::HashMap<juce::String, ARGB>;

// The table starts with 101 slots and doubles them as it fills (the map's own rule).
constexpr int initial_slots = 101;

struct Registry
{
    ColourMap colours { initial_slots };
    ARGB missing_colour = NamedColour::missing_red;
    int generation = -1;
    bool high_contrast = false;
    /** The generation the embedded table was last parsed into; and how often it was. */
    int embedded_generation = -2;
    int embedded_parses = 0;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// The registry has no lock: whoever looks a colour up elsewhere races the message thread's
// reloads. Reported once per name so that a drawing thread does not flood the log.
void check_message_thread (const juce::String& name)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && ! mm->currentThreadHasLockedMessageManager())
        report_assert_failure (__FILE__, __LINE__, "colour '" + name + "' looked up off the message thread");
}

void parse_into (ColourMap& table, juce::InputStream& input, ARGB missing_colour)
{
    while (! input.isExhausted())
    {
        auto line = input.readNextLine();

        for (auto* cut : { "#", "//" })
        {
            const auto at = line.indexOf (cut);

            if (at >= 0)
                line = line.substring (0, at);
        }

        const auto eq = line.indexOfChar ('=');

        if (eq < 0)
            continue;

        const auto name = ColourRegistry::parse_identifier (line.substring (0, eq));

        if (name.isEmpty())
            continue;

        const auto right = line.substring (eq + 1);
        ARGB colour = 0;

        if (ColourRegistry::parse_argb (right, colour))
        {
            table.set (name, colour);
            continue;
        }

        const auto alias = ColourRegistry::parse_identifier (right);

        if (alias.isEmpty())
            continue;

        // An alias copies what its target holds at this line; a later target stays unknown.
        table.set (name, table.contains (alias) ? table[alias] : missing_colour);
    }
}

void refuse_file (const juce::File& file, const juce::String& why)
{
    log_static_error ("Colours file '" + file.getFullPathName() + "' not loaded: " + why + "; the colours stay as they were");
}

/** The whole file, or false with the reason: reading stops at the cap, and a read that fails
        part way counts as a failure, not as a shorter file. */
bool read_whole (const juce::File& file, juce::MemoryBlock& bytes, juce::String& why)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
    {
        why = "it cannot be opened (" + in.getStatus().getErrorMessage() + ")";
        return false;
    }

    if (in.getTotalLength() > ColourRegistry::max_file_bytes)
    {
        why = "it holds more than " + juce::String (ColourRegistry::max_file_bytes) + " bytes";
        return false;
    }

    juce::MemoryOutputStream out (bytes, false);
    const auto copied = out.writeFromInputStream (in, ColourRegistry::max_file_bytes + 1);
    out.flush();

    if (in.getStatus().failed())
    {
        why = "it cannot be read (" + in.getStatus().getErrorMessage() + ")";
        return false;
    }

    // The file may have grown since its length was asked.
    if (copied > ColourRegistry::max_file_bytes || ! in.isExhausted())
    {
        why = "it holds more than " + juce::String (ColourRegistry::max_file_bytes) + " bytes";
        return false;
    }

    return true;
}
} // namespace

namespace ColourRegistry
{

void parse_colours (juce::InputStream& input)
{
    auto& reg = registry();
    parse_into (reg.colours, input, reg.missing_colour);
    ++reg.generation;
}

bool parse_embedded_colours()
{
    int size = 0;
    const char* data = get_named_resource (embedded_table_name, size);

    if (data == nullptr || size <= 0)
    {
        log_static_error (juce::String ("The embedded colour table ") + embedded_table_name + " is missing");
        return false;
    }

    juce::MemoryInputStream input (data, (size_t) size, false);
    parse_colours (input);
    auto& reg = registry();
    reg.embedded_generation = reg.generation;
    ++reg.embedded_parses;
    return true;
}

bool use_embedded_colours()
{
    // Every change of the table raises the generation (a clear empties it): while neither
    // happened since the last parse, the table is the embedded one.
    auto& reg = registry();
    if (reg.generation == reg.embedded_generation && reg.colours.size() > 0)
        return true;

    return parse_embedded_colours();
}

int embedded_parses()
{
    return registry().embedded_parses;
}

bool load_file (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    juce::MemoryBlock bytes;
    juce::String why;

    if (! read_whole (file, bytes, why))
    {
        refuse_file (file, why);
        return false;
    }

    auto& reg = registry();
    ColourMap fresh (initial_slots);
    juce::MemoryInputStream input (bytes, false);
    parse_into (fresh, input, reg.missing_colour);

    if (fresh.size() == 0)
    {
        refuse_file (file, bytes.isEmpty() ? juce::String ("it is empty") : juce::String ("it defines no colour"));
        return false;
    }

    // The file takes the place of the whole table: a name it leaves out would turn red and log
    // on every look-up, so it must define every name the table holds now.
    juce::StringArray lacking;

    for (ColourMap::Iterator it (reg.colours); it.next();)
        if (! fresh.contains (it.getKey()))
            lacking.add (it.getKey());

    if (! lacking.isEmpty())
    {
        lacking.sort (false);
        const int shown = std::min (5, lacking.size());
        refuse_file (file, "it lacks " + juce::String (lacking.size()) + " of the " + juce::String (reg.colours.size())
                               + " names of the current table ("
                               + juce::StringArray (lacking.strings.getRawDataPointer(), shown).joinIntoString (", ")
                               + (lacking.size() > shown ? ", ..." : "") + ")");
        return false;
    }

    reg.colours.swapWith (fresh);
    ++reg.generation;
    return true;
}

juce::String parse_identifier (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_"))
        return {};

    return trimmed;
}

bool parse_argb (const juce::String& text, ARGB& colour)
{
    auto t = text.trim();

    if (t.startsWith ("0x"))
        t = t.substring (2);

    if (t.length() != 8 || ! t.containsOnly ("0123456789ABCDEFabcdef"))
        return false;

    colour = static_cast<ARGB> (t.getHexValue32());
    return true;
}

ARGB get_or_default (const juce::String& name, ARGB default_argb)
{
    check_message_thread (name);
    auto& reg = registry();

    if (reg.colours.size() == 0)
        return 0;

    if (reg.colours.contains (name))
        return reg.colours[name];

    if (name != NamedColour::not_set)
        log_static_error ("NamedColour: '" + name + "' not defined in the colours file' ");

    return default_argb;
}

ARGB get_high_contrast (const juce::String& name)
{
    check_message_thread (name);
    auto& reg = registry();

    if (reg.colours.size() == 0)
        return 0;

    if (! reg.colours.contains (name))
        return reg.missing_colour;

    const auto variant = "hcm_" + name;
    return reg.colours.contains (variant) ? reg.colours[variant] : reg.colours[name];
}

ARGB get (const juce::String& name)
{
    return high_contrast() ? get_high_contrast (name) : get_or_default (name, NamedColour::missing_red);
}

bool contains (const juce::String& name)
{
    check_message_thread (name);
    return registry().colours.contains (name);
}

int size()
{
    return registry().colours.size();
}

void clear()
{
    registry().colours.clear();
}

int generation()
{
    return registry().generation;
}

ARGB missing_colour()
{
    return registry().missing_colour;
}

bool high_contrast()
{
    return registry().high_contrast;
}

void set_high_contrast (bool on)
{
    registry().high_contrast = on;
}

} // namespace ColourRegistry

NamedColour::NamedColour()
    : name (not_set),
      resolved_name (not_set)
{
}

NamedColour::NamedColour (const juce::String& colour_name, ColourRegistry::ARGB default_colour)
    : name (colour_name),
      resolved_name (colour_name),
      default_argb (default_colour)
{
    resolve();
}

void NamedColour::resolve()
{
    argb = ColourRegistry::get_or_default (name, default_argb);
    resolved_name = name;
    generation = ColourRegistry::generation();
}

ColourRegistry::ARGB NamedColour::get()
{
    if (name != resolved_name)
        resolve();

    if (ColourRegistry::high_contrast())
        return ColourRegistry::get_high_contrast (name);

    return argb;
}

ColourRegistryUpdater::ColourRegistryUpdater (const juce::File& colours_file)
    : file (colours_file)
{
}

ColourRegistryUpdater::~ColourRegistryUpdater()
{
    stopTimer();
}

namespace
{
juce::int64 modification_time_of (const juce::File& file)
{
    // An empty path is no file at all (juce::File would not ask the system for it anyway).
    return file.getFullPathName().isEmpty() ? 0 : file.getLastModificationTime().toMilliseconds();
}
} // namespace

void ColourRegistryUpdater::reload()
{
    last_modified = modification_time_of (file);
    ColourRegistry::load_file (file);

    if (on_reload)
    {
        on_reload();
        _on_reloaded.emit();
    }
}

void ColourRegistryUpdater::timerCallback()
{
    if (modification_time_of (file) != last_modified)
        reload();
}

} // namespace tessaron

/*
 * Holds the table of named colours and the NamedColour handles that read it. parse_colours fills
 * the table line by line, and later definitions replace earlier ones. A NamedColour caches its
 * normal colour when resolved, but in high-contrast mode it asks the table on every get. The
 * generation counts parses, so an owner can compare it with the one a NamedColour stored and
 * resolve again after a reload.
 */
#include "ui/framework/ColourRegistry.h"

#include "foundation/TheLog.h"

namespace tessaron
{

namespace
{
    struct Registry
    {
        juce::HashMap<juce::String, ColourRegistry::ARGB> colours { 101 };
        ColourRegistry::ARGB missing_colour = 0xffff0000u;
        // The first parse raises this to 0, so a negative value means that nothing has been parsed
        // yet.
        int generation = -1;
        bool high_contrast = false;
    };

    Registry& registry()
    {
        static Registry instance;
        return instance;
    }

    const juce::String not_set_marker ("<not_set>");
} // namespace

namespace ColourRegistry
{

void parse_colours (juce::InputStream& input)
{
    auto& reg = registry();

    while (! input.isExhausted())
    {
        auto line = input.readNextLine();

        // Cuts comments of both kinds, so "a = 0xff102030 # note" keeps only the part before the
        // "#".
        for (auto* cut : { "#", "//" })
        {
            const auto at = line.indexOf (cut);

            if (at >= 0)
                line = line.substring (0, at);
        }

        const auto eq = line.indexOfChar ('=');

        if (eq < 0)
            continue;

        const auto name = parse_identifier (line.substring (0, eq));

        if (name.isEmpty())
            continue;

        const auto right = line.substring (eq + 1);
        ARGB colour = 0;

        // Tried before the alias, so a right side such as "deadbeef" is read as a colour even if a
        // colour of that name exists.
        if (parse_argb (right, colour))
        {
            reg.colours.set (name, colour);
            continue;
        }

        const auto alias = parse_identifier (right);

        if (alias.isEmpty())
            continue;

        // An alias copies the value at this moment: its target must be defined earlier, and a
        // later change of the target does not reach it. An unknown target gives the missing
        // colour.
        reg.colours.set (name, reg.colours.contains (alias) ? reg.colours[alias] : reg.missing_colour);
    }

    ++reg.generation;
}

juce::String parse_identifier (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_"))
        return {};

    return trimmed;
}

// The alpha digits are required: "0xff102030" passes, "0x102030" leaves six digits and fails. On
// failure the output is left untouched.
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
    auto& reg = registry();

    // An empty table gives 0, fully transparent, without logging an error for each name asked
    // before the colours are loaded.
    if (reg.colours.size() == 0)
        return 0;

    if (reg.colours.contains (name))
        return reg.colours[name];

    if (name != not_set_marker)
        log_static_error ("NamedColour: '" + name + "' not defined in the colours file' ");

    return default_argb;
}

ARGB get_high_contrast (const juce::String& name)
{
    auto& reg = registry();

    if (reg.colours.size() == 0)
        return 0;

    if (! reg.colours.contains (name))
        return reg.missing_colour;

    // For "accent" this looks up "hcm_accent" and falls back to "accent" itself.
    const auto variant = "hcm_" + name;
    return reg.colours.contains (variant) ? reg.colours[variant] : reg.colours[name];
}

bool contains (const juce::String& name) { return registry().colours.contains (name); }

void clear() { registry().colours.clear(); }

int generation() { return registry().generation; }

ARGB missing_colour() { return registry().missing_colour; }

bool high_contrast() { return registry().high_contrast; }

void set_high_contrast (bool on) { registry().high_contrast = on; }

} // namespace ColourRegistry

// Both names are equal, so get does not resolve and the normal colour stays 0.
NamedColour::NamedColour() : name (not_set_marker), resolved_name (not_set_marker) {}

NamedColour::NamedColour (const juce::String& colour_name, ColourRegistry::ARGB default_colour)
    : name (colour_name), resolved_name (colour_name), default_argb (default_colour)
{
    resolve();
}

void NamedColour::resolve()
{
    argb = ColourRegistry::get_or_default (name, default_argb);
    resolved_name = name;
    generation = ColourRegistry::generation();
}

// Notices a changed name by itself, but not a reloaded table: after a parse the owner must call
// resolve, or the cached colour stays.
ColourRegistry::ARGB NamedColour::get()
{
    if (name != resolved_name)
        resolve();

    // Bypasses the cache, and with it default_argb: an unregistered name gives the registry's
    // missing colour here.
    if (ColourRegistry::high_contrast())
        return ColourRegistry::get_high_contrast (name);

    return argb;
}

} // namespace tessaron

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace tessaron
{

/** The process-wide table of named colours, filled from colours texts ("name = 0xAARRGGBB" or
    "name = other_name"). It belongs to the message thread and has no lock. */
namespace ColourRegistry
{
    using ARGB = uint32_t;

    /** Adds the definitions of a colours text; does not clear first. Raises the generation. */
    void parse_colours (juce::InputStream& input);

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

    bool contains (const juce::String& name);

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

} // namespace tessaron

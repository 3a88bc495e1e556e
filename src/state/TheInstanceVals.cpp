/*
 * Vets the polyphony cap of an instance and hands it to the audio thread, and reads and stores the
 * per-user author name. The cap starts from the settings file, and the checker installed on the
 * setup rounds and clamps numbers offered for it. A signal then copies each new cap into an
 * atomic, so the audio thread never touches the setup. The author functions work on the settings
 * file alone and reload it before each use.
 */
#include "state/TheInstanceVals.h"

#include "foundation/files/FileHelper.h"

#include <cmath>

namespace tessaron
{

TheInstanceVals::TheInstanceVals (std::shared_ptr<Setup> owner, juce::PropertiesFile& settings)
    : setup (std::move (owner)),
      PolyCap (setup, setup_ids::PolyCap, last_set_cap (settings))
{
    setup->checker = &TheInstanceVals::check;
    // The signal connected below reports later changes only, so the atomic takes the starting cap
    // here.
    poly_cap = PolyCap.value;

    PolyCap._on_change.connect (this, [this] (int cap) { poly_cap = cap; });
    setup->_on_property_changed.connect (this, [this] (juce::String, juce::var) { _on_change.emit(); });
}

TheInstanceVals::~TheInstanceVals()
{
    // The setup is shared and may outlive this object, while its slots hold a pointer to it: they
    // go before the members do.
    Receiver::disconnect();
}

int TheInstanceVals::last_set_cap (juce::PropertiesFile& settings)
{
    // The settings file is text a user may edit: anything but a whole number keeps the default.
    const auto text = settings.getValue (setup_ids::LAST_SET_CAP_VALUE).trim();

    if (text.isEmpty() || ! text.containsOnly ("-0123456789") || text.length() > 9)
        return default_poly_cap;

    // Nine characters at most fit an int. "40" gives 24 and "-3" gives 1, while "8.5" keeps 12.
    return juce::jlimit (1, max_poly_cap, text.getIntValue());
}

SetupCheck TheInstanceVals::check (const juce::String& name, const juce::var& value)
{
    if (name != setup_ids::PolyCap)
        return { value, {} };

    if (! (value.isInt() || value.isInt64() || value.isDouble()) || ! std::isfinite ((double) value))
        return { std::nullopt, name + " ignored: " + value.toString().quoted() + " is not a number" };

    const auto original = (double) value;
    // Clamped while still a double, so a huge value cannot overflow the int: 7.6 gives 8, 30 gives
    // 24 and 0.2 gives 1.
    const auto cap = (int) juce::jlimit (1.0, (double) max_poly_cap, std::round (original));

    if ((double) cap != original)
        return { cap, name + " " + juce::String (original) + " is not a whole number of voices in 1 .. "
                          + juce::String (max_poly_cap) + ", set to " + juce::String (cap) };

    return { cap, {} };
}

//==============================================================================
namespace
{
juce::String system_user_name()
{
    return juce::SystemStats::getLogonName().substring (0, 255);
}
} // namespace

juce::String author_name_or_default (const juce::String& name)
{
    return sanitize_name (name, setup_ids::unknown_author);
}

juce::String get_author_name (juce::PropertiesFile& settings)
{
    auto name = system_user_name();

    if (name.isEmpty())
        name = system_user_name();

    if (name.isEmpty())
        name = setup_ids::unknown_author;

    settings.reload();
    // The system name stands in only when the key is missing; a stored name with nothing usable in
    // it becomes the unknown author.
    return author_name_or_default (settings.getValue (setup_ids::NAME, name));
}

void set_author_name (juce::PropertiesFile& settings, const juce::String& name)
{
    // Reloading comes first: afterwards it would put the file's old name back over the new one.
    settings.reload();
    settings.setValue (setup_ids::NAME, sanitize_name (name, setup_ids::unknown_author));
    settings.saveIfNeeded();
}

} // namespace tessaron

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace tessaron
{

struct Logging;

/** The installation of the packs the user has downloaded, run as an instance starts, before the
    preset browser lists the installed presets. */
class PackAutoinstaller
{
public:
    /** Installs; false when the work ran out of time. */
    using Installer = std::function<bool()>;

    /** Runs the installer unless the settings disable it; a failure disables it for good.
        Without settings or an installer the scan counts as disabled. The lines go to `logging`. */
    static void run (juce::PropertiesFile* settings, const Installer& installer, const Logging& logging);
};

} // namespace tessaron

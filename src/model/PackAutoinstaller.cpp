/*
 * Runs the pack installer as settings allow, and turns a run that reports failure into a stored
 * opt-out that later runs obey.
 */
#include "model/PackAutoinstaller.h"

#include "foundation/files/Settings.h"
#include "foundation/app/TheLog.h"

namespace tessaron
{

void PackAutoinstaller::run (juce::PropertiesFile* settings, const Installer& installer, const Logging& logging)
{
    const bool disabled = settings == nullptr || settings->getBoolValue (setting_keys::disable_autoinstall_packs, false);

    if (disabled || installer == nullptr)
    {
        logging.log ("Autoscan for uninstalled packs is disabled.");
        return;
    }

    logging.log ("Start autoscan for uninstalled packs.");
    if (! installer())
    {
        // settings cannot be null here, since a null pointer already counted as disabled.
        settings->setValue (setting_keys::disable_autoinstall_packs, true);
        logging.log ("Disabled auto-install for packs due to timeout.");
    }
}

} // namespace tessaron

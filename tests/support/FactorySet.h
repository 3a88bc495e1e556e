#pragma once

#include "support/TempFolder.h"
#include "support/BuildPaths.h"

#include <juce_core/juce_core.h>

namespace tessaron::test
{

/** The repository's factory set installed, as the installer does, into a shared data folder of
    the test's own (with the init patch as its start patch, below); the shared data folder points
    there while the object lives. */
struct InstalledFactorySet
{
    InstalledFactorySet()
    {
        const auto destination = shared.folder.getChildFile ("Quorvale").getChildFile ("Tessaron");
        const auto source = factory_set_dir();

        for (const auto& entry : juce::RangedDirectoryIterator (source, true, "*", juce::File::findFiles))
        {
            const auto target = destination.getChildFile (entry.getFile().getRelativePathFrom (source));
            target.getParentDirectory().createDirectory();
            entry.getFile().copyFileTo (target);
        }

        // The suites play a fresh instance as the plain instrument: the start patch they install
        // is the init patch under the start patch's name. The shipped start patch is a designed
        // sound of its own, which the factory library's check plays as it ships.
        factory_presets().getChildFile ("INIT.tessaron").copyFileTo (start_patch());
    }

    juce::File factory_presets() const { return shared.folder.getChildFile ("Quorvale/Tessaron/FACTORY"); }
    juce::File start_patch() const { return factory_presets().getChildFile ("Quorvale Sound Design/RANDOM ROLLER.tessaron"); }

    TempFolder shared;
    ScopedEnvironment environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
};

/** The factory set as it ships (its designed start patch included) and the library made from the
    recipes, installed as the set-up installs them into a shared data folder of the test's own,
    with a user data folder of its own; both folders point there while the object lives. */
struct InstalledFactoryLibrary
{
    InstalledFactoryLibrary()
    {
        for (const auto& source : { factory_set_dir(), factory_library_dir() })
            for (const auto& entry : juce::RangedDirectoryIterator (source, true, "*", juce::File::findFiles))
            {
                const auto target = data().getChildFile (entry.getFile().getRelativePathFrom (source));
                target.getParentDirectory().createDirectory();
                entry.getFile().copyFileTo (target);
            }
    }

    juce::File data() const { return shared.folder.getChildFile ("Quorvale/Tessaron"); }
    /** A preset by its path under the data folder, without the extension. */
    juce::File preset (const juce::String& path) const { return data().getChildFile (path + ".tessaron"); }

    TempFolder user, shared;
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    ScopedEnvironment shared_environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
};

} // namespace tessaron::test

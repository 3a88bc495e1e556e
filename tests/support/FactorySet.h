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

} // namespace tessaron::test

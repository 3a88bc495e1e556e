#pragma once

#include "support/TempFolder.h"
#include "support/BuildPaths.h"

#include <juce_core/juce_core.h>

namespace tessaron::test
{

/** The repository's factory set installed, as the installer does, into a shared data folder of
    the test's own; the shared data folder points there while the object lives. */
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
    }

    juce::File factory_presets() const { return shared.folder.getChildFile ("Quorvale/Tessaron/FACTORY"); }
    juce::File start_patch() const { return factory_presets().getChildFile ("Quorvale Sound Design/RANDOM ROLLER.tessaron"); }

    TempFolder shared;
    ScopedEnvironment environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
};

} // namespace tessaron::test

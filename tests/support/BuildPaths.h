#pragma once

#include <juce_core/juce_core.h>

namespace tessaron::test
{

// Where the build tree and the repository keep what the tests read. The paths are compiled into
// one source only (BuildPaths.cpp), so every other test object is the same whichever folder the
// repository is cloned into, and a compiler cache filled by one clone serves another.

/** The repository's factory set (resources/factory). */
juce::File factory_set_dir();

/** The factory library made from the recipes at build time (tessaron-factory library). */
juce::File factory_library_dir();

/** The interface's assets (resources/ui): layout text, colour table, icons. */
juce::File ui_resource_dir();

/** The folder under the build tree that holds the tests' data roots; "test-artefacts" lies beside it. */
juce::File test_data_default();

/** The built VST3 bundle, as a host finds it. */
juce::File built_bundle();

/** The built render tool. */
juce::File render_tool();

/** The process that installs the Downloads packs as a starting instance does (AutoinstallChild.cpp). */
juce::File autoinstall_child();

/** The built factory tool (tessaron-factory): makes and installs the factory set. */
juce::File factory_tool();
/** The recipes the factory tool makes the rest of the factory set from (resources/recipes). */
juce::File recipes_dir();

/** scripts/x-server-run: runs a command on a virtual X server of its own. */
juce::File x_server_run();

} // namespace tessaron::test

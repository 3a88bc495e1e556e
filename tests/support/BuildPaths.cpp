/*
 * Turns the build's path macros into juce::File objects, one accessor for each path. A juce::File
 * is only a path, so a call succeeds even when nothing exists there yet; the macros have to hold
 * absolute paths, which the juce::File constructor expects.
 */
#include "support/BuildPaths.h"

namespace tessaron::test
{

juce::File factory_set_dir()
{
    return juce::File (TESSARON_FACTORY_SET_DIR);
}
juce::File factory_library_dir()
{
    return juce::File (TESSARON_FACTORY_LIBRARY_DIR);
}
juce::File ui_resource_dir()
{
    return juce::File (TESSARON_UI_RESOURCE_DIR);
}
juce::File test_data_default()
{
    return juce::File (TESSARON_TEST_DATA_DEFAULT);
}
juce::File built_bundle()
{
    return juce::File (TESSARON_VST3_BUNDLE);
}
juce::File render_tool()
{
    return juce::File (TESSARON_RENDER_TOOL);
}
juce::File autoinstall_child()
{
    return juce::File (TESSARON_AUTOINSTALL_CHILD);
}
juce::File factory_tool()
{
    return juce::File (TESSARON_FACTORY_TOOL);
}
juce::File recipes_dir()
{
    return juce::File (TESSARON_RECIPES_DIR);
}
juce::File x_server_run()
{
    return juce::File (TESSARON_X_SERVER_RUN);
}

} // namespace tessaron::test

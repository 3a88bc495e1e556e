#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tessaron
{

class TheUi;
class ModulationRegistry;

/** Makes the content of a universal source's tab in the modulation row's tab area "uni_tabs":
    the editor, the source's state tree (its object id is "UNI_1" .. "UNI_5") and the shared
    modulation registry. Called on the message thread by ModSysUix::add_source_tab whenever such a
    source's tree enters the modulation strip and once per universal source when the editor opens;
    the tabbed layout takes ownership of the component (it is destroyed with its tab) and names it
    after the tab ("UNI_n_tab"). The component must be a Layoutable (an H_Layout or the like) to
    be laid out by the tabbed layout. Returning null adds no tab. */
using UniTabContentMaker = std::function<std::unique_ptr<juce::Component> (TheUi& editor, const juce::ValueTree& source_tree,
                                                                           const std::shared_ptr<ModulationRegistry>& registry)>;

/** The maker the modulation page uses. It starts as make_uni_tab_placeholder; the source-page
    widget installs its own maker once at static initialisation (the library is linked whole), e.g.
        [[maybe_unused]] const bool installed = [] { uni_tab_content_maker() = ...; return true; }();
    Tests may replace it and must put back what they found. */
UniTabContentMaker& uni_tab_content_maker();

/** PLACEHOLDER content of a universal tab: a PlaceholderWidget of kind "ModSrcUni" showing the
    source's object id. */
std::unique_ptr<juce::Component> make_uni_tab_placeholder (TheUi& editor, const juce::ValueTree& source_tree,
                                                           const std::shared_ptr<ModulationRegistry>& registry);

} // namespace tessaron

#pragma once

#include "ui/framework/layout/DeferredContent.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/framework/SharedTicker.h"
#include "ui/widgets/uix/UixBase.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace tessaron
{

class ModSrcUniversal;
class ModulationRegistry;
class TheUi;

/** The controller of a universal source's page switcher: shows the page of the kind that the
    source's type parameter "uni<n>_type" selects, and mirrors the keyboard page's curve over the
    editor's keyboard ("mpe_display_curve") while the mouse is held on that curve. Every id it
    looks up resolves in the switcher's kit. */
class ModSrcUniUix : public TheUixBase
{
public:
    ModSrcUniUix (PluginUi& editor, UiKit& kit, int source_index);
    ~ModSrcUniUix() override;

    void link_widgets() override;
    void sync_widgets() override { show_type_page(); }
    UiKit& get_kit() override { return kit; }

    void show_type_page();
    juce::String type_param_id() const { return "uni" + juce::String (source_index) + "_type"; }

    UiKit& kit;
    int source_index;
};

/** The content of a universal source's tab: one page per kind in the tabbed layout "pages"
    (LFO, ENV, RND, MIDI, KBD, FUN in the order of the type choices), each page with a kit of its
    own whose "$" sync ids it binds to the source's parameters. A tree whose live source is
    missing or no universal source still gets its pages, without the parts they would play.

    The modulation page's tabs build their pages when first shown (see DeferredContent): until
    then the widget holds only its tree and reads nothing. */
class ModSrcUniWidget : public H_Layout, public DeferredContent, public TickedTimer
{
public:
    enum class Build { at_once, on_first_show };

    ModSrcUniWidget (PluginUi& editor, const juce::ValueTree& source_tree,
                     std::shared_ptr<ModulationRegistry> modulation_registry, Build build = Build::at_once);
    ~ModSrcUniWidget() override;

    void timerCallback() override;

    /** The page ids in the order of the type choices. */
    static const juce::StringArray& page_ids();

    /** The kit of the page with that id, or null. */
    UiKit* get_page_kit (const juce::String& page_id) const;

    std::unique_ptr<UiKit> kit;
    juce::ValueTree tree;
    int source_index = -1;
    std::shared_ptr<ModSrcUniversal> source;
    std::shared_ptr<ModulationRegistry> registry;
    std::shared_ptr<ModSrcUniUix> page;

private:
    void build_content() override;
};

/** The tab content of a universal source for the modulation page: a ModSrcUniWidget. */
std::unique_ptr<juce::Component> make_mod_src_uni_tab (TheUi& editor, const juce::ValueTree& source_tree,
                                                       const std::shared_ptr<ModulationRegistry>& registry);

} // namespace tessaron

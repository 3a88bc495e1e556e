#pragma once

#include "ui/widgets/uix/UixBase.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tessaron
{

class TheUi;
class TheModel;
class IModSrc;
class PluginParam;

/** The cable view's page: keeps what the modulation page registers (the tab-target map, the
    source areas and the two layout-id functions), shows the cables of a destination slider or of
    a source on a right-button press and removes them on the release. */
class CableViewUix : public UixBase
{
public:
    using TabTargets = std::map<juce::String, juce::Component*>;
    using SlotLayoutId = std::function<juce::String (const juce::ValueTree&)>;
    using SourceLayoutId = std::function<juce::String (const std::shared_ptr<IModSrc>&)>;

    CableViewUix (TheUi& editor, TheModel* model);
    ~CableViewUix() override;

    CableViewUix* as_cable_view_uix() override { return this; }

    /** Connects the right-button press and release of every registered source area, and gives
        the editor its slider hooks. */
    void link_widgets() override;

    /** Cables from a destination slider to the widgets of the sources that modulate it. */
    void show_cables_to (juce::Component* anchor, const std::shared_ptr<PluginParam>& param, const TabTargets& map,
                         const SourceLayoutId& layout_id);
    /** Cables from a source's widget to the sliders of the parameters it modulates. */
    void show_cables_from (const juce::ValueTree& source_tree, const TabTargets& map, const SlotLayoutId& layout_id);
    /** Replaces the editor's view by a new one over "ogl_master". */
    void show_cable_view (juce::Component* anchor, const std::vector<juce::Component*>& targets, const TabTargets& map,
                          bool towards_destination);
    /** Closes and releases the editor's view, if there is one. */
    void hide_cables();

    TheUi* the_ui = nullptr;
    TheModel* the_model = nullptr;
    TabTargets tab_targets;
    std::vector<std::pair<Layoutable*, juce::ValueTree>> cable_areas;
    SlotLayoutId slot_layout_id;
    SourceLayoutId source_layout_id;
};

} // namespace tessaron

/*
 * Shows cables between modulation sources and the sliders they drive while the right button is
 * held. Presses on source areas arrive through signals, presses on sliders through two hooks set
 * on the editor; either way the modulation registry gives the other ends, and show_cable_view puts
 * up one view that the editor holds. The source areas must be registered before link_widgets runs,
 * since it connects just those present. The tab targets and layout-id functions are read at the
 * press, so they may be set later.
 */
#include "ui/pages/modulation/CableViewUix.h"

#include "model/TheModel.h"
#include "modulation/ModulationRegistry.h"
#include "state/ObjectTree.h"
#include "ui/pages/TheUi.h"
#include "ui/widgets/displays/CableView.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/sliders/SliderWidget.h"

namespace tessaron
{

CableViewUix::CableViewUix (TheUi& editor_ui, TheModel* model_in)
    : UixBase (editor_ui),
      the_ui (&editor_ui),
      the_model (model_in)
{
    model = model_in;
}

CableViewUix::~CableViewUix()
{
    // Disconnects first, so no signal can reach the page while its maps and functions are being
    // emptied.
    Receiver::disconnect();
    source_layout_id = nullptr;
    slot_layout_id = nullptr;
    cable_areas.clear();
    tab_targets.clear();
}

void CableViewUix::link_widgets()
{
    for (auto& [area, tree] : cable_areas)
    {
        if (area == nullptr)
            continue;

        const auto source_tree = tree;
        // The tree is captured by value, which keeps a reference to the same shared data; the map
        // and the layout function are read from the page at each press.
        area->observer._on_right_mouse_down.connect (this, [this, source_tree] {
            show_cables_from (source_tree, tab_targets, slot_layout_id);
        });
        area->observer._on_right_mouse_up.connect (this, [this] { hide_cables(); });
    }

    // The editor outlives its pages' hooks only through this weak reference: a page set built
    // again replaces them, a page gone makes them do nothing.
    juce::WeakReference<Receiver> weak (this);
    the_ui->show_cables_to = [weak] (SliderWidget& anchor, const std::shared_ptr<PluginParam>& param) {
        if (auto* page = dynamic_cast<CableViewUix*> (weak.get()))
            page->show_cables_to (&anchor, param, page->tab_targets, page->source_layout_id);
    };
    the_ui->hide_cables = [weak] {
        if (auto* page = dynamic_cast<CableViewUix*> (weak.get()))
            page->hide_cables();
    };
}

void CableViewUix::show_cables_to (juce::Component* anchor, const std::shared_ptr<PluginParam>& param, const TabTargets& map,
                                   const SourceLayoutId& layout_id)
{
    if (anchor == nullptr || param == nullptr || ! layout_id || the_model == nullptr || the_model->modulation_registry == nullptr
        || the_model->mod_src_provider == nullptr)
        return;

    std::vector<juce::Component*> targets;

    // Goes from source id to source, then to its layout id, then to the component on this page.
    // Ids whose source is not found add no target.
    for (const auto& uuid : the_model->modulation_registry->get_sources_of (param->def.id))
        if (auto source = the_model->mod_src_provider->get_mod_src (uuid))
            targets.push_back (get_component (layout_id (source)));

    show_cable_view (anchor, targets, map, true);
}

void CableViewUix::show_cables_from (const juce::ValueTree& source_tree, const TabTargets& map, const SlotLayoutId& layout_id)
{
    if (! layout_id || the_model == nullptr || the_model->modulation_registry == nullptr)
        return;

    auto* anchor = get_component (layout_id (source_tree));
    std::vector<juce::Component*> targets;

    // The cable ends on the slider inside the labelled widget, so destinations shown by another
    // kind of widget, or without an inner slider, are left out.
    for (const auto& d : the_model->modulation_registry->get_destinations_of (get_object_id (source_tree)))
        if (auto* slider = dynamic_cast<LabeledSlider*> (the_ui->find_param_widget (d.mod_dest_uuid)))
            if (slider->slider != nullptr)
                targets.push_back (slider->slider.get());

    show_cable_view (anchor, targets, map, false);
}

// Both directions end here. The flag is true when the anchor is the destination slider and false
// when it is the source, and it sets which way the cables flow.
void CableViewUix::show_cable_view (juce::Component* anchor, const std::vector<juce::Component*>& targets, const TabTargets& map,
                                    bool towards_destination)
{
    // Whoever else still holds the old view, it leaves the screen now.
    if (the_ui->cable_view != nullptr)
        the_ui->cable_view->close();
    the_ui->cable_view.reset();

    auto view = std::make_shared<CableView> (the_ui);
    view->anchor = anchor;
    for (auto* target : targets)
        view->targets.emplace_back (target);
    view->proxies = map;
    view->flows_into_anchor = towards_destination;

    // The editor's pointer is what hide_cables later closes, so the view is stored there before it
    // is shown.
    the_ui->cable_view = view;
    view->show();
    // Raises the view without taking the keyboard focus.
    view->toFront (false);
    // Called directly because JUCE calls resized by itself only when the size changes, and the
    // layout has to run with the anchor and targets in place.
    view->resized();
}

void CableViewUix::hide_cables()
{
    // A release can come without a view, for instance when the press returned early, and then
    // there is nothing to close.
    if (the_ui->cable_view == nullptr)
        return;

    the_ui->cable_view->close();
    the_ui->cable_view.reset();
}

} // namespace tessaron

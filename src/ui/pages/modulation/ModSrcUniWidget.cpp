/*
 * Fills a universal source's tab with six pages, one per kind, and shows the one its type
 * parameter selects. The constructor finds the live source and registers the widget;
 * build_content() makes the pages, binds each page's kit to the source's parameters and then links
 * the controller, either at once or when the tab is first shown. Each page has a kit of its own,
 * so get_page_kit() is the way from a page id to the widgets inside it. The controller also shows
 * the keyboard curve over the editor's keyboard during a drag.
 */
#include "ui/pages/modulation/ModSrcUniWidget.h"

#include "foundation/app/TheLog.h"
#include "model/TheModel.h"
#include "modulation/sources/ModSrcCFO.h"
#include "modulation/sources/ModSrcRandom2.h"
#include "modulation/sources/ModSrcUniversal.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"
#include "ui/framework/kit/BuiltinWidgets.h"
#include "ui/framework/PluginUi.h"
#include "ui/pages/modulation/ModSrcCfoWidget.h"
#include "ui/pages/modulation/ModSrcFunWidget.h"
#include "ui/pages/modulation/ModSrcMainAdsrWidget.h"
#include "ui/pages/modulation/ModSrcRandom2Widget.h"
#include "ui/pages/modulation/ModSrcUniKbdWidget.h"
#include "ui/pages/modulation/ModSrcUniMidiWidget.h"
#include "ui/pages/TheUi.h"
#include "ui/pages/modulation/UniTabContent.h"
#include "ui/widgets/modulation/LinearCurveWidget.h"

namespace tessaron
{

namespace
{
// The modulation page asks this maker for the content of every universal source's tab.
[[maybe_unused]] const bool installed = [] {
    // Runs during static initialisation. While no maker is set, the modulation page adds no tabs
    // for universal sources.
    uni_tab_content_maker() = make_mod_src_uni_tab;
    return true;
}();
} // namespace

ModSrcUniUix::ModSrcUniUix (PluginUi& editor_ui, UiKit& widget_kit, int index)
    : TheUixBase (editor_ui),
      kit (widget_kit),
      source_index (index)
{
}

ModSrcUniUix::~ModSrcUniUix()
{
    Receiver::disconnect();
}

void ModSrcUniUix::show_type_page()
{
    // The type value is used directly as the tab index, so the layout must keep its tabs in the
    // order of page_ids(): value 3 has to be "mid_page".
    if (auto* tabs = get_tabbed_layout ("pages"))
        tabs->setCurrentTabIndex (get_param_int (type_param_id()));
}

void ModSrcUniUix::link_widgets()
{
    on_param_change (type_param_id(), [this] (float) { show_type_page(); });

    // The overlay is looked up in the editor's kit and the curve in the keyboard page's kit. If
    // either is missing, only the mirroring is left out; the type switch above is already linked.
    auto* overlay = editor->kit != nullptr ? dynamic_cast<LinearCurveWidget*> (editor->kit->find_component ("mpe_display_curve"))
                                           : nullptr;
    auto* keyboard = dynamic_cast<ModSrcUniKbdWidget*> (kit.find_component ("kbd_page"));
    auto* curve = keyboard != nullptr ? dynamic_cast<LinearCurveWidget*> (keyboard->kit->find_component ("curve_edit")) : nullptr;

    if (overlay == nullptr || curve == nullptr)
        return;

    overlay->setVisible (false);

    // The overlay belongs to the editor and the curve to this switcher's page: both outlive the
    // connections, which die with this controller.
    juce::Component::SafePointer<LinearCurveWidget> mirror (overlay);
    // The overlay is a single widget in the editor's kit, which other sources' switchers find as
    // well, so it is pointed at this curve's tree and property on each press and drag. A copied
    // ValueTree refers to the same data, so the overlay reads the live curve.
    const auto point_at_curve = [mirror, curve] {
        if (mirror == nullptr)
            return;
        mirror->tree = curve->tree;
        mirror->property = curve->property;
    };

    curve->observer._on_mouse_down.connect (this, [mirror, point_at_curve] {
        point_at_curve();
        if (mirror != nullptr)
            mirror->setVisible (true);
    });
    curve->observer._on_mouse_drag.connect (this, [mirror, point_at_curve] {
        point_at_curve();
        if (mirror != nullptr)
            mirror->repaint();
    });
    curve->observer._on_mouse_up.connect (this, [mirror] {
        if (mirror != nullptr)
            mirror->setVisible (false);
    });
}

//==============================================================================
const juce::StringArray& ModSrcUniWidget::page_ids()
{
    static const juce::StringArray ids { "cfo_page", "env_page", "rnd_page", "mid_page", "kbd_page", "fun_page" };
    return ids;
}

ModSrcUniWidget::ModSrcUniWidget (PluginUi& editor, const juce::ValueTree& source_tree,
                                  std::shared_ptr<ModulationRegistry> modulation_registry, Build build)
    : H_Layout (&editor, LayoutMargins {}),
      DeferredContent (editor, *this),
      kit (std::make_unique<UiKit> ("mod_src_uni_page")),
      tree (source_tree),
      source_index ((int) source_tree.getProperty (ids::MOD_SRC_INDEX, -1)),
      registry (std::move (modulation_registry))
{
    // The cast also gives null when the tree's source is of another class, and the error below
    // then covers that case too.
    auto model = get_the_model (editor);
    source = model != nullptr ? std::dynamic_pointer_cast<ModSrcUniversal> (model->get_mod_src_for_tree (tree)) : nullptr;

    // The strip's repairs guarantee a universal source behind every such tree; without one the
    // pages are built without the parts they would play.
    if (source == nullptr)
        log_static_error ("ModSrcUniWidget: no universal source for " + get_object_id (tree) + ", its pages show no live values");

    kit->add_component ("mod_src_uni_page", this, false);

    if (build == Build::at_once)
        build_now();
}

void ModSrcUniWidget::build_content()
{
    auto& editor = deferred_editor;
    auto model = get_the_model (editor);
    const auto& modulation_registry = registry;

    std::shared_ptr<ModSrcRandom2> random;
    std::shared_ptr<ModSrcCFO> lfo;
    // Without a source both parts stay null and are passed to their pages that way.
    if (source != nullptr)
    {
        random = std::dynamic_pointer_cast<ModSrcRandom2> (source->parts[ModSrcUniversal::kind_rnd]);
        lfo = std::dynamic_pointer_cast<ModSrcCFO> (source->parts[ModSrcUniversal::kind_lfo]);
    }

    auto* undo = model != nullptr ? &model->get_undo_manager() : nullptr;
    auto params = model != nullptr ? model->param_registry : nullptr;

    // The pages are registered under their ids before build_own_kit() runs, so that the layout can
    // place them.
    kit->add_component ("cfo_page", new ModSrcCfoWidget (editor, tree, undo, modulation_registry, lfo), true);

    kit->add_component ("env_page", new ModSrcMainAdsrWidget (editor, tree, modulation_registry, params), true);
    kit->add_component ("kbd_page", new ModSrcUniKbdWidget (editor, tree, undo), true);
    kit->add_component ("mid_page", new ModSrcUniMidiWidget (editor, tree, undo, modulation_registry), true);
    kit->add_component ("fun_page", new ModSrcFunWidget (editor, tree, undo), true);
    kit->add_component ("rnd_page", new ModSrcRandom2Widget (editor, tree, random), true);

    build_own_kit (*kit, *this);

    // Binding needs finished pages, because each page fills its kit in its own constructor.
    // Without a parameter registry the pages stay unbound.
    for (const auto* id : { "cfo_page", "env_page", "kbd_page", "mid_page", "rnd_page", "fun_page" })
        if (auto* page_kit = get_page_kit (id); page_kit != nullptr && params != nullptr)
            page_kit->bind_syncables (tree, params);

    // Binding gives the buttons their parameters' descriptions; RETRIG's hint is the LFO page's.
    if (auto* lfo_page = dynamic_cast<ModSrcCfoWidget*> (kit->find_component ("cfo_page"));
        lfo_page != nullptr && lfo_page->page != nullptr)
        lfo_page->page->update_retrigger_hint (true);

    // Made after the pages: link_widgets() looks up "kbd_page" and the curve inside it. The
    // closing sync brings up the page of the current type.
    page = std::make_shared<ModSrcUniUix> (editor, *kit, source_index);
    page->link_state();
    page->link_signals();
    page->link_widgets();
    page->sync_widgets();

    startTimer (50);

    // Built into a tab the editor has already laid out.
    resized();
}

ModSrcUniWidget::~ModSrcUniWidget()
{
    // The timer stops first so that no tick reaches a half-destroyed page. The controller goes
    // before the kit it refers to.
    stopTimer();
    Receiver::disconnect();
    page.reset();
    tree = {};
    kit.reset();
}

void ModSrcUniWidget::timerCallback()
{
    if (page != nullptr)
        page->on_timer();
}

UiKit* ModSrcUniWidget::get_page_kit (const juce::String& page_id) const
{
    // The kit is a member of each page class, so the classes are tried in turn. An unknown id
    // gives a null component, every cast of it fails, and the result is null.
    auto* component = kit->find_component (page_id);

    if (auto* lfo = dynamic_cast<ModSrcCfoWidget*> (component))
        return lfo->kit.get();
    if (auto* env = dynamic_cast<ModSrcMainAdsrWidget*> (component))
        return env->kit.get();
    if (auto* keyboard = dynamic_cast<ModSrcUniKbdWidget*> (component))
        return keyboard->kit.get();
    if (auto* midi = dynamic_cast<ModSrcUniMidiWidget*> (component))
        return midi->kit.get();
    if (auto* fun = dynamic_cast<ModSrcFunWidget*> (component))
        return fun->kit.get();
    if (auto* random = dynamic_cast<ModSrcRandom2Widget*> (component))
        return random->kit.get();

    return nullptr;
}

std::unique_ptr<juce::Component> make_mod_src_uni_tab (TheUi& editor, const juce::ValueTree& source_tree,
                                                       const std::shared_ptr<ModulationRegistry>& registry)
{
    // Building on first show keeps the creation of the modulation page cheap: six pages per source
    // are made only for tabs that get opened.
    return std::make_unique<ModSrcUniWidget> (editor, source_tree, registry, ModSrcUniWidget::Build::on_first_show);
}

} // namespace tessaron

#include "ui/framework/PluginUi.h"

namespace tessaron
{

PluginUi::PluginUi (juce::AudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      Layoutable (this, this, LayoutMargins {})
{
    id = "plugin_ui";
    layout_reader = std::make_unique<LayoutReader> (this);
    kit = std::make_unique<UiKit> ("plugin_ui");
    startTimer (50);
}

PluginUi::~PluginUi()
{
    stopTimer();
    juce::PopupMenu::dismissAllActiveMenus();
    uix_set->clear();
    param_poller.watches.clear();
    Receiver::disconnect();
    if (layout_reader != nullptr)
        layout_reader->remove_kit (kit.get());
    kit.reset();
    selection_groups.clear();
    layout_reader.reset();
}

std::shared_ptr<SelectionGroup> PluginUi::get_selection_group (const juce::String& name)
{
    auto& group = selection_groups[name];

    if (group == nullptr)
        group = std::make_shared<SelectionGroup> (name);

    return group;
}

void PluginUi::clear_uix_set()
{
    uix_set->clear();
}

void PluginUi::build_uix_set()
{
    uix_set->clear();
    add_pages (*uix_set);

    // Copy: a phase may not change the set, but the pages must outlive the walk.
    const auto pages = uix_set->pages;
    for (auto& page : pages)
    {
        page->link_state();
        page->link_signals();
        page->link_widgets();
        page->sync_widgets();
    }

    for (auto& page : pages)
        page->on_all_built();
}

void PluginUi::on_ui_timer()
{
    if (! constructed)
        return;

    param_poller.poll();

    const auto pages = uix_set->pages;
    for (auto& page : pages)
        page->on_timer();

    on_editor_tick();
}

} // namespace tessaron

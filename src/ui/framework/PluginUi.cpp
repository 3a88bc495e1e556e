#include "ui/framework/PluginUi.h"

namespace tessaron
{

PluginUi::PluginUi (juce::AudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      Layoutable (this, this, LayoutMargins {})
{
    id = "plugin_ui";
}

PluginUi::~PluginUi()
{
    Receiver::disconnect();
    selection_groups.clear();
}

std::shared_ptr<SelectionGroup> PluginUi::get_selection_group (const juce::String& name)
{
    auto& group = selection_groups[name];

    if (group == nullptr)
        group = std::make_shared<SelectionGroup> (name);

    return group;
}

} // namespace tessaron

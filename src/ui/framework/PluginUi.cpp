#include "ui/framework/PluginUi.h"

#include "ui/framework/gl/OGL_Layout.h"

namespace tessaron
{

PluginUi::PluginUi (juce::AudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      Layoutable (this, this, LayoutMargins {})
{
    id = "plugin_ui";
    layout_reader = std::make_unique<LayoutReader> (this);
    kit = std::make_unique<UiKit> ("plugin_ui");
}

PluginUi::~PluginUi()
{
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

OGL_Layout* PluginUi::get_ogl_layout (const juce::String& component_id)
{
    return tessaron::get_ogl_layout (*this, component_id);
}

bool PluginUi::is_opengl_active() { return tessaron::is_opengl_active (*this); }

} // namespace tessaron

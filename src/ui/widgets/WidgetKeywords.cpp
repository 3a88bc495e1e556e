#include "ui/framework/kit/BuiltinWidgets.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/TextEdit.h"
#include "ui/widgets/TextLabel.h"

namespace tessaron
{

namespace
{
/** Gives the layout keywords of the labels and sliders their widgets, before any reader is
        made (the library is linked whole, so this runs at start-up). */
const bool keywords_set = [] {
    set_builtin_widget ("Label", [] (PluginUi* editor) -> juce::Component* { return new TextLabel (editor, {}); });
    set_builtin_widget ("TextEditor", [] (PluginUi* editor) -> juce::Component* {
        auto* label = new TextLabel (editor, {});
        label->set_editable (true);
        return label;
    });
    set_builtin_widget ("Slider", [] (PluginUi* editor) -> juce::Component* { return new LabeledSlider (editor, true); });
    set_builtin_widget ("NonSelectableSlider",
                        [] (PluginUi* editor) -> juce::Component* { return new LabeledSlider (editor, false); });
    set_builtin_widget ("TextEdit", [] (PluginUi* editor) -> juce::Component* { return new TextEdit (editor); });
    return true;
}();
} // namespace

} // namespace tessaron

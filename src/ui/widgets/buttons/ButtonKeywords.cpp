#include "ui/framework/kit/BuiltinWidgets.h"
#include "ui/widgets/buttons/ActionButtons.h"
#include "ui/widgets/buttons/ChoiceWidget.h"
#include "ui/widgets/buttons/SimpleLed.h"
#include "ui/widgets/buttons/TextToggleButton.h"

namespace tessaron
{

namespace
{
/** Gives the layout keywords of the choices, buttons and lamps their widgets, before any
        reader is made (the library is linked whole, so this runs at start-up). */
const bool button_keywords_set = [] {
    set_builtin_widget ("TextButton", [] (PluginUi* editor) -> juce::Component* { return new TextToggleButton (editor); });
    set_builtin_widget ("TextActionBtn",
                        [] (PluginUi* editor) -> juce::Component* { return new TextActionButton (editor, "text"); });
    set_builtin_widget ("Choice", [] (PluginUi* editor) -> juce::Component* { return new ChoiceWidget (editor, {}); });
    set_builtin_widget ("LED", [] (PluginUi* editor) -> juce::Component* { return new SimpleLed (editor); });
    return true;
}();
} // namespace

} // namespace tessaron

#include "ui/framework/kit/BuiltinWidgets.h"
#include "ui/widgets/sliders/ATVSlider.h"
#include "ui/widgets/modulation/ModSrcValueWidget.h"

namespace tessaron
{

namespace
{
/** The layout keywords of the modulation-amount knob and the source value display (the
        library is linked whole, so this runs at start-up). A value display from the layout has
        no source until its page connects one. */
const bool modulation_keywords_set = [] {
    set_builtin_widget ("ATVSlider", [] (PluginUi* editor) -> juce::Component* { return new ATVSlider (editor); });
    set_builtin_widget ("ModSrcValue",
                        [] (PluginUi* editor) -> juce::Component* { return new ModSrcValueWidget (editor, nullptr); });
    return true;
}();
} // namespace

} // namespace tessaron

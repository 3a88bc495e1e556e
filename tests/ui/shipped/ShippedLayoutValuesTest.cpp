// Each widget of the shipped editor that the layout text binds to a host parameter shows the
// value the host sets: the widget's own value after a tick, not the parameter read again at paint
// time, so a binding that stops delivering host changes goes red.

#include "ui/pages/EditorPagesFixture.h"

#include "ui/framework/kit/UiKit.h"
#include "ui/widgets/buttons/ChoiceWidget.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/sliders/SliderWidget.h"
#include "ui/widgets/ValueSyncers.h"

#include <map>

namespace tessaron
{
namespace
{

using test::EditorPages;
using test::pump_until;

struct ShippedLayoutValues : EditorPages
{
    /** The host's parameters of the instance by their string id. */
    std::map<juce::String, juce::AudioProcessorParameter*> host_parameters()
    {
        std::map<juce::String, juce::AudioProcessorParameter*> found;
        for (auto* p : processor->getParameters())
            if (auto* with_id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                found[with_id->paramID] = p;
        return found;
    }
};

TEST_F (ShippedLayoutValues, EveryBoundSliderAndButtonShowsTheValueTheHostSets)
{
    const auto host = host_parameters();
    ASSERT_FALSE (host.empty());

    int sliders = 0, buttons = 0, choices = 0;
    for (UiKit::ComponentMap::Iterator it (ui().kit->components); it.next();)
    {
        const auto id = it.getKey();
        auto* syncable = dynamic_cast<Syncable*> (it.getValue());
        if (syncable == nullptr || syncable->get_synced_param() == nullptr)
            continue;

        const auto param = syncable->get_synced_param();
        const auto found = host.find (param->def.id);
        if (found == host.end())
            continue; // a parameter of the instance's own, not the host's
        auto* host_param = found->second;

        SCOPED_TRACE (id + " -> " + param->def.id);

        // A value away from the present one, in the host's normalised range.
        const float target = host_param->getValue() < 0.5f ? 0.9f : 0.1f;
        host_param->setValueNotifyingHost (target);

        if (auto* slider = dynamic_cast<LabeledSlider*> (it.getValue()))
        {
            ++sliders;
            const auto wanted = (double) param->value->get_value();
            const bool shown =
                pump_until ([&] { return std::abs (slider->slider->getValue() - wanted) <= 1.0e-4 * (1.0 + std::abs (wanted)); },
                            2000);
            EXPECT_TRUE (shown) << "waited 2 s for the slider to show " << wanted << "; it shows " << slider->slider->getValue();
        }
        else if (auto* button = dynamic_cast<SyncableButton*> (syncable); button != nullptr && button->button != nullptr)
        {
            ++buttons;
            const bool wanted = param->get_value01() > 0.5f;
            const bool shown = pump_until ([&] { return button->button->getToggleState() == wanted; }, 2000);
            EXPECT_TRUE (shown) << "waited 2 s for the button to show " << (wanted ? "on" : "off");
        }
        else if (auto* choice = dynamic_cast<ChoiceWidget*> (it.getValue()))
        {
            // A choice reads its bound parameter when it paints: bound is what can be checked.
            ++choices;
            EXPECT_TRUE (choice->is_bound());
        }
    }

    // The editor binds dials, switches and choices; none of the kinds may go missing unnoticed.
    EXPECT_GT (sliders, 0);
    EXPECT_GT (buttons, 0);
    EXPECT_GT (choices, 0);
}

} // namespace
} // namespace tessaron

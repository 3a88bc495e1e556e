// The main pages of the bundle's editor as it ships, in a host's window: a click on each page's
// tab, then a drag up on one of its dials, made through the X server, raises the dial's host
// parameter inside one gesture. Runs as a CTest case on a display of its own
// (e2e.OwnDisplay.ShippedEditor).

#include "e2e/ShippedEditorBundle.h"

#include "ui/pages/blocks/BlockWidget.h"
#include "ui/pages/sequencer/SequencerWidget.h"
#include "ui/widgets/sliders/LabeledSlider.h"

using namespace tessaron;

namespace
{

class ShippedEditorMainPages : public test::ShippedEditorBundle
{
protected:
    void prepare() override
    {
        // A DELAY in the effect strip.
        give_sound ([] (TheModel& model)
        {
            for (const auto& b : model.fx_strip->chain->instances)
                if (b->name == "DELAY" && b->instance == 1)
                    model.fx_strip->add_module (*b);
        });

        // Every section on, the first filter on, the sequencer on its own tempo (its tempo dial shows).
        for (const auto& [id, value] : { std::pair { "seq_on", 1.0f }, std::pair { "fil_on", 1.0f }, std::pair { "fx1_on", 1.0f },
                                         std::pair { "fil_first_fil_on", 1.0f }, std::pair { "seq_sync_bpm", 0.0f } })
        {
            auto* p = plugin->find_parameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (value);
        }
        test::pump_messages (200);
    }
};

TEST_F (ShippedEditorMainPages, ADragUpOnADialOfEachPageRaisesItsParameterInOneGesture)
{
    const auto in_a_module = [] (juce::Component& c)
    { return dynamic_cast<LabeledSlider*> (&c) != nullptr && c.findParentComponentOfClass<BlockWidget>() != nullptr; };

    struct Case
    {
        const char* tab;
        std::function<juce::Component*()> dial;
    };
    const std::vector<Case> cases {
        { "seq", [&]
          {
              // The sequencer panel builds a kit of its own.
              auto* panel = dynamic_cast<SequencerWidget*> (first_in_map ([] (juce::Component& c) { return dynamic_cast<SequencerWidget*> (&c) != nullptr; }));
              return panel != nullptr ? panel->kit->find_component ("bpm_sld") : nullptr;
          } },
        { "fil", [&] { return in_map ("fil_cutoff_a"); } },
        { "fx1", [&] { return first_in_map (in_a_module); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tab);
        show_tab (c.tab);
        auto* labeled = dynamic_cast<LabeledSlider*> (c.dial());
        ASSERT_NE (labeled, nullptr) << "a dial on the page";
        ASSERT_NE (labeled->param, nullptr);
        keep_screen ("main_pages_bundle_" + juce::String (c.tab));
        expect_drag_raises_in_one_gesture (labeled->param->def.id, area_of (labeled->slider.get()));
    }
}

} // namespace

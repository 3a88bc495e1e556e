#pragma once

#include "ui/UiTestSupport.h"
#include "support/StateTestSupport.h"
#include "ui/framework/layout/LayoutReader.h"
#include "ui/framework/kit/UiKit.h"

#include <memory>
#include <string>

namespace tessaron::test
{

/** A widget of the tests: a string parameter "text", one that sorts last only without regard to
    case ("Zed"), and a float "text_h". It counts the living probes. */
struct Probe : juce::Component, Layoutable
{
    explicit Probe (PluginUi* editor, LayoutMargins margins = {})
        : Layoutable (editor, this, margins)
    {
        add_string_param ("text", &text);
        add_string_param ("Zed", &zed);
        add_float_param ("text_h", &text_h);
        ++living();
    }

    ~Probe() override { --living(); }

    static int& living()
    {
        static int count = 0;
        return count;
    }

    juce::String text, zed;
    float text_h = 0.7f;
};

/** An editor whose reader builds kits from a text of the test, with the widget "Probe"; its log
    lines are captured from before the editor is made. */
struct KitFixture : ::testing::Test
{
    KitFixture()
    {
        fill_test_colours();
        editor = std::make_unique<PluginUi> (processor);
        reader().register_widget ("Probe", [this] { return new Probe (editor.get()); });
        lines_before = log.lines().size();
    }

    LayoutReader& reader() { return *editor->layout_reader; }

    void use_text (const std::string& text)
    {
        juce::MemoryInputStream input (text.data(), text.size(), false);
        reader().lines = LayoutReader::read_description (input);
    }

    /** A kit with its root registered by code under the kit's id, as every owner does. */
    std::unique_ptr<UiKit> make_kit (const juce::String& kit_id)
    {
        auto kit = std::make_unique<UiKit> (kit_id);
        kit->add_component (kit_id, new Box (editor.get()), true);
        return kit;
    }

    /** The messages of the log lines written since the editor was made, without time stamp and
        tag. */
    juce::StringArray messages() const
    {
        const auto lines = log.lines();
        juce::StringArray result;
        for (int i = lines_before; i < lines.size(); ++i)
            result.add (lines[i].fromFirstOccurrenceOf (") ", false, false));
        return result;
    }

    /** The messages from the first one that starts with the text on, count of them. */
    juce::StringArray messages_from (const juce::String& start, int count) const
    {
        const auto all = messages();
        for (int i = 0; i < all.size(); ++i)
            if (all[i].startsWith (start))
                return juce::StringArray (all.strings.getRawDataPointer() + i, juce::jmin (count, all.size() - i));
        return {};
    }

    Layoutable* layoutable (UiKit& kit, const juce::String& id) { return as_layoutable (kit.get_component (id)); }

    juce::String parent_of (UiKit& kit, const juce::String& id)
    {
        auto* component = kit.get_component (id);
        auto* parent = component != nullptr ? component->getParentComponent() : nullptr;
        return parent != nullptr ? parent->getName() : juce::String ("<none>");
    }

    LogCapture log;
    SilentProcessor processor;
    std::unique_ptr<PluginUi> editor;
    int lines_before = 0;
};

} // namespace tessaron::test

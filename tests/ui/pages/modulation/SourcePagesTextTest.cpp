// What the keyboard and function source pages of the shipped editor write: the keyboard page
// names its source beside its curve, the function page names its input once.

#include "ui/pages/EditorPagesFixture.h"
#include "ui/DrawnText.h"

#include "ui/pages/modulation/ModSysUix.h"

namespace tessaron
{
namespace
{

using test::pump_messages;

struct SourcePagesText : test::EditorPages
{
    /** The texts drawn inside the tab area of the sources, as the software renderer draws them. */
    juce::StringArray texts_of_source_page (int type)
    {
        set01 ("uni1_type", (float) type / 5.0f);
        auto* mods = page<ModSysUix>();
        EXPECT_NE (mods, nullptr);
        if (mods == nullptr)
            return {};
        mods->select_tab (1);
        pump_messages (100);

        auto* tabs = widget ("uni_tabs");
        EXPECT_NE (tabs, nullptr);
        if (tabs == nullptr)
            return {};
        juce::Image image (juce::Image::ARGB, tabs->getWidth(), tabs->getHeight(), true);
        test::TextRecordingRenderer renderer (image);
        {
            juce::Graphics g (renderer);
            tabs->paintEntireComponent (g, true);
        }
        juce::StringArray texts;
        for (const auto& run : renderer.runs())
            texts.add (run.text.removeCharacters (" ")); // a blank draws no glyph
        test::keep_artefact (image, "source_page_" + juce::String (type));
        return texts;
    }
};

TEST_F (SourcePagesText, TheKeyboardPageNamesItsSourceAndTheFunctionPageItsInputOnce)
{
    const auto kbd = texts_of_source_page (4);
    EXPECT_TRUE (kbd.contains ("KBD1")) << kbd.joinIntoString (" | ");

    const auto fun = texts_of_source_page (5);
    int inputs = 0;
    for (const auto& t : fun)
        inputs += t == "INPUT" ? 1 : 0;
    EXPECT_EQ (inputs, 1) << fun.joinIntoString (" | ");
    for (const auto* name : { "MAP", "SMOOTH", "RISE", "FALL", "BIPOL" })
        EXPECT_TRUE (fun.contains (name)) << name << " in " << fun.joinIntoString (" | ");
}

} // namespace
} // namespace tessaron

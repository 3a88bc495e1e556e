#pragma once

#include "support/JucePrinters.h"
#include "support/BuildPaths.h"
#include "support/SilentProcessor.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/framework/PluginUi.h"

#include <gtest/gtest.h>

#include <memory>

namespace juce
{
template <typename T>
void PrintTo (const Rectangle<T>& r, std::ostream* os)
{
    *os << r.toString().toStdString();
}

inline void PrintTo (const Colour& c, std::ostream* os)
{
    *os << c.toDisplayString (true).toStdString();
}
} // namespace juce

namespace tessaron::test
{

/** The colours the interface tests paint with: plain opaque values that a probe can tell apart. */
inline void fill_test_colours()
{
    ColourRegistry::clear();
    ColourRegistry::set_high_contrast (false);

    const juce::String text ("invisible = 0x00000000\n"
                             "shade4 = 0xff404040\n"
                             "shade5 = 0xff505050\n"
                             "shade9 = 0xff909090\n"
                             "acc_2 = 0xffff8000\n"
                             "red_clr = 0xffff0000\n"
                             "blue_clr = 0xff0000ff\n"
                             "green = 0xff00c000\n"
                             "back_clr = 0xff102030\n"
                             "sel_indicator_default = 0xffffffff\n"
                             "block_disabled_frame_clr = 0xff00ffff\n"
                             "hcm_shade4 = 0xffeeeeee\n");
    juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
    ColourRegistry::parse_colours (colours);
}

/** A plain laid-out component, as a widget would be. */
struct Box : juce::Component, Layoutable
{
    explicit Box (PluginUi* editor, LayoutMargins margins = {})
        : Layoutable (editor, this, margins)
    {
    }
};

/** Counts the repaints asked of a component: the framework tells a component's cached image of
    every repaint before it reaches the window, while the paints the X server asks for (a window
    of another test uncovering this one) never pass here. Its paints, of either kind, pass
    through it and are counted too. The component owns it once set. */
struct RepaintCounter : juce::CachedComponentImage
{
    explicit RepaintCounter (juce::Component& c)
        : component (c)
    {
    }
    void paint (juce::Graphics& g) override
    {
        ++paints;
        component.paintEntireComponent (g, true);
    }
    bool invalidateAll() override
    {
        ++repaints;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++repaints;
        return true;
    }
    void releaseResources() override {}

    juce::Component& component;
    int repaints = 0;
    int paints = 0;
};

/** An editor base on a processor that does nothing, with the test colours. */
struct EditorFixture : ::testing::Test
{
    EditorFixture() { fill_test_colours(); }

    SilentProcessor processor;
    std::unique_ptr<PluginUi> editor = std::make_unique<PluginUi> (processor);
};

/** Where the interface tests keep the images they paint: beside the test data of the build. */
inline juce::File artefact_folder()
{
    auto folder = tessaron::test::test_data_default().getSiblingFile ("test-artefacts").getChildFile ("ui");
    folder.createDirectory();
    return folder;
}

inline void keep_artefact (const juce::Image& image, const juce::String& name)
{
    auto file = artefact_folder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** The component painted alone into an image of its size. */
inline juce::Image paint (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

/** Expects the red, green and blue of the colour seen within the tolerance of the wanted one's. */
inline void expect_near (juce::Colour seen, juce::Colour wanted, int tolerance)
{
    EXPECT_NEAR (seen.getRed(), wanted.getRed(), tolerance) << seen.toDisplayString (true);
    EXPECT_NEAR (seen.getGreen(), wanted.getGreen(), tolerance) << seen.toDisplayString (true);
    EXPECT_NEAR (seen.getBlue(), wanted.getBlue(), tolerance) << seen.toDisplayString (true);
}

/** A mouse event on the component at the position, with the modifiers held now. */
inline juce::MouseEvent mouse_event (juce::Component& c, juce::Point<float> position, juce::Point<float> down = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             juce::ModifierKeys::currentModifiers,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             now,
             down,
             now,
             1,
             false };
}

/** A mouse event with the left button held, or with the given modifiers. */
inline juce::MouseEvent press_event (juce::Component& c, juce::Point<float> position, juce::Point<float> down,
                                     juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             now,
             down,
             now,
             1,
             false };
}

} // namespace tessaron::test

#pragma once

#include "support/JucePrinters.h"
#include "support/SilentProcessor.h"
#include "ui/framework/ColourRegistry.h"
#include "ui/framework/Layoutable.h"
#include "ui/framework/PluginUi.h"

#include <gtest/gtest.h>

#include <memory>

namespace juce
{
template <typename T>
void PrintTo (const Rectangle<T>& r, std::ostream* os) { *os << r.toString().toStdString(); }

inline void PrintTo (const Colour& c, std::ostream* os) { *os << c.toDisplayString (true).toStdString(); }
} // namespace juce

namespace tessaron::test
{

/** The colours the interface tests paint with: plain opaque values that a probe can tell apart. */
inline void fill_test_colours()
{
    ColourRegistry::clear();
    ColourRegistry::set_high_contrast (false);

    const juce::String text (
        "invisible = 0x00000000\n"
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
    explicit Box (PluginUi* editor, LayoutMargins margins = {}) : Layoutable (editor, this, margins) {}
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
    auto folder = juce::File (TESSARON_TEST_DATA_DEFAULT).getSiblingFile ("test-artefacts").getChildFile ("ui");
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

} // namespace tessaron::test

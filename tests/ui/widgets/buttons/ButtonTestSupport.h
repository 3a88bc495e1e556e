#pragma once

#include "ui/framework/kit/KitTestSupport.h"
#include "params/HostParameter.h"
#include "params/ParamDef.h"
#include "params/PluginParam.h"
#include "state/VoskUndoManager.h"
#include "support/MessageLoop.h"
#include "support/ParamTestProcessor.h"

#include <map>
#include <memory>
#include <vector>

namespace tessaron::test
{

/** Colours of the button tests: every name the widgets use, each an opaque value a probe can tell
    apart. */
inline void fill_button_colours()
{
    fill_test_colours();

    const juce::String text ("text_normal = 0xff808080\n"
                             "text_on = 0xff20c020\n"
                             "text_off = 0xff2040a0\n"
                             "text_disabled = 0xff303030\n"
                             "grayed_out_label = 0xff777777\n"
                             "dot_on_clr = 0xffe0e000\n"
                             "dot_off_clr = 0xff505000\n"
                             "symb_on = 0xff00a000\n"
                             "symb_off = 0xff0000a0\n"
                             "symb_disabled = 0xff202020\n"
                             "led_on_clr = 0xffb60000\n"
                             "led_shine_clr = 0xff00ff00\n"
                             "pause_toggle_on = 0xff0080ff\n"
                             "pause_toggle_blink_on = 0xffff8000\n"
                             "pause_toggle_blink_off = 0xff408040\n"
                             "not_set_clr = 0xff10a0a0\n"
                             "burger_normal = 0xffa0a0a0\n"
                             "burger_hoovered = 0xffc0c0c0\n"
                             "burger_clicked = 0xffe0e0e0\n"
                             "remove_cross_active = 0xffa00000\n"
                             "remove_cross_hoovered = 0xffc00000\n"
                             "remove_cross_clicked = 0xffe00000\n");
    juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
    ColourRegistry::parse_colours (colours);
}

/** Holds the mouse buttons and keys for a scope, as the framework's current modifiers. */
struct HeldButtons
{
    explicit HeldButtons (int flags)
        : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
    }
    ~HeldButtons() { juce::ModifierKeys::currentModifiers = saved; }
    juce::ModifierKeys saved;
};

/** A press as the framework delivers it: the component's own handler, then its mouse listeners
    (the observer of a Layoutable). */
inline void press (juce::Component& c, Layoutable& l, juce::Point<float> at, bool right = false)
{
    HeldButtons held (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
    const auto e = mouse_event (c, at, at);
    juce::Component::SafePointer<juce::Component> alive (&c);
    c.mouseDown (e);
    if (alive != nullptr)
        l.observer.mouseDown (e);
}

/** The component painted whole into a fresh transparent image. */
inline juce::Image snapshot (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

inline juce::uint32 argb_at (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

/** Counts the pixels of exactly that colour. */
inline int count_colour (const juce::Image& image, juce::uint32 argb)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getARGB() == argb ? 1 : 0;
    return n;
}

/** Host parameters of the tests on a processor that counts the host's gestures, each with its
    run-time parameter, and an undo manager that lists the transactions begun. */
struct HostParams
{
    static ParamDef def_of (const juce::String& id, const juce::String& short_name, float min, float max, float interval,
                            int decimals, const juce::StringArray& choices = {}, const juce::String& unit = {})
    {
        ParamDef d;
        d.id = id;
        d.name = short_name + " name";
        d.short_name = short_name;
        d.unit = unit;
        d.decimals = decimals;
        d.choices = choices;
        d.automatable = true;
        d.is_host_param = true;
        d.min = min;
        d.max = max;
        d.interval = interval;
        d.range = juce::NormalisableRange<float> (min, max, interval);
        // Bipolar ranges start at their zero.
        d.default01 = min < 0.0f && max > 0.0f ? -min / (max - min) : 0.0f;
        return d;
    }

    static std::vector<ParamDef> defs()
    {
        return { def_of ("t_choice3", "CH3", 0.0f, 2.0f, 1.0f, 0, { "SAW", "SQUARE", "NOISE" }),
                 def_of ("t_choice2", "SW", 0.0f, 1.0f, 1.0f, 0, { "OFF", "ON" }),
                 def_of ("t_trans", "TRANS", -24.0f, 24.0f, 1.0f, 0, {}, "st"),
                 def_of ("t_level", "LEVEL", 0.0f, 24.0f, 0.0f, 0),
                 def_of ("t_fine", "FINE", -1.0f, 1.0f, 0.0f, 2),
                 def_of ("t_switch", "POWER", 0.0f, 1.0f, 1.0f, 0),
                 def_of ("t_switch_b", "POWER B", 0.0f, 1.0f, 1.0f, 0),
                 def_of ("t_cont", "CUTOFF", 0.0f, 100.0f, 0.0f, 1, {}, "%") };
    }

    HostParams()
        : processor (layout_of (defs()))
    {
        for (const auto& d : defs())
        {
            // The widgets look a parameter's texts up by id in the process-wide table, which keeps
            // every definition for the life of the process. Stored there as no host parameter, a
            // definition stays out of the parameters of every processor built later in the same
            // process, so no later case sees the test parameters.
            auto lookup_only = d;
            lookup_only.is_host_param = false;
            ParamDefTable::instance().add (lookup_only);
            auto value = std::make_shared<HostParameter> (processor.parameter (d.id), d.decimals, true);
            value->undo_text = "Change Param " + d.name;
            value->type_id = d.id;
            value->object_id = d.id;
            params[d.id] = std::make_shared<PluginParam> (d, value, 1);
        }

        undo._on_new_transaction.connect (&listener, [this] (juce::String name) { transactions.add (name); });
    }

    std::shared_ptr<PluginParam> operator[] (const juce::String& id) { return params.at (id); }

    ParamTestProcessor processor;
    std::map<juce::String, std::shared_ptr<PluginParam>> params;
    VoskUndoManager undo { 0, 30000, 500 };
    Receiver listener;
    juce::StringArray transactions;
};

/** An editor base on a silent processor, with the button colours, and the test parameters. */
struct ButtonFixture : ::testing::Test
{
    ButtonFixture() { fill_button_colours(); }

    SilentProcessor silent;
    std::unique_ptr<PluginUi> editor = std::make_unique<PluginUi> (silent);
    HostParams host;
};

/** A white test symbol: a filled square over the whole view box. */
inline std::shared_ptr<juce::Drawable> white_square_svg()
{
    auto xml = juce::XmlDocument::parse ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                                         "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#FFFFFF\"/></svg>");
    return std::shared_ptr<juce::Drawable> (juce::Drawable::createFromSVG (*xml));
}

/** A white test image of its own. */
inline juce::Image white_image (int w, int h, juce::Colour colour = juce::Colours::white)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

} // namespace tessaron::test

/*
 * Connects the button names of the layout text to the code that makes their widgets. Registration
 * hands the reader one creator per name; a creator holds the editor pointer and, for picture
 * buttons, the resource names, and builds nothing until it is called. The widget is then made with
 * new and its images are loaded at that moment, so the editor has to outlive the creators. The
 * name list and the registration calls are kept by hand in the same order, and a kit added to one
 * must be added to the other.
 */
#include "ui/widgets/buttons/ButtonKits.h"

#include "ui/framework/kit/ResourceImage.h"
#include "ui/widgets/buttons/ActionButtons.h"
#include "ui/widgets/buttons/TextToggleButton.h"
#include "ui/widgets/buttons/ToggleButtons.h"

namespace tessaron
{

const juce::StringArray& button_kit_names()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const juce::StringArray names { "Atv",     "Burger",  "Power",    "SqrPowerBtn", "RoundedBtn", "RemoveBtn", "PauseBtn",
                                           "PrevBtn", "NextBtn", "PointBtn", "CircleBtn",   "Gear",       "Refresh",   "Reload",
                                           "Reset",   "Dice",    "Next",     "Prev",        "Link",       "vosk_logo" };
    return names;
}

namespace
{
constexpr float normal_opacity = 0.8f, over_opacity = 0.9f, down_opacity = 1.0f;

LayoutReader::WidgetCreator image_button (PluginUi* editor, const char* image)
{
    // The lambda keeps the pointer and not a copy of the text, so the image name must live as long
    // as the creator; the string literals passed below do.
    return [editor, image]() -> juce::Component* {
        return new ImageActionButton (editor, load_binary_image (image), normal_opacity, over_opacity, down_opacity);
    };
}

LayoutReader::WidgetCreator image_button (PluginUi* editor, const char* image, const char* on_image)
{
    return [editor, image, on_image]() -> juce::Component* {
        // Both names are loaded separately, even when they are equal.
        return new ImageActionButton (editor, load_binary_image (image), load_binary_image (on_image), normal_opacity,
                                      over_opacity, down_opacity);
    };
}

LayoutReader::WidgetCreator image_toggle (PluginUi* editor, const char* image, const char* on_image)
{
    return [editor, image, on_image]() -> juce::Component* {
        return new ImageToggleButton (editor, load_binary_image (image), load_binary_image (on_image), normal_opacity,
                                      over_opacity, down_opacity);
    };
}

// Fits widgets whose constructor can be called with the editor alone; one that needs more
// arguments needs a creator of its own.
template <typename Widget>
LayoutReader::WidgetCreator plain (PluginUi* editor)
{
    return [editor]() -> juce::Component* { return new Widget (editor); };
}
} // namespace

void register_button_kits (LayoutReader& reader, PluginUi* editor, LayoutReader::WidgetCreator atv_maker)
{
    reader.register_widget ("Atv", std::move (atv_maker));
    reader.register_widget ("Burger", plain<BurgerMenuButton> (editor));
    reader.register_widget ("Power", plain<PowerButton> (editor));
    reader.register_widget ("SqrPowerBtn", plain<SquarePowerButton> (editor));
    reader.register_widget ("RoundedBtn", plain<RoundedTextButton> (editor));
    reader.register_widget ("RemoveBtn", plain<RemoveActionButton> (editor));
    reader.register_widget ("PauseBtn", plain<PauseToggleButton> (editor));
    reader.register_widget ("PrevBtn", plain<PrevActionButton> (editor));
    reader.register_widget ("NextBtn", plain<NextActionButton> (editor));
    reader.register_widget ("PointBtn", plain<PointToggleButton> (editor));
    reader.register_widget ("CircleBtn", image_toggle (editor, "circle_outer_png", "circle_png"));
    reader.register_widget ("Gear", image_button (editor, "gear_png"));
    // Giving the same picture twice selects the overload with an on-image, unlike "Gear", which
    // has one picture only.
    reader.register_widget ("Refresh", image_button (editor, "refresh_png", "refresh_png"));
    reader.register_widget ("Reload", image_button (editor, "reload_png", "reload_png"));
    reader.register_widget ("Reset", image_button (editor, "reset_png", "reset_png"));
    reader.register_widget ("Dice", image_button (editor, "dice_flat_png", "dice_flat_png"));
    // "Next" and "Prev" are keys of their own beside "NextBtn" and "PrevBtn", which make dedicated
    // classes instead of picture buttons.
    reader.register_widget ("Next", image_button (editor, "next_png", "next_png"));
    reader.register_widget ("Prev", image_button (editor, "prev_png", "prev_png"));
    reader.register_widget ("Link", image_toggle (editor, "link_png", "link_png"));
    reader.register_widget ("vosk_logo", image_button (editor, "vosk_logo_png"));
}

} // namespace tessaron

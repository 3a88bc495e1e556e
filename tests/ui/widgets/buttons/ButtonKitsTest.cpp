/*
 * Runs layout texts through the kit reader and inspects the widgets that come back. The fixture
 * registers the button kits with the reader and turns a few lines of layout text into a built kit;
 * the cases then look at names, classes, ids, attributes and pictures. One case goes without the
 * fixture and counts the buttons of the real editor instead. The last two paint: a gallery in both
 * toggle states, searched for the red of a missing colour, and the numeric attributes at extreme
 * values. The colour table is shared by the whole process, so a case that needs other colours
 * replaces it before it builds its widgets.
 */
#include "ui/widgets/buttons/ButtonTestSupport.h"

#include "plugin/TheProcessor.h"
#include "support/TempFolder.h"
#include "ui/framework/kit/BuiltinWidgets.h"
#include "ui/framework/kit/ResourceImage.h"
#include "ui/framework/kit/Resources.h"
#include "ui/widgets/buttons/ActionButtons.h"
#include "ui/widgets/buttons/ButtonKits.h"
#include "ui/widgets/buttons/ChoiceWidget.h"
#include "ui/widgets/buttons/SimpleLed.h"
#include "ui/widgets/buttons/TextToggleButton.h"
#include "ui/widgets/buttons/ToggleButtons.h"
#include "ui/pages/TheUi.h"

#include <functional>
#include <map>

namespace tessaron
{
namespace
{

using test::KitFixture;

/** A stand-in for the modulation-amount knob, which this suite does not build. */
struct AtvStandIn : juce::Component, Layoutable
{
    // Component is the first base, so it is already constructed when its pointer goes to
    // Layoutable.
    explicit AtvStandIn (PluginUi* editor)
        : Layoutable (editor, this, LayoutMargins {})
    {
    }
};

// GoogleTest constructs a new fixture for each case, so the registration below runs once per case
// and no case sees widgets of another.
struct Kits : KitFixture
{
    Kits()
    {
        test::fill_button_colours();
        // The creator captures the fixture and asks for the editor only when a widget is made, so
        // it must not be called once the fixture is gone. Each call returns a new object that has
        // no owner yet.
        register_button_kits (reader(), editor.get(), [this] { return new AtvStandIn (editor.get()); });
    }

    // Puts the body under the header line of a kit named "k", then makes and fills the kit of that
    // name. The body's lines bring their own indent of at least four spaces and end in a newline.
    // Callers hold the returned kit for as long as they use component pointers taken from it.
    std::unique_ptr<UiKit> build (const std::string& body)
    {
        use_text ("NL=k\n" + body);
        auto kit = make_kit ("k");
        reader().build_kit (*kit);
        return kit;
    }

    /** The ids of the kit's components of that class. */
    template <typename T>
    juce::StringArray ids_of (UiKit& kit)
    {
        juce::StringArray ids;
        // The cast also accepts classes derived from T, so the result can hold more than the exact
        // class.
        for (UiKit::ComponentMap::Iterator it (kit.components); it.next();)
            if (dynamic_cast<T*> (it.getValue()) != nullptr)
                ids.add (it.getKey());
        // The hash map yields its entries in no particular order; sorting, with case respected,
        // gives a fixed order for a given set of ids.
        ids.sort (false);
        return ids;
    }
};

TEST_F (Kits, TheTwentyKitsAreRegisteredInOrderAfterTheKeywords)
{
    const juce::StringArray expected { "Atv",     "Burger",  "Power",    "SqrPowerBtn", "RoundedBtn", "RemoveBtn", "PauseBtn",
                                       "PrevBtn", "NextBtn", "PointBtn", "CircleBtn",   "Gear",       "Refresh",   "Reload",
                                       "Reset",   "Dice",    "Next",     "Prev",        "Link",       "vosk_logo" };
    // The comparison is element by element and case-sensitive, so a kit that is added, renamed or
    // moved has to be changed in this list too.
    EXPECT_EQ (button_kit_names(), expected);

    const auto& names = reader().widget_names;
    // Ends the case on a shorter list, for which the start pointer below would lie before the
    // array.
    ASSERT_GE (names.size(), 20);
    // Takes the tail only: with 29 names, for instance, it starts at index 9. What is registered
    // before the kits does not matter here.
    const juce::StringArray last (names.strings.getRawDataPointer() + names.size() - 20, 20);
    EXPECT_EQ (last, expected);
}

// Builds one line for each kind in the table and checks the run-time class of the widget it makes.
TEST_F (Kits, EachKitMakesItsClass)
{
    struct Case
    {
        const char* kit;
        std::function<bool (juce::Component*)> is;
    };
    // Only the type of the null pointer counts: decltype carries it into the inner lambda, which
    // casts to that type and captures nothing.
    auto is = [] (auto* typed) { return [] (juce::Component* c) { return dynamic_cast<decltype (typed)> (c) != nullptr; }; };
    // A cast to a base class also succeeds for its derived classes. The entries for PrevBtn, Gear
    // and TextButton therefore rule out the more special class as well; without that, a
    // NextActionButton made for "PrevBtn" could pass.
    const Case cases[] = {
        { "Atv", is ((AtvStandIn*) nullptr) },
        { "Burger", is ((BurgerMenuButton*) nullptr) },
        { "Power", is ((PowerButton*) nullptr) },
        { "SqrPowerBtn", is ((SquarePowerButton*) nullptr) },
        { "RoundedBtn", is ((RoundedTextButton*) nullptr) },
        { "RemoveBtn", is ((RemoveActionButton*) nullptr) },
        { "PauseBtn", is ((PauseToggleButton*) nullptr) },
        { "PrevBtn",
          [] (juce::Component*
                  c) { return dynamic_cast<PrevActionButton*> (c) != nullptr && dynamic_cast<NextActionButton*> (c) == nullptr; } },
        { "NextBtn", is ((NextActionButton*) nullptr) },
        { "PointBtn", is ((PointToggleButton*) nullptr) },
        { "CircleBtn", is ((ImageToggleButton*) nullptr) },
        { "Gear",
          [] (juce::Component*
                  c) { return dynamic_cast<ImageActionButton*> (c) != nullptr && dynamic_cast<ImageToggleButton*> (c) == nullptr; } },
        { "Link", is ((ImageToggleButton*) nullptr) },
        { "Dice", is ((ImageActionButton*) nullptr) },
        { "vosk_logo", is ((ImageActionButton*) nullptr) },
        { "TextButton",
          [] (juce::Component*
                  c) { return dynamic_cast<TextToggleButton*> (c) != nullptr && dynamic_cast<RoundedTextButton*> (c) == nullptr; } },
        { "TextActionBtn", is ((TextActionButton*) nullptr) },
        { "Choice", is ((ChoiceWidget*) nullptr) },
        { "LED", is ((SimpleLed*) nullptr) },
    };

    for (const auto& c : cases)
    {
        // Each kind gets a kit of its own, so the same id "w" serves them all: Dice, for example,
        // is built from "    Dice=w".
        auto kit = build (std::string ("    ") + c.kit + "=w\n");
        auto* made = kit->get_component ("w");
        ASSERT_NE (made, nullptr) << c.kit;
        EXPECT_TRUE (c.is (made)) << c.kit;
    }

    // Beyond the class, this checks what the kits pass to their widgets: the initial caption, and
    // whether hover colours are offered as attributes. Gear and Refresh are both
    // ImageActionButton, so only their string parameters tell them apart.
    auto kit = build ("    TextActionBtn=t\n    Gear=g\n    Refresh=r\n");
    EXPECT_EQ (dynamic_cast<TextActionButton*> (kit->get_component ("t"))->getButtonText(), "text");
    auto* gear = dynamic_cast<ImageActionButton*> (kit->get_component ("g"));
    EXPECT_FALSE (gear->string_params.contains ("hoover_clr")) << "the one-image kits take no hover colours";
    EXPECT_TRUE (dynamic_cast<ImageActionButton*> (kit->get_component ("r"))->string_params.contains ("hoover_off_clr"));
}

TEST_F (Kits, NamesAreExactAutomaticIdsCarryTheKitNameAndLinesMakeIndependentWidgets)
{
    // One line with the wrong case, and two lines of the same kit that give no id.
    auto kit = build ("    burger=lower\n    Gear\n    Gear opacity_normal=0.5\n");
    EXPECT_EQ (kit->get_component ("lower"), nullptr) << "\"burger\" is not the kit \"Burger\"";
    // Searched by class too, in case the line had made the widget under some other id.
    EXPECT_TRUE (ids_of<BurgerMenuButton> (*kit).isEmpty());

    // The map holds one component per id, so finding two shows that the lines without an id
    // received different automatic ones.
    const auto gears = ids_of<ImageActionButton> (*kit);
    ASSERT_EQ (gears.size(), 2);
    for (const auto& id : gears)
        EXPECT_TRUE (id.startsWith ("Gear_")) << id;

    auto* first = dynamic_cast<ImageActionButton*> (kit->get_component (gears[0]));
    auto* second = dynamic_cast<ImageActionButton*> (kit->get_component (gears[1]));
    EXPECT_NE (first, second);
    EXPECT_NE (first->opacity_normal, second->opacity_normal) << "attributes of one line stay with its widget";
    // The ids do not tell which line made which widget, so the pair is compared as smaller and
    // larger: 0.5 from the attribute, 0.8 from the kit's own value.
    EXPECT_FLOAT_EQ (juce::jmin (first->opacity_normal, second->opacity_normal), 0.5f);
    EXPECT_FLOAT_EQ (juce::jmax (first->opacity_normal, second->opacity_normal), 0.8f);
}

TEST_F (Kits, ADiceLineOverridesTwoOpacitiesAndKeepsTheThird)
{
    // The line leaves out opacity_down, so the kit's own 1.0 has to survive. W sits on the same
    // line as an attribute of another sort and must not disturb the opacities.
    auto kit = build ("    Dice=patch_random opacity_normal=0.6 opacity_over=0.2 W=0.2\n");
    auto* dice = dynamic_cast<ImageActionButton*> (kit->get_component ("patch_random"));
    ASSERT_NE (dice, nullptr);
    EXPECT_FLOAT_EQ (dice->opacity_normal, 0.6f);
    EXPECT_FLOAT_EQ (dice->opacity_over, 0.2f);
    EXPECT_FLOAT_EQ (dice->opacity_down, 1.0f);
}

TEST_F (Kits, TheKitsPicturesAreCarriedAndAMissingOneIsLoggedWithTheButtonStillMade)
{
    auto kit = build ("    CircleBtn=c\n");
    auto* button = dynamic_cast<ImageToggleButton*> (kit->get_component ("c"));
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->image.isValid());
    EXPECT_TRUE (button->on_image.isValid());
    // Has to come before the deliberate miss below, which logs this very text.
    EXPECT_EQ (log.count_containing ("Can't access binary image"), 0);

    // A picture the resources lack: one line, and the button is made without it.
    ImageToggleButton missing (nullptr, load_binary_image ("no_such_png"), load_binary_image ("circle_png"), 0.8f, 0.9f, 1.0f);
    // The failed load yields an invalid image, which the constructor accepts; the other picture is
    // still in place.
    EXPECT_FALSE (missing.image.isValid());
    EXPECT_TRUE (missing.on_image.isValid());
    EXPECT_EQ (log.count_containing ("Can't access binary image 'no_such_png'"), 1);
}

TEST (KitsInTheEditor, TheEditorsLayoutMakesItsButtonsFromTheKits)
{
    // The folder and the variable are declared before the processor, so they are in force when it
    // is constructed and outlive both it and the editor.
    test::TempFolder user;
    test::ScopedEnvironment environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
    // Declared after the processor and so destroyed before it: an editor refers to its processor
    // and must go first.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* ui = dynamic_cast<TheUi*> (editor.get());
    ASSERT_NE (ui, nullptr);

    std::map<juce::String, int> made;
    for (UiKit::ComponentMap::Iterator it (ui->kit->components); it.next();)
    {
        auto* c = it.getValue();
        if (auto* placeholder = dynamic_cast<PlaceholderWidget*> (c))
        {
            // A placeholder that carries a button kit's name means the line was not turned into
            // its button. Only Atv may still be one.
            EXPECT_FALSE (button_kit_names().contains (placeholder->kind) && placeholder->kind != "Atv") << placeholder->kind;
        }
        // The map starts a missing counter at 0. The casts count derived classes too, which is how
        // the Next buttons come under "arrows": six places with a pair each give the 12 expected
        // below.
        made["burger"] += dynamic_cast<BurgerMenuButton*> (c) != nullptr ? 1 : 0;
        made["arrows"] += dynamic_cast<PrevActionButton*> (c) != nullptr ? 1 : 0;
        made["image"] += dynamic_cast<ImageActionButton*> (c) != nullptr ? 1 : 0;
        made["point"] += dynamic_cast<PointToggleButton*> (c) != nullptr ? 1 : 0;
        made["pause"] += dynamic_cast<PauseToggleButton*> (c) != nullptr ? 1 : 0;
    }

    EXPECT_EQ (made["burger"], 7) << "the patch row's, the setup panel's, the path section's, the scan and the scale section's, "
                                     "the FX section's and the filter section's";
    EXPECT_EQ (made["arrows"], 12)
        << "PrevBtn and NextBtn of the patch row, the wavetable, the scan, the FX section, the filter section and the resonator";
    // A lower bound, unlike the exact counts around it: further image buttons in the layout do not
    // fail the case.
    EXPECT_GE (made["image"], 4) << "Dice, Reload, Reset and vosk_logo at least";
    EXPECT_EQ (made["point"], 12) << "the twelve note switches of the scale";
    EXPECT_EQ (made["pause"], 12) << "one in each of the twelve modulation slots";
}

// ---- every kind in both states ------------------------------------------------------------------

/** The embedded colour table with every value of 0xFFFF0000 (the missing-colour red, which
    "not_set_clr" also has) changed, so a red pixel can only come from an undefined colour. */
void use_embedded_colours_without_red()
{
    int size = 0;
    const char* data = get_named_resource ("Colours_cpp", size);
    // ASSERT needs a function that returns void, and on failure it leaves this function only.
    ASSERT_NE (data, nullptr);
    // Red drops by one step, from 255 to 254. The eye cannot see that, but the exact comparison in
    // count_colour can. The last argument ignores case, so 0xffff0000 is replaced as well.
    const auto text = juce::String::fromUTF8 (data, size).replace ("0xFFFF0000", "0xFFFE0000", true);
    // The fixture has already filled the table with test colours; left in place, they could hide a
    // name that the embedded table lacks.
    ColourRegistry::clear();
    // The stream reads the text in place without a copy, so the text has to stay alive until
    // parsing is done.
    juce::MemoryInputStream in (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    ColourRegistry::parse_colours (in);
}

// Indentation nests the lines: three rows inside one column, with ids the case looks up. Variants
// that draw differently have lines of their own, such as the text button with a circle and the
// three styles of the choice.
const char* const gallery_text = "    VL=gallery\n"
                                 "        HL=row1 H=1\n"
                                 "            Burger=burger\n"
                                 "            Power=power\n"
                                 "            SqrPowerBtn=sqr text=\"PWR\"\n"
                                 "            RoundedBtn=rounded\n"
                                 "            RemoveBtn=remove\n"
                                 "            PauseBtn=pause\n"
                                 "            PrevBtn=prev\n"
                                 "            NextBtn=next\n"
                                 "            PointBtn=point on_clr=\"text_on\" off_clr=\"text_off\"\n"
                                 "        HL=row2 H=1\n"
                                 "            CircleBtn=circle\n"
                                 "            Gear=gear\n"
                                 "            Dice=dice\n"
                                 "            Link=link\n"
                                 "            TextButton=text_button\n"
                                 "            TextButton=text_circle draw_circle=1\n"
                                 "            TextActionBtn=text_action draw_border=1\n"
                                 "            LED=led\n"
                                 "        HL=row3 H=1\n"
                                 "            Choice=choice_default style=\"default\"\n"
                                 "            Choice=choice_arrow style=\"arrow\"\n"
                                 "            Choice=choice_qx4 style=\"qx4\"\n";

TEST_F (Kits, EveryKindInBothStatesDrawsWithDefinedColoursOnly)
{
    use_embedded_colours_without_red();
    auto kit = build (gallery_text);
    auto* root = kit->get_component ("gallery");
    ASSERT_NE (root, nullptr);
    // Nothing above the root gives it a size, so it gets one here and the layout is run by hand;
    // without an area the children would paint nothing.
    root->setBounds (0, 0, 900, 240);
    as_layoutable (root)->relayout();

    // Index 0 and index 1 need different texts, SAW and SQR, for on and off to look different
    // below.
    for (const auto* id : { "choice_default", "choice_arrow", "choice_qx4" })
        dynamic_cast<ChoiceWidget*> (kit->get_component (id))->set_choices ({ "SAW", "SQR", "NOISE" });

    // Brings each button and choice to one of two states, without telling the buttons' listeners.
    auto set_all = [&] (bool on) {
        for (UiKit::ComponentMap::Iterator it (kit->components); it.next();)
        {
            if (auto* button = dynamic_cast<juce::Button*> (it.getValue()))
                button->setToggleState (on, juce::dontSendNotification);
            if (auto* choice = dynamic_cast<ChoiceWidget*> (it.getValue()))
                choice->set_index (on ? 1 : 0);
            if (auto* pause = dynamic_cast<PauseToggleButton*> (it.getValue()))
                pause->blink_phase = false; // as right after a click: the on and blink-on colours may be one
        }
    };

    set_all (false);
    const auto off = test::snapshot (*root);
    set_all (true);
    const auto on = test::snapshot (*root);
    test::keep_artefact (off, "button-gallery-off");
    test::keep_artefact (on, "button-gallery-on");

    EXPECT_EQ (test::count_colour (off, 0xffff0000u), 0);
    EXPECT_EQ (test::count_colour (on, 0xffff0000u), 0);
    // The log also catches a failed lookup whose red never reaches a pixel unblended, for example
    // along a smoothed edge.
    EXPECT_EQ (log.count_containing ("not defined in the colours file"), 0);

    // Only the kinds listed here have to look different when on; the others are checked for
    // colours alone.
    for (const auto* id : { "power", "sqr", "rounded", "pause", "point", "text_button", "text_circle", "choice_default",
                            "choice_arrow", "choice_qx4" })
    {
        // The bounds are relative to the row, while the snapshot starts at the gallery's corner.
        // The rows are direct children of the gallery, so adding the row's position is enough: a
        // button at y 0 in a row at y 80 is searched from y 80.
        const auto area = kit->get_component (id)->getBoundsInParent()
                        + kit->get_component (id)->getParentComponent()->getPosition();
        ASSERT_FALSE (area.isEmpty()) << id;
        bool differs = false;
        for (int y = area.getY(); y < area.getBottom() && ! differs; ++y)
            for (int x = area.getX(); x < area.getRight() && ! differs; ++x)
                differs = off.getPixelAt (x, y) != on.getPixelAt (x, y);
        EXPECT_TRUE (differs) << id << ": on looks like off";
    }
}

/** Every numeric attribute of the kind at the value: painted in both states without a crash. */
void paint_with_every_number (const std::function<juce::Component*()>& make, float value)
{
    // This widget only lends its attribute names; the values are tried on widgets made afresh
    // below.
    std::unique_ptr<juce::Component> probe (make());
    juce::StringArray names;
    for (juce::HashMap<juce::String, float*>::Iterator it (as_layoutable (probe.get())->float_params); it.next();)
        names.add (it.getKey());

    for (const auto& name : names)
    {
        // A new widget for each name, so one extreme value is tried at a time while the other
        // attributes keep their defaults.
        std::unique_ptr<juce::Component> widget (make());
        auto* l = as_layoutable (widget.get());
        *l->float_params[name] = value;
        // The map holds pointers to the widget's own values, so the write above changes the widget
        // directly; this call lets it react, as after a parsed line.
        l->on_params_changed();
        widget->setBounds (0, 0, 40, 24);
        widget->setVisible (true);
        if (auto* choice = dynamic_cast<ChoiceWidget*> (widget.get()))
            choice->set_choices ({ "A", "B", "C" });

        for (const bool on : { false, true })
        {
            if (auto* button = dynamic_cast<juce::Button*> (widget.get()))
                button->setToggleState (on, juce::dontSendNotification);
            // The size is the same in both passes, and the framework calls resized only when it
            // changes, so it is called by hand.
            widget->resized();
            // The image is dropped: getting past this line is the whole check.
            test::snapshot (*widget);
        }
    }
}

TEST_F (Kits, EveryNumericAttributeAtZeroMinusOneAndAMillionMillionIsSurvived)
{
    std::vector<std::pair<juce::String, std::function<juce::Component*()>>> kinds;
    for (int i = 0; i < reader().widget_names.size(); ++i)
    {
        const auto name = reader().widget_names[i];
        if (! button_kit_names().contains (name) || name == "Atv")
            continue;
        // Names and creators are parallel lists, so one index serves both.
        kinds.emplace_back (name, reader().widget_creators[(size_t) i]);
    }
    // These keywords are built in, not kits, and their makers take the editor as an argument; the
    // lambda binds it so that all kinds share one signature. The maker is captured under a new
    // name because C++17 does not let a lambda capture a structured binding directly.
    for (const auto& [keyword, maker] : builtin_widget_kinds())
        if (keyword == "TextButton" || keyword == "TextActionBtn" || keyword == "LED")
            kinds.emplace_back (keyword, [this, m = maker] { return m (editor.get()); });
    // The style is a string, which the numeric loop never varies, so each style counts as a kind
    // of its own.
    for (const juce::String style : { "default", "arrow", "qx4" })
        kinds.emplace_back ("Choice " + style, [this, style]() -> juce::Component* {
            auto* choice = new ChoiceWidget (editor.get());
            choice->style_name = style;
            choice->on_params_changed();
            return choice;
        });

    for (const auto& [name, make] : kinds)
        for (const float value : { 0.0f, -1.0f, 1.0e9f })
        {
            // A failure then names the kind and the value, but not the attribute being tried.
            SCOPED_TRACE (name + " at " + juce::String (value));
            paint_with_every_number (make, value);
        }
}

} // namespace
} // namespace tessaron

// Every choice of the shipped editor shows the entry it holds the moment it changes, in what the
// window shows on the X server: after a press on it, after the undo of that press and after the
// host sets it. The window is read off a display of its own, where no other test's window covers it.

#include "ui/pages/EditorPagesFixture.h"
#include "ui/pages/presets/MenuRows.h"
#include "ui/framework/gl/GLTestSupport.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "ui/widgets/uix/UixBase.h"
#include "ui/widgets/buttons/ChoiceWidget.h"

#include <cstdlib>
#include <functional>

namespace tessaron
{
namespace
{

/** A state of the editor to look at: the page brought up and the plain values set first. */
struct ChoicePage
{
    juce::String show;
    std::vector<std::pair<juce::String, float>> plain_values;
};

const std::vector<ChoicePage>& choice_pages()
{
    static const std::vector<ChoicePage> pages {
        { "main", {} },
        { "scan_tab", {} },
        { "seq_tab", {} },
        { "fil_tab", {} },
        { "fil_tab", { { "fil_cut_mode", 1.0f } } },
        { "MAIN_ADSR_tab", {} },
        { "UNI_1_tab", { { "uni1_type", 0.0f } } }, // LFO
        { "UNI_2_tab", { { "uni2_type", 1.0f } } }, // envelope
        { "UNI_3_tab", { { "uni3_type", 2.0f } } }, // random
        { "UNI_4_tab", { { "uni4_type", 3.0f } } }, // MIDI
        { "UNI_5_tab", { { "uni5_type", 4.0f } } }, // keyboard
        { "UNI_1_tab", { { "uni1_type", 5.0f } } }, // function
    };
    return pages;
}

struct ShippedChoices : test::EditorPages
{
    ShippedChoices()
    {
        UixBase::menu_display_seam() = [this] (const juce::PopupMenu& menu, juce::Component*, int) {
            last_menu = menu;
            ++menus;
        };
    }

    ~ShippedChoices() override { UixBase::menu_display_seam() = nullptr; }

    /** The choices that show now, each with a list to pick from. */
    std::vector<juce::Component::SafePointer<ChoiceWidget>> showing_choices()
    {
        std::vector<juce::Component::SafePointer<ChoiceWidget>> found;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
            if (auto* choice = dynamic_cast<ChoiceWidget*> (&c);
                choice != nullptr && choice->isShowing() && choice->get_num_choices() > 1 && choice->style != nullptr
                && visible_area (*choice).getWidth() > 4 && visible_area (*choice).getHeight() > 4 && on_top (*choice))
                found.emplace_back (choice);
            for (auto* child : c.getChildren())
                visit (*child);
        };
        visit (*editor);
        return found;
    }

    static juce::String name_of (ChoiceWidget& c)
    {
        if (c.getComponentID().isNotEmpty())
            return c.getComponentID();
        return c.param != nullptr ? c.param->def.id : juce::String ("an unnamed choice");
    }

    /** The part of the choice on the screen that no enclosing component clips away. */
    static juce::Rectangle<int> visible_area (juce::Component& c)
    {
        auto area = c.getScreenBounds();
        for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
            area = area.getIntersection (p->getScreenBounds());
        return area;
    }

    /** Whether the choice is what the window shows at its centre, not a page stacked behind another. */
    bool on_top (ChoiceWidget& c)
    {
        auto* at = editor->getComponentAt (editor->getLocalPoint (&c, c.getLocalBounds().getCentre()));
        return at == &c || c.isParentOf (at);
    }

    /** The window's pixels over the choice, as the X server shows them. */
    std::vector<uint32_t> on_screen (ChoiceWidget& c) { return test::grab_screen (screen_area (c)); }

    /** Where the choice shows on the screen. A choice that draws no text of its own (an arrow
        without its text: a caption beside it names the entry) is read with what encloses it. */
    static juce::Rectangle<int> screen_area (ChoiceWidget& c)
    {
        auto* arrow = dynamic_cast<ArrowChoiceStyle*> (c.style.get());
        auto* shown = arrow != nullptr && c.text_w <= 0.0f && c.getParentComponent() != nullptr ? c.getParentComponent() : &c;
        return visible_area (*shown);
    }

    /** Whether the screen over the choice shows what the editor paints there now. A few pixels
        where a blend meets the edge of the area painted may round a level or two apart from the
        window's own painting of a larger area; an entry drawn otherwise is far apart. */
    bool screen_shows_drawn (ChoiceWidget& c)
    {
        const auto area = screen_area (c);
        const auto screen = test::grab_screen (area);
        const auto painted = editor->createComponentSnapshot (editor->getLocalArea (nullptr, area));
        if (painted.getWidth() != area.getWidth() || painted.getHeight() != area.getHeight()
            || screen.size() != (size_t) area.getWidth() * (size_t) area.getHeight())
            return false;
        const auto near = [] (uint32_t a, uint32_t b) {
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs ((int) ((a >> shift) & 0xffu) - (int) ((b >> shift) & 0xffu)) > 4)
                    return false;
            return true;
        };
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                if (! near (screen[(size_t) (y * area.getWidth() + x)], painted.getPixelAt (x, y).getARGB()))
                    return false;
        return true;
    }

    /** Runs the message loop until the screen over the choice shows its entry as it is now, or
        for the given time at most. Every widget first looks at what it shows: two ticks of the
        shared ticker, in which the choices bound to a value read it and the editor's 50 ms
        clients (its pages' own looks) run once at least. Then what they posted is delivered, and
        the window's repaint, which its vertical blanks give, has to reach the screen. */
    void take_in (juce::Component::SafePointer<ChoiceWidget> c, int cap_ms)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + cap_ms;
        const auto over = [end] { return juce::Time::getMillisecondCounterHiRes() >= end; };
        for (int tick = 0; tick < 2; ++tick)
            SharedTicker::instance().tick_all();
        deliver_within (cap_ms);
        pump_until ([&] { return over() || c == nullptr || ! c->isShowing() || screen_shows_drawn (*c); }, cap_ms);
    }

    /** Runs the message loop until the messages posted before the call are delivered, or for the
        given time at most. */
    static void deliver_within (int cap_ms)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + cap_ms;
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        pump_until ([&] { return *delivered || juce::Time::getMillisecondCounterHiRes() >= end; }, cap_ms);
    }

    /** The choice painted afresh, as it draws its entry now. */
    juce::Image drawn (ChoiceWidget& c)
    {
        return editor->createComponentSnapshot (editor->getLocalArea (&c, c.getLocalBounds()));
    }

    static bool same_pixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    static int differing (const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        if (a.size() != b.size())
            return (int) std::max (a.size(), b.size());
        int n = 0;
        for (size_t i = 0; i < a.size(); ++i)
            n += a[i] != b[i] ? 1 : 0;
        return n;
    }

    /** Runs the message loop until the screen over the choice shows something other than
        `before`; false after the time. */
    bool screen_turns (juce::Component::SafePointer<ChoiceWidget> c, const std::vector<uint32_t>& before, int timeout_ms = 3000)
    {
        return pump_until ([&] { return c == nullptr || ! c->isShowing() || differing (on_screen (*c), before) > 0; },
                           timeout_ms);
    }

    /** A press as a user gives it: a left click, and where the style answers with its menu, the
        entry after the current one. */
    void choose_next (ChoiceWidget& c)
    {
        const int wanted = (c.get_index() + 1) % c.get_num_choices();
        const int menus_before = menus;
        mouse->click (editor->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
        // The press answers at once, with the next entry or its menu.
        deliver_within (30);
        if (menus != menus_before)
        {
            const auto rows = test::rows_of (last_menu);
            ASSERT_GT ((int) rows.size(), wanted);
            rows[(size_t) wanted].action();
        }
    }

    /** Each choice showing now shows every change of its entry at once: a press, the undo of the
        press, a value the host sets and the host's value taken back. */
    void check_showing_choices (const juce::String& where)
    {
        for (auto& c : showing_choices())
        {
            if (c == nullptr || ! c->isShowing())
                continue;
            const auto name = name_of (*c) + " on " + where;
            SCOPED_TRACE (name);
            ++checked;

            take_in (c, 50);
            auto shown = on_screen (*c);
            const int index = c->get_index();
            const int next = (index + 1) % c->get_num_choices();
            const float value01 = c->param != nullptr ? c->param->value->get_value01() : 0.0f;

            const auto drawn_before = drawn (*c);
            choose_next (*c);
            ASSERT_NE (c.getComponent(), nullptr);
            EXPECT_EQ (c->get_index(), next);
            // A choice whose entries draw alike at its size (dots a pixel across) cannot be told
            // apart on the screen either.
            if (same_pixels (drawn_before, drawn (*c)))
            {
                drawn_alike.addIfNotAlreadyThere (name_of (*c));
                continue;
            }
            EXPECT_TRUE (screen_turns (c, shown)) << name << " still shows \"" << c->get_choice_text (index)
                                                  << "\" after a press chose \"" << c->get_current_text() << "\"";
            if (c == nullptr || c->param == nullptr)
                continue;

            // The press was one undo step (a press on some choices also switches their group on:
            // a step of its own); the UNDO button takes it back.
            take_in (c, 50);
            shown = on_screen (*c);
            for (int presses = 0; presses < 2 && c != nullptr && c->get_index() != index; ++presses)
            {
                mouse->click (centre_of ("undo"));
                deliver_within (30);
                pump_until ([&] { return c == nullptr || c->get_index() == index; }, 1000);
            }
            if (c == nullptr)
                continue;
            EXPECT_EQ (c->get_index(), index) << name << ": the undo";
            EXPECT_TRUE (screen_turns (c, shown)) << name << ": the undo of the press";

            // The host sets the next entry and then the first again.
            take_in (c, 50);
            shown = on_screen (*c);
            c->param->set_value ((float) next);
            EXPECT_TRUE (screen_turns (c, shown)) << name << ": a value the host sets";
            if (c == nullptr)
                continue;
            take_in (c, 50);
            shown = on_screen (*c);
            c->param->value->set_value01 (value01);
            EXPECT_TRUE (screen_turns (c, shown)) << name << ": the host's value taken back";
        }
    }

    juce::PopupMenu last_menu;
    juce::StringArray drawn_alike;
    int menus = 0;
    int checked = 0;
};

TEST_F (ShippedChoices, EveryChoiceOfEveryPageShowsItsValueTheMomentItChanges)
{
    if (! test::on_own_display())
        GTEST_SKIP() << "reads the window off a display of its own";
    ASSERT_TRUE (test::wait_until_viewable (*editor, 10000));

    for (const auto& page : choice_pages())
    {
        for (const auto& [id, plain] : page.plain_values)
            param (id)->set_value (plain);
        pump_messages (100);
        if (page.show != "main")
        {
            ASSERT_TRUE (ui().show_named (page.show)) << page.show;
        }
        pump_messages (200);
        check_showing_choices (page.show);
    }

    // The modules of the effect row, five at a time.
    std::vector<std::shared_ptr<VoiceBlock>> all;
    for (const auto& b : model().fx_chain->instances)
        if (b != nullptr)
            all.push_back (b);
    param ("fx1_on")->set_value01 (1.0f);
    for (size_t first = 0; first < all.size(); first += 5)
    {
        model().fx_strip->remove_all_modules();
        juce::String row;
        for (size_t i = first; i < std::min (first + 5, all.size()); ++i)
        {
            model().fx_strip->add_module (*all[i]);
            row << all[i]->instance_id << " ";
        }
        pump_messages (300);
        ASSERT_TRUE (ui().show_named ("fx1_tab"));
        pump_messages (200);
        check_showing_choices ("the module row " + row);
    }

    // Every page above holds choices: a page whose choices went missing would pass unseen.
    EXPECT_GT (checked - drawn_alike.size(), 20);
    if (! drawn_alike.isEmpty())
        std::cout << "drawn alike for two entries: " << drawn_alike.joinIntoString (", ") << std::endl;
}

} // namespace
} // namespace tessaron

// The shipped editor's text as a user reads it: every caption, value and name drawn on every page
// and tab, at content scales 1 and 2, whole (not cut, squeezed or shortened), clear of its
// neighbours and of the window's edge, and standing out from what it is drawn on.

#include "ui/DrawnText.h"
#include "ui/pages/EditorPagesFixture.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "ui/pages/blocks/BlockWidget.h"
#include "ui/pages/presets/PresetTableWidget.h"
#include "ui/widgets/TextLabel.h"

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/TextLabel.h"
#include "ui/widgets/buttons/TextToggleButton.h"
#include "ui/widgets/UserMessageWidget.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace tessaron
{
namespace
{

using test::DrawnRun;
using test::pump_messages;

/** A page of the editor: what it is brought up by, and the source types it needs. */
struct ShownPage
{
    juce::String show;
    std::vector<std::pair<juce::String, float>> plain_values;
    juce::String patch_name = {}; // the name the top row shows, where the page needs a long one
};

const std::vector<ShownPage>& shown_pages()
{
    static const std::vector<ShownPage> pages {
        { "scan_tab", {} },
        { "seq_tab", {} },
        { "fil_tab", {} },
        { "fx1_tab", {} },
        { "MAIN_ADSR_tab", {} },
        { "UNI_1_tab", { { "uni1_type", 0.0f } } }, // LFO
        { "UNI_2_tab", { { "uni2_type", 1.0f } } }, // envelope
        { "UNI_3_tab", { { "uni3_type", 2.0f } } }, // random
        { "UNI_4_tab", { { "uni4_type", 3.0f } } }, // MIDI
        { "UNI_5_tab", { { "uni5_type", 4.0f } } }, // keyboard
        { "UNI_1_tab", { { "uni1_type", 5.0f } } }, // function
        { "scan_tab", {}, "RANDOM ROLLER" },        // a factory preset's name in the top row
        // Texts other states show: the cut filter as a notch with the groups off, the sequencer
        // on its own tempo, an LFO and a random source off the host's tempo.
        { "fil_tab", { { "fil_cut_mode", 1.0f }, { "fil_hpf_on", 0.0f }, { "fil_first_fil_on", 0.0f }, { "fil_res_on", 0.0f } } },
        { "seq_tab", { { "seq_sync_bpm", 0.0f } } },
        { "UNI_1_tab", { { "uni1_type", 0.0f }, { "cfo1_SYNC", 0.0f } } },
        { "UNI_3_tab", { { "uni3_type", 2.0f }, { "cfo3_SYNC", 0.0f } } },
        { "preset_dialog", {} },
        { "save_dialog", {} },
        { "file_exists_dialog", {} },
        { "name_alert", {} }, // in a window of its own, outside the editor
    };
    return pages;
}

/** The colour most of the pixels on a ring one to three pixels outside the box show, inside the
    text's own clip where the ring has pixels there: a caption a few pixels high in a strip a few
    pixels high has its neighbours' grounds within three pixels, and it is drawn on its own. */
juce::Colour surrounding (const juce::Image& image, juce::Rectangle<int> box, juce::Rectangle<int> clip)
{
    std::map<juce::uint32, int> counts;
    const auto outer = box.expanded (3).getIntersection (image.getBounds());
    const auto inner = box.expanded (1);
    const auto own = outer.getIntersection (clip);
    const auto ring_has_own_pixels = [&] {
        for (int y = own.getY(); y < own.getBottom(); ++y)
            for (int x = own.getX(); x < own.getRight(); ++x)
                if (! inner.contains (x, y))
                    return true;
        return false;
    };
    const auto area = ring_has_own_pixels() ? own : outer;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! inner.contains (x, y))
                ++counts[image.getPixelAt (x, y).withAlpha ((juce::uint8) 255).getARGB()];
    juce::uint32 best = 0xff000000u;
    int most = -1;
    for (const auto& [argb, n] : counts)
        if (n > most)
            most = n, best = argb;
    return juce::Colour (best);
}

/** The contrast of the run as the pixels show it, against the colour around it: its most
    distinct pixel, or, where the strokes are too thin to fill a pixel whole (captions a few
    pixels high), the colour its strokes are drawn in, read from the pixels they cover. */
double drawn_contrast (const juce::Image& image, const DrawnRun& run, double needed = 21.0)
{
    const auto box = run.ink.getSmallestIntegerContainer().getIntersection (image.getBounds());
    const auto back = surrounding (image, box, run.clip);
    double best = 1.0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            best = std::max (best, test::contrast_ratio (image.getPixelAt (x, y), back));
    return best >= needed ? best : std::max (best, test::stroke_contrast (image, run, back, needed));
}

/** The colour a run's strokes are drawn in, read from the picture: the pixels of its box off the
    ground by more than 1.2:1 are its ink, and the run reads at the ninth tenth of them, the core of
    its strokes, which the smoothed edges of text a few pixels high fall short of and one stray
    bright pixel does not stand for; 1 without ink. */
double stroke_core_contrast (const juce::Image& image, juce::Rectangle<int> box, juce::Colour back)
{
    std::vector<double> ink;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (const double c = test::contrast_ratio (image.getPixelAt (x, y), back); c > 1.2)
                ink.push_back (c);
    if (ink.empty())
        return 1.0;
    const auto at = ink.begin() + (long) (ink.size() * 9 / 10);
    std::nth_element (ink.begin(), at, ink.end());
    return *at;
}

/** Text the design lets stand back: drawn greyed out (under a layer's or its own alpha) or in
    the disabled grey. */
bool drawn_as_disabled (const DrawnRun& run)
{
    if (run.layer_opacity < 0.99f || run.colour.getFloatAlpha() < 0.99f)
        return true;
    for (const auto* name : { "text_disabled", "grayed_out_label", "symb_disabled" })
        if (run.colour == ColourRegistry::colour (name))
            return true;
    return false;
}

/** The runs that do not stand out from what they are drawn on, in the picture painted as drawn. */
juce::StringArray contrast_faults (const juce::Image& image, const std::vector<DrawnRun>& runs)
{
    juce::StringArray faults;
    for (const auto& run : runs)
    {
        const double needed = drawn_as_disabled (run) ? 3.0 : 4.5;
        const double seen = drawn_contrast (image, run, needed);
        if (seen < needed)
            faults.add (juce::String (seen, 1) + ":1 where " + juce::String (needed, 1) + " is needed: " + run.describe() + " in "
                        + run.colour.toString() + " under " + juce::String (run.layer_opacity, 2));
    }
    return faults;
}

BlockWidget* find_module (juce::Component& root, const VoiceBlock& block)
{
    if (auto* widget = dynamic_cast<BlockWidget*> (&root); widget != nullptr && widget->block.get() == &block)
        return widget;
    for (auto* child : root.getChildren())
        if (auto* found = find_module (*child, block))
            return found;
    return nullptr;
}

/** A control as drawn, in device pixels: its box, the part of the box its pixels cover (a knob,
    an icon, a frame) and all it draws, past its box too where nothing clips it. */
struct DrawnControl
{
    juce::String name;
    juce::Rectangle<int> box, ink, whole_ink;
};

/** A control's id, or its type inside the nearest enclosing component that has one. */
juce::String control_name (juce::Component& c)
{
    const auto id_of = [] (juce::Component& k) {
        return k.getComponentID().isNotEmpty() ? k.getComponentID() : k.getName() != "layoutable" ? k.getName() : juce::String();
    };
    if (const auto id = id_of (c); id.isNotEmpty())
        return id;
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (const auto id = id_of (*p); id.isNotEmpty())
            return juce::String (typeid (c).name()) + " in " + id;
    return typeid (c).name();
}

/** Every visible control below `top` (or below `from` inside it) that has no visible child of its own, painted alone at the
    scale with room around it; ink is where its pixels are at least a quarter opaque and, on a
    ground of its own, differ from it. Labels are text, which the runs hold. */
std::vector<DrawnControl> drawn_controls (juce::Component& top, float scale, juce::Component* from = nullptr)
{
    std::vector<DrawnControl> out;
    const int room = juce::roundToInt (16 * scale);
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        if ((&c != &top && &c != from && ! c.isVisible()) || c.getWidth() <= 0 || c.getHeight() <= 0)
            return;
        bool leaf = true;
        for (auto* child : c.getChildren())
            if (child->isVisible())
            {
                leaf = false;
                visit (*child);
            }
        if (! leaf || dynamic_cast<juce::Label*> (&c) != nullptr)
            return;
        const auto area = top.getLocalArea (&c, c.getLocalBounds()).toFloat() * scale;
        const auto box = area.getSmallestIntegerContainer();
        const auto canvas = box.expanded (room);
        juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale).translated (area.getX() - (float) canvas.getX(),
                                                                             area.getY() - (float) canvas.getY()));
            c.paintEntireComponent (g, true);
        }
        // A control that fills its box with a ground of its own draws its figure on it: what
        // differs from the colour most of its pixels show.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        std::map<juce::uint32, int> counts;
        for (int y = 0; y < canvas.getHeight(); ++y)
            for (int x = 0; x < canvas.getWidth(); ++x)
                if (const auto p = pixels.getPixelColour (x, y); p.getAlpha() >= 64)
                    ++counts[p.getARGB()];
        juce::uint32 ground = 0;
        int most = 0;
        for (const auto& [argb, n] : counts)
            if (n > most)
                most = n, ground = argb;
        const bool has_ground = most * 2 > box.getWidth() * box.getHeight();
        juce::Rectangle<int> ink;
        for (int y = 0; y < canvas.getHeight(); ++y)
            for (int x = 0; x < canvas.getWidth(); ++x)
                if (const auto p = pixels.getPixelColour (x, y); p.getAlpha() >= 64 && ! (has_ground && p.getARGB() == ground))
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        // Ink up to the canvas's border is a fill of whatever the clip is, not a drawing.
        if (ink.getX() == 0 || ink.getY() == 0 || ink.getRight() == canvas.getWidth() || ink.getBottom() == canvas.getHeight())
            ink = ink.getIntersection (box - canvas.getPosition());
        ink += canvas.getPosition();
        if (! ink.isEmpty())
            out.push_back ({ control_name (c), box, ink.getIntersection (box), ink });
    };
    visit (from != nullptr ? *from : top);
    return out;
}

/** The editor's heights the text is read at: its smallest, sizes between, its first (800) and
    one above; the width follows the layout's aspect ratio. */
const std::vector<int>& editor_heights()
{
    static const std::vector<int> heights { 400, 600, 800, 1000 };
    return heights;
}

/** The content scales a host shows the editor at, the fractional one among them. */
const std::vector<float>& content_scales()
{
    static const std::vector<float> scales { 1.0f, 1.25f, 2.0f };
    return scales;
}

struct ShippedEditorText : test::EditorPages
{
    /** Fills the module row with the instances, in order, the row and each module switched on. */
    void place_modules (const std::vector<std::shared_ptr<VoiceBlock>>& blocks)
    {
        model().fx_strip->remove_all_modules();
        param ("fx1_on")->set_value01 (1.0f);
        for (const auto& b : blocks)
        {
            model().fx_strip->add_module (*b);
            if (auto on = b->find_param (b->to_specific_id ("IsOn")))
                on->set_value01 (1.0f);
        }
        pump_messages (300);
    }

    /** Brings the page up as the development switch does. */
    void show (const ShownPage& page)
    {
        close_alert();
        for (const auto& [id, plain] : page.plain_values)
            param (id)->set_value (plain);
        if (page.patch_name.isNotEmpty())
            model().state->set_patch_name (page.patch_name, false);

        pump_messages (100);
        ASSERT_TRUE (ui().show_named (page.show)) << page.show;
        pump_messages (100);
        // A dialog opens over the page, on top of the master layout's other children.
        shown_dialog = nullptr;
        if (TheUi::dialog_names().contains (page.show))
            if (auto* master = widget ("ogl_master"); master != nullptr && master->getNumChildComponents() > 0)
                shown_dialog = master->getChildComponent (master->getNumChildComponents() - 1);
        // The name alert is a window of its own on the desktop, the modal component.
        if (page.show == "name_alert")
        {
            alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
            ASSERT_NE (alert, nullptr) << "the name alert is not the modal component";
            ASSERT_FALSE (editor->isParentOf (alert));
            shown_dialog = alert;
            test::keep_artefact (picture (2.0f), "name_alert");
        }
    }

    void close_alert()
    {
        if (alert != nullptr)
            alert->exitModalState (0);
        alert = nullptr;
        shown_dialog = nullptr;
        pump_messages (50);
    }

    ~ShippedEditorText() override { close_alert(); }

    /** What the checks read: the alert in its own window, else the editor. */
    juce::Component& shown_top() { return alert != nullptr ? *static_cast<juce::Component*> (alert) : *editor; }

    /** The runs the editor draws at the content scale, painted with component effects put aside
        (they draw into images of their own, which no renderer of ours sees); the geometry is
        the same with them. */
    std::vector<DrawnRun> record (float scale)
    {
        std::vector<std::pair<juce::Component*, juce::ImageEffectFilter*>> effects;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
            if (auto* e = c.getComponentEffect())
                effects.emplace_back (&c, e);
            for (auto* child : c.getChildren())
                collect (*child);
        };
        auto& top = shown_top();
        collect (top);
        for (auto& [c, e] : effects)
            c->setComponentEffect (nullptr);

        juce::Image image (juce::Image::ARGB, juce::roundToInt (top.getWidth() * scale),
                           juce::roundToInt (top.getHeight() * scale), true);
        test::TextRecordingRenderer renderer (image);
        {
            // Over a dialog only its own texts count: the page's lie under it.
            juce::Graphics g (renderer);
            if (shown_dialog != nullptr && shown_dialog != &top)
            {
                const auto at = editor->getLocalPoint (shown_dialog, juce::Point<int>()).toFloat();
                g.addTransform (juce::AffineTransform::translation (at.x, at.y).scaled (scale));
                shown_dialog->paintEntireComponent (g, true);
            }
            else
            {
                g.addTransform (juce::AffineTransform::scale (scale));
                top.paintEntireComponent (g, true);
            }
        }
        for (auto& [c, e] : effects)
            c->setComponentEffect (e);
        return renderer.runs();
    }

    /** The controls drawn on the page, or in the dialog over it. */
    std::vector<DrawnControl> controls (float scale)
    {
        auto& top = shown_top();
        return drawn_controls (top, scale, shown_dialog != &top ? shown_dialog : nullptr);
    }

    /** The window the texts must keep inside, in device pixels. */
    juce::Rectangle<int> window (float scale) { return shown_top().getLocalBounds() * scale; }

    juce::Component* shown_dialog = nullptr;
    juce::AlertWindow* alert = nullptr;

    /** The editor (or the alert over it) as it paints at the content scale, effects included. */
    juce::Image picture (float scale) { return shown_top().createComponentSnapshot (shown_top().getLocalBounds(), true, scale); }

    /** Runs the check on each of the pages from first up to last (indices into shown_pages),
        at every editor size and content scale. */
    template <typename Check>
    void on_pages (size_t first, size_t last, Check&& check, const std::vector<int>& heights = editor_heights(),
                   const std::vector<float>& scales = content_scales())
    {
        for (size_t i = first; i < std::min (last, shown_pages().size()); ++i)
            for (const int height : heights)
            {
                const auto& page = shown_pages()[i];
                editor->setSize (juce::roundToInt (height * 1.35), height);
                show (page);
                for (const float scale : scales)
                {
                    const auto where = page.show + ", " + juce::String (height) + " high @" + juce::String (scale) + "x";
                    check (where, scale);
                }
            }
    }
};

/** The faults of one page's text: each run whole and inside its box, clear of the window's edge,
    and apart from the text of every other box. */
juce::StringArray layout_faults (const std::vector<DrawnRun>& runs, juce::Rectangle<int> window, float scale,
                                 const std::vector<DrawnControl>& controls = {})
{
    juce::StringArray faults;
    const auto inside = window.toFloat().reduced (scale);
    for (const auto& run : runs)
    {
        if (run.ellipsis)
            faults.add ("cut short: " + run.describe());
        if (run.narrowest_scale < 0.99f)
            faults.add ("squeezed to " + juce::String (run.narrowest_scale, 2) + ": " + run.describe());
        if (! run.clip.toFloat().expanded (0.5f).contains (run.ink))
            faults.add ("cut by its box: " + run.describe());
        if (! inside.contains (run.ink))
            faults.add ("at the window's edge: " + run.describe());
    }
    for (size_t i = 0; i < runs.size(); ++i)
        for (size_t j = i + 1; j < runs.size(); ++j)
            if (runs[i].clip != runs[j].clip
                && runs[i].ink.expanded (scale * 0.5f).intersects (runs[j].ink.expanded (scale * 0.5f)))
                faults.add ("touching: " + runs[i].describe() + " and " + runs[j].describe());
    // A text that meets what another control draws: its own control's clip holds the text.
    for (const auto& run : runs)
        for (const auto& control : controls)
            if (! control.box.contains (run.clip.getCentre()) && ! control.ink.isEmpty()
                && run.ink.expanded (scale * 0.5f).intersects (control.ink.toFloat()))
                faults.add ("running into " + control.name + " drawn at " + control.ink.toString() + ": " + run.describe());
    // A figure a control draws (not a ground that fills its box) within two pixels of the
    // window's edge reads as cut by it. Rules a pixel thick run to the edge on purpose, and the
    // corner grip draws its lines into the window's corner.
    const auto clear_of_the_edge = window.toFloat().reduced (2.0f * scale);
    for (const auto& control : controls)
        if (! clear_of_the_edge.contains (control.whole_ink.toFloat()) && control.whole_ink.getWidth() > scale
            && control.whole_ink.getHeight() > scale && control.name != "corner_resizer")
            faults.add ("cut by the window's edge: " + control.name + " drawn at " + control.whole_ink.toString());
    return faults;
}

/** The text that heads the group a control sits in: from the control upwards, the first
    enclosing layout that holds, outside the control's own branch, a shown label at most two levels
    down or a switch of its own that names it (not a dial's caption) and ends above the control,
    no further than three times the control's height, and overlaps it sideways. */
std::pair<juce::String, juce::Component*> heading_of (juce::Component& control, juce::Component& top)
{
    const auto area = top.getLocalArea (&control, control.getLocalBounds());
    juce::String best;
    juce::Component* best_component = nullptr;
    int best_bottom = 0;
    std::function<void (juce::Component&, int)> look = [&] (juce::Component& c, int depth) {
        if (depth > 2 || ! c.isVisible() || dynamic_cast<LabeledSlider*> (&c) != nullptr)
            return;
        juce::String text;
        if (auto* label = dynamic_cast<TextLabel*> (&c))
            text = label->getText().trim();
        else if (auto* button = dynamic_cast<TextToggleButton*> (&c); button != nullptr && depth == 1)
            text = button->text.trim();
        const auto box = top.getLocalArea (&c, c.getLocalBounds());
        if (text.isNotEmpty() && box.getBottom() <= area.getY() + 1 && box.getBottom() >= area.getY() - 3 * area.getHeight()
            && box.getX() < area.getRight() && area.getX() < box.getRight() && (best.isEmpty() || box.getBottom() > best_bottom))
            best = text, best_bottom = box.getBottom(), best_component = &c;
        for (auto* child : c.getChildren())
            look (*child, depth + 1);
    };
    juce::Component* branch = &control;
    for (auto* group = control.getParentComponent(); group != nullptr && group != &top;
         branch = group, group = group->getParentComponent())
    {
        for (auto* child : group->getChildren())
            if (child != branch)
                look (*child, 1);
        if (best.isNotEmpty())
            return { best, best_component };
    }
    return { {}, nullptr };
}

/** Dials and switches on show that read the same caption where nothing tells them apart (a
    switch that heads a dial's group is that group's title, not its twin). Two such controls are
    told apart when they lie in different rows of the editor (the rows are set off from each other
    by their frames and the tab bars) or when each sits under a heading of its own group and the
    two headings differ. */
juce::StringArray twin_captions (juce::Component& top, juce::Component& rows)
{
    struct Shown
    {
        juce::String caption, heading, where;
        juce::Component* row;
        juce::Component* control;
        juce::Component* heading_control;
    };
    std::vector<Shown> shown;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
        if (! c.isShowing())
            return;
        if (auto* dial = dynamic_cast<LabeledSlider*> (&c); dial != nullptr && dial->label != nullptr && dial->label->isShowing())
        {
            juce::Component* row = dial;
            while (row != nullptr && row->getParentComponent() != &rows)
                row = row->getParentComponent();
            const auto [heading, heading_control] = heading_of (*dial, top);
            shown.push_back ({ dial->label->getText().trim(), heading, top.getLocalArea (dial, dial->getLocalBounds()).toString(),
                               row, dial, heading_control });
            return;
        }
        if (auto* button = dynamic_cast<TextToggleButton*> (&c); button != nullptr && button->text.trim().isNotEmpty())
        {
            juce::Component* row = button;
            while (row != nullptr && row->getParentComponent() != &rows)
                row = row->getParentComponent();
            const auto [heading, heading_control] = heading_of (*button, top);
            shown.push_back ({ button->text.trim(), heading, top.getLocalArea (button, button->getLocalBounds()).toString(), row,
                               button, heading_control });
            return;
        }
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (top);
    // A switch that names a group heads it: the group's title is its own text.
    for (auto& a : shown)
        for (const auto& b : shown)
            if (b.heading_control == a.control && a.heading.isEmpty())
                a.heading = a.caption;

    juce::StringArray faults;
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
        {
            const auto& a = shown[i];
            const auto& b = shown[j];
            if (a.caption.isEmpty() || a.caption != b.caption || a.row != b.row || a.heading_control == b.control
                || b.heading_control == a.control)
                continue;
            if (a.heading.isEmpty() || b.heading.isEmpty() || a.heading == b.heading)
                faults.add ("\"" + a.caption + "\" twice: at " + a.where + " under \"" + a.heading + "\", at " + b.where
                            + " under \"" + b.heading + "\"");
        }
    return faults;
}

TEST (DrawnTextTools, TheRecorderFindsACutAShortenedAndATouchingCaption)
{
    // Three labels as a page lays them out: one whose box is too narrow for its text, which JUCE
    // shortens, one drawn past its box, and two boxes whose texts meet.
    struct Caption : juce::Component
    {
        juce::String text;
        bool fitted;
        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colours::white);
            g.setFont (14.0f);
            if (fitted)
                g.drawFittedText (text, getLocalBounds(), juce::Justification::centred, 1, 1.0f);
            else
                g.drawSingleLineText (text, 0, 14);
        }
    };
    juce::Component page;
    page.setBounds (0, 0, 300, 100);
    Caption shortened, overhanging, left, right;
    shortened.text = "PITCH", shortened.fitted = true, shortened.setBounds (10, 10, 24, 20);
    overhanging.text = "16", overhanging.fitted = false, overhanging.setBounds (100, 10, 10, 20);
    left.text = "S-TUNE", left.fitted = false, left.setBounds (10, 50, 60, 20);
    // The second box starts two pixels before the first one's text ends.
    right.text = "S-PAN", right.fitted = false,
    right.setBounds (left.getX() + (int) juce::Font (14.0f).getStringWidthFloat ("S-TUNE") - 2, 50, 60, 20);
    for (auto* c : { &shortened, &overhanging, &left, &right })
        page.addAndMakeVisible (c);

    juce::Image image (juce::Image::ARGB, 300, 100, true);
    test::TextRecordingRenderer renderer (image);
    {
        juce::Graphics g (renderer);
        page.paintEntireComponent (g, true);
    }
    const auto faults = layout_faults (renderer.runs(), page.getLocalBounds(), 1.0f).joinIntoString ("\n");
    EXPECT_TRUE (faults.contains ("cut short: \"PI")) << faults;
    EXPECT_TRUE (faults.contains ("cut by its box: \"16\"")) << faults;
    EXPECT_TRUE (faults.contains ("touching: \"S-TUNE\"")) << faults;
    EXPECT_FALSE (faults.contains ("\"S-PAN\" and")) << faults;
}

TEST (DrawnTextTools, TheControlsAreComparedWithTheTextsBesideThemAndTheWindowsEdge)
{
    // A name whose text reaches into the icon beside its box, a caption clear of a knob that
    // fills only the middle of its box, and a dot drawn at the window's right edge.
    struct Name : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colours::white);
            g.setFont (14.0f);
            g.drawSingleLineText ("RANDOM ROLLER", 0, 14);
        }
    };
    struct Dot : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colours::white);
            const auto r = getComponentID() == "end point" ? getLocalBounds().toFloat().translated (getWidth() * 0.9f, 0.0f)
                                                           : getLocalBounds().toFloat();
            const auto d = std::min (r.getWidth(), r.getHeight()) / 2.0f;
            g.fillEllipse (r.withSizeKeepingCentre (d, d));
        }
    };
    juce::Component page;
    page.setBounds (0, 0, 300, 100);
    Name name;
    Dot burger, knob, end_point;
    const int text_end = (int) juce::Font (14.0f).getStringWidthFloat ("RANDOM ROLLER");
    name.setBounds (10, 10, text_end + 2, 20);
    burger.setBounds (10 + text_end - 6, 10, 20, 20); // its ink begins where the text ends
    knob.setBounds (100, 0, 120, 60);                 // its box reaches over the text's line
    end_point.setBounds (270, 40, 20, 20);            // its dot drawn past its box and the window

    burger.setComponentID ("burger"), knob.setComponentID ("knob"), end_point.setComponentID ("end point");
    for (auto* c : std::initializer_list<juce::Component*> { &name, &burger, &knob, &end_point })
        page.addAndMakeVisible (c);

    juce::Image image (juce::Image::ARGB, 300, 100, true);
    test::TextRecordingRenderer renderer (image);
    {
        juce::Graphics g (renderer);
        page.paintEntireComponent (g, true);
    }
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto controls = drawn_controls (page, scale);
        juce::StringArray names;
        for (const auto& c : controls)
            names.add (c.name);
        for (const auto* id : { "burger", "knob", "end point" })
            EXPECT_TRUE (names.contains (id)) << id << " among " << names.joinIntoString (", ");
    }
    const auto faults = layout_faults (renderer.runs(), page.getLocalBounds(), 1.0f, drawn_controls (page, 1.0f));
    const auto all = faults.joinIntoString ("\n");
    EXPECT_TRUE (all.contains ("running into burger")) << all;
    EXPECT_TRUE (all.contains ("cut by the window's edge: end point")) << all;
    EXPECT_EQ (faults.size(), 2) << all;
}

TEST (DrawnTextTools, TheContrastIsReadFromThePixelsWithTheGreyOutDrawnOverThem)
{
    // A grey caption on the oscillator row's ground, as it is and inside a part faded to 0.6:
    // the colour pair alone reads 3.5:1 in both. At 14 px its strokes fill whole pixels; at 6 px
    // (a caption of the editor's smallest size) none does, and the caption is read at the colour
    // of its strokes.
    struct Caption : juce::Component
    {
        float size = 14.0f;
        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colour (0xff707070));
            g.setFont (size);
            g.drawText ("SPREAD", getLocalBounds(), juce::Justification::centred);
        }
    };
    struct Ground : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff181b1f)); }
    };

    for (const float size : { 14.0f, 6.0f })
        for (const float alpha : { 1.0f, 0.6f })
        {
            SCOPED_TRACE (juce::String (size) + " px, faded to " + juce::String (alpha));
            Ground page;
            Caption caption;
            caption.size = size;
            page.setBounds (0, 0, 120, 40);
            caption.setBounds (10, 10, 100, 20);
            caption.setAlpha (alpha);
            page.addAndMakeVisible (caption);

            juce::Image image (juce::Image::ARGB, 120, 40, true);
            test::TextRecordingRenderer renderer (image);
            {
                juce::Graphics g (renderer);
                page.paintEntireComponent (g, true);
            }
            const auto runs = renderer.runs();
            ASSERT_EQ (runs.size(), 1u);
            EXPECT_EQ (runs[0].text, "SPREAD");
            if (alpha < 1.0f)
            {
                EXPECT_TRUE (drawn_as_disabled (runs[0])) << "drawn under a faded layer";
            }
            const auto seen = drawn_contrast (page.createComponentSnapshot (page.getLocalBounds()), runs[0]);
            if (alpha < 1.0f)
                EXPECT_LT (seen, 2.5) << "faded";
            else
                EXPECT_GT (seen, 3.2) << "as it is";
        }
}

// The pages a case reads, a few at a time: each page is painted and read at twelve sizes and
// scales, which takes minutes under the sanitizers, so every few pages are a case of their own
// with their own bound.
constexpr size_t pages_per_case = 7;

struct ShippedEditorTextPages : ShippedEditorText, ::testing::WithParamInterface<size_t>
{
    template <typename Check>
    void on_these_pages (Check&& check, const std::vector<int>& heights = editor_heights(),
                         const std::vector<float>& scales = content_scales())
    {
        on_pages (GetParam(), GetParam() + pages_per_case, check, heights, scales);
    }
};

std::string page_range_name (const ::testing::TestParamInfo<size_t>& info)
{
    const auto last = std::min (info.param + pages_per_case, shown_pages().size());
    return "pages_" + std::to_string (info.param + 1) + "_to_" + std::to_string (last);
}

std::vector<size_t> first_pages()
{
    std::vector<size_t> firsts;
    for (size_t i = 0; i < shown_pages().size(); i += pages_per_case)
        firsts.push_back (i);
    return firsts;
}

INSTANTIATE_TEST_SUITE_P (Shipped, ShippedEditorTextPages, ::testing::ValuesIn (first_pages()), page_range_name);

TEST_P (ShippedEditorTextPages, EveryTextFitsItsBoxAndKeepsClearOfItsNeighbours)
{
    on_these_pages ([this] (const juce::String& where, float scale) {
        const auto runs = record (scale);
        EXPECT_FALSE (runs.empty()) << where;
        const auto faults = layout_faults (runs, window (scale), scale, controls (scale));

        EXPECT_TRUE (faults.isEmpty()) << where << ":\n" << faults.joinIntoString ("\n");
    });
}

// Every module of the catalogue, both instances, five to the row: the titles under the wet
// faders, the names in the headers and the captions of the controls, each whole and legible
// (pictures of the rows beside the test data, "modules_<n>.png").
TEST_F (ShippedEditorText, EveryModuleOfTheCatalogueKeepsItsTextWhole)
{
    std::vector<std::shared_ptr<VoiceBlock>> all;
    for (const auto& b : model().fx_chain->instances)
        if (b != nullptr)
            all.push_back (b);
    ASSERT_GE (all.size(), 44u);

    for (size_t first = 0; first < all.size(); first += 5)
    {
        const std::vector<std::shared_ptr<VoiceBlock>> row (all.begin() + (long) first,
                                                            all.begin() + (long) std::min (first + 5, all.size()));
        place_modules (row);
        ASSERT_TRUE (ui().show_named ("fx1_tab"));
        pump_messages (100);
        juce::String where;
        for (const auto& b : row)
        {
            where << b->instance_id << " ";
            // A module that has a place for its title shows one.
            auto* module = find_module (*editor, *b);
            ASSERT_NE (module, nullptr) << b->instance_id;
            if (auto* title = dynamic_cast<TextLabel*> (module->kit->find_component ("wet_label")))
            {
                EXPECT_TRUE (title->text.trim().isNotEmpty()) << b->instance_id << " shows no title";
            }
        }
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto runs = record (scale);
            const auto image = picture (scale);
            if (scale == 1.0f)
                test::keep_artefact (image, "modules_" + juce::String ((int) first / 5));
            auto faults = layout_faults (runs, editor->getLocalBounds() * scale, scale);
            faults.addArray (contrast_faults (image, runs));
            EXPECT_TRUE (faults.isEmpty()) << where << "@" << scale << "x:\n" << faults.joinIntoString ("\n");
        }
    }
}

/** The module's dry/wet faders: its sliders drawn as a bar. */
std::vector<LabeledSlider*> wet_faders (juce::Component& c)
{
    std::vector<LabeledSlider*> found;
    if (auto* slider = dynamic_cast<LabeledSlider*> (&c); slider != nullptr && slider->style == "bar" && slider->isShowing())
        found.push_back (slider);
    for (auto* child : c.getChildren())
        for (auto* s : wet_faders (*child))
            found.push_back (s);
    return found;
}

// Every module of the catalogue, five to the row, at content scales 1 and 2, read from the
// editor's pixels: the dry/wet fader's bar and the module's title under it start at least one
// unit of the design (4 px at the editor's first size) inside the module's plate, on either
// side, and the fader's caption is drawn whole, at its full width, inside its box.
TEST_F (ShippedEditorText, EachModulesWetFaderAndTitleKeepAnInsetInsideItsFrame)
{
    std::vector<std::shared_ptr<VoiceBlock>> all;
    for (const auto& b : model().fx_chain->instances)
        if (b != nullptr)
            all.push_back (b);
    ASSERT_GE (all.size(), 44u);
    const auto plate_colour = ColourRegistry::colour ("block_back");
    int faders = 0, titles = 0;

    for (size_t first = 0; first < all.size(); first += 5)
    {
        const std::vector<std::shared_ptr<VoiceBlock>> row (all.begin() + (long) first,
                                                            all.begin() + (long) std::min (first + 5, all.size()));
        place_modules (row);
        ASSERT_TRUE (ui().show_named ("fx1_tab"));
        pump_messages (100);
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto image = picture (scale);
            const auto runs = record (scale);
            const float unit = 4.0f * scale * (float) editor->getHeight() / 800.0f;
            for (const auto& b : row)
            {
                auto* module = find_module (*editor, *b);
                ASSERT_NE (module, nullptr) << b->instance_id;
                auto* frame = module->kit->find_component ("frame");
                ASSERT_NE (frame, nullptr) << b->instance_id;
                const auto plate = editor->getLocalArea (frame, frame->getLocalBounds()).toFloat() * scale;
                const auto where = b->instance_id + " @" + juce::String (scale) + "x, plate " + plate.toString();
                const auto inside = [&] (juce::Rectangle<float> ink) {
                    return ink.getX() >= plate.getX() + unit - 0.01f && ink.getRight() <= plate.getRight() - unit + 0.01f;
                };

                for (auto* fader : wet_faders (*module))
                {
                    ++faders;
                    // The bar's own pixels: what differs from the plate in the middle of its box.
                    const auto box = (editor->getLocalArea (fader->slider.get(), fader->slider->getLocalBounds()).toFloat()
                                      * scale)
                                         .getSmallestIntegerContainer()
                                         .getIntersection (image.getBounds());
                    juce::Rectangle<float> bar;
                    for (int y = box.getY() + box.getHeight() / 4; y < box.getBottom() - box.getHeight() / 4; ++y)
                        for (int x = box.getX(); x < box.getRight(); ++x)
                        {
                            const auto p = image.getPixelAt (x, y);
                            if (std::abs (p.getRed() - plate_colour.getRed()) + std::abs (p.getGreen() - plate_colour.getGreen())
                                    + std::abs (p.getBlue() - plate_colour.getBlue())
                                > 24)
                                bar = bar.isEmpty() ? juce::Rectangle<float> ((float) x, (float) y, 1, 1)
                                                    : bar.getUnion ({ (float) x, (float) y, 1, 1 });
                        }
                    ASSERT_FALSE (bar.isEmpty()) << where << ": no bar drawn in " << box.toString();
                    EXPECT_TRUE (inside (bar)) << where << ": the bar is drawn at " << bar.toString();

                    // Its caption, whole.
                    ASSERT_NE (fader->label, nullptr) << where;
                    const auto caption = fader->label->getText().trim();
                    const auto caption_box = editor->getLocalArea (fader->label.get(), fader->label->getLocalBounds()).toFloat()
                                           * scale;
                    juce::String drawn;
                    for (const auto& run : runs)
                        if (caption_box.contains (run.clip.getCentre().toFloat()))
                        {
                            drawn << run.text;
                            EXPECT_FALSE (run.ellipsis) << where << ": " << run.describe();
                            EXPECT_GE (run.narrowest_scale, 0.99f) << where << ": " << run.describe();
                            EXPECT_TRUE (run.clip.toFloat().expanded (0.5f).contains (run.ink))
                                << where << ": " << run.describe();
                        }
                    EXPECT_EQ (drawn.removeCharacters (" "), caption.removeCharacters (" ")) << where;
                }

                if (auto* title = dynamic_cast<TextLabel*> (module->kit->find_component ("wet_label"));
                    title != nullptr && title->isShowing())
                {
                    const auto title_box = editor->getLocalArea (title, title->getLocalBounds()).toFloat() * scale;
                    for (const auto& run : runs)
                        if (title_box.contains (run.clip.getCentre().toFloat()))
                        {
                            ++titles;
                            EXPECT_TRUE (inside (run.ink)) << where << ": the title is drawn at " << run.describe();
                        }
                }
            }
        }
    }
    // The catalogue's modules with a fader and a title, twice each (both instances), at each scale.
    EXPECT_GT (faders, 40);
    EXPECT_GT (titles, 40);
}

// A long resonator body's name between its < and > arrows keeps clear of both, at the editor's
// smallest size, its first and above.
TEST_F (ShippedEditorText, TheResonatorsNameKeepsClearOfItsArrows)
{
    show ({ "fil_tab", { { "fil_res_on", 1.0f } } });
    auto* name = dynamic_cast<TextLabel*> (widget ("fil_res_label"));
    auto* prev = widget ("reso_prev");
    auto* next = widget ("reso_next");
    ASSERT_NE (name, nullptr);
    ASSERT_NE (prev, nullptr);
    ASSERT_NE (next, nullptr);
    for (const int height : editor_heights())
    {
        editor->setSize (juce::roundToInt (height * 1.35), height);
        pump_messages (100);
        name->set_text ("MARIMBA BAR STRUCK");
        const auto box = editor->getLocalArea (name, name->getLocalBounds()).toFloat();
        const auto left = editor->getLocalArea (prev, prev->getLocalBounds()).toFloat();
        const auto right = editor->getLocalArea (next, next->getLocalBounds()).toFloat();
        std::vector<DrawnRun> runs;
        for (const auto& run : record (1.0f))
            if (box.contains (run.clip.getCentre().toFloat()))
                runs.push_back (run);
        ASSERT_FALSE (runs.empty()) << height;
        for (const auto& run : runs)
        {
            EXPECT_GE (run.ink.getX(), left.getRight() + 1.0f)
                << height << " high: " << run.describe() << " touches < at " << left.toString();
            EXPECT_LE (run.ink.getRight(), right.getX() - 1.0f)
                << height << " high: " << run.describe() << " touches > at " << right.toString();
        }
    }
}

// At every editor size and content scale. Below the editor's first size the captions are a few
// pixels high and their smoothed strokes fill no pixel whole: they are read at the colour their
// strokes are drawn in (drawn_contrast), against the ground inside their own box. At the smallest
// size (400 high) captions are 3 to 4 device pixels high.
TEST_P (ShippedEditorTextPages, EveryTextStandsOutFromItsBackgroundAsDrawn)
{
    on_these_pages ([this] (const juce::String& where, float scale) {
        const auto faults = contrast_faults (picture (scale), record (scale));
        EXPECT_TRUE (faults.isEmpty()) << where << ":\n" << faults.joinIntoString ("\n");
    });
}

// At content scale 1, at the editor's first size (800 high), at SMALL (the setup menu's 0.7 of
// it: 756 x 560), at the smallest size the corner grip allows (400 high) and a size between,
// every text is read from its pixels alone: the pixel of its strokes that stands out most from
// the ground around it reaches 4.5:1, greyed-out captions included (3:1 for marks such as "..."
// that hold no letter or figure), and so does the core of the strokes of a text with a letter or
// figure (the ninth tenth of its ink: a caption 3 to 5 px tall, off or greyed out, is read at its
// colour, not at one pixel where its strokes happen to cover it whole), and a text with a capital
// or a figure is drawn as tall as the capitals of the design's smallest type at that size (10 px
// type at the first size: 6 px; 7 px at SMALL: 5 px; below, 0.6 of the type scaled with the
// editor: 3 px at 400 high), whole inside its box (pictures below the first size beside the test
// data, "small_<height>_<case>_<page>.png").
TEST_P (ShippedEditorTextPages, EveryTextReadsFromItsPixelsAtTheFirstAndTheSmallSize)
{
    int height = 0;
    on_these_pages (
        [&] (const juce::String& where, float scale) {
        const auto image = picture (scale);
        const int h = editor->getHeight();
        const float smallest_capital = h >= 800 ? 6.0f : h >= 560 ? 5.0f : 0.6f * 10.0f * (float) h / 800.0f;
        if (h < 800)
            test::keep_artefact (image, "small_" + juce::String (h) + "_" + juce::String (GetParam()) + "_"
                                            + where.upToFirstOccurrenceOf (",", false, false));
        juce::StringArray faults;
        for (const auto& run : record (scale))
        {
            const auto box = run.ink.getSmallestIntegerContainer().getIntersection (image.getBounds());
            const auto back = surrounding (image, box, run.clip);
            double best = 1.0;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                    best = std::max (best, test::contrast_ratio (image.getPixelAt (x, y), back));
            // Dots and arrows drawn as text are marks of a control, not words: 3:1.
            const bool words = run.text.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
            if (best < (words ? 4.5 : 3.0))
                faults.add (juce::String (best, 1) + ":1: " + run.describe() + " in " + run.colour.toString() + " under "
                            + juce::String (run.layer_opacity, 2) + " on " + back.toString());
            const double core = stroke_core_contrast (image, box, back);
            if (words && core < 4.5)
                faults.add (juce::String (core, 2) + ":1 at its strokes' core: " + run.describe() + " in " + run.colour.toString()
                            + " under " + juce::String (run.layer_opacity, 2) + " on " + back.toString());
            const bool capital = run.text.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
            if (capital && run.ink.getHeight() < smallest_capital)
                faults.add (juce::String (run.ink.getHeight(), 1) + " px tall: " + run.describe());
            if (run.ellipsis || run.narrowest_scale < 0.99f || ! run.clip.toFloat().expanded (0.5f).contains (run.ink))
                faults.add ("not whole: " + run.describe());
        }
        EXPECT_TRUE (faults.isEmpty()) << where << ":\n" << faults.joinIntoString ("\n");
        height = editor->getHeight();
        },
        { 800, 560, 480, 400 }, { 1.0f });
    EXPECT_EQ (height, 400) << "the last size read";
}

// The preset name beside the patch bar's arrows, burger and dice, at the editor's smallest size,
// its first size and others between and above, each at every content scale: on one line, clear
// of every icon of the bar, and the icons clear of the window's top edge. A short name is drawn
// whole; a name as long as a preset name may be (40 characters once cleaned) stays on its one
// line, narrowed at most to the framework's fitted-text floor and, where even that is too wide,
// shortened with an ellipsis at its end.
// The message line shows a message whole at the editor's smallest size and its first, at content
// scales 1 and 2: a short one as it stands, a long one on one line that scrolls from its start
// until its end has come into view, without cutting, squeezing or shortening it.
TEST_F (ShippedEditorText, TheMessageLineShowsEveryMessageWhole)
{
    auto* line = dynamic_cast<UserMessageWidget*> (widget ("user_message"));
    ASSERT_NE (line, nullptr);
    const juce::String messages[] {
        "Performed UNDO: Change Param Fx1DELAY1PingPong",
        "Successfully wrote current state as 'A VERY LONG PRESET NAME FOR THE MESSAGE LINE.tessaron'",
        "Loaded",
    };
    for (const int height : { editor_heights().front(), 800 })
    {
        editor->setSize (juce::roundToInt (height * 1.35), height);
        pump_messages (100);
        for (const auto& text : messages)
        {
            processor->get_user_message()->show_error (text);
            pump_messages (20);
            for (const float scale : { 1.0f, 2.0f })
            {
                const auto where = "\"" + text + "\" " + juce::String (height) + " high @" + juce::String (scale) + "x";
                const auto box = (editor->getLocalArea (line, line->getLocalBounds()).toFloat() * scale);
                const auto drawn_in_line = [&] {
                    std::vector<DrawnRun> in_line;
                    for (const auto& run : record (scale))
                        if (box.contains (run.clip.getCentre().toFloat()))
                            in_line.push_back (run);
                    return in_line;
                };
                auto runs = drawn_in_line();
                ASSERT_EQ (runs.size(), 1u) << where;
                EXPECT_EQ (runs[0].text, text.removeCharacters (" ")) << where << ": " << runs[0].describe();
                EXPECT_FALSE (runs[0].ellipsis) << where;
                EXPECT_GE (runs[0].narrowest_scale, 0.99f) << where;
                EXPECT_GE (runs[0].ink.getX(), box.getX() - 1.0f) << where << ": its start is not in view";

                // Its end comes into view (for a short one: it is already).
                for (int tick = 0; tick < 2000 && line->is_scrolling() && line->scroll_offset < line->overflow(); ++tick)
                    line->scroll_tick();
                runs = drawn_in_line();
                ASSERT_EQ (runs.size(), 1u) << where;
                EXPECT_EQ (runs[0].text, text.removeCharacters (" ")) << where;
                EXPECT_LE (runs[0].ink.getRight(), box.getRight() + 1.0f) << where << ": its end never comes into view";
                line->on_message ({ text, true });
            }
        }
    }
}

// The message line lies at the bottom of the window, left-justified under the tooltip line, at
// the editor's smallest size, the three sizes of the interface menu (0.7, 1 and 1.3 of 800) and
// sizes between: a message of an undo is read at a glance there, on one line that does not
// scroll, its capitals as tall as the tooltips'.
TEST_F (ShippedEditorText, TheMessageLineLiesUnderTheTooltipLineAndHoldsAWholeMessage)
{
    auto* line = dynamic_cast<UserMessageWidget*> (widget ("user_message"));
    auto* tips = dynamic_cast<TextLabel*> (widget ("tooltips"));
    ASSERT_NE (line, nullptr);
    ASSERT_NE (tips, nullptr);
    const juce::String text = "Performed UNDO: Add module";
    for (const int height : { 400, 560, 600, 800, 1040 })
    {
        editor->setSize (juce::roundToInt (height * 1.35), height);
        pump_messages (100);
        processor->get_user_message()->show_message (text);
        pump_messages (20);
        // As the tooltip line shows it with the pointer over UNDO (its timer empties it otherwise).
        tips->set_text ("Click to UNDO the last action.");
        const auto where = juce::String (height) + " high";
        const auto line_area = editor->getLocalArea (line, line->getLocalBounds());
        const auto tips_area = editor->getLocalArea (tips, tips->getLocalBounds());

        EXPECT_GE (line_area.getY(), tips_area.getBottom())
            << where << ": the line " << line_area.toString() << " is not under the tooltips " << tips_area.toString();
        EXPECT_EQ (line_area.getX(), tips_area.getX()) << where;
        EXPECT_GE (line_area.getBottom(), editor->getHeight() - height / 40) << where << ": not in the bottom row";
        EXPECT_GE (line_area.getWidth(), editor->getWidth() / 2) << where;
        EXPECT_FALSE (line->is_scrolling()) << where << ": the message scrolls";

        const auto box = line_area.toFloat();
        std::vector<DrawnRun> in_line, in_tips;
        for (const auto& run : record (1.0f))
        {
            if (box.contains (run.clip.getCentre().toFloat()))
                in_line.push_back (run);
            if (tips_area.toFloat().contains (run.clip.getCentre().toFloat()))
                in_tips.push_back (run);
        }
        ASSERT_EQ (in_line.size(), 1u) << where;
        ASSERT_EQ (in_tips.size(), 1u) << where;
        EXPECT_EQ (in_line[0].text, text.removeCharacters (" ")) << where;
        EXPECT_FALSE (in_line[0].ellipsis) << where;
        EXPECT_GE (in_line[0].narrowest_scale, 0.99f) << where;
        EXPECT_LT (in_line[0].ink.getX() - box.getX(), 3.0f) << where << ": not left-justified, " << in_line[0].describe();
        EXPECT_LT (in_tips[0].ink.getX() - box.getX(), 3.0f)
            << where << ": the tooltips not left-justified, " << in_tips[0].describe();
        EXPECT_NEAR (in_line[0].font_height, in_tips[0].font_height, 1.0f) << where; // the two split the row to the pixel
        EXPECT_GE (in_line[0].font_height, 7.0f) << where;
    }
}

TEST_F (ShippedEditorText, ThePresetNameKeepsClearOfThePatchBarsIconsAtEveryEditorSize)
{
    struct Name
    {
        juce::String text;
        bool fits; // drawn whole and unsqueezed at every size
    };
    const Name names[] {
        { "RANDOM ROLLER", true },
        { "INIT", true },
        { "SLOW EVOLVING GLASS PAD WITH WARM CHORUS", false },
        { juce::String::repeatedString ("W", 40), false },
    };
    for (const auto& name : names)
    {
        ASSERT_LE (name.text.length(), 40);
        show ({ "scan_tab", {}, name.text });
        ASSERT_EQ (model().state->get_patch_name(), name.text);
        for (const int height : editor_heights())
        {
            editor->setSize (juce::roundToInt (height * 1.35), height);
            pump_messages (150);
            auto* bar = widget ("patch_layout");
            ASSERT_NE (bar, nullptr);
            const auto bar_area = editor->getLocalArea (bar, bar->getLocalBounds());
            for (const float scale : content_scales())
            {
                const auto where = name.text + ", " + juce::String (height) + " high @" + juce::String (scale) + "x";
                std::vector<DrawnRun> runs;
                for (const auto& run : record (scale))
                    if ((bar_area.toFloat() * scale).contains (run.clip.getCentre().toFloat()))
                        runs.push_back (run);
                const auto whole = name.text.removeCharacters (" ");
                const auto shown = std::find_if (runs.begin(), runs.end(), [&] (const DrawnRun& r) {
                    return r.text == whole
                        || (r.ellipsis && r.text.length() > 3
                            && whole.startsWith (r.text.upToFirstOccurrenceOf (".", false, false)));
                });
                ASSERT_TRUE (shown != runs.end()) << where << ": the name is not drawn on one line in the patch bar";
                EXPECT_GE (shown->narrowest_scale, 0.7f) << where << ": " << shown->describe();

                juce::StringArray faults;
                for (const auto& f : layout_faults (runs, window (scale), scale, drawn_controls (*editor, scale, bar)))
                    if (name.fits || ! (f.startsWith ("squeezed") || f.startsWith ("cut short")))
                        faults.add (f);
                EXPECT_TRUE (faults.isEmpty()) << where << ":\n" << faults.joinIntoString ("\n");
            }
        }
    }
}

// The top bar gives the preset's name the room the row has beside its buttons: a long name is
// shown far enough to tell it from its neighbours in a pack (here past "PAD WITH"), at its full
// height and cut with an ellipsis at its box's end.
TEST_F (ShippedEditorText, TheTopBarShowsALongPresetNameAsFarAsItsRoomHolds)
{
    const juce::String name = "SLOW EVOLVING GLASS PAD WITH WARM CHORUS";
    const juce::String must_show = "SLOW EVOLVING GLASS PAD WITH";
    show ({ "scan_tab", {}, name });
    for (const int height : editor_heights())
    {
        editor->setSize (juce::roundToInt (height * 1.35), height);
        pump_messages (150);
        auto* label = widget ("patch_name");
        ASSERT_NE (label, nullptr);
        const auto box = editor->getLocalArea (label, label->getLocalBounds());
        for (const float scale : content_scales())
        {
            const auto where = juce::String (height) + " high @" + juce::String (scale) + "x";
            const auto runs = record (scale);
            const auto shown = std::find_if (runs.begin(), runs.end(), [&] (const DrawnRun& r) {
                return (box.toFloat() * scale).contains (r.clip.getCentre().toFloat()) && r.text.startsWith ("SLOW");
            });
            ASSERT_TRUE (shown != runs.end()) << where << ": the name is not drawn in its box";
            const auto text = shown->text.upToFirstOccurrenceOf (".", false, false)
                                  .upToFirstOccurrenceOf (juce::String::charToString (0x2026), false, false);
            EXPECT_TRUE (text.startsWith (must_show.removeCharacters (" ")))
                << where << ": only " << shown->describe() << " in a box " << box.getWidth() << " px wide";
            EXPECT_GE (shown->font_height, 0.75f * (float) box.getHeight() * scale) << where << ": " << shown->describe();
            EXPECT_LE (shown->ink.getRight(), (float) (box.getRight() * scale) + 1.0f) << where << ": " << shown->describe();
        }
    }
}

// The longest names the save field takes (36 characters) and longer ones from elsewhere, in the
// browser's grid among short ones: each is drawn at the grid's own size, as INIT is, whole or
// cut after a whole word with an ellipsis (inside a word only when its first word alone is too
// wide), and the cell's tooltip holds the whole name.
TEST_F (ShippedEditorText, ALongPresetNameInTheBrowsersGridIsDrawnAtTheGridsSize)
{
    const juce::String names[] {
        "AUDIT THIRTY SIX CHARACTER NAME 0123",
        "AUDIT FORTY CHARACTER NAME 0123456789ABC",
        "SLOW EVOLVING GLASS PAD WITH WARM CHORUS",
        juce::String::repeatedString ("W", 36),
        "INIT",
    };
    show ({ "preset_dialog", {} });
    ASSERT_NE (shown_dialog, nullptr);
    PresetTableWidget* table = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
        if (auto* t = dynamic_cast<PresetTableWidget*> (&c))
            table = t;
        for (auto* child : c.getChildren())
            find (*child);
    };
    find (*shown_dialog);
    ASSERT_NE (table, nullptr);
    juce::Array<PresetInfo> list;
    for (const auto& name : names)
    {
        ASSERT_LE (name.length(), 40);
        auto info = std::make_shared<PresetInfo::Info>();
        info->name = name;
        info->file = juce::File ("/nowhere/" + juce::String (list.size()) + ".tsp");
        list.add (PresetInfo (info));
    }
    table->set_presets (list);
    // The grid paints through a cached image, which the recorder does not see into; it draws the
    // same without it.
    table->setBufferedToImage (false);

    // The run's text without its ellipsis, when it is the name whole or cut after a word.
    const auto cut_at_a_word = [] (const DrawnRun& run, const juce::String& name) {
        const auto whole = name.removeCharacters (" ");
        if (run.text == whole)
            return true;
        if (! run.ellipsis)
            return false;
        const auto shown = run.text.removeCharacters (juce::CharPointer_UTF8 ("\xe2\x80\xa6")).trimCharactersAtEnd (".");
        juce::String words;
        for (const auto& word : juce::StringArray::fromTokens (name, " ", {}))
            if ((words += word) == shown)
                return true;
        return ! name.containsChar (' ') && shown.isNotEmpty() && whole.startsWith (shown);
    };

    for (const int height : editor_heights())
    {
        editor->setSize (juce::roundToInt (height * 1.35), height);
        pump_messages (150);
        const auto grid = editor->getLocalArea (table, table->getLocalBounds());
        for (const float scale : content_scales())
        {
            const auto where = juce::String (height) + " high @" + juce::String (scale) + "x";
            const auto runs = record (scale);
            float init_height = 0.0f;
            for (const auto& run : runs)
                if (run.text == "INIT" && (grid.toFloat() * scale).contains (run.clip.getCentre().toFloat()))
                    init_height = run.font_height;
            ASSERT_GT (init_height, 0.0f) << where << ": the short name is not drawn in the grid";
            for (int i = 0; i < (int) std::size (names); ++i)
            {
                const auto& name = names[i];
                const auto shown = std::find_if (runs.begin(), runs.end(), [&] (const DrawnRun& r) {
                    const auto whole = name.removeCharacters (" ");
                    const auto text = r.text.removeCharacters (juce::CharPointer_UTF8 ("\xe2\x80\xa6")).trimCharactersAtEnd (".");
                    return (grid.toFloat() * scale).contains (r.clip.getCentre().toFloat())
                        && text.length() >= juce::jmin (whole.length(), 6) && whole.startsWith (text);
                });
                ASSERT_TRUE (shown != runs.end()) << where << ": " << name << " is not drawn in the grid";
                EXPECT_TRUE (cut_at_a_word (*shown, name)) << where << ": " << name << " drawn as " << shown->describe();
                EXPECT_NEAR (shown->font_height, init_height, 0.01f) << where << ": " << shown->describe();
                EXPECT_LE (shown->ink.getRight(), (float) shown->clip.getRight() + 1.0f) << where << ": " << shown->describe();
                auto* cell = dynamic_cast<Layoutable*> (table->get_cell_component (i));
                ASSERT_NE (cell, nullptr) << name;
                EXPECT_TRUE (cell->get_tooltip().contains (name)) << cell->get_tooltip();
            }
        }
    }
}

// The filter page's dials stand in columns of different heights; their captions are control
// labels all the same, drawn at one size of the type scale, not grown with their columns.
TEST_F (ShippedEditorText, TheFilterRowsDialCaptionsShareOneSize)
{
    show ({ "fil_tab", { { "fil_first_fil_on", 1.0f }, { "fil_second_fil_on", 1.0f }, { "fil_res_on", 1.0f } } });
    auto* row = widget ("fil_row");
    ASSERT_NE (row, nullptr);
    const auto runs = record (1.0f);

    std::map<juce::String, float> sizes;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        if (! c.isShowing())
            return;
        if (auto* dial = dynamic_cast<LabeledSlider*> (&c); dial != nullptr && dial->label != nullptr && dial->label->isShowing())
        {
            const auto box = editor->getLocalArea (dial->label.get(), dial->label->getLocalBounds());
            for (const auto& run : runs)
                if (box.contains (run.clip.getCentre()))
                    sizes[(dial->param != nullptr ? dial->param->def.id : juce::String ("?")) + " \"" + run.text + "\""] =
                        run.font_height;
            return;
        }
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (*row);
    float smallest = 1000.0f, largest = 0.0f;
    juce::String all;
    for (const auto& [dial, size] : sizes)
    {
        smallest = std::min (smallest, size), largest = std::max (largest, size);
        all << dial << " " << juce::String (size, 1) << " px\n";
    }
    ASSERT_GE (sizes.size(), 12u) << "the filter row's dial captions drawn:\n" << all;
    EXPECT_GE (smallest, 10.0f) << all;
    EXPECT_LE (largest, smallest * 1.1f) << all;
}

TEST_F (ShippedEditorText, DialsAndSwitchesThatReadTheSameCaptionSitUnderHeadingsThatTellThemApart)
{
    for (const auto& page : shown_pages())
    {
        show (page);
        auto* rows = widget ("main_rows");
        ASSERT_NE (rows, nullptr);
        const auto faults = twin_captions (*editor, *rows);
        EXPECT_TRUE (faults.isEmpty()) << page.show << ":\n" << faults.joinIntoString ("\n");
    }
}

} // namespace
} // namespace tessaron

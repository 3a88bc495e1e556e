// The design gallery's checks on the editor's own components: every page and dialog brought up
// by name, every module of the effect catalogue in the module row, every kit without an owner in
// the product in a test window at the size of its place (saved at scales 1 and 2 to
// test-artefacts/gallery/). Each component is painted on its own through a graphics context that
// notes the text and the raster images it draws: no text under 10 px at scale 1, no image
// enlarged at scale 2, and no design fault in the log. Runs as a CTest case on a display of its
// own (ui.OwnDisplay.DesignGallery).

#include "ui/pages/EditorPagesFixture.h"
#include "support/BuildPaths.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "support/DesignLogLines.h"
#include "ui/framework/kit/BuiltinWidgets.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/framework/kit/Resources.h"
#include "ui/pages/blocks/BlockWidget.h"
#include "ui/pages/blocks/BlockWidgetFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <cxxabi.h>
#include <cstdlib>
#include <set>
#include <typeinfo>

namespace tessaron
{
namespace
{

/** A software renderer that notes the height of every glyph it draws and the size of every raster
    image, both in device pixels. */
class NotingContext : public juce::LowLevelGraphicsContext
{
public:
    NotingContext (const juce::Image& target, float scale)
        : inner (target)
    {
        inner.addTransform (juce::AffineTransform::scale (scale));
    }

    struct DrawnImage
    {
        int source_w = 0, source_h = 0;
        float drawn_w = 0, drawn_h = 0;
    };

    float smallest_text = 1.0e9f;
    juce::String smallest_font;
    std::vector<DrawnImage> images;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> p) override { inner.setOrigin (p); }
    void addTransform (const juce::AffineTransform& t) override { inner.addTransform (t); }
    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }
    void saveState() override { inner.saveState(); }
    void restoreState() override { inner.restoreState(); }
    void beginTransparencyLayer (float opacity) override { inner.beginTransparencyLayer (opacity); }
    void endTransparencyLayer() override { inner.endTransparencyLayer(); }
    void setFill (const juce::FillType& f) override { inner.setFill (f); }
    void setOpacity (float o) override { inner.setOpacity (o); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override { inner.fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { inner.fillRect (r); }
    void fillRectList (const juce::RectangleList<float>& r) override { inner.fillRectList (r); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.fillPath (p, t); }
    void drawLine (const juce::Line<float>& l) override { inner.drawLine (l); }
    void setFont (const juce::Font& f) override { inner.setFont (f); }
    const juce::Font& getFont() override { return inner.getFont(); }

    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        const auto device = inner.getPhysicalPixelScaleFactor();
        images.push_back ({ image.getWidth(), image.getHeight(),
                            (float) image.getWidth() * std::hypot (t.mat00, t.mat10) * device,
                            (float) image.getHeight() * std::hypot (t.mat01, t.mat11) * device });
        inner.drawImage (image, t);
    }

    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        const auto& font = inner.getFont();
        const auto height = font.getHeight() * std::hypot (t.mat01, t.mat11) * inner.getPhysicalPixelScaleFactor();
        if (height < smallest_text)
        {
            smallest_text = height;
            smallest_font = font.toString();
        }
        inner.drawGlyph (glyph, t);
    }

private:
    juce::LowLevelGraphicsSoftwareRenderer inner;
};

/** A component's class without its namespace, its id or name and the first named parent: the
    same place on every page and at every size. The number in an id the reader made up ("VL_12_")
    counts the lines read before in the process, so it stands as "#". */
juce::String place_of (const juce::Component& c)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle (typeid (c).name(), nullptr, nullptr, &status);
    const juce::String type = status == 0 && demangled != nullptr ? juce::String (demangled) : juce::String (typeid (c).name());
    std::free (demangled);

    juce::String name = c.getComponentID().isNotEmpty() ? c.getComponentID() : c.getName();
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (p->getName().isNotEmpty())
        {
            name << " in " << p->getName();
            break;
        }
    const auto place = std::regex_replace (name.toStdString(), std::regex ("_[0-9]+_"), "_#_");
    return type.fromLastOccurrenceOf ("::", false, false) + " '" + juce::String (place) + "'";
}

juce::String where (const juce::Component& c)
{
    return place_of (c) + " " + c.getBounds().toString();
}

/** What the gallery finds on components: texts under 10 px at scale 1, raster images enlarged at
    scale 2. Each component is painted alone (its children follow), so what it draws is its own. */
struct Findings
{
    juce::StringArray small_texts, enlarged_images;
    int painted = 0, texts = 0, images = 0;

    void look_at (juce::Component& c, float scale)
    {
        if (! c.isVisible() || c.getWidth() <= 0 || c.getHeight() <= 0)
            return;

        juce::Image target (juce::Image::ARGB, (int) std::ceil ((float) c.getWidth() * scale),
                            (int) std::ceil ((float) c.getHeight() * scale), true, juce::SoftwareImageType());
        NotingContext context (target, scale);
        {
            juce::Graphics g (context);
            c.paint (g);
            c.paintOverChildren (g);
        }

        if (scale == 1.0f)
        {
            ++painted;
            // A placeholder's caption names a widget not built yet: it is no text of the design.
            if (context.smallest_text < 1.0e9f && dynamic_cast<PlaceholderWidget*> (&c) == nullptr)
            {
                ++texts;
                if (context.smallest_text < 9.99f)
                    small_texts.addIfNotAlreadyThere (where (c) + ": text of " + juce::String (context.smallest_text, 1) + " px");
            }
        }
        else
        {
            for (const auto& image : context.images)
            {
                ++images;
                if (image.drawn_w > (float) image.source_w + 1.0f || image.drawn_h > (float) image.source_h + 1.0f)
                    enlarged_images.addIfNotAlreadyThere (
                        where (c) + ": image of " + juce::String (image.source_w) + " x " + juce::String (image.source_h)
                        + " drawn at " + juce::String (image.drawn_w, 0) + " x " + juce::String (image.drawn_h, 0));
            }
        }

        for (auto* child : c.getChildren())
            look_at (*child, scale);
    }
};

/** The windows of the process on the screen: the editor's and the alerts'. */
juce::Array<juce::Component*> desktop_windows()
{
    juce::Array<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
            windows.add (window);
    return windows;
}

/** How often the editor's widgets look at what they show (a source page at its kind, a module at
    its values): each has a timer of its own of this period. */
constexpr int widget_timer_ms = 50;

/** Runs the message loop until the editor has taken in what was just asked of it: each widget's
    timer run once, then the messages posted so far delivered and those their handlers posted;
    `cap_ms` at most. The gallery paints the components itself, so what it reads is their state,
    not the screen. */
void take_in (int cap_ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + cap_ms;
    const auto left = [&] { return juce::jmax (0, (int) (end - juce::Time::getMillisecondCounterHiRes())); };
    test::pump_messages (juce::jmin (widget_timer_ms, left()));
    for (int round = 0; round < 2; ++round)
        test::deliver_posted_messages (left() / test::wait_scale);
}

juce::File gallery_folder()
{
    auto folder = tessaron::test::test_data_default().getSiblingFile ("test-artefacts").getChildFile ("gallery");
    folder.createDirectory();
    return folder;
}

void keep (const juce::Image& image, const juce::String& name)
{
    auto file = gallery_folder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

struct DesignGallery : test::EditorPages
{
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";
    }

    /** Looks at the given windows (all on the screen when none are given) under the page's
        name: at scale 1 for the texts, then with the whole desktop at scale 2 (as on a screen of
        twice the density, which the widgets see) for the images. A place found on several pages
        is reported once, with the first. */
    void look (const juce::String& page, juce::Array<juce::Component*> windows = {})
    {
        take_in (150);
        if (windows.isEmpty())
            windows = desktop_windows();

        Findings now;
        for (auto* window : windows)
            now.look_at (*window, 1.0f);

        // The windows keep their size in their own units, so the layout stays as it was.
        juce::Array<juce::Rectangle<int>> sizes;
        for (auto* window : windows)
            sizes.add (window->getBounds());
        const auto resize = [&] {
            for (int i = 0; i < windows.size(); ++i)
                windows[i]->setSize (sizes[i].getWidth(), sizes[i].getHeight());
            take_in (150);
        };
        juce::Desktop::getInstance().setGlobalScaleFactor (2.0f);
        resize();
        for (auto* window : windows)
            now.look_at (*window, 2.0f);
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        resize();

        for (const auto& line : now.small_texts)
        {
            const auto place = line.upToFirstOccurrenceOf ("' ", true, false).trimEnd();
            if (! seen.contains (place) && (seen.add (place), true))
                findings.small_texts.add (page + ": " + line);
        }
        for (const auto& line : now.enlarged_images)
            if (! seen.contains (line) && (seen.add (line), true))
                findings.enlarged_images.add (page + ": " + line);

        const auto log_text = log.file.loadFileAsString();
        for (const auto& line : test::design_fault_lines (log_text.substring (log_read)))
        {
            faults.add (page + ": " + line);
        }
        log_read = log_text.length();

        findings.painted += now.painted;
        findings.texts += now.texts;
        findings.images += now.images;
        ++pages;
    }

    void show (const juce::String& name)
    {
        EXPECT_TRUE (ui().show_named (name)) << name;
        look (name);
    }

    void close_dialogs()
    {
        ui().close_preset_dialog();
        ui().save_preset_dialog.reset();
        ui().file_exists_dialog.reset();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                alert->exitModalState (0);
        take_in (100);
    }

    void expect_no_findings()
    {
        EXPECT_TRUE (findings.small_texts.isEmpty())
            << findings.small_texts.size() << " places draw text under 10 px at scale 1:\n"
            << findings.small_texts.joinIntoString ("\n");
        EXPECT_TRUE (findings.enlarged_images.isEmpty()) << "raster images drawn larger than their source at scale 2:\n"
                                                         << findings.enlarged_images.joinIntoString ("\n");
        EXPECT_TRUE (faults.isEmpty()) << "the log holds design faults:\n" << faults.joinIntoString ("\n");
    }

    Findings findings;
    juce::StringArray seen, faults;
    int log_read = 0;
    int pages = 0;
};

TEST (DesignGalleryNoting, TheContextNotesTheSmallestTextAndTheImagesAsDrawnOnTheDevice)
{
    struct Case
    {
        float scale, font_height, image_scale;
        float text, image_w;
    };
    for (const auto& c : { Case { 1.0f, 9.0f, 1.0f, 9.0f, 32.0f }, Case { 1.0f, 12.0f, 0.5f, 12.0f, 16.0f },
                           Case { 2.0f, 9.0f, 1.0f, 18.0f, 64.0f }, Case { 2.0f, 12.0f, 0.25f, 24.0f, 16.0f } })
    {
        juce::Image target (juce::Image::ARGB, 200, 200, true, juce::SoftwareImageType());
        juce::Image picture (juce::Image::ARGB, 32, 32, true, juce::SoftwareImageType());
        NotingContext context (target, c.scale);
        {
            juce::Graphics g (context);
            g.setFont (juce::Font (c.font_height));
            g.drawText ("Ag", 0, 0, 80, 30, juce::Justification::centred);
            g.setFont (juce::Font (c.font_height + 4.0f));
            g.drawText ("Ag", 0, 30, 80, 30, juce::Justification::centred);
            g.drawImageTransformed (picture, juce::AffineTransform::scale (c.image_scale));
        }
        EXPECT_NEAR (context.smallest_text, c.text, 0.01f);
        ASSERT_EQ (context.images.size(), 1u);
        EXPECT_NEAR (context.images[0].drawn_w, c.image_w, 0.01f);
        EXPECT_NEAR (context.images[0].drawn_h, c.image_w, 0.01f);
    }
}

TEST_F (DesignGallery, EveryPageAndDialogKeepsItsTextsLegibleAndItsImagesUnenlarged)
{
    look ("main");
    for (const auto* tab : { "seq_tab", "scan_tab", "fil_tab", "fx1_tab", "MAIN_ADSR_tab" })
        show (tab);

    // The universal sources as LFO, envelope, random, MIDI, keyboard and function pages.
    for (int kind = 0; kind < 6; ++kind)
    {
        const int n = 1 + kind % 5;
        param ("uni" + juce::String (n) + "_type")->set_value ((float) kind);
        take_in (150);
        show ("UNI_" + juce::String (n) + "_tab");
    }

    for (const auto& dialog : TheUi::dialog_names())
    {
        show (dialog);
        close_dialogs();
    }

    // Every kind of the effect catalogue in the module row, five at a time.
    juce::StringArray kinds;
    for (const auto& block : model().fx_chain->instances)
        if (block != nullptr && block->instance == 1)
            kinds.addIfNotAlreadyThere (block->name);
    ASSERT_GT (kinds.size(), 5);

    for (int first = 0; first < kinds.size(); first += 5)
    {
        model().fx_strip->remove_all_modules();
        for (int i = first; i < std::min (first + 5, kinds.size()); ++i)
            for (const auto& block : model().fx_chain->instances)
                if (block != nullptr && block->name == kinds[i] && block->instance == 1)
                    model().fx_strip->add_module (*block);
        take_in (300);
        show ("fx1_tab");
    }

    std::cout << "gallery: " << pages << " pages, " << findings.painted << " components painted, " << findings.texts
              << " with text, " << findings.images << " raster images drawn at scale 2\n";
    EXPECT_GT (findings.texts, 100);
    expect_no_findings();
}

/** The lines of a kit in the embedded layout text, from its NL line to the next kit's. */
juce::Array<LayoutLine> kit_lines (const juce::String& kit_id)
{
    int size = 0;
    const char* data = get_named_resource ("Layout_cpp", size);
    juce::MemoryInputStream input (data, (size_t) size, false);
    const auto lines = LayoutReader::read_description (input);

    juce::Array<LayoutLine> found;
    bool inside = false;
    for (const auto& line : lines)
    {
        const bool kit_start = line.tokens[0] == "_" && line.tokens[1] == "NL" && line.tokens[2] == "=";
        if (kit_start)
            inside = line.tokens[3] == kit_id;
        else if (inside)
            found.add (line);
    }
    return found;
}

/** Every kit id of the embedded layout text, in order. */
juce::StringArray all_kit_ids()
{
    int size = 0;
    const char* data = get_named_resource ("Layout_cpp", size);
    juce::MemoryInputStream input (data, (size_t) size, false);
    juce::StringArray ids;
    for (const auto& line : LayoutReader::read_description (input))
        if (line.tokens[0] == "_" && line.tokens[1] == "NL" && line.tokens[2] == "=")
            ids.add (line.tokens[3]);
    return ids;
}

/** What a kit's owner gives the kit before it is built, stood in for: every named layout the text
    takes (as a layout) and every plain id (as a placeholder). */
void add_owner_stand_ins (UiKit& kit, PluginUi& editor, const juce::String& kit_id)
{
    static const juce::StringArray containers { "VL", "HL", "TL", "SVL", "SHL", "LL", "FPL", "ArcLayout", "VFDL", "HFDL" };

    for (const auto& line : kit_lines (kit_id))
    {
        const auto& t = line.tokens;
        if (t[1] == "NL" && t[2] == "=" && kit.find_component (t[3]) == nullptr)
            kit.add_component (t[3], new V_Layout (&editor, LayoutMargins {}), true);
        else if (t[2] != "=" && t[1] != "NL" && ! containers.contains (t[1])
                 && ! editor.layout_reader->widget_names.contains (t[1]) && kit.find_component (t[1]) == nullptr)
            kit.add_component (t[1], new PlaceholderWidget (&editor, t[1]), true);
    }
}

/** A module of no kind of the catalogue: it gives its widget the stand-ins of the kit's owner. */
struct StandInBlock : VoiceBlock
{
    StandInBlock (PluginUi& ui, const juce::String& kit_id)
        : VoiceBlock ("fx1_stand_in", "stand_in", "StandIn", kit_id, kit_id, 1, 500, "", -1, "", juce::StringArray(),
                      juce::StringArray(), nullptr),
          editor (ui),
          kit_name (kit_id)
    {
    }

    ParamSpecList get_param_defs() const override { return {}; }
    ExtraProperties get_extra_properties() const override { return {}; }
    void add_extra_widgets (UiKit& kit, juce::Component&) override { add_owner_stand_ins (kit, editor, kit_name); }

    PluginUi& editor;
    juce::String kit_name;
};

TEST_F (DesignGallery, EveryKitWithoutAnOwnerShowsInATestWindowAtTheSizeOfItsPlace)
{
    // The kits the product builds: the editor, its dialogs, the source pages, the sequencer, and
    // the modules of the catalogue.
    std::set<juce::String> owned { "plugin_ui",         "FileExistsDialog", "PresetDialog",     "SavePresetDialog",
                                   "mod_src_uni_page",  "mod_src_cfo_page", "adsr_page",        "mod_src_rnd_page",
                                   "mod_src_midi_page", "mod_src_kbd_page", "mod_src_fun_page", "sequencer_widget" };
    auto factory = std::make_shared<BlockWidgetFactory> (model().fx_chain);
    for (const auto& block : model().fx_chain->instances)
        if (block != nullptr)
            owned.insert (factory->get_uikit_name (*block));

    // The places: a module's slot in the module row, the source page area, a modulation slot.
    ASSERT_TRUE (ui().show_named ("fx1_tab"));
    take_in (100);
    auto* strip = widget ("fx1_strip");
    auto* pages_area = widget ("uni_tabs");
    auto* slot = widget ("EXP_1_lo");
    ASSERT_TRUE (strip != nullptr && pages_area != nullptr && slot != nullptr);
    const juce::Rectangle<int> module_place (0, 0, strip->getWidth() / 5, strip->getHeight());

    int shown = 0;
    juce::StringArray kits_shown;
    for (const auto& kit_id : all_kit_ids())
    {
        if (owned.count (kit_id) > 0)
            continue;

        SCOPED_TRACE (kit_id.toStdString());
        std::unique_ptr<juce::Component> content;
        std::unique_ptr<UiKit> kit;
        juce::Rectangle<int> place;

        if (kit_id.startsWith ("mod_src_"))
            place = pages_area->getLocalBounds();
        else if (kit_id.endsWith ("mod_item"))
            place = slot->getLocalBounds();
        else
            place = module_place;

        if (kit_id.startsWith ("mod_src_") || kit_id.endsWith ("mod_item"))
        {
            auto* root = new V_Layout (&ui(), LayoutMargins {});
            kit = std::make_unique<UiKit> (kit_id);
            kit->add_component (kit_id, root, false);
            add_owner_stand_ins (*kit, ui(), kit_id);
            content.reset (root);
            ui().layout_reader->build_kit (*kit);
        }
        else
        {
            // A module kit: the product's module widget, on a stand-in module.
            content.reset (new BlockWidget (&ui(), kit_id, kit_id, true, std::make_shared<StandInBlock> (ui(), kit_id), factory));
        }

        test::TestWindow window (place.getWidth(), place.getHeight());
        window.addAndMakeVisible (*content);
        content->setBounds (place.withZeroOrigin());
        take_in (100);

        keep (window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f), "kit_" + kit_id + "@1x");
        keep (window.createComponentSnapshot (window.getLocalBounds(), true, 2.0f), "kit_" + kit_id + "@2x");
        look (kit_id, { &window });
        kits_shown.add (kit_id);
        ++shown;

        window.removeChildComponent (content.get());
        if (kit != nullptr)
            ui().layout_reader->remove_kit (kit.get());
        content.reset();
        kit.reset();
    }

    std::cout << "gallery: " << shown << " kits without an owner: " << kits_shown.joinIntoString (", ") << "\n";
    EXPECT_GT (shown, 0);
    expect_no_findings();
}

} // namespace
} // namespace tessaron

/*
 * Drives a drop zone through drags by calling its drag handlers directly, with no host or mouse
 * involved, and checks what becomes of its children, its text and the editor's drag flag. The
 * fixture's callbacks record what the zone offers for acceptance and what it hands over at the
 * end, so a test can tell a refused drag from one that was never judged. File drags, text drags
 * from a host and drags from inside the editor share the same sequence: enter, then exit or drop.
 * The text reader that turns dragged text into a file list is also tested alone, without a zone or
 * an editor.
 */
#include "foundation/app/TheLog.h"
#include "support/TempFolder.h"
#include "ui/UiTestSupport.h"
#include "ui/framework/layout/FileDropLayout.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

using test::Box;
using DropLayout = FileDropLayout<V_Layout>;

/** A drop zone with two children, the second hidden before any drag, accepting ".wav" files. */
struct FileDrops : test::EditorFixture
{
    FileDrops()
    {
        drop.add_child (&shown, true);
        drop.add_child (&hidden, true);
        // Hidden after it was added, so that the two children start in different states. That lets
        // a test tell a zone left alone from one whose drag has ended, since the end of a drag
        // shows both.
        hidden.setVisible (false);
        drop.setBounds (0, 0, 200, 50);
        drop.text = "DROP HERE";

        drop.accept_files = [this] (const juce::StringArray& files) {
            // Written as count, colon, then the paths, so that one empty path ("1:") and an empty
            // list ("0:") stay distinguishable; the joined paths alone would be an empty string
            // for both.
            offered.add (juce::String (files.size()) + ":" + files.joinIntoString ("|"));
            return ! files.isEmpty() && files[0].endsWith (".wav");
        };
        drop.on_files_dropped = [this] (const juce::StringArray& files) { dropped.addArray (files); };
    }

    // Not the opposite of children_hidden(): with one child shown and the other hidden, as before
    // a drag, both return false.
    bool children_visible() const { return shown.isVisible() && hidden.isVisible(); }
    bool children_hidden() const { return ! shown.isVisible() && ! hidden.isVisible(); }

    // Declared before the boxes, so it is constructed before them and destroyed after them.
    DropLayout drop { editor.get(), {} };
    Box shown { editor.get() };
    Box hidden { editor.get() };
    juce::StringArray offered;
    juce::StringArray dropped;
};

// Calls enter, exit and drop even though interest was denied, so each handler has to cope with a
// refused list itself. The second child staying hidden shows that the exit did not run the
// restoring step of an accepted drag.
TEST_F (FileDrops, RejectedDragChangesNothing)
{
    const juce::StringArray files ({ "/tmp/a.png" });

    EXPECT_FALSE (drop.isInterestedInFileDrag (files));
    drop.fileDragEnter (files, 1, 1);
    drop.fileDragExit (files);
    drop.filesDropped (files, 1, 1);

    EXPECT_TRUE (shown.isVisible());
    EXPECT_FALSE (hidden.isVisible());
    EXPECT_FALSE (drop.drag_over);
    EXPECT_FALSE (editor->file_drag_active);
    EXPECT_TRUE (dropped.isEmpty());
}

TEST_F (FileDrops, AcceptedDragHidesChildrenShowsItsTextAndLeavesEveryChildVisible)
{
    const juce::StringArray files ({ "/tmp/a.wav" });
    drop.files_text = [] (const juce::StringArray& f) { return "LOAD " + juce::File (f[0]).getFileName(); };

    drop.fileDragEnter (files, 1, 1);
    EXPECT_TRUE (children_hidden());
    EXPECT_TRUE (drop.drag_over);
    EXPECT_TRUE (editor->file_drag_active);
    EXPECT_EQ (drop.drag_text, "LOAD a.wav");

    drop.fileDragExit (files);
    EXPECT_TRUE (children_visible()) << "also the child hidden before the drag";
    EXPECT_FALSE (drop.drag_over);
    EXPECT_FALSE (editor->file_drag_active);
    EXPECT_EQ (drop.drag_text, "");
}

// No fileDragExit follows the drop here, so the drop itself has to bring the children back and
// clear the editor's flag.
TEST_F (FileDrops, DropHandsTheFilesOverAndEndsTheDrag)
{
    const juce::StringArray files ({ "/tmp/a.wav", "/tmp/b.wav" });
    drop.fileDragEnter (files, 1, 1);
    drop.filesDropped (files, 1, 1);

    EXPECT_EQ (dropped, files);
    EXPECT_TRUE (children_visible());
    EXPECT_FALSE (editor->file_drag_active);
}

TEST_F (FileDrops, DropZoneShowsTheTextOrTheDragTextInItsBox)
{
    const juce::StringArray files ({ "/tmp/a.wav" });

    auto paint = [this] {
        // Starts out fully transparent, so a pixel the zone leaves unpainted differs from its fill
        // colour.
        juce::Image image (juce::Image::ARGB, drop.getWidth(), drop.getHeight(), true);
        juce::Graphics g (image);
        drop.paint (g);
        return image;
    };

    auto text_pixels = [] (const juce::Image& image) {
        int n = 0;

        // Counts whatever is not exactly the fill colour, blended glyph edges and unpainted pixels
        // included. A count of zero therefore also means that the fill covers the whole zone.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getARGB() != 0xff00c000u)
                    ++n;

        return n;
    };

    drop.fileDragEnter (files, 1, 1);
    const auto with_text = paint();
    test::keep_artefact (with_text, "drop_zone_text");
    EXPECT_EQ (with_text.getPixelAt (0, 0).getARGB(), 0xff00c000u) << "filled with drop_zone_clr";
    EXPECT_GT (text_pixels (with_text), 0) << "with no files_text, text is shown";

    // The drag is still on, so this also shows that a text changed during a drag takes effect at
    // the next paint.
    drop.text = {};
    EXPECT_EQ (text_pixels (paint()), 0);

    // The painter sets no colour of its own: its square shows which colour is already selected
    // when it is called. The pixel at (100, 25) lies outside the square and shows that the
    // background is filled all the same.
    drop.paint_drop_zone = [] (juce::Graphics& g, DropLayout&) { g.fillRect (0, 0, 5, 5); };
    const auto custom = paint();
    EXPECT_EQ (custom.getPixelAt (1, 1).getARGB(), 0xff909090u) << "in text_clr";
    EXPECT_EQ (custom.getPixelAt (100, 25).getARGB(), 0xff00c000u);

    // The expected boxes keep the full height and fit a side margin of a fifth of the width times
    // the factor: 200 * 0.15 / 5 = 6, leaving 188. With 201 and 1.0 the margin is 40.2 and the
    // rest 120.6, expected as 40 and 120, so fractions are cut, not rounded.
    EXPECT_EQ (drop_zone_text_box (200, 50, 0.15f), juce::Rectangle<int> (6, 0, 188, 50));
    EXPECT_EQ (drop_zone_text_box (200, 50, 0.0f), juce::Rectangle<int> (0, 0, 200, 50));
    EXPECT_EQ (drop_zone_text_box (201, 30, 1.0f), juce::Rectangle<int> (40, 0, 120, 30));
}

//==============================================================================
struct RegionText
{
    const char* what;
    juce::String text;
    juce::StringArray files;
};

// Text that yields no name is expected to give a list holding one empty string, not an empty list.
// The last case is well formed and names a file, so only its length can explain the empty path.
TEST (DragTextReader, RegionXmlGivesItsFileNameOrOneEmptyPath)
{
    const juce::String nested = juce::String::repeatedString ("<a>", 4000) + juce::String::repeatedString ("</a>", 4000);

    const RegionText cases[] = {
        { "a region", "<vst-xml><region><filename>/audio/take 1.wav</filename></region></vst-xml>", { "/audio/take 1.wav" } },
        { "names in any case", "<VST-XML><Region><FileName>C:\\a.wav</FileName></Region></VST-XML>", { "C:\\a.wav" } },
        { "the first region",
          "<vst-xml><region><filename>1.wav</filename></region><region><filename>2.wav</filename></region></vst-xml>",
          { "1.wav" } },
        { "no filename", "<vst-xml><region><name>x</name></region></vst-xml>", { "" } },
        { "another root", "<other><region><filename>1.wav</filename></region></other>", { "" } },
        { "malformed", "<vst-xml><region><filename>1.wav</region>", { "" } },
        { "not xml", "just some text", { "" } },
        { "deep nesting", nested, { "" } },
        { "too long to parse",
          "<vst-xml><region><filename>1.wav</filename></region>" + juce::String::repeatedString (" ", 20000) + "</vst-xml>",
          { "" } },
    };

    DragTextReader reader;
    reader.is_region_xml_host = [] { return true; };

    for (const auto& c : cases)
        EXPECT_EQ (reader.files_from_drag_text (c.text), c.files) << c.what;
}

TEST (DragTextReader, OtherHostsGiveNoFilesAndOneShortLogLinePerDraggedText)
{
    test::TempFolder temp;
    const auto log_file = temp / "log.txt";
    TheLog logger (log_file, "Test Host");

    DragTextReader reader;
    reader.is_region_xml_host = [] { return false; };
    reader.host_description = [] { return juce::String ("Some Host"); };

    const auto long_text = juce::String::repeatedString ("x", 5000);

    // The same text is read repeatedly, as during one drag, and may add only one line to the log.
    for (int call = 0; call < 20; ++call)
        EXPECT_TRUE (reader.files_from_drag_text (long_text).isEmpty());

    reader.drag_ended();
    reader.files_from_drag_text ("short");

    juce::StringArray lines;
    lines.addLines (log_file.loadFileAsString());
    lines.removeEmptyStrings();
    const auto unknown = [&lines] {
        juce::StringArray found;

        for (const auto& l : lines)
            if (l.contains ("Unknown DnD:"))
                found.add (l);

        return found;
    }();

    // Stops the test on a wrong count, because the checks below index both entries.
    ASSERT_EQ (unknown.size(), 2);
    EXPECT_TRUE (unknown[0].contains ("Unknown DnD: " + juce::String::repeatedString ("x", 200) + "... Some Host"));
    // Together with the check above, this pins the cut at exactly 200 characters: a 201st would
    // make this one fail.
    EXPECT_FALSE (unknown[0].contains (juce::String::repeatedString ("x", 201)));
    EXPECT_TRUE (unknown[1].contains ("Unknown DnD: short Some Host"));
}

TEST_F (FileDrops, HostTextDragOfARegionBehavesLikeAFileDrag)
{
    drop.drag_text_reader.is_region_xml_host = [] { return true; };
    const juce::String region ("<vst-xml><region><filename>/audio/a.wav</filename></region></vst-xml>");
    const juce::String no_file ("<vst-xml><region></region></vst-xml>");

    // The region has no filename, so the reader gives one empty path. The fixture's accept_files
    // is asked, finds no ".wav" ending and refuses.
    EXPECT_FALSE (drop.isInterestedInTextDrag (no_file));
    EXPECT_EQ (offered[offered.size() - 1], "1:") << "one empty path is offered";

    drop.textDragEnter (no_file, 1, 1);
    EXPECT_FALSE (drop.drag_over);

    EXPECT_TRUE (drop.isInterestedInTextDrag (region));
    drop.textDragEnter (region, 1, 1);
    EXPECT_TRUE (children_hidden());
    drop.textDropped (region, 1, 1);
    EXPECT_EQ (dropped, juce::StringArray ({ "/audio/a.wav" }));
    EXPECT_TRUE (children_visible());

    drop.drag_text_reader.is_region_xml_host = [] { return false; };
    // The same text was accepted a moment ago; now the list is empty, and accept_files returns
    // false before it looks at a first entry.
    EXPECT_FALSE (drop.isInterestedInTextDrag (region));
    EXPECT_EQ (offered[offered.size() - 1], "0:") << "an empty list in other hosts";
}

//==============================================================================
struct Partner : FileDropPartner
{
    void on_partner_drag_enter (const juce::DragAndDropTarget::SourceDetails&) override { ++enters; }
    void on_partner_drag_exit (const juce::DragAndDropTarget::SourceDetails&) override { ++exits; }
    int enters = 0;
    int exits = 0;
};

TEST_F (FileDrops, InternalDragsShowTheSourceTextAndTellThePartner)
{
    Partner partner;
    drop.partner = &partner;
    Box source (editor.get());
    const juce::DragAndDropTarget::SourceDetails accepted ("preset", &source, {});
    const juce::DragAndDropTarget::SourceDetails refused ("other", &source, {});

    drop.accept_source = [] (const juce::DragAndDropTarget::SourceDetails& d) { return d.description == "preset"; };
    drop.source_text = [] (const juce::DragAndDropTarget::SourceDetails&) { return juce::String ("MOVE"); };
    int source_drops = 0;
    drop.on_source_dropped = [&source_drops] (const juce::DragAndDropTarget::SourceDetails&) { ++source_drops; };

    drop.itemDragEnter (refused);
    EXPECT_FALSE (drop.drag_over);
    // Told although this zone refused the drag, so being told says nothing about acceptance here.
    EXPECT_EQ (partner.enters, 1) << "the partner judges for itself";

    drop.itemDragEnter (accepted);
    EXPECT_TRUE (children_hidden());
    EXPECT_EQ (drop.drag_text, "MOVE");
    EXPECT_FALSE (editor->file_drag_active) << "only file drags set the editor's flag";

    drop.itemDropped (accepted);
    EXPECT_EQ (source_drops, 1);
    EXPECT_TRUE (children_visible());
    // No itemDragExit was sent, so the drop itself tells the partner that the drag is over.
    EXPECT_EQ (partner.exits, 1);

    // A layout told as a partner with no accept_source of its own stays idle.
    DropLayout second (editor.get(), {});
    Box child (editor.get());
    second.add_child (&child, true);
    // Called directly, as a partnered zone would do it, with the source that the first zone
    // accepted.
    second.on_partner_drag_enter (accepted);
    EXPECT_FALSE (second.drag_over);
    EXPECT_TRUE (child.isVisible());
}

} // namespace
} // namespace tessaron

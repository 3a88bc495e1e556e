/*
 * Exercises the colour registry at three levels: parsing text, looking names up directly or
 * through a NamedColour, and replacing the table from a file through ColourRegistryUpdater. The
 * registry is static state shared by the tests, so each one that reads colours first fills or
 * clears it. The generation counter ties the levels together: a parse raises it by one, a
 * NamedColour records the one it resolved against, and a refused file must leave it alone. Log
 * output is checked along with the colours, since a miss, a refused file and a look-up off the
 * message thread each write lines.
 */
#include "ui/framework/kit/ColourTestSupport.h"

#include "ui/framework/kit/ColourRegistry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <unistd.h>

namespace tessaron
{
namespace
{

using test::set_colours;
// Stands for a name that was defined but whose value could not be resolved. It is also the default
// of a NamedColour built without one, and the answer to an unknown name in high contrast.
constexpr ColourRegistry::ARGB registry_red = 0xffff0000u;

// Each case parses its text into an empty registry and reads one name.
TEST (ColourParsing, EachLineGivesItsColourTheMissingRedOrNothing)
{
    // A missing entry is stored under its name, with red as its colour, while a skipped line
    // stores nothing at all.
    enum Outcome { colour, missing, skipped };

    struct Case
    {
        const char* text;
        const char* name;
        Outcome outcome;
        // Read for the colour outcome only; the other rows put 0 here.
        ColourRegistry::ARGB argb;
    };

    // A value that is not a colour but is spelled like a name counts as an alias. So seven or nine
    // digits, or a capital 0X, end as an unknown name and give red, while "not a name" has spaces
    // and drops the whole line. Aliases are looked up as their line is read: "a" above "c = a"
    // gives 0x11223344, below it gives red.
    const Case cases[] = {
        { "shade1      = 0xff1f1f1f", "shade1", colour, 0xff1f1f1fu },
        { "c = ff1f1f1f", "c", colour, 0xff1f1f1fu },
        { "c = 0Xff1f1f1f", "c", missing, 0 },
        { "c = 0xff1f1f1", "c", missing, 0 },
        { "c = ff1f1f1", "c", missing, 0 },
        { "c = 0xff1f1f1f1", "c", missing, 0 },
        { "a = 0x11223344\nc = a", "c", colour, 0x11223344u },
        { "c = a\na = 0x11223344", "c", missing, 0 },
        { "lila_soft = 0xFF989FFA\nacc_3   = lila_soft //  0xffFFB076", "acc_3", colour, 0xff989ffau },
        { "acc_2 = 0xFF6CF6E5\nfil_clr=acc_2", "fil_clr", colour, 0xff6cf6e5u },
        { "mod_normal = 0xff000001\nmod_normal = 0xff000002", "mod_normal", colour, 0xff000002u },
        // Eight hexadecimal digits are a colour even where a name of that spelling exists.
        { "deadbeef = 0xff000001\nc = deadbeef", "c", colour, 0xdeadbeefu },
        // Redefining a target does not reach back into an alias read before.
        { "a = 0x11111111\nc = a\na = 0x22222222", "c", colour, 0x11111111u },
        { "a = 0x11111111\nc = a\na = 0x22222222", "a", colour, 0x22222222u },
        { "x = 0x11111111\n= 0xff000001", "", skipped, 0 },
        { "x = 0x11111111\n   = 0xff000001", "", skipped, 0 },
        { "x = 0x11111111\nbad-name = 0xff000001", "bad-name", skipped, 0 },
        { "x = 0x11111111\nc = not a name", "c", skipped, 0 },
        { "x = 0x11111111\nc # = 0xff000001", "c", skipped, 0 },
        { "x = 0x11111111\nc // = 0xff000001", "c", skipped, 0 },
        { "x = 0x11111111\nc = 0xff000001 # comment", "c", colour, 0xff000001u },
        { "x = 0x11111111\r\nc = 0xff000001\r\n", "c", colour, 0xff000001u },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        set_colours (c.text);

        switch (c.outcome)
        {
            case colour:
                // An ASSERT that fails ends the whole test, so the rows after it are not run.
                ASSERT_TRUE (ColourRegistry::contains (c.name));
                EXPECT_EQ (ColourRegistry::get_or_default (c.name, 0), c.argb);
                break;
            case missing:
                ASSERT_TRUE (ColourRegistry::contains (c.name));
                EXPECT_EQ (ColourRegistry::get_or_default (c.name, 0), registry_red);
                break;
            // These rows open with a good line for x. A size of 1 shows that the bad line added no
            // entry under any name and did not cost the good one.
            case skipped:
                EXPECT_FALSE (ColourRegistry::contains (c.name));
                EXPECT_EQ (ColourRegistry::size(), 1);
                break;
        }
    }
}

// Only the outer blanks are trimmed. One foreign character in what remains turns the whole result
// into an empty string, rather than cutting the name short there.
TEST (ColourParsing, IdentifiersAreTrimmedRunsOfLettersDigitsAndUnderscores)
{
    // The last row is an accented letter in UTF-8: its two bytes lie outside ASCII, so it does not
    // count as a letter here.
    const std::pair<const char*, const char*> cases[] = {
        { "  shade_1 \t", "shade_1" }, { "a b", "" }, { "", "" }, { "   ", "" }, { "na-me", "" }, { "caf\xc3\xa9", "" },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (ColourRegistry::parse_identifier (juce::CharPointer_UTF8 (text)), juce::String (expected)) << text;
}

TEST (ColourParsing, EveryParseRaisesTheGenerationByOne)
{
    set_colours ("a = 0x11111111");
    // Read after set_colours, so that the difference below counts the one parse that follows.
    const int before = ColourRegistry::generation();

    // A stream without a single line still counts as a parse and must raise the generation.
    juce::MemoryInputStream empty (nullptr, 0, false);
    ColourRegistry::parse_colours (empty);
    EXPECT_EQ (ColourRegistry::generation(), before + 1);

    // Parsing adds: the earlier colour stays.
    EXPECT_EQ (ColourRegistry::get_or_default ("a", 0), 0x11111111u);
}

// Misses are not merged: two reads of the same unknown name give two lines, each read returning
// its own default.
TEST (ColourLookUp, AMissWritesOneLinePerReadAndGivesTheDefault)
{
    test::CapturedLog log;
    set_colours ("a = 0x11111111");

    EXPECT_EQ (ColourRegistry::get_or_default ("nowhere", 0xff00ff00u), 0xff00ff00u);
    EXPECT_EQ (ColourRegistry::get_or_default ("nowhere", 0xff0000ffu), 0xff0000ffu);
    // The not_set name gets the default too, but adds no line, which is why two errors are
    // expected below and not three.
    EXPECT_EQ (ColourRegistry::get_or_default (NamedColour::not_set, 0xff00ff00u), 0xff00ff00u);
    EXPECT_EQ (ColourRegistry::get_or_default ("a", 0xff00ff00u), 0x11111111u);

    const auto errors = log.static_errors();
    ASSERT_EQ (errors.size(), 2) << errors.joinIntoString ("\n");

    for (const auto& line : errors)
        EXPECT_TRUE (line.startsWith ("NamedColour: 'nowhere' not defined in the colours file'  ")) << line;
}

// With no colours at all the answer is 0 and not the caller's default, unlike a miss in a filled
// registry, and nothing is logged.
TEST (ColourLookUp, AnEmptyRegistryAnswersZeroSilently)
{
    test::CapturedLog log;
    ColourRegistry::clear();

    EXPECT_EQ (ColourRegistry::get_or_default ("nowhere", 0xff00ff00u), 0u);
    EXPECT_EQ (ColourRegistry::get_high_contrast ("nowhere"), 0u);
    EXPECT_EQ (NamedColour ("nowhere", 0xff00ff00u).get(), 0u);
    EXPECT_TRUE (log.static_errors().isEmpty());
}

TEST (ColourLookUp, HighContrastPrefersTheVariantAndGivesRedForUnknownNames)
{
    // The variant of a name is the name with hcm_ in front. In high contrast patch_back gives
    // 0xff000003, and plain, which has no variant, keeps 0xff000001. A variant alone is not
    // enough: "only" itself is undefined, so it gives red although hcm_only exists.
    set_colours ("plain = 0xff000001\n"
                 "patch_back = 0xff000002\n"
                 "hcm_patch_back = 0xff000003\n"
                 "hcm_only = 0xff000004\n");

    NamedColour plain ("plain"), varied ("patch_back"), unknown ("unknown", 0xff00ff00u), only ("only", 0xff00ff00u);
    // No resolve() follows either switch of the mode, so get() has to notice the change by itself.
    ColourRegistry::set_high_contrast (true);

    EXPECT_EQ (plain.get(), 0xff000001u);
    EXPECT_EQ (varied.get(), 0xff000003u);
    EXPECT_EQ (unknown.get(), registry_red);
    EXPECT_EQ (only.get(), registry_red);

    // The mode is static like the colours, so switching it off also keeps it from reaching later
    // tests. The checks above are EXPECTs, which let the test get here even when one fails.
    ColourRegistry::set_high_contrast (false);
    EXPECT_EQ (varied.get(), 0xff000002u);
    EXPECT_EQ (unknown.get(), 0xff00ff00u);
}

TEST (ColourLookUp, ANamedColourResolvesAgainWhenItsNameChanges)
{
    set_colours ("a = 0x11111111\nb = 0x22222222");

    NamedColour named ("a");
    EXPECT_EQ (named.get(), 0x11111111u);
    EXPECT_EQ (named.generation, ColourRegistry::generation());

    // The name is a plain field, so nothing runs on assignment. The next get() has to find that it
    // differs from resolved_name and look it up again.
    named.name = "b";
    EXPECT_EQ (named.get(), 0x22222222u);
    EXPECT_EQ (named.resolved_name, "b");

    // Without a name yet: nothing until resolved, then the default, and no line in the log.
    test::CapturedLog log;
    NamedColour unnamed;
    EXPECT_EQ (unnamed.name, NamedColour::not_set);
    // The registry holds colours here, so this 0 comes from the object not having been resolved,
    // not from an empty table.
    EXPECT_EQ (unnamed.get(), 0u);
    unnamed.resolve();
    EXPECT_EQ (unnamed.get(), registry_red);
    EXPECT_TRUE (log.static_errors().isEmpty());
}

TEST (ColourLookUp, OneOffTheMessageThreadIsReportedOncePerName)
{
    test::CapturedLog log;
    set_colours ("a = 0x11111111");

    // A name of this run only: the report is written once per process and text.
    const auto name = "probe_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    // The same name is read on the test's own thread first, which must neither report it nor use
    // up its single report.
    ColourRegistry::get_or_default (name, 0);
    ColourRegistry::get_or_default ("a", 0);
    EXPECT_FALSE (log.static_errors().joinIntoString ("\n").contains ("message thread"));

    // Two look-ups of one name through different functions, which together may give one report.
    std::thread drawing ([&] {
        ColourRegistry::get_or_default (name, 0);
        ColourRegistry::get_high_contrast (name);
    });
    // Both look-ups must have finished before the log is read.
    drawing.join();

    const auto errors = log.static_errors();
    // The name is also unknown to the registry, so the log holds ordinary miss lines too. Reports
    // are therefore counted by their text and not by the number of errors.
    int reports = 0;

    for (const auto& line : errors)
        if (line.contains ("'" + name + "' looked up off the message thread"))
        {
            ++reports;
            EXPECT_TRUE (line.startsWith ("ASSERT FAILED at ColourRegistry.cpp :")) << line;
        }

    EXPECT_EQ (reports, 1) << errors.joinIntoString ("\n");
}

// --- Colours files ------------------------------------------------------------------------------

struct ColoursFile : ::testing::Test
{
    // Three names make up the table that a file has to cover before it may replace it. The
    // generation is stored after the parse, as the mark against which later changes are measured.
    void SetUp() override
    {
        set_colours ("kept_a = 0x11111111\nkept_b = kept_a\nkept_c = 0x33333333\n");
        generation = ColourRegistry::generation();
    }

    // Comparing the generation also catches a table that was parsed again and came out with the
    // same colours.
    void expect_unchanged() const
    {
        EXPECT_EQ (ColourRegistry::generation(), generation);
        EXPECT_EQ (ColourRegistry::size(), 3);
        EXPECT_EQ (ColourRegistry::get_or_default ("kept_a", 0), 0x11111111u);
        EXPECT_EQ (ColourRegistry::get_or_default ("kept_b", 0), 0x11111111u);
        EXPECT_EQ (ColourRegistry::get_or_default ("kept_c", 0), 0x33333333u);
    }

    test::TempFolder temp;
    int generation = 0;
};

TEST_F (ColoursFile, AGoodFileReplacesTheColours)
{
    const auto file = temp / "colours.txt";
    // All three kept names are present, so the file is accepted. The alias kept_b now follows
    // new_b to new_a and gives 0xff0000aa instead of its old colour.
    file.replaceWithText ("new_a = 0xff0000aa\r\nnew_b = new_a\r\nnew_c = kept_a\r\n"
                          "kept_a = 0xff0000bb\r\nkept_b = new_b\r\nkept_c = 0xff0000cc\r\n");

    ColourRegistryUpdater updater (file);
    updater.reload();

    // One reload counts as one step of the generation, however many lines the file has.
    EXPECT_EQ (ColourRegistry::generation(), generation + 1);
    EXPECT_EQ (ColourRegistry::size(), 6);
    EXPECT_EQ (ColourRegistry::get_or_default ("kept_a", 0), 0xff0000bbu);
    EXPECT_EQ (ColourRegistry::get_or_default ("kept_b", 0), 0xff0000aau);
    EXPECT_EQ (ColourRegistry::get_or_default ("new_b", 0), 0xff0000aau);
    // The file stands on its own: a name of the colours it replaces, defined in the file only
    // further down, is unknown to it where the alias stands.
    EXPECT_EQ (ColourRegistry::get_or_default ("new_c", 0), registry_red);
    EXPECT_EQ (updater.last_modified, file.getLastModificationTime().toMilliseconds());
    EXPECT_NE (updater.last_modified, 0);
}

TEST_F (ColoursFile, AnUntrustedFileLeavesEverythingAsItWasWithOneLine)
{
    const auto good_text = juce::String ("new_a = 0xff0000aa\n");

    struct Case
    {
        const char* what;
        // Called inside the loop, so each file is made just before its own reload.
        std::function<juce::File()> make;
        const char* reason;
    };

    // The size limit of 262144 bytes is 256 KiB. Where the reason is coverage, the message counts
    // and lists the names the file lacks.
    const std::vector<Case> cases = {
        { "unreadable", [] { return juce::File ("/proc/self/mem"); }, "cannot be read" },
        { "empty", [&] { auto f = temp / "empty.txt"; f.create(); return f; }, "it is empty" },
        { "binary", [&]
          {
              juce::MemoryBlock bytes;
              // Copies the first byte of i, which on a little-endian machine is its low byte, so
              // the values 0 to 255 repeat 16 times.
              for (int i = 0; i < 4096; ++i)
                  bytes.append (&i, 1);
              auto f = temp / "binary.bin";
              f.replaceWithData (bytes.getData(), bytes.getSize());
              return f;
          },
          "defines no colour" },
        { "100 MB", [&]
          {
              auto f = temp / "huge.txt";
              // The file opens with a valid line, so it is its size that gets it refused and not a
              // lack of colours.
              f.replaceWithText (good_text);
              // Sparse: the size is what matters, not the bytes.
              EXPECT_EQ (::truncate (f.getFullPathName().toRawUTF8(), 100 * 1024 * 1024), 0);
              return f;
          },
          "more than 262144 bytes" },
        { "a line of a million characters", [&]
          {
              auto f = temp / "long-line.txt";
              f.replaceWithText (good_text + juce::String::repeatedString ("x", 1000000) + "\n");
              return f;
          },
          "more than 262144 bytes" },
        // One valid line would leave every other name of the table red, logging at each look-up.
        { "one valid line", [&] { auto f = temp / "one.txt"; f.replaceWithText ("kept_a = 0xff0000aa\n"); return f; },
          "it lacks 2 of the 3 names of the current table (kept_b, kept_c)" },
        { "every name but one, and others", [&]
          {
              // Four names against a table of three: extra names do not make up for the absent
              // kept_b.
              auto f = temp / "all-but-one.txt";
              f.replaceWithText ("kept_a = 0xff0000aa\nkept_c = kept_a\nnew_a = 0xff0000bb\nnew_b = new_a\n");
              return f;
          },
          "it lacks 1 of the 3 names of the current table (kept_b)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new capture for each case, so that the count of one line below covers this reload
        // alone.
        test::CapturedLog log;
        const auto file = c.make();

        ColourRegistryUpdater updater (file);
        bool reloaded = false;
        // The callback runs for a refused file as well, so it tells that a reload has ended, not
        // that the colours changed.
        updater.on_reload = [&] { reloaded = true; };
        updater.reload();

        expect_unchanged();
        EXPECT_TRUE (reloaded);

        const auto errors = log.static_errors();
        ASSERT_EQ (errors.size(), 1) << errors.joinIntoString ("\n");
        EXPECT_TRUE (errors[0].startsWith ("Colours file '" + file.getFullPathName() + "' not loaded: ")) << errors[0];
        EXPECT_TRUE (errors[0].contains (c.reason)) << errors[0];
    }
}

TEST_F (ColoursFile, NoFileChangesNothingAndLogsNothing)
{
    test::CapturedLog log;

    // An empty path, a path with no file and a folder all count as having no file, which is
    // silent, unlike a file that exists but is refused.
    for (const auto& file : { juce::File(), temp / "absent.txt", temp.folder })
    {
        ColourRegistryUpdater updater (file);
        updater.reload();
        expect_unchanged();
    }

    EXPECT_TRUE (log.static_errors().isEmpty()) << log.static_errors().joinIntoString ("\n");
}

TEST_F (ColoursFile, ReloadCallsItsCallbackThenSignalsAlsoWithoutAFile)
{
    ColourRegistryUpdater updater ({});
    Receiver listener;
    std::vector<juce::String> calls;

    updater.on_reload = [&] { calls.push_back ("on_reload"); };
    // Both handlers write to the same list, so their order shows: the callback first, then the
    // signal, each once per reload.
    updater._on_reloaded.connect (&listener, [&] { calls.push_back ("_on_reloaded"); });

    updater.reload();
    EXPECT_EQ (calls, (std::vector<juce::String> { "on_reload", "_on_reloaded" }));
}

TEST_F (ColoursFile, ANamedColourThatResolvesOnReloadFollowsTheFile)
{
    const auto file = temp / "colours.txt";
    file.replaceWithText ("kept_a = 0xff0000aa\nkept_b = kept_a\nkept_c = kept_a\n");

    NamedColour named ("kept_a");
    ColourRegistryUpdater updater (file);
    Receiver owner;
    updater.on_reload = [] {};
    // The colour is resolved from within the signal, so the new table has to be in place before
    // the signal is sent.
    updater._on_reloaded.connect (&owner, [&] { named.resolve(); });

    // Still the old colour: building the updater does not load the file, only reload() does.
    EXPECT_EQ (named.get(), 0x11111111u);
    updater.reload();
    EXPECT_EQ (named.get(), 0xff0000aau);
    EXPECT_EQ (named.generation, ColourRegistry::generation());
}

TEST_F (ColoursFile, TheTimerReloadsWhenTheFileChanges)
{
    const auto file = temp / "colours.txt";
    file.replaceWithText ("kept_a = 0xff0000aa\nkept_b = kept_a\nkept_c = kept_a\n");

    ColourRegistryUpdater updater (file);
    int reloads = 0;
    updater.on_reload = [&] { ++reloads; };

    updater.reload();
    // The timer is called by hand, so the test needs no waiting. The file has not changed since
    // the reload, so the count stays at 1.
    updater.timerCallback();
    EXPECT_EQ (reloads, 1);

    file.replaceWithText ("kept_a = 0xff0000bb\nkept_b = kept_a\nkept_c = kept_a\n");
    // Two writes in quick succession can carry the same file time. Setting it 5000 ms past the
    // remembered one makes the change certain to show.
    file.setLastModificationTime (juce::Time (updater.last_modified + 5000));
    updater.timerCallback();
    EXPECT_EQ (reloads, 2);
    EXPECT_EQ (ColourRegistry::get_or_default ("kept_a", 0), 0xff0000bbu);
}

} // namespace
} // namespace tessaron

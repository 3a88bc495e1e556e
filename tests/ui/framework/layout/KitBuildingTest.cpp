/*
 * Builds kits from short layout texts and checks the component tree that results, the values set
 * on its components and the errors left in the log. A table holds the cases that need one text and
 * one build of kit 'k', and a single parameterised test takes each row through the same steps: set
 * the text, make the kit, prepare, build, check. The tests after it need several builds, kits or
 * readers, because they cover what outlasts a build: the widget counter, the debug flags and the
 * reader's list of kits. Counter and flags belong to the whole process, so tests must not assume
 * their starting values.
 */
#include "ui/framework/kit/KitTestSupport.h"

#include "ui/framework/kit/FramePainter.h"
#include "ui/framework/layout/LayoutParseContext.h"

#include <cmath>
#include <functional>
#include <stdexcept>

namespace tessaron
{
namespace
{

using test::KitFixture;
using test::Probe;

// One row of the table. The expectations are code and not data because the rows look at different
// things: parents, margins, log lines or attributes. Both callbacks get the same kit, prepare
// before its build and check after it.
struct BuildCase
{
    const char* what;
    std::string text;
    std::function<void (KitFixture&, UiKit&)> prepare;
    std::function<void (KitFixture&, UiKit&)> check;
};

// gtest prints a parameter through this operator, so a failing row is named by its sentence and
// not by a dump of its bytes.
std::ostream& operator<< (std::ostream& out, const BuildCase& c)
{
    return out << c.what;
}

// Fills the prepare slot of rows that need no set-up. The test calls prepare without testing it,
// and an empty std::function would throw std::bad_function_call there.
void nothing (KitFixture&, UiKit&) {}

// Gives the log lines expected for one parse error: a header with the line number, the line as the
// reader normalised it, then the lines in rest. With one entry in rest the result has three
// strings, which is why such rows ask messages_from for 3; the two counts have to change together.
juce::StringArray report (const juce::String& line_no, const juce::String& line, std::initializer_list<const char*> rest)
{
    juce::StringArray expected { "ERROR: while parsing dynamic layout <line " + line_no + ">:", ">>> '" + line + "'" };
    for (auto* r : rest)
        expected.add (r);
    return expected;
}

// Four blanks make one level of depth, and the reader's normalised text shows depth d as d + 1
// underscores. So the report for a line with four blanks starts with "__" and for eight blanks
// with "___". Line numbers in the reports count from 1 over the row's text.
const BuildCase build_cases[] = {
    { "a missing definition is reported with the id in quotes, and the kit keeps what its owner registered",
      "NL=other\n    VL=x\n    Probe=p\n",
      [] (KitFixture& f, UiKit& kit) { kit.add_component ("extra", new test::Box (f.editor.get()), true); },
      [] (KitFixture& f, UiKit& kit)
      {
          // No line of the text is to blame for a missing definition, so the report carries the
          // number -1 and an empty line.
          EXPECT_EQ (f.messages_from ("ERROR: while parsing", 3), report ("-1", "", { "Did not found definition of uikit with ID='k'" }));
          EXPECT_EQ (kit.components.size(), 2);
          EXPECT_NE (kit.get_component ("extra"), nullptr);
          EXPECT_EQ (kit.get_component ("x"), nullptr);
      } },
    { "containers without an id are numbered from 1 in every build, explicit ids leave gaps",
      "NL=k\n    VL\n    HL=named\n    VL W=2\n        LL\n",
      nothing,
      [] (KitFixture& f, UiKit& kit)
      {
          // One counter serves the container kinds together, and a line with an explicit id uses
          // up a number too. Here VL takes 1, 'named' takes 2 unseen, the next VL takes 3 and LL
          // takes 4, so HL_2_ must not exist.
          EXPECT_NE (kit.get_component ("VL_1_"), nullptr);
          EXPECT_NE (kit.get_component ("named"), nullptr);
          EXPECT_EQ (kit.get_component ("HL_2_"), nullptr);
          ASSERT_NE (f.layoutable (kit, "VL_3_"), nullptr);
          EXPECT_EQ (f.layoutable (kit, "VL_3_")->margins.W, 2.0f);
          EXPECT_EQ (f.parent_of (kit, "LL_4_"), "VL_3_");
          EXPECT_EQ (f.parent_of (kit, "VL_1_"), "k");
      } },
    { "key=value, key = value and key= value give the same id",
      "NL=k\n    VL=a W=2\n    VL = b W = 2\n    VL= c W= 2\n",
      nothing,
      [] (KitFixture& f, UiKit& kit)
      {
          // A weight left out is 1, so reading 2 here shows that the attribute was parsed and not
          // just the id.
          for (auto* id : { "a", "b", "c" })
          {
              ASSERT_NE (f.layoutable (kit, id), nullptr) << id;
              EXPECT_EQ (f.layoutable (kit, id)->margins.W, 2.0f) << id;
          }
      } },
    { "a line below a widget goes to the widget's parent",
      "NL=k\n    VL=col\n        Probe=w\n            HL=deeper\n",
      nothing,
      [] (KitFixture& f, UiKit& kit)
      {
          // A widget does not become the parent of deeper lines. 'deeper' is indented one level
          // more than 'w' but joins it as a sibling in 'col'.
          EXPECT_EQ (f.parent_of (kit, "w"), "col");
          EXPECT_EQ (f.parent_of (kit, "deeper"), "col");
      } },
    { "a line at depth 3 right under a depth-1 container goes into it",
      "NL=k\n    VL=col\n                Probe=w\n                HL=inner\n",
      nothing,
      [] (KitFixture& f, UiKit& kit)
      {
          // Levels skipped by the indentation have no container of their own, so the lines fall to
          // the nearest one above, 'col'. The second line must not end up in the widget before it.
          EXPECT_EQ (f.parent_of (kit, "w"), "col");
          EXPECT_EQ (f.parent_of (kit, "inner"), "col");
      } },
    { "a quoted value sets the string parameter; the same value unquoted looks for a float and lists the parameters",
      "NL=k\n    Probe=w text=\"POSITION\"\n    Probe=v text=POSITION\n",
      nothing,
      [] (KitFixture& f, UiKit& kit)
      {
          // The quotes choose between the string and the float parameters. 'v' is still made
          // although its attribute was refused, and its text stays empty.
          EXPECT_EQ (dynamic_cast<Probe*> (kit.get_component ("w"))->text, "POSITION");
          EXPECT_EQ (dynamic_cast<Probe*> (kit.get_component ("v"))->text, "");

          const auto r = f.messages_from ("ERROR: while parsing", 200);
          // The next check reads five strings through a raw pointer with no range check, so the
          // test has to stop here if the report is shorter. The 200 asked for above is a generous
          // limit, since the length of the list depends on how many parameters the widget
          // registers.
          ASSERT_GE (r.size(), 6);
          EXPECT_EQ (juce::StringArray (r.strings.getRawDataPointer(), 5),
                     report ("3", "__ Probe=v text=POSITION", { "", "ERROR: unknown named (float-)parameter: 'text'", "available string-params:" }));

          // String names without regard to case ("Zed" last), float names upper case first.
          const int floats = r.indexOf ("available float-params:");
          // The string names start at index 5, after the five lines compared above. A heading that
          // is missing gives -1 and one that follows at once gives 5; either would leave no names
          // to look at below.
          ASSERT_GT (floats, 5);
          juce::StringArray strings (r.strings.getRawDataPointer() + 5, floats - 5);
          EXPECT_EQ (strings[strings.size() - 1], "  Zed");
          EXPECT_LT (strings.indexOf ("  desc"), strings.indexOf ("  text"));
          EXPECT_GT (r.indexOf ("  text_h"), r.indexOf ("  Y"));
          EXPECT_GT (r.indexOf ("  frac_of_plugin_h"), r.indexOf ("  W"));
      } },
    { "a float takes the leading number of its value: 0.5f gives 0.5, none gives 0, a trailing name 0",
      "NL=k\n    Probe=w header_alpha=0.5f text_h=abc W\n",
      nothing,
      [] (KitFixture& f, UiKit& kit)
      {
          auto* w = dynamic_cast<Probe*> (kit.get_component ("w"));
          ASSERT_NE (w, nullptr);
          EXPECT_FLOAT_EQ (w->header_alpha, 0.5f);
          // Neither a value without a number nor a name without a value is an error. Both give 0,
          // so the trailing W replaces the usual weight of 1 with 0 and the log must stay free of
          // parse errors.
          EXPECT_EQ (w->text_h, 0.0f);
          EXPECT_EQ (w->margins.W, 0.0f);
          EXPECT_EQ (f.messages_from ("ERROR: while parsing", 1).size(), 0);
      } },
    { "every line states the whole placement: a component registered by code with W=3 gets W=1",
      "NL=k\n    coded H=2\n",
      [] (KitFixture& f, UiKit& kit)
      {
          // These values differ from the defaults so that the check can tell a reset from a value
          // left alone. H is given by the line itself.
          LayoutMargins m;
          m.W = 3.0f;
          m.L = 0.2f;
          kit.add_component ("coded", new test::Box (f.editor.get(), m), true);
      },
      [] (KitFixture& f, UiKit& kit)
      {
          auto* coded = f.layoutable (kit, "coded");
          // The line names H alone, yet W goes from 3 back to 1 and L from 0.2 back to 0.
          // Attributes that a line leaves out take their defaults and do not keep what code had
          // set.
          EXPECT_EQ (coded->margins.W, 1.0f);
          EXPECT_EQ (coded->margins.H, 2.0f);
          EXPECT_EQ (coded->margins.L, 0.0f);
          EXPECT_EQ (f.parent_of (kit, "coded"), "k");
      } },
    { "a directive works in lower case at depth 0, and below depth 0 it is an id that fails",
      "NL=k\naspect_ratio 1.5\n    VL=col\n        ASPECT_RATIO 2\n",
      nothing,
      [] (KitFixture& f, UiKit& kit)
      {
          // The second directive sits at depth 2, where it is looked up as a component id. The
          // ratio therefore stays at 1.5 and does not become 2.
          EXPECT_FLOAT_EQ (kit.aspect_ratio, 1.5f);
          EXPECT_EQ (f.log.count_containing ("uikit ASPECT_RATIO failed"), 1);
      } },
    { "a lower-case nl is no definition",
      "nl=k\n    VL=col\n",
      nothing,
      [] (KitFixture& f, UiKit& kit)
      {
          // Unlike the directive in the row above, NL is matched with regard to case. The text
          // then holds no definition for 'k', and the lines below it are not built.
          EXPECT_EQ (f.log.count_containing ("Did not found definition of uikit with ID='k'"), 1);
          EXPECT_EQ (kit.get_component ("col"), nullptr);
      } },
    { "a second definition with the same id goes on and attaches the root again; another kit's ends it",
      "NL=k\n    VL=a\nNL=k W=2\n    VL=b\nNL=other\n    VL=c\n",
      nothing,
      [] (KitFixture& f, UiKit& kit)
      {
          EXPECT_NE (kit.get_component ("a"), nullptr);
          EXPECT_NE (kit.get_component ("b"), nullptr);
          EXPECT_EQ (kit.get_component ("c"), nullptr);
          // The W=2 stands on the second NL=k line, so the attributes of a repeated definition
          // line apply to the root that already exists.
          EXPECT_EQ (f.layoutable (kit, "k")->margins.W, 2.0f);
      } },
    { "a line of no kind is reported",
      "NL=k\n    bad-id W=1\n    =\n",
      nothing,
      [] (KitFixture& f, UiKit&)
      {
          // Both odd lines are reported, but just the first report is compared in full. A name
          // with a hyphen does not pass as an id, otherwise it would fail in the look-up as
          // 'nobody' does in the next row.
          EXPECT_EQ (f.messages_from ("ERROR: while parsing", 3), report ("2", "__ bad-id W=1", { "Cant parse the line " }));
          EXPECT_EQ (f.log.count_containing ("Cant parse the line"), 2);
      } },
    { "a named layout or an existing id that the kit lacks is logged by the look-up and the line still counts",
      "NL=k\n    NL=ghost\n        Probe=w\n    nobody W=2\n",
      nothing,
      [] (KitFixture& f, UiKit& kit)
      {
          EXPECT_EQ (f.log.count_containing ("uikit ghost failed"), 2); // attach, then the widget's parent
          EXPECT_EQ (f.log.count_containing ("uikit nobody failed"), 1);
          EXPECT_EQ (f.log.count_containing ("Cant parse"), 0);
          // The widget is registered with the kit even though the look-up of its parent failed.
          EXPECT_NE (kit.get_component ("w"), nullptr);
      } },
    { "a widget creator that throws or makes nothing is reported, its line skipped, and the build goes on",
      "NL=k\n    VL=col\n        Thrower=t\n        Nothing=n\n        Probe=p\n",
      [] (KitFixture& f, UiKit&)
      {
          // The return types have to be written out: the first lambda would otherwise deduce void
          // and the second std::nullptr_t.
          f.reader().register_widget ("Thrower", []() -> juce::Component* { throw std::runtime_error ("no way"); });
          f.reader().register_widget ("Nothing", []() -> juce::Component* { return nullptr; });
      },
      [] (KitFixture& f, UiKit& kit)
      {
          EXPECT_EQ (f.messages_from ("ERROR: while parsing", 3),
                     report ("3", "___ Thrower=t", { "ERROR: the widget 'Thrower' threw: no way; the line is skipped" }));
          EXPECT_EQ (f.log.count_containing ("ERROR: the widget 'Nothing' made nothing; the line is skipped"), 1);
          EXPECT_EQ (kit.get_component ("t"), nullptr);
          EXPECT_EQ (kit.get_component ("n"), nullptr);
          // The two failed lines leave the current parent as it was, so the next good line at the
          // same depth still goes to 'col'.
          EXPECT_EQ (f.parent_of (kit, "p"), "col");
      } },
    { "a line that places a component inside itself or inside what it holds is refused, and the tree does not loop",
      "NL=k\n    VL=outer\n        VL=inner\n            outer\n            NL=k\n            inner\n        Probe=p\n",
      nothing,
      [] (KitFixture& f, UiKit& kit)
      {
          EXPECT_EQ (f.messages_from ("ERROR: while parsing", 3),
                     report ("4", "____ outer", { "ERROR: 'outer' holds 'inner' and cannot go inside it; the line is skipped" }));
          EXPECT_EQ (f.log.count_containing ("ERROR: 'k' holds 'inner' and cannot go inside it"), 1);
          EXPECT_EQ (f.log.count_containing ("ERROR: 'inner' holds 'inner' and cannot go inside it"), 1);
          EXPECT_EQ (f.parent_of (kit, "outer"), "k");
          EXPECT_EQ (f.parent_of (kit, "inner"), "outer");
          // The refused lines must not become parents: 'p' at depth 2 still finds 'outer'.
          EXPECT_EQ (f.parent_of (kit, "p"), "outer");
          EXPECT_EQ (kit.get_component ("k")->getParentComponent(), nullptr);
      } },
    { "a number that is not finite, or a negative weight, is refused; the line's other attributes apply",
      "NL=k\n    Probe=w H=nan W=-5 text_h=inf L=0.25 header_alpha=-0.5\n    Probe=v W=1e39 H=-0.0001\n",
      nothing,
      [] (KitFixture& f, UiKit& kit)
      {
          auto* w = dynamic_cast<Probe*> (kit.get_component ("w"));
          auto* v = dynamic_cast<Probe*> (kit.get_component ("v"));
          ASSERT_NE (w, nullptr);
          ASSERT_NE (v, nullptr);
          // A skipped attribute leaves its default, here the weight 1. In the second widget 1e39
          // exceeds the float range and becomes infinite, and -0.0001 shows that no small negative
          // weight is let through.
          EXPECT_EQ (w->margins.H, 1.0f);
          EXPECT_EQ (w->margins.W, 1.0f);
          EXPECT_TRUE (std::isfinite (w->text_h));
          EXPECT_EQ (w->margins.L, 0.25f);
          EXPECT_EQ (w->header_alpha, -0.5f); // not a weight: taken as written
          EXPECT_EQ (v->margins.W, 1.0f);
          // The creator captures the fixture by reference, which holds because it could run just
          // during the build, while the fixture is alive.
          EXPECT_EQ (v->margins.H, 1.0f);
          EXPECT_EQ (f.log.count_containing ("ERROR: the value of 'H' is not a finite number ('nan'); the attribute is skipped"), 1);
          EXPECT_EQ (f.log.count_containing ("ERROR: the weight 'W' is negative ('-5'); the attribute is skipped"), 1);
          EXPECT_EQ (f.log.count_containing ("ERROR: the value of 'text_h' is not a finite number ('inf')"), 1);
          EXPECT_EQ (f.log.count_containing ("ERROR: the value of 'W' is not a finite number ('1e39')"), 1);
          EXPECT_EQ (f.log.count_containing ("ERROR: the weight 'H' is negative ('-0.0001')"), 1);
      } },
    { "a registered name equal to a keyword is never reached",
      "NL=k\n    Label=l\n",
      [] (KitFixture& f, UiKit&) { f.reader().register_widget ("Label", [&f] { return new Probe (f.editor.get()); }); },
      [] (KitFixture&, UiKit& kit)
      {
          EXPECT_EQ (dynamic_cast<Probe*> (kit.get_component ("l")), nullptr);
          // The failed cast above would also pass if nothing had been made, so this makes sure
          // that the keyword did build a component.
          EXPECT_NE (as_layoutable (kit.get_component ("l")), nullptr);
      } },
};

// gtest makes a new fixture object for each row, so log lines from one row cannot reach the counts
// of another.
class KitBuilding : public KitFixture, public ::testing::WithParamInterface<BuildCase>
{
};

// The signals are connected before prepare and build, so no emission is missed. The text has to be
// set before the build reads it, and prepare needs the kit to exist because some rows register
// components in it.
TEST_P (KitBuilding, BuildsTheTextAndReports)
{
    const auto& c = GetParam();
    use_text (c.text);
    auto kit = make_kit ("k");
    int begun = 0, ended = 0;
    kit->_on_build_begin.connect (kit.get(), [&] { ++begun; });
    kit->_on_build_end.connect (kit.get(), [&] { ++ended; });

    c.prepare (*this, *kit);
    // Errors in the text belong in the log. This also covers the row whose widget creator throws:
    // its exception must not leave the build.
    EXPECT_NO_THROW (reader().build_kit (*kit));

    // Begin and end must each come once in failing builds too, such as the row with no definition
    // for 'k'.
    EXPECT_EQ (begun, 1);
    EXPECT_EQ (ended, 1);
    c.check (*this, *kit);
}

// Makes one test per table row, so a new row runs without further registration.
INSTANTIATE_TEST_SUITE_P (Texts, KitBuilding, ::testing::ValuesIn (build_cases));

TEST_F (KitFixture, WidgetNumbersCountAcrossKitsAndBuildsWhileContainersStartAt1InEveryBuild)
{
    use_text ("NL=k\n    VL\n        Probe\n        Probe=named\n        Probe\nNL=j\n    HL\n        Probe\n");
    // The counter may already have moved in earlier tests of this process, so the expected names
    // are relative to it. If it stands at 7, the first build of 'k' uses 7, 8 and 9, 'j' uses 10,
    // and the second build of 'k' starts at 11.
    const int first = layout_widget_counter();
    const auto probe = [] (int n) { return "Probe_" + juce::String (n) + "_"; };

    auto k = make_kit ("k");
    reader().build_kit (*k);
    EXPECT_NE (k->get_component ("VL_1_"), nullptr);
    EXPECT_NE (k->get_component (probe (first)), nullptr);
    EXPECT_EQ (k->get_component (probe (first + 1)), nullptr); // the explicit id took that number
    EXPECT_NE (k->get_component (probe (first + 2)), nullptr);

    auto j = make_kit ("j");
    reader().build_kit (*j);
    EXPECT_NE (j->get_component ("HL_1_"), nullptr);
    EXPECT_NE (j->get_component (probe (first + 3)), nullptr);

    // A rebuild makes its widgets anew: the container gets number 1 again, while the first widget
    // gets a new number and its old name is gone from the kit.
    reader().build_kit (*k);
    EXPECT_NE (k->get_component ("VL_1_"), nullptr);
    EXPECT_NE (k->get_component (probe (first + 4)), nullptr);
    EXPECT_EQ (k->get_component (probe (first)), nullptr);
}

TEST_F (KitFixture, TheFirstWidgetOfTheProcessIsNumbered0)
{
    // The name below is fixed, so it can be tested just while nothing in the process has used the
    // counter. Skipping keeps a run of the whole binary from failing on test order.
    if (layout_widget_counter() != 0)
        GTEST_SKIP() << "widgets were made earlier in this process (run this case alone, as ctest does)";

    use_text ("NL=k\n    Probe\n");
    auto k = make_kit ("k");
    reader().build_kit (*k);
    EXPECT_NE (k->get_component ("Probe_0_"), nullptr);
}

TEST_F (KitFixture, BuildingTheEditorsKitClearsBothDebugFlagsAndAnotherKitLeavesThem)
{
    use_text ("NL=plugin_ui\nNL=k\nFLAG_inner_rect\n");

    // Both flags start as true, since a cleared flag could not be told from an untouched one
    // otherwise.
    FLAG_OUTER_RECT = FLAG_INNER_RECT = true;
    auto k = make_kit ("k");
    reader().build_kit (*k);
    EXPECT_TRUE (FLAG_OUTER_RECT);
    EXPECT_TRUE (FLAG_INNER_RECT);

    auto own = make_kit ("plugin_ui");
    reader().build_kit (*own);
    // The directive stands under NL=k, so building 'plugin_ui' clears the flags without setting
    // the inner one again.
    EXPECT_FALSE (FLAG_OUTER_RECT);
    EXPECT_FALSE (FLAG_INNER_RECT);

    reader().build_kit (*k);
    // From cleared flags this build of 'k' turns on the inner one alone, which proves that the
    // directive works; in the first build it was already true.
    EXPECT_FALSE (FLAG_OUTER_RECT);
    EXPECT_TRUE (FLAG_INNER_RECT);
    // The flag outlives the test, so it is put back for the tests that follow.
    FLAG_INNER_RECT = false;
}

TEST_F (KitFixture, TheReaderReadsTheEmbeddedTextOnceAndForgetsADeadKit)
{
    EXPECT_EQ (log.count_containing ("Read dynamic layout from binary description."), 1);
    EXPECT_GT (reader().lines.size(), 100);

    use_text ("NL=k\nNL=j\n");
    auto k = make_kit ("k");
    auto j = make_kit ("j");
    reader().build_kit (*k);
    reader().build_kit (*j);
    // The kits are listed in the order in which they were built.
    EXPECT_EQ (reader().kits, (juce::Array<UiKit*> { k.get(), j.get() }));

    // Destroying a kit has to take it out of the reader's list, which holds plain pointers and
    // would otherwise keep a dangling one.
    k.reset();
    EXPECT_EQ (reader().kits, (juce::Array<UiKit*> { j.get() }));

    // A kit that outlives its reader reaches nothing when it goes.
    auto other = std::make_unique<LayoutReader> (editor.get());
    // The second reader gets the short text as well, so that it finds the definition of 'j'.
    other->lines = reader().lines;
    auto late = make_kit ("j");
    other->build_kit (*late);
    // The order is the reverse of the one above: the reader goes first and the kit after it. There
    // is nothing to compare; the test passes if the kit's destructor does not touch the dead
    // reader.
    other.reset();
    late.reset();
}

} // namespace
} // namespace tessaron

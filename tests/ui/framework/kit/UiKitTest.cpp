/*
 * Tests UiKit, the id-to-component table of a part of the interface, together with the layout
 * reader that fills it from indented text. Components enter a kit from code through add_component
 * or from the layout through build_kit, and bind_syncables then connects the widgets to parameters
 * in a ParamRegistry. The tests cover id clashes, rebuilding, failed look-ups, teardown, the
 * recursive setters and the editor's search for a bound widget. KitFixture supplies the editor,
 * reader and log, while Binding adds the registry and what it depends on.
 */
#include "ui/framework/kit/KitTestSupport.h"

#include "foundation/threads/ReleasePool.h"
#include "params/HostParameterLayout.h"
#include "params/IModSys.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"
#include "state/StateIds.h"
#include "support/ParamTestProcessor.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/framework/Syncable.h"

namespace tessaron
{
namespace
{

using test::Box;
using test::KitFixture;
using test::Probe;

TEST_F (KitFixture, TwoRegistrationsUnderOneIdKeepTheFirstAndNameTheSecond)
{
    UiKit kit ("k");
    auto* first = new Box (editor.get());
    Box second (editor.get());

    // The last argument hands ownership to the kit. `second` lives on the stack, so it is passed
    // as false; otherwise it would be deleted twice.
    kit.add_component ("a", first, true);
    kit.add_component ("a", &second, false);

    EXPECT_EQ (kit.get_component ("a"), first);
    EXPECT_EQ (first->id, "a");
    // The refused component still gets its name set, while its id stays empty and the kit's entry
    // stays with `first`.
    EXPECT_EQ (second.getName(), "a");
    EXPECT_EQ (second.id, "");
    EXPECT_EQ (kit.owned.size(), 1u);
}

TEST_F (KitFixture, ALayoutWidgetUnderACodeIdConfiguresAndPlacesTheCodesComponentAndTheNewOneGoes)
{
    use_text ("NL=k\n    VL=col\n        Probe=w text=\"X\" W=2\n");
    auto kit = make_kit ("k");
    auto* coded = new Probe (editor.get());
    kit->add_component ("w", coded, true);
    // Counted after `coded` exists, so an equal count after the build means the Probe made for the
    // layout line was destroyed again and `coded` survived.
    const int living = Probe::living();

    reader().build_kit (*kit);

    EXPECT_EQ (Probe::living(), living);
    EXPECT_EQ (kit->get_component ("w"), coded);
    EXPECT_EQ (coded->text, "X");
    EXPECT_EQ (coded->margins.W, 2.0f);
    EXPECT_EQ (parent_of (*kit, "w"), "col");
}

TEST_F (KitFixture, ASecondBuildLeavesOneSetOfLayoutComponentsAndPlacesCodeComponentsAgain)
{
    use_text ("NL=k\n    VL=col\n        Witness\n        Probe=p\n        coded\n");
    auto kit = make_kit ("k");
    auto* coded = new Box (editor.get());
    kit->add_component ("coded", coded, true);

    juce::Component::SafePointer<juce::Component> old_col, old_p;
    // Witness is a layout widget whose factory runs during each build, which lets it look at the
    // old components mid-build. In the first build both pointers are still unset and it notes
    // true. In the second it notes true only if the previous `col` and `p` were deleted before the
    // new widgets were made.
    juce::Array<bool> old_set_gone_at_witness;
    reader().register_widget ("Witness", [&] {
        old_set_gone_at_witness.add (old_col == nullptr && old_p == nullptr);
        return new Box (editor.get());
    });

    const int probes_before = Probe::living();
    reader().build_kit (*kit);
    old_col = kit->get_component ("col");
    old_p = kit->get_component ("p");
    ASSERT_NE (old_col, nullptr);
    const int components_after_first = kit->components.size();

    reader().build_kit (*kit);

    EXPECT_EQ (old_set_gone_at_witness, (juce::Array<bool> { true, true }));
    EXPECT_EQ (old_col, nullptr);
    EXPECT_EQ (old_p, nullptr);
    // One Probe more than before the first build, not two: the second build replaced `p` instead
    // of adding to it. `coded` belongs to the code, so it is kept and put under the new `col`.
    EXPECT_EQ (Probe::living(), probes_before + 1);
    EXPECT_EQ (kit->components.size(), components_after_first);
    EXPECT_EQ (kit->built.size(), 3u);
    EXPECT_EQ (kit->get_component ("coded"), coded);
    EXPECT_EQ (coded->getParentComponent(), kit->get_component ("col"));
}

TEST_F (KitFixture, LookUpsAreSilentOrWriteOneLine)
{
    UiKit kit ("k");
    // A plain juce::Component is not Layoutable, so registering it already logs one failure. That
    // is why the count for "plain" starts at 1 and ends at 2.
    kit.add_component ("plain", new juce::Component(), true); // registering it is a look-up too
    kit.add_component ("box", new Box (editor.get()), true);
    EXPECT_EQ (log.count_containing ("uikit plain failed"), 1);

    EXPECT_EQ (kit.get_component ("nope"), nullptr);
    EXPECT_EQ (kit.find_component ("nope"), nullptr);
    EXPECT_EQ (log.count_containing ("uikit nope failed"), 0);

    EXPECT_EQ (kit.get_component_or_fail ("nope"), nullptr);
    EXPECT_EQ (log.count_containing ("[ STATIC ] (-) ERROR: uikit nope failed"), 1);

    // The component exists, so this look-up logs nothing; the next one fails on the type and
    // writes the second "plain" line. Asking for "box" as a Probe fails the same way, and asking
    // for it as a Box succeeds silently.
    EXPECT_NE (kit.get_component_or_fail ("plain"), nullptr);
    EXPECT_EQ (kit.get_layoutable_or_fail ("plain"), nullptr);
    EXPECT_EQ (kit.get_or_fail<Probe> ("box"), nullptr);
    EXPECT_NE (kit.get_or_fail<Box> ("box"), nullptr);
    EXPECT_EQ (log.count_containing ("uikit plain failed"), 2);
    EXPECT_EQ (log.count_containing ("uikit box failed"), 1);
}

TEST_F (KitFixture, TheDestructorSignalsFirstAndTheReaderForgetsTheKit)
{
    use_text ("NL=k\n    VL=col\n");
    auto kit = make_kit ("k");
    reader().build_kit (*kit);

    // SafePointers turn null when their component is deleted, so they can be read both inside the
    // signal and after the kit is gone.
    juce::Component::SafePointer<juce::Component> root (kit->get_component ("k")), col (kit->get_component ("col"));
    bool all_there_at_signal = false;
    Receiver watcher;
    kit->_on_dtor.connect (&watcher, [&] { all_there_at_signal = root != nullptr && col != nullptr; });

    kit.reset();

    EXPECT_TRUE (all_there_at_signal);
    EXPECT_EQ (root, nullptr);
    EXPECT_EQ (col, nullptr);
    EXPECT_TRUE (reader().kits.isEmpty());
}

// The tree is root > row > box > under_box, with `plain` > behind_plain and `probe` also under
// root. The parents do not own these stack objects; children are declared after their parents and
// so are destroyed first, detaching themselves.
TEST_F (KitFixture, TheTreeSettersReachTheirComponents)
{
    V_Layout root (editor.get(), {});
    H_Layout row (editor.get(), {});
    Box box (editor.get());
    V_Layout under_box (editor.get(), {});
    juce::Component plain;
    Probe behind_plain (editor.get());
    Probe probe (editor.get());

    root.addAndMakeVisible (row);
    row.addAndMakeVisible (box);
    box.addAndMakeVisible (under_box);
    root.addAndMakeVisible (plain);
    plain.addAndMakeVisible (behind_plain);
    root.addAndMakeVisible (probe);

    set_tooltip_recursive ("tip", false, &root);
    // The starting component itself is left out. `box` gets no tooltip, yet the walk passes
    // through it and reaches the layout below.
    EXPECT_EQ (root.get_tooltip(), "");
    EXPECT_EQ (row.get_tooltip(), "tip");
    EXPECT_EQ (box.get_tooltip(), "");
    EXPECT_EQ (under_box.get_tooltip(), "tip");

    root.frame_clr.name = "block_acc";
    probe.text = "block_acc";
    probe.zed = "other";
    behind_plain.text = "block_acc";

    // With false the frame colour name of the layout changes but the Probe's own text does not;
    // the same call with true reaches the text as well. A value must equal the searched string, so
    // "other" stays.
    set_string_param_recursive ("block_acc", "block_left_acc", false, &root);
    EXPECT_EQ (root.frame_clr.name, "block_left_acc");
    EXPECT_EQ (probe.text, "block_acc");

    set_string_param_recursive ("block_acc", "block_left_acc", true, &root);
    EXPECT_EQ (probe.text, "block_left_acc");
    EXPECT_EQ (probe.zed, "other");
    // behind_plain holds the same text as `probe` but sits under a component that is not
    // Layoutable, and the walk does not continue through that.
    EXPECT_EQ (behind_plain.text, "block_acc");
}

//==================================================================================================
/** A widget that binds: it remembers what it was bound to. */
struct SyncProbe : juce::Component, Layoutable, Syncable
{
    // Syncable is built from the Layoutable base, so Layoutable must stay ahead of it in the base
    // list: bases are constructed in that order, whatever the initialiser list says.
    explicit SyncProbe (PluginUi* editor)
        : Layoutable (editor, this, {}),
          Syncable (static_cast<Layoutable&> (*this))
    {
    }

    void sync (std::shared_ptr<PluginParam> param, juce::UndoManager* undo) override
    {
        synced_param = std::move (param);
        undo_manager = undo;
    }

    juce::UndoManager* undo_manager = nullptr;
};

// One row of the binding table: the parameters that exist, the index on the source tree, and the
// id the widget should end up bound to.
struct BindCase
{
    const char* what;
    int index; // -1: the tree has no MOD_SRC_INDEX
    juce::StringArray registered;
    juce::String sync_id;
    juce::String bound; // empty: stays unbound
};

// GoogleTest prints the parameter through this, so a failing row shows its sentence.
std::ostream& operator<< (std::ostream& out, const BindCase& c)
{
    return out << c.what;
}

class Binding : public KitFixture, public ::testing::WithParamInterface<BindCase>
{
protected:
    // Runs once before the first Binding is constructed, so the definitions are in place when the
    // constructor builds the parameter layout.
    static void SetUpTestSuite() { define_all_params(); }

    Binding()
        : params (build_parameter_layout (nullptr)),
          hub (std::make_shared<IModSys>())
    {
        // As many null slots as the voice count given to the registry below. The hub keeps a
        // pointer to this array, so the array must outlive its use.
        for (int i = 0; i < 24; ++i)
            voices.add (nullptr);
        hub->voices = &voices;
        registry = std::make_unique<ParamRegistry> (*params.state, &undo, 24, hub);
    }

    void add_param (const juce::String& object_id)
    {
        juce::ValueTree node (ids::DYN_PARAM);
        node.setProperty (ids::object_id, object_id, nullptr);
        node.setProperty (ids::type_id, "A", nullptr);
        // The node gets its parent before the registry reads it.
        holder.appendChild (node, nullptr);
        registry->add_params_in (node);
    }

    // Declaration order matters here: members are destroyed in reverse, so the registry goes
    // before the hub, voices, processor and undo manager it was built on, and the pool goes last.
    juce::SharedResourcePointer<ReleasePool> pool;
    juce::UndoManager undo;
    test::ParamTestProcessor params;
    juce::Array<Voice*> voices;
    std::shared_ptr<IModSys> hub;
    std::unique_ptr<ParamRegistry> registry;
    juce::ValueTree holder { "HOLDER" };
};

TEST_P (Binding, FillsTheSourceIndexIntoTheSyncIdAndEmitsBound)
{
    const auto& c = GetParam();

    for (const auto& id : c.registered)
        add_param (id);

    // Index -1 leaves the property off entirely, which is not the same as storing 0, though the
    // lookup treats both as 0.
    juce::ValueTree source ("SOURCE");
    if (c.index >= 0)
        source.setProperty (ids::MOD_SRC_INDEX, c.index, nullptr);

    UiKit kit ("k");
    auto* widget = new SyncProbe (editor.get());
    widget->sync_id = c.sync_id;
    kit.add_component ("w", widget, true);
    int bound_signals = 0;
    kit._on_bound.connect (&kit, [&] { ++bound_signals; });

    kit.bind_syncables (source, registry.get());

    // The signal comes once whether or not the widget found a parameter.
    EXPECT_EQ (bound_signals, 1);

    if (c.bound.isEmpty())
    {
        EXPECT_EQ (widget->get_synced_param(), nullptr);
    }
    else
    {
        EXPECT_EQ (widget->get_synced_param(), registry->get_param (c.bound));
        // Without this check the comparison above would also pass if both sides were null.
        EXPECT_NE (widget->get_synced_param(), nullptr);
        EXPECT_EQ (widget->undo_manager, &undo);
    }
}

// The index replaces the $ in the sync id, padded to two digits first and bare second. For 3,
// "cfo$_RATE" is tried as "cfo03_RATE" and then "cfo3_RATE"; the first row registers both to fix
// that order. For 12 the two spellings are the same.
const BindCase bind_cases[] = {
    { "index 3 takes two digits first", 3, { "cfo03_RATE", "cfo3_RATE" }, "cfo$_RATE", "cfo03_RATE" },
    { "index 3 falls back to one digit", 3, { "cfo3_RATE" }, "cfo$_RATE", "cfo3_RATE" },
    { "index 12 has two digits either way", 12, { "cfo12_RATE" }, "cfo$_RATE", "cfo12_RATE" },
    { "a tree without an index counts as 0", -1, { "cfo00_RATE" }, "cfo$_RATE", "cfo00_RATE" },
    { "a sync id without $ is the parameter id", 3, { "plain_id" }, "plain_id", "plain_id" },
    { "a sync id that names nothing stays unbound", 3, { "cfo03_RATE" }, "lfo$_RATE", "" },
    { "an empty sync id is skipped", 3, { "cfo03_RATE" }, "", "" },
};

INSTANTIATE_TEST_SUITE_P (SyncIds, Binding, ::testing::ValuesIn (bind_cases));

TEST_F (KitFixture, AKitWithoutSyncablesStillEmitsBound)
{
    UiKit kit ("k");
    kit.add_component ("box", new Box (editor.get()), true);
    int bound_signals = 0;
    kit._on_bound.connect (&kit, [&] { ++bound_signals; });

    // An invalid tree and a null registry must be harmless when nothing in the kit can bind.
    kit.bind_syncables (juce::ValueTree(), std::shared_ptr<ParamRegistry>());

    EXPECT_EQ (bound_signals, 1);
}

} // namespace
} // namespace tessaron

namespace tessaron
{
namespace
{

TEST_F (KitFixture, TheEditorFindsTheSliderOfAParameterInItsOwnKitFirstThenInTheBuiltKitsInOrder)
{
    // Both parameters are built from equal arguments, so the search can tell them apart only by
    // object identity.
    auto a = std::make_shared<PluginParam> (ParamDef {}, std::shared_ptr<FloatValue> {}, 1);
    auto b = std::make_shared<PluginParam> (ParamDef {}, std::shared_ptr<FloatValue> {}, 1);

    const auto bound_slider = [this] (const std::shared_ptr<PluginParam>& param) {
        auto* slider = new SyncProbe (editor.get());
        slider->sync (param, nullptr);
        return slider;
    };

    use_text ("NL=first\nNL=second\n");
    auto first = make_kit ("first");
    auto second = make_kit ("second");
    auto* b_in_first = bound_slider (b);
    auto* b_in_second = bound_slider (b);
    auto* a_in_second = bound_slider (a);
    first->add_component ("b", b_in_first, true);
    second->add_component ("b", b_in_second, true);
    second->add_component ("a", a_in_second, true);
    // Build order sets search order: `b` sits in both kits and must be found in `first`, while `a`
    // exists only in `second`.
    reader().build_kit (*first);
    reader().build_kit (*second);

    EXPECT_EQ (editor->find_labeled_slider<SyncProbe> (a), a_in_second);
    EXPECT_EQ (editor->find_labeled_slider<SyncProbe> (b), b_in_first);

    auto* a_in_own = bound_slider (a);
    editor->kit->add_component ("a", a_in_own, true);
    EXPECT_EQ (editor->find_labeled_slider<SyncProbe> (a), a_in_own);

    // Destroying a kit takes it out of the search, so `b` now resolves to the slider in `second`.
    first.reset();
    EXPECT_EQ (editor->find_labeled_slider<SyncProbe> (b), b_in_second);
    EXPECT_EQ (editor->find_labeled_slider<SyncProbe> (
                   std::make_shared<PluginParam> (ParamDef {}, std::shared_ptr<FloatValue> {}, 1)),
               nullptr);
}

} // namespace
} // namespace tessaron

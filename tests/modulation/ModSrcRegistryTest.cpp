/*
 * Exercises the table of modulation source kinds, where a kind is a default tree, a name and a
 * factory looked up by the tree's type. Factories defined here build a minimal source, so the
 * tests can follow a tree from registration through copying and conforming to the creation of a
 * live source. The fixture fills a fresh registry for each test, and the registry announces itself
 * in the hub it was given. The remaining tests check the value the base source produces from a
 * sample counter, and the parameter nodes that conforming a tree relies on.
 */
#include "params/DynParam.h"
#include "modulation/ModSrcRegistry.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"

#include <gtest/gtest.h>

namespace tessaron::test
{
namespace
{

// Overrides nothing that yields a value, so values read through it come from IModSrc itself. The
// counter shows how often the creation hook ran.
struct BareSource final : IModSrc
{
    using IModSrc::IModSrc;
    juce::String get_type_name() const override { return "BARE"; }
    void on_created() override { ++created_calls; }
    int created_calls = 0;
};

// Builds a factory that can also note which tree it was handed. The lambda keeps the raw pointer,
// so the tree behind it must outlive the last call of the factory; null turns the recording off.
ModSrcRegistry::Factory bare_factory (juce::ValueTree* seen = nullptr)
{
    return [seen] (juce::ValueTree tree, juce::String uuid, ISynth* synth) -> IModSrc* {
        if (seen != nullptr)
            *seen = tree;
        return new BareSource (uuid, synth);
    };
}

// Lists the type ids in child order and keeps duplicates, so a comparison checks order and count
// as well as presence. Children of another type are skipped.
juce::StringArray dyn_types (const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& child : tree)
        if (child.hasType (ids::DYN_PARAM))
            types.add (get_dyn_param_type_id (child));
    return types;
}

} // namespace

TEST (ModSrcBase, TestSineFollowsTheCounterAndIsTheSameForEveryVoice)
{
    BareSource source ("u", nullptr);
    EXPECT_EQ (source.get_value(), 0.0f); // no counter yet

    std::atomic<std::int64_t> counter { 0 };
    // The source keeps the address, not the value: the store further down is seen without setting
    // the counter again.
    source.set_sample_counter (&counter);
    EXPECT_EQ (source.get_value(), 0.0f);

    // 88200 samples divided by 44100 gives 2, hence sin (2). The counter is the sole input that
    // changes, so voices 0 and 23 must agree with the mono value.
    counter = 44100 * 2;
    EXPECT_FLOAT_EQ (source.get_value(), std::sin (2.0f));
    EXPECT_EQ (source.get_voice_value (0), source.get_value());
    EXPECT_EQ (source.get_voice_value (23), source.get_value());
    EXPECT_EQ (source.get_display_value(), source.get_value());
    EXPECT_TRUE (source.get_param_ids().isEmpty());
    EXPECT_TRUE (source.is_bipolar());
    EXPECT_EQ (source.index, -1);
    EXPECT_FALSE (source.paused);
}

class SourceKinds : public ::testing::Test
{
protected:
    // Members are already constructed when this body runs, so the address of the recorded tree is
    // valid even though it is declared last. Only the universal kind records its tree, and it is
    // also the only one registered here with a tree built by the caller.
    SourceKinds()
    {
        registry.register_main_adsr_kind (bare_factory());
        registry.register_expression_kind (bare_factory());
        registry.register_macro_kind (bare_factory());
        auto uni = make_object_tree (ids::UNI);
        add_dyn_param_node (uni, "uni$_type");
        add_dyn_param_node (uni, "uni$_amt");
        registry.register_universal_kind (uni, bare_factory (&seen));
    }

    // Declared before the registry, which is constructed from it and is therefore destroyed first.
    std::shared_ptr<IModSys> hub = std::make_shared<IModSys>();
    ModSrcRegistry registry { hub };
    juce::ValueTree seen;
};

TEST_F (SourceKinds, RegistersInTheHubAndLeavesItOnDestruction)
{
    EXPECT_EQ (hub->mod_src_registry, &registry);
    {
        auto other_hub = std::make_shared<IModSys>();
        {
            // The inner scope ends the registry while the hub lives on, which makes it possible to
            // see that the destructor cleared the pointer.
            ModSrcRegistry other (other_hub);
            EXPECT_NE (other_hub->mod_src_registry, nullptr);
        }
        EXPECT_EQ (other_hub->mod_src_registry, nullptr);
    }
}

TEST_F (SourceKinds, KnownKindsHaveTheirNamesAndDefaults)
{
    // Lookup goes by tree type, which need not equal the name: EXP is named EXPRESSION and MAC is
    // named MACRO.
    for (auto [type, name] :
         { std::pair { "MAIN_ADSR", "MAIN_ADSR" }, { "EXP", "EXPRESSION" }, { "MAC", "MACRO" }, { "UNI", "UNI" } })
    {
        SCOPED_TRACE (type);
        EXPECT_TRUE (registry.has_kind (type));
        EXPECT_EQ (registry.get_kind (type).name, name);
        EXPECT_EQ (registry.get_kind (type).default_tree.getType().toString(), type);
    }

    // The registry supplies these seven nodes itself, as the fixture passed nothing but a factory
    // for this kind.
    EXPECT_EQ (dyn_types (registry.get_kind ("MAIN_ADSR").default_tree),
               juce::StringArray ({ "A", "D", "S", "R", "ratio_a", "ratio_dr", "adsr_amt" }));
    EXPECT_TRUE (registry.get_kind ("MAC").default_tree.hasProperty (ids::LINEAR_CURVE));
}

TEST_F (SourceKinds, UnknownTypeGivesEmptyAnswers)
{
    EXPECT_FALSE (registry.has_kind ("CFO"));
    // An unregistered type yields an empty kind: invalid tree, empty name, no factory. Callers can
    // test these parts without a separate error path.
    const auto kind = registry.get_kind ("CFO");
    EXPECT_FALSE (kind.default_tree.isValid());
    EXPECT_TRUE (kind.name.isEmpty());
    EXPECT_FALSE ((bool) kind.factory);
    EXPECT_FALSE (registry.create_default_tree ("CFO").isValid());
    EXPECT_FALSE (registry.conform_tree (make_object_tree ("CFO")));
    EXPECT_EQ (registry.create_mod_src (make_object_tree ("CFO"), nullptr), nullptr);
}

TEST_F (SourceKinds, DefaultTreeCopiesGetFreshIdsEverywhere)
{
    const auto original = registry.get_kind ("MAIN_ADSR").default_tree;
    const auto copy = registry.create_default_tree ("MAIN_ADSR");

    ASSERT_TRUE (copy.isValid());
    // A ValueTree variable is a handle to shared data. Had the registry handed out its own tree
    // with new ids, both handles would show the same id and this would fail.
    EXPECT_NE (get_object_id (copy), get_object_id (original));
    ASSERT_EQ (copy.getNumChildren(), original.getNumChildren());
    // Child nodes need ids of their own too, or two sources of one kind would share them. The type
    // id has to survive the copy, since it tells which parameter a node stands for.
    for (int i = 0; i < copy.getNumChildren(); ++i)
    {
        EXPECT_NE (get_object_id (copy.getChild (i)), get_object_id (original.getChild (i)));
        EXPECT_EQ (get_dyn_param_type_id (copy.getChild (i)), get_dyn_param_type_id (original.getChild (i)));
    }
    EXPECT_EQ (get_object_id (registry.get_kind ("MAIN_ADSR").default_tree), get_object_id (original));
}

TEST_F (SourceKinds, RegisteringTheSameTypeAgainReplaces)
{
    // The fixture has already stored EXP as EXPRESSION. The key is the tree type, so the later
    // entry takes the place of the earlier one.
    registry.register_kind (make_object_tree (ids::EXP), "OTHER", bare_factory());
    EXPECT_EQ (registry.get_kind ("EXP").name, "OTHER");
}

TEST_F (SourceKinds, CreatedSourceSharesTheLiveTreeAndHearsOnCreated)
{
    auto tree = registry.create_default_tree ("UNI");
    const auto source = registry.create_mod_src (tree, nullptr);

    ASSERT_NE (source, nullptr);
    EXPECT_EQ (source->uuid, get_object_id (tree));
    EXPECT_EQ (static_cast<BareSource&> (*source).created_calls, 1);
    // Equality of ValueTree compares the shared object, not the contents, so a deep copy with the
    // same properties would fail here.
    EXPECT_TRUE (seen == tree); // the same shared data, not a copy
}

TEST_F (SourceKinds, ConformAddsMissingAndRemovesUnlistedParamNodes)
{
    // Starts with one wanted node, one unlisted node and one child that is no parameter node; the
    // wanted type node is absent.
    auto stored = make_object_tree (ids::UNI);
    add_dyn_param_node (stored, "uni$_amt");
    add_dyn_param_node (stored, "stale");
    stored.appendChild (juce::ValueTree (ids::MSEG), nullptr);

    EXPECT_TRUE (registry.conform_tree (stored));
    // The kept node stays where it was and the missing one goes to the end, so the order differs
    // from the registered tree, which lists the type node first.
    EXPECT_EQ (dyn_types (stored), juce::StringArray ({ "uni$_amt", "uni$_type" }));
    EXPECT_TRUE (stored.getChildWithName (ids::MSEG).isValid());
}

TEST (DynParamNodes, SyncRemovesOnlyOneOfTwoDuplicatesWhenOneIsWanted)
{
    auto reference = make_object_tree (ids::UNI);
    add_dyn_param_node (reference, "a");
    auto tree = make_object_tree (ids::UNI);
    add_dyn_param_node (tree, "a");
    add_dyn_param_node (tree, "a");

    // Matching has to count, not just look for presence: the reference has one such node and the
    // tree two, so exactly one must go.
    sync_dyn_param_nodes (tree, reference);
    EXPECT_EQ (dyn_types (tree), juce::StringArray ({ "a" }));
}

TEST (DynParamNodes, NewNodeHasFreshIdAndType)
{
    const auto a = make_dyn_param_node ("A");
    const auto b = make_dyn_param_node ("A");
    EXPECT_TRUE (a.hasType (ids::DYN_PARAM));
    EXPECT_EQ (get_dyn_param_type_id (a), "A");
    EXPECT_EQ (get_object_id (a).length(), 32);
    EXPECT_NE (get_object_id (a), get_object_id (b));
}

} // namespace tessaron::test

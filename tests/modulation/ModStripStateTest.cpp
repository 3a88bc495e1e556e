/*
 * Checks how the strip of modulation sources reacts to changes in its tree. The tests edit the
 * tree directly, and the strip answers with inserted, removed and moved signals and keeps the
 * selected source id up to date. Others hand it a foreign tree to repair, or let its sanitizers
 * run on the live one. The derived fixture registers the source kinds, because both repair steps,
 * conforming nodes and creating a missing source, look them up in the hub's registry.
 */
#include "ModulationFixture.h"

#include "params/DynParam.h"
#include "state/ObjectTree.h"

namespace tessaron::test
{
namespace
{

// Writes insertions and removals as id@index, such as c@2, and moves as from>to, such as 0>3, so a
// single string comparison covers both arguments and the number of signals.
struct StripSignals : Receiver
{
    explicit StripSignals (ModStripState& strip)
    {
        strip._on_fx_inserted.connect (this, [this] (juce::ValueTree c, int i) {
            inserted.add (get_object_id (c) + "@" + juce::String (i));
        });
        strip._on_fx_removed.connect (this, [this] (juce::ValueTree c, int i) {
            removed.add (get_object_id (c) + "@" + juce::String (i));
        });
        strip._on_order_changed.connect (this, [this] (int a, int b) { moved.add (juce::String (a) + ">" + juce::String (b)); });
    }
    // Disconnects while the arrays still exist. Members are destroyed before the base class
    // destructor runs, so leaving it to the base would allow a slot to write into dead arrays in
    // between.
    ~StripSignals() override { Receiver::disconnect(); }
    juce::StringArray inserted, removed, moved;
};

// Sets a fixed id in place of a generated one so that expectations can name it, and adds no
// parameter nodes.
juce::ValueTree source_tree (const juce::Identifier& type, const juce::String& id)
{
    juce::ValueTree tree (type);
    tree.setProperty (ids::object_id, id, nullptr);
    return tree;
}

/** Adds a MAIN_ADSR source when the strip has none, at the front. */
struct MainAdsrLike final : ModStripState::ISanitizer
{
    // The live strip takes the same path as a foreign tree, so the call counter covers both.
    void sanitize (ModStripState& strip) override { sanitize_tree (strip, strip.tree); }
    void sanitize_tree (ModStripState& strip, juce::ValueTree tree) override
    {
        ++calls;
        // Once the source is there, a further run changes nothing. The default tree comes from the
        // hub, so the kind has to be registered before this runs.
        if (! tree.getChildWithName (ids::MAIN_ADSR).isValid())
            tree.addChild (strip.hub->mod_src_registry->create_default_tree ("MAIN_ADSR"), 0, nullptr);
    }
    int calls = 0;
};

class Strip : public ModulationFixture
{
protected:
    // The base fixture creates an empty registry. The factories ignore the tree and give the same
    // kind of source for the four types, which is enough as these tests look only at trees.
    Strip()
    {
        auto factory = [] (juce::ValueTree, juce::String uuid, ISynth*) -> IModSrc* { return new SettableSource (uuid); };
        kinds->register_main_adsr_kind (factory);
        kinds->register_expression_kind (factory);
        kinds->register_macro_kind (factory);
        auto uni = make_object_tree (ids::UNI);
        add_dyn_param_node (uni, "uni$_type");
        add_dyn_param_node (uni, "uni$_amt");
        kinds->register_universal_kind (uni, factory);
    }

    // Called before signals are connected, so that these insertions do not show up in the recorded
    // lists.
    void fill (std::initializer_list<const char*> uuids)
    {
        for (auto* id : uuids)
            strip->tree.appendChild (source_tree (ids::UNI, id), nullptr);
    }
};

} // namespace

TEST_F (Strip, EntersTheHubAndStartsWithNoSelection)
{
    EXPECT_EQ (hub->mod_strip_state, strip.get());
    EXPECT_EQ (strip->tree.getType().toString(), "mod_strip");
    // NOSRC is the value that stands for no selection; it also comes back once the last source is
    // gone.
    EXPECT_EQ (strip->_selected_mod_src_uuid.get(), "NOSRC");
}

TEST_F (Strip, InsertionIsAnnouncedAndSelected)
{
    fill ({ "a", "b" });
    StripSignals signals (*strip);

    // Goes straight to the tree, so both the signal and the new selection must come from the strip
    // listening to it.
    strip->tree.addChild (source_tree (ids::UNI, "c"), 2, nullptr);
    EXPECT_EQ (signals.inserted, juce::StringArray ("c@2"));
    EXPECT_EQ (strip->_selected_mod_src_uuid.get(), "c");
}

TEST_F (Strip, RemovalSettlesTheSelectionBeforeItIsAnnounced)
{
    fill ({ "a", "b", "c" });
    StripSignals signals (*strip);
    juce::String selection_seen;
    // Samples the selection from inside the signal, as a listener would see it. Still finding b
    // there would mean a listener could look up a source that has already left the tree.
    strip->_on_fx_removed.connect (&signals,
                                   [&] (juce::ValueTree, int) { selection_seen = strip->_selected_mod_src_uuid.get(); });

    strip->_selected_mod_src_uuid.set ("b");
    // From a, b, c the selected b goes at index 1. The source that moves into its place, c, is
    // selected next.
    strip->tree.removeChild (1, nullptr);
    EXPECT_EQ (strip->_selected_mod_src_uuid.get(), "c");
    EXPECT_EQ (selection_seen, "c");
    EXPECT_EQ (signals.removed, juce::StringArray ("b@1"));

    // Takes a out of a, c. The selected source moves from index 1 to 0, but the selection is held
    // by id and stays.
    strip->tree.removeChild (0, nullptr); // not selected
    EXPECT_EQ (strip->_selected_mod_src_uuid.get(), "c");

    // Takes out c, the only source left, so there is no neighbour to select.
    strip->tree.removeChild (0, nullptr);
    EXPECT_EQ (strip->_selected_mod_src_uuid.get(), "NOSRC");
}

TEST_F (Strip, MovesAreAnnouncedAndOtherTreesAreIgnored)
{
    fill ({ "a", "b", "c", "d" });
    StripSignals signals (*strip);

    // The order becomes b, c, d, a. A move must arrive as one signal, with the old and the new
    // index.
    strip->tree.moveChild (0, 3, nullptr);
    EXPECT_EQ (signals.moved, juce::StringArray ("0>3"));

    mods->tree.appendChild (juce::ValueTree (ids::MOD), nullptr);
    // A ValueTree listener also hears of changes deeper down. This child goes below a source, not
    // into the strip, and must not count as a new source.
    strip->tree.getChild (0).appendChild (juce::ValueTree ("X"), nullptr);
    EXPECT_EQ (signals.inserted.size(), 0);
}

TEST_F (Strip, SanitizeRunsSanitizersDropsUnknownKindsAndConforms)
{
    auto* sanitizer = new MainAdsrLike();
    strip->add_sanitizer (sanitizer);

    juce::ValueTree incoming (ids::mod_strip);
    auto uni = source_tree (ids::UNI, "u");
    add_dyn_param_node (uni, "stale");
    incoming.appendChild (uni, nullptr);
    incoming.appendChild (source_tree ("CFO", "c"), nullptr);
    incoming.appendChild (source_tree (ids::EXP, "e"), nullptr);

    // The incoming children are u, c, e. The sanitizer puts a MAIN_ADSR in front, the unknown CFO
    // is dropped, and MAIN_ADSR, UNI, EXP remain in that order.
    ASSERT_TRUE (strip->sanitize (incoming));
    EXPECT_EQ (sanitizer->calls, 1);
    ASSERT_EQ (incoming.getNumChildren(), 3);
    EXPECT_TRUE (incoming.getChild (0).hasType (ids::MAIN_ADSR));
    EXPECT_EQ (incoming.getChild (0).getNumChildren(), 7);
    EXPECT_TRUE (incoming.getChild (1).hasType (ids::UNI));
    EXPECT_TRUE (incoming.getChild (2).hasType (ids::EXP));
    // The stale node is gone, and since neither listed node was present, both were added in the
    // order of the registered tree.
    EXPECT_EQ (collect_dyn_param_types (incoming.getChild (1)), juce::StringArray ({ "uni$_type", "uni$_amt" }));
    EXPECT_EQ (log.count_containing ("Removed unknown mod source: CFO"), 1);

    // A tree with another root type and an invalid tree are both refused through the return value.
    juce::ValueTree other ("OTHER");
    EXPECT_FALSE (strip->sanitize (other));
    juce::ValueTree none;
    EXPECT_FALSE (strip->sanitize (none));
}

TEST_F (Strip, RunSanitizersRepairsTheLiveStripUnderTheLock)
{
    // Notes the lock count from inside the call. The tree variant stays empty because a run on the
    // live strip goes through the other method.
    struct Counting final : ModStripState::ISanitizer
    {
        void sanitize (ModStripState& s) override
        {
            held = s.lock->get_count();
            s.tree.appendChild (source_tree (ids::EXP, "EXP_1"), nullptr);
        }
        void sanitize_tree (ModStripState&, juce::ValueTree) override {}
        int held = 0;
    };
    auto* sanitizer = new Counting();
    strip->add_sanitizer (sanitizer);

    strip->run_sanitizers();
    EXPECT_EQ (sanitizer->held, 1);
    EXPECT_EQ (strip->tree.getNumChildren(), 1);
    // The count was one during the call and has to be back at zero, or the lock would stay held
    // after the repair.
    EXPECT_EQ (lock->get_count(), 0);
}

} // namespace tessaron::test

/*
 * Tests the provider that holds the modulation sources and passes voice, block and controller
 * events on to them. Recording sources write what they hear into a shared journal, so a test can
 * compare both the calls and their order; settable sources supply fixed values and types instead.
 * The tests cover skipping idle sources, the shared sample counter, published display values,
 * lookup, index allocation, removal with its modulations, and following the strip's tree.
 */
#include "ModulationFixture.h"
#include "state/ObjectTree.h"

#include <atomic>
#include <thread>

namespace tessaron::test
{
namespace
{

/** Records the events it hears. */
struct RecordingSource final : IModSrc
{
    // The journal is held by reference and shared between sources, which makes the order across
    // sources visible. It must outlive any call made on them.
    RecordingSource (juce::String id, juce::StringArray& journal_)
        : IModSrc (id),
          journal (journal_)
    {
    }
    juce::String get_type_name() const override { return "REC"; }
    void note (const juce::String& what) { journal.add (uuid + ":" + what); }
    void start_voice (int v) override { note ("start" + juce::String (v)); }
    void kill_voice (int v) override { note ("kill" + juce::String (v)); }
    void process_voice (int v, int n) override { note ("pv" + juce::String (v) + "/" + juce::String (n)); }
    void post_process_voice (int v, int n) override { note ("ppv" + juce::String (v) + "/" + juce::String (n)); }
    void process_global (int n) override { note ("pg" + juce::String (n)); }
    // This is only an answer to the provider. The source still records a step if it is called, so
    // a missing entry proves that the provider left it out.
    bool voice_steps_idle() override { return steps_idle; }
    void controller_changed (int c, int cc, int value) override
    {
        note ("cc" + juce::String (c) + "/" + juce::String (cc) + "/" + juce::String (value));
    }
    void pitch_wheel_changed (float b) override { note ("pw" + juce::String (b)); }
    juce::StringArray& journal;
    bool steps_idle = false;
};

// Sets the index by hand so that numbering can be tested with gaps.
std::shared_ptr<SettableSource> typed (const juce::String& id, const juce::String& type, int index)
{
    auto s = std::make_shared<SettableSource> (id, type);
    s->index = index;
    return s;
}

} // namespace

using Provider = ModulationFixture;

TEST_F (Provider, EventsReachEverySourceInOrder)
{
    juce::StringArray journal;
    for (auto* id : { "A", "B", "C" })
        provider->add_mod_src (std::make_shared<RecordingSource> (id, journal));

    provider->start_voice (2);
    provider->process_voice (1, 17);
    provider->process_global (32);
    provider->controller_changed (1, 74, 127);
    provider->pitch_wheel_changed (-1.0f);
    EXPECT_EQ (journal,
               juce::StringArray ({ "A:start2", "B:start2", "C:start2", "A:pv1/17", "B:pv1/17", "C:pv1/17", "A:pg32", "B:pg32",
                                    "C:pg32", "A:cc1/74/127", "B:cc1/74/127", "C:cc1/74/127", "A:pw-1", "B:pw-1", "C:pw-1" }));

    journal.clear();
    provider->remove_mod_src ("B");
    // Removing an unknown uuid must leave the list alone, as the two entries after the next event
    // confirm.
    provider->remove_mod_src ("nobody");
    provider->kill_voice (0);
    EXPECT_EQ (journal, juce::StringArray ({ "A:kill0", "C:kill0" }));
}

// A source that says its voice post-processing does nothing is left out of it, the others
// hear it in order.
TEST_F (Provider, VoicePostProcessingLeavesOutTheSourcesWithoutAny)
{
    juce::StringArray journal;
    for (auto* id : { "A", "B", "C" })
    {
        auto source = std::make_shared<RecordingSource> (id, journal);
        // Set before the source is added, and for B alone, so the gap in the journal lies between
        // two sources that still run.
        source->post_voice_idle = juce::String (id) == "B";
        provider->add_mod_src (source);
    }

    provider->post_process_voice (3, 32);
    EXPECT_EQ (journal, juce::StringArray ({ "A:ppv3/32", "C:ppv3/32" }));
}

// A source whose voice steps have nothing to do is left out of them; whether it has is asked
// again after every sub-block's global step and every voice event, which are what change it.
TEST_F (Provider, VoiceStepsLeaveOutIdleSourcesAndAskAgainAfterGlobalStepsAndVoiceEvents)
{
    juce::StringArray journal;
    std::array<std::shared_ptr<RecordingSource>, 2> sources;
    for (int i = 0; i < 2; ++i)
    {
        sources[(size_t) i] = std::make_shared<RecordingSource> (i == 0 ? "A" : "B", journal);
        provider->add_mod_src (sources[(size_t) i]);
    }
    auto& a = *sources[0];

    // Clearing first drops the entries left by the global step or voice event before it, so the
    // returned copy holds just the voice steps.
    const auto voice_steps = [&] (int voice) {
        journal.clear();
        provider->process_voice (voice, 32);
        return journal;
    };

    a.steps_idle = true;
    // The global step is what makes the provider ask again. It also reaches idle A: only voice
    // steps are left out.
    provider->process_global (32);
    EXPECT_EQ (voice_steps (0), juce::StringArray ({ "B:pv0/32" }));

    a.steps_idle = false;
    provider->process_global (32);
    EXPECT_EQ (voice_steps (0), juce::StringArray ({ "A:pv0/32", "B:pv0/32" })) << "moving again from the next sub-block";

    using Event = void (ModSrcProvider::*) (int);
    // Each round first shows A being skipped, then clears its flag and sends one event with no
    // global step in between. The return of A can therefore only come from that event.
    for (Event event : { &ModSrcProvider::start_voice, &ModSrcProvider::retrigger_voice, &ModSrcProvider::release_voice,
                         &ModSrcProvider::kill_voice })
    {
        a.steps_idle = true;
        provider->process_global (32);
        ASSERT_EQ (voice_steps (1), juce::StringArray ({ "B:pv1/32" }));
        a.steps_idle = false;
        (provider.get()->*event) (1);
        EXPECT_EQ (voice_steps (1), juce::StringArray ({ "A:pv1/32", "B:pv1/32" })) << "moving again from the voice event on";
    }

    // A source published since is stepped by the next voice.
    provider->add_mod_src (std::make_shared<RecordingSource> ("C", journal));
    // No global step or voice event runs after C is added, so adding it must itself be enough for
    // it to be stepped.
    EXPECT_EQ (voice_steps (2), juce::StringArray ({ "A:pv2/32", "B:pv2/32", "C:pv2/32" }));
}

// A list longer than the provider gathers is walked whole, as ever: every source steps, the
// post-steps leave out the sources without any.
TEST_F (Provider, AVeryLongListIsWalkedWholeByTheVoicesSteps)
{
    juce::StringArray journal, steps, post_steps;
    for (int i = 0; i < 70; ++i)
    {
        const juce::String id ("S" + juce::String (i));
        auto source = std::make_shared<RecordingSource> (id, journal);
        // Sources S0, S3, S6 and so on claim idle voice steps, yet the expected list contains
        // them: at this length the answer is not used to skip them. Idle post-steps are still
        // honoured, which leaves the 35 odd-numbered sources.
        source->steps_idle = i % 3 == 0;
        source->post_voice_idle = i % 2 == 0;
        provider->add_mod_src (source);
        steps.add (id + ":pv5/32");
        if (i % 2 != 0)
            post_steps.add (id + ":ppv5/32");
    }

    provider->process_voice (5, 32);
    EXPECT_EQ (journal, steps);
    journal.clear();
    provider->post_process_voice (5, 32);
    EXPECT_EQ (journal, post_steps);
}

// The audio thread advances the counter while the interface reads it (and the sources' values
// built on it); under ThreadSanitizer (TSAN=1) an unguarded counter is reported here.
TEST_F (Provider, TheCounterIsReadWhileTheAudioThreadAdvancesIt)
{
    juce::StringArray journal;
    auto source = std::make_shared<RecordingSource> ("S", journal);
    provider->add_mod_src (source);

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        for (int i = 0; i < 20000; ++i)
            provider->post_process_global (32);
        done = true;
    });

    // The reader may catch any number of intermediate values, or none at all, so the loop checks
    // only that the counter does not go backwards.
    std::int64_t last = 0;
    bool never_back = true;
    while (! done.load())
    {
        const auto now = provider->get_sample_counter();
        never_back = never_back && now >= last;
        last = now;
        (void) source->get_shown_value(); // what a display reads while the audio thread runs
    }
    // Joining before the final read makes the exact total predictable: 20000 sub-blocks of 32
    // samples are 640000.
    audio.join();

    EXPECT_TRUE (never_back);
    EXPECT_EQ (provider->get_sample_counter(), 20000 * 32);
}

TEST_F (Provider, SourcesShareTheCounterThatSubBlocksAdvance)
{
    juce::StringArray journal;
    auto source = std::make_shared<RecordingSource> ("A", journal);
    provider->add_mod_src (source);
    ASSERT_NE (source->sample_counter, nullptr);

    // The counter moves by the length passed in, not by a fixed block: 32 + 32 + 17 = 81.
    for (int n : { 32, 32, 17 })
        provider->post_process_global (n);

    EXPECT_EQ (source->sample_counter->load(), 81);
    // RecordingSource does not override get_value, so this is the inherited default, the sine of
    // the counter divided by 44100. It shows that the source reads the shared counter.
    EXPECT_FLOAT_EQ (source->get_value(), std::sin (81.0f / 44100.0f));
}

// Displays read a value the audio thread published: the source's own reading moves its curve,
// strip and slew state, which belong to the audio thread.
TEST_F (Provider, SubBlocksPublishEachSourcesDisplayValueEveryHundredthOfASecond)
{
    auto source = std::make_shared<SettableSource> ("S");
    provider->add_mod_src (source);
    // Sets the publishing period: a hundredth of 48000 is 480 samples, or 15 sub-blocks of 32.
    provider->set_sample_rate (48000.0);

    source->mono = 0.5f;
    EXPECT_EQ (source->get_shown_value(), 0.0f); // nothing published before the first sub-block
    // The first sub-block publishes at once instead of waiting for a full period.
    provider->post_process_global (32);
    EXPECT_EQ (source->get_shown_value(), 0.5f);
    EXPECT_TRUE (source->is_shown_bipolar());

    // 480 samples at 48 kHz: the next publication comes with the sub-block that completes them.
    source->mono = -0.25f;
    // 14 * 32 = 448 samples stay short of 480, so the old value must still show; the fifteenth
    // sub-block reaches it exactly.
    for (int i = 0; i < 14; ++i)
        provider->post_process_global (32);
    EXPECT_EQ (source->get_shown_value(), 0.5f);
    provider->post_process_global (32);
    EXPECT_EQ (source->get_shown_value(), -0.25f);

    // A source added later is published with the next period.
    auto later = std::make_shared<SettableSource> ("T");
    later->mono = 0.75f;
    provider->add_mod_src (later);
    // The source was added right after a publication, so it takes a full 15 sub-blocks until its
    // value appears.
    for (int i = 0; i < 15; ++i)
        provider->post_process_global (32);
    EXPECT_EQ (later->get_shown_value(), 0.75f);
}

TEST_F (Provider, LookupByUuidAndTree)
{
    add_source ("A");
    EXPECT_TRUE (provider->has_mod_src ("A"));
    EXPECT_NE (provider->get_mod_src ("A"), nullptr);

    juce::ValueTree tree (ids::UNI);
    tree.setProperty (ids::object_id, "A", nullptr);
    // The lookup goes through the tree's object_id property and must give the very source that the
    // uuid gives.
    EXPECT_EQ (provider->get_mod_src_for_tree (tree), provider->get_mod_src ("A"));

    EXPECT_FALSE (provider->has_mod_src ("X"));
    // Asking has_mod_src about an unknown uuid stays silent, while get_mod_src logs the failure
    // once and returns null.
    EXPECT_EQ (log.count_containing ("ModSrcProvider::get_mod_src failed"), 0);
    EXPECT_EQ (provider->get_mod_src ("X"), nullptr);
    EXPECT_EQ (log.count_containing ("ModSrcProvider::get_mod_src failed to find mod_src=X"), 1);
}

TEST_F (Provider, NextFreeIndexCountsOnlyItsType)
{
    EXPECT_EQ (provider->next_free_index ("UNI"), 1);

    provider->add_mod_src (typed ("u1", "UNI", 1));
    provider->add_mod_src (typed ("u2", "UNI", 2));
    provider->add_mod_src (typed ("u4", "UNI", 4));
    provider->add_mod_src (typed ("e3", "EXP", 3));
    // UNI holds 1, 2 and 4, so the lowest gap is 3, not 5. EXP holds only 3, so its first free
    // index is 1.
    EXPECT_EQ (provider->next_free_index ("UNI"), 3);
    EXPECT_EQ (provider->next_free_index ("EXP"), 1);
}

TEST_F (Provider, RemovingASourceRemovesTheModulationsOfItsOwnParameters)
{
    auto target = add_source ("UNI_1");
    target->own_params = { "uni1_amt" };
    add_source ("LFO");
    // Without this check a missing parameter would let the expectation after the removal pass with
    // nothing removed.
    ASSERT_TRUE (params->has_param ("uni1_amt"));
    mods->add_modulation ("LFO", "uni1_amt", 0.5f);
    mods->add_modulation ("UNI_1", "fil_cutoff_a", 0.5f);

    undo.begin_transaction ("Remove source");
    provider->remove_mod_src ("UNI_1");
    EXPECT_FALSE (mods->has_modulation ("LFO", "uni1_amt"));
    EXPECT_TRUE (mods->has_modulation ("UNI_1", "fil_cutoff_a")) << "modulations from it stay";
    EXPECT_FALSE (provider->has_mod_src ("UNI_1"));
    // The description shows that the removed modulation landed in the transaction opened above, so
    // one undo step covers the whole removal.
    EXPECT_EQ (undo.getUndoDescription(), "Remove source");
}

TEST_F (Provider, RegistersInTheHub)
{
    EXPECT_EQ (hub->mod_src_provider, provider.get());
    // Dropping the provider must clear the hub's plain pointer, or the hub would keep pointing at
    // a destroyed object.
    provider.reset();
    EXPECT_EQ (hub->mod_src_provider, nullptr);
}

} // namespace tessaron::test

namespace tessaron::test
{

TEST_F (Provider, FollowsTheStripFromItsFirstContentOn)
{
    // The factory passes on the uuid it is given, which is why the source can later be found by
    // its tree's object id.
    kinds->register_expression_kind (
        [] (juce::ValueTree, juce::String uuid, ISynth*) -> IModSrc* { return new SettableSource (uuid, "EXP"); });
    auto first = kinds->create_default_tree ("EXP");
    strip->tree.appendChild (first, nullptr);

    // The first tree is already in the strip here and the second is appended afterwards, so both
    // the initial scan and the later change notifications are exercised.
    provider->follow_strip (*strip, *kinds, nullptr);
    EXPECT_TRUE (provider->has_mod_src (get_object_id (first)));

    auto second = kinds->create_default_tree ("EXP");
    strip->tree.appendChild (second, nullptr);
    EXPECT_TRUE (provider->has_mod_src (get_object_id (second)));

    strip->tree.removeChild (first, nullptr);
    EXPECT_FALSE (provider->has_mod_src (get_object_id (first)));
    EXPECT_TRUE (provider->has_mod_src (get_object_id (second)));
    // A count of one rules out duplicates as well as a leftover of the removed source.
    EXPECT_EQ (provider->get_sources()->size(), 1u);
}

} // namespace tessaron::test

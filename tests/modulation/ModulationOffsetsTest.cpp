/*
 * Follows modulation offsets from a source's value through the depth to the parameter, for voices
 * and for the mono value. Edits happen on the test's thread, while offsets change when the
 * parameters are advanced or updated; removing the last modulation is the exception and zeroes
 * them at once. Special sources interrupt a running sum, watch which thread destroys them, or read
 * another parameter. With these the tests cover edits in the middle of a sum, edits beside a
 * running audio loop, and the second pass at a note start.
 */
#include "ModulationFixture.h"

#include <cstring>
#include <thread>

namespace tessaron::test
{
namespace
{

const juce::String cutoff = "fil_cutoff_a";

/** A source that runs a callback in the middle of the sums, as if the message thread acted then. */
struct InterruptingSource final : IModSrc
{
    explicit InterruptingSource (juce::String id)
        : IModSrc (std::move (id))
    {
    }
    // The callback runs before the value is returned, so the sum in progress still receives 1 for
    // a modulation that may just have been removed.
    float get_voice_value (int) override
    {
        interrupt();
        return 1.0f;
    }
    float get_value() override
    {
        interrupt();
        return 1.0f;
    }
    // Does not interrupt, so a display read cannot use up the callback meant for a sum.
    float get_display_value() override { return 1.0f; }
    juce::String get_type_name() const override { return "UNI"; }

    void interrupt()
    {
        // Empties the member before calling, so the callback runs once and a nested read does not
        // start it again. Holding it in a local also keeps it alive during the call.
        if (auto fn = std::exchange (during_sum, nullptr))
            fn();
    }

    std::function<void()> during_sum;
};

/** Records the thread that destroys it. */
struct WatchedSource final : IModSrc
{
    WatchedSource (juce::String id, std::atomic<int>& off_thread_)
        : IModSrc (std::move (id)),
          off_thread (off_thread_)
    {
    }
    // Counts destructions away from the message thread. The counter is held by reference and must
    // outlive the last source.
    ~WatchedSource() override
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++off_thread;
    }
    float get_voice_value (int voice) override { return 0.01f * (float) voice; }
    float get_value() override { return 0.5f; }
    juce::String get_type_name() const override { return "UNI"; }
    std::atomic<int>& off_thread;
};

} // namespace

using Offsets = ModulationFixture;

TEST_F (Offsets, DepthTimesVoiceValueReachesThatVoiceAfterTheNextRefresh)
{
    auto source = add_source ("SRC");
    source->voice_values[3] = 0.8f;
    source->mono = 0.2f;

    mods->add_modulation ("SRC", cutoff, 0.5f);
    const auto p = param (cutoff);
    EXPECT_TRUE (p->has_modulation());
    EXPECT_EQ (p->offsets.get_voice_offset (3), 0.0f) << "nothing before the audio side refreshes";

    // Voice 3 gets 0.5 x 0.8 = 0.4, and the mono offset below 0.5 x 0.2 = 0.1. Voice 4 is not
    // advanced and stays at zero.
    params->advance_voice (3, 32);
    params->advance_global (32);
    EXPECT_FLOAT_EQ (p->offsets.get_voice_offset (3), 0.4f);
    EXPECT_FLOAT_EQ (p->offsets.mono.load(), 0.1f);
    EXPECT_EQ (p->offsets.get_voice_offset (4), 0.0f);
}

TEST_F (Offsets, RemovingTheLastModulationZeroesEveryOffsetAtOnce)
{
    auto a = add_source ("A", 1.0f);
    auto b = add_source ("B", 1.0f);
    mods->add_modulation ("A", cutoff, 0.5f);
    mods->add_modulation ("B", cutoff, 0.25f);
    const auto p = param (cutoff);

    for (int v = 0; v < num_voices; ++v)
        params->advance_voice (v, 32);
    params->advance_global (32);
    EXPECT_FLOAT_EQ (p->offsets.get_voice_offset (23), 0.75f);

    // With another modulation left, the parameter stays in the refresh, and the next one brings
    // the sum from 0.75 down to 0.25.
    mods->remove_modulation ("A", cutoff);
    params->advance_voice (23, 32);
    params->advance_global (32);
    EXPECT_FLOAT_EQ (p->offsets.get_voice_offset (23), 0.25f) << "the other keeps acting";
    EXPECT_FLOAT_EQ (p->offsets.mono.load(), 0.25f);

    // No refresh follows on purpose. The parameter leaves the modulated list with its last
    // modulation, so the removal itself has to clear the offsets or the last sums would stay for
    // good.
    mods->remove_modulation ("B", cutoff);
    EXPECT_FALSE (p->has_modulation());
    EXPECT_EQ (p->offsets.mono.load(), 0.0f);
    EXPECT_EQ (p->offsets.display.load(), 0.0f);
    for (int v = 0; v < num_voices; ++v)
        EXPECT_EQ (p->offsets.get_voice_offset (v), 0.0f) << v;
}

TEST_F (Offsets, ZeroedEvenWithoutAVoiceListInTheHub)
{
    // Without this list the number of voices cannot be taken from the hub, so the clearing must
    // still reach voice 7.
    hub->voices = nullptr;
    add_source ("A", 1.0f);
    mods->add_modulation ("A", cutoff, 0.5f);
    params->advance_voice (7, 32);
    ASSERT_FLOAT_EQ (param (cutoff)->offsets.get_voice_offset (7), 0.5f);

    mods->remove_modulation ("A", cutoff);
    EXPECT_EQ (param (cutoff)->offsets.get_voice_offset (7), 0.0f);
}

TEST_F (Offsets, AStaleSumCannotStickWhenTheModulationGoesDuringIt)
{
    auto source = std::make_shared<InterruptingSource> ("SRC");
    provider->add_mod_src (source);
    mods->add_modulation ("SRC", cutoff, 0.5f);
    const auto p = param (cutoff);

    // The removal zeroes the offset while the sum is still running. That sum would come to 0.5 x 1
    // = 0.5, and storing it afterwards would leave an offset that no later refresh corrects.
    source->during_sum = [this] { mods->remove_modulation ("SRC", cutoff); };
    params->update_global_offsets();
    EXPECT_EQ (p->offsets.mono.load(), 0.0f);

    // The callback has removed the modulation, so it is added again before the same case is tried
    // on the voice path.
    mods->add_modulation ("SRC", cutoff, 0.5f);
    source->during_sum = [this] { mods->remove_modulation ("SRC", cutoff); };
    params->update_voice_offsets (5);
    EXPECT_EQ (p->offsets.get_voice_offset (5), 0.0f);

    // Later refreshes leave it alone: the parameter has left the modulated list.
    params->update_global_offsets();
    params->update_voice_offsets (5);
    EXPECT_EQ (p->offsets.mono.load(), 0.0f);
    EXPECT_EQ (p->offsets.get_voice_offset (5), 0.0f);
}

// A refresh is due in the block whose end reaches or passes a multiple of 32. From 64, a block of
// 17 ends at 81 and does not refresh; the next ends at 98, past 96, and does. Four blocks of 8
// then lead to 130, and only the last of them passes 128.
TEST_F (Offsets, RefreshEvery32SamplesWhateverTheSubBlocks)
{
    auto source = add_source ("SRC", 0.0f);
    mods->add_modulation ("SRC", cutoff, 1.0f);
    const auto p = param (cutoff);

    // (sub-block length, whether the mono offset refreshes before the block), counter from 0
    const std::vector<std::pair<int, bool>> blocks { { 32, true }, { 32, true }, { 17, false }, { 17, true }, { 8, false },
                                                     { 8, false }, { 8, false }, { 8, true },   { 1, false } };
    float value = 0.0f;

    // The source value rises with each block, so a refresh that comes too early or not at all
    // shows up as a wrong offset.
    for (const auto& [n, refreshes] : blocks)
    {
        value += 0.01f;
        source->set_all (value);
        const float before = p->offsets.mono.load();
        params->advance_global (n);
        params->advance_voice (0, n);
        // Moves the sample counter on after the offsets have been advanced for the block.
        provider->post_process_global (n);

        if (refreshes)
        {
            EXPECT_FLOAT_EQ (p->offsets.mono.load(), value) << n;
            EXPECT_FLOAT_EQ (p->offsets.get_voice_offset (0), value) << n;
        }
        else
        {
            EXPECT_EQ (p->offsets.mono.load(), before) << n;
        }
    }

    EXPECT_EQ (provider->get_sample_counter(), 32 + 32 + 17 + 17 + 8 * 4 + 1);
}

// Looks for races rather than values: modulations and sources come and go while another thread
// sums offsets. Afterwards no offset may remain, and no source may have been destroyed on the
// audio thread.
TEST_F (Offsets, EditsAgainstARunningAudioLoop)
{
    std::atomic<int> off_thread { 0 };
    std::atomic<bool> running { true };
    const auto p = param (cutoff);

    // Stands in for the audio callback: sources are processed before the parameters that read
    // them, and the counter moves last. Reading the modulated values adds readers of the offsets
    // that the edits may be clearing.
    std::thread audio ([&] {
        while (running)
        {
            provider->process_global (32);
            params->advance_global (32);
            for (int v = 0; v < 4; ++v)
            {
                provider->process_voice (v, 32);
                params->advance_voice (v, 32);
                (void) p->get_voice_modulated_value (v);
            }
            (void) p->get_modulated_value();
            provider->post_process_global (32);
        }
    });

    for (int i = 0; i < 3000; ++i)
    {
        const auto id = "S" + juce::String (i % 7);

        // Sources are removed further down, so an id may need a new object when its turn comes
        // again.
        if (! provider->has_mod_src (id))
            provider->add_mod_src (std::make_shared<WatchedSource> (id, off_thread));

        // Every third step removes, and the others add or change a depth between -0.5 and 0.4. The
        // removed pair need not exist at that moment.
        if (i % 3 == 2)
            mods->remove_modulation (id, cutoff);
        else
            mods->add_modulation (id, cutoff, (float) (i % 10) * 0.1f - 0.5f);

        // Takes away a source that may still be modulating. At i = 49 the step has just set S0 to
        // a depth of 0.4, and then S0 itself goes.
        if (i % 50 == 49)
            provider->remove_mod_src ("S" + juce::String ((i / 50) % 7));
    }

    // Done while the audio thread still runs, so the last removal has to clear the offsets against
    // a sum that may be under way.
    for (int i = 0; i < 7; ++i)
        mods->remove_all_modulations_from ("S" + juce::String (i));

    running = false;
    // After the join nothing sums any more, so an offset other than zero seen below was left
    // behind for good.
    audio.join();

    EXPECT_FALSE (p->has_modulation());
    EXPECT_EQ (p->offsets.mono.load(), 0.0f);
    for (int v = 0; v < num_voices; ++v)
        EXPECT_EQ (p->offsets.get_voice_offset (v), 0.0f);

    // Gives up the places that may still hold a source: the provider's list, the undo history, the
    // registry and the provider itself. The count of destructions says little while sources are
    // still alive.
    for (int i = 0; i < 7; ++i)
        provider->remove_mod_src ("S" + juce::String (i));
    undo.clearUndoHistory();
    mods.reset();
    provider.reset();
    // Repeats until a pass reports nothing dropped, so that objects waiting in the pool are
    // destroyed on this thread before the check.
    while (pool->drop_unused() > 0)
    {
    }
    EXPECT_EQ (off_thread.load(), 0);
}

} // namespace tessaron::test

namespace tessaron::test
{
namespace
{

/** A source whose value is a parameter's value for the voice, as a macro's is. */
struct ParamReadingSource final : IModSrc
{
    ParamReadingSource (juce::String id, std::shared_ptr<PluginParam> read_)
        : IModSrc (std::move (id)),
          read (std::move (read_))
    {
    }
    // The value depends on whether the parameter's own offset for this voice has been summed yet,
    // which makes the order of the sums matter.
    float get_voice_value (int voice) override { return read->get_voice_modulated_value (voice); }
    float get_value() override { return read->get_modulated_value(); }
    juce::String get_type_name() const override { return "MAC"; }
    std::shared_ptr<PluginParam> read;
};

/** A modulation system of its own for each case. */
struct OneInstance final : ModulationFixture
{
    // The test base class is abstract, and this empty body makes the fixture usable as a local
    // object. The using lines make the protected members public for the loop below.
    void TestBody() override {}
    using ModulationFixture::add_source;
    using ModulationFixture::mods;
    using ModulationFixture::param;
    using ModulationFixture::params;
    using ModulationFixture::provider;
};

// One row of the table: how the sources are wired, and whether the first pass should report that a
// second is not needed.
struct NoteStartPass
{
    const char* name;
    bool reader_reads_modulated; // the reader reads mac1 (modulated by LFO) or mac2 (never)
    bool reader_feeds_cutoff;    // listed first: the pass sums the cutoff, reading mac1, before mac1
    bool offset_seen_before;     // mac1 had an offset other than zero before the note
    bool settled;
};

} // namespace

// At a note start the voice's offsets are summed twice, so that a source that reads a parameter
// reads this note's offset of it; the second pass is left out when the first says it would store
// the same. Voice 4 takes that way, voice 3 (the same source values) two whole passes: the two
// must hold the same offsets, bit for bit.
TEST_F (Offsets, AtANoteStartTheSecondPassIsLeftOutOnlyWhenItWouldStoreTheSame)
{
    // In the first two rows the cutoff is summed while mac1 still lacks this voice's offset of
    // 0.25 x 0.8 = 0.2, so a second pass is needed. In the third the cutoff follows the LFO
    // directly, and in the fourth mac2 has no offset that could change, so one pass is enough.
    const NoteStartPass cases[] = {
        { "a macro's parameter moved, read before its sum", true, true, true, false },
        { "a macro's parameter's first offset, read before its sum", true, true, false, false },
        { "the reader feeds nothing", true, false, true, true },
        { "the reader reads a parameter never modulated", false, true, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OneInstance f;
        auto lfo = f.add_source ("LFO");
        auto reader = std::make_shared<ParamReadingSource> ("MAC_1", f.param (c.reader_reads_modulated ? "mac1" : "mac2"));
        f.provider->add_mod_src (reader);
        f.mods->add_modulation (c.reader_feeds_cutoff ? "MAC_1" : "LFO", cutoff, 0.5f);
        f.mods->add_modulation ("LFO", "mac1", 0.25f);
        if (c.offset_seen_before)
        {
            // Gives mac1 an offset of 0.25 x 0.5 = 0.125 on voice 0 only. Voices 3 and 4 still
            // start from nothing, so they remain comparable.
            lfo->voice_values[0] = 0.5f;
            f.params->update_voice_offsets (0);
        }
        // Equal input for the two voices, so a difference in the result can only come from the
        // number of passes.
        lfo->voice_values[3] = lfo->voice_values[4] = 0.8f;

        // True means that a second pass would store the same values. The caller has to run that
        // pass itself when the answer is false.
        const bool settled = f.params->update_voice_offsets_settled (4);
        EXPECT_EQ (settled, c.settled);
        if (! settled)
            f.params->update_voice_offsets (4);
        f.params->update_voice_offsets (3);
        f.params->update_voice_offsets (3);

        for (const auto* id : { "mac1", cutoff.toRawUTF8() })
        {
            const float a = f.param (id)->offsets.get_voice_offset (3), b = f.param (id)->offsets.get_voice_offset (4);
            // Compares the bytes because == would accept 0 and -0 as equal.
            EXPECT_EQ (std::memcmp (&a, &b, sizeof a), 0) << id << ": two passes " << a << ", at the note start " << b;
        }
        // Again with nothing moved: nothing the pass stores changes.
        EXPECT_TRUE (f.params->update_voice_offsets_settled (4));
    }
}

} // namespace tessaron::test

#include "foundation/text/StringUtils.h"
#include "plugin/TheProcessor.h"
#include "state/StateIds.h"
#include "model/TheModel.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"
#include "support/WriteFaults.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tessaron;

namespace
{

/** A part with a property and a list of children, enough to see a part travel with the state. */
struct ListPart final : TheState::Part
{
    ListPart()
        : Part ("LIST_PART")
    {
        tree.setProperty ("colour", "red", nullptr);
    }

    juce::ValueTree get_tree() override { return tree; }
    bool sanitize (juce::ValueTree& incoming) override { return incoming.hasType ("LIST_PART"); }

    juce::ValueTree tree { "LIST_PART" };
};

/** One instance with the test part and a setup slot, as the instrument will have them. */
struct Instance
{
    Instance()
    {
        state().add_part (&part);
        state().set_setup_slot (
            "VoskSynthSetup", [this] { return setup; },
            [this] (const juce::ValueTree& incoming) {
            for (int i = 0; i < incoming.getNumProperties(); ++i)
                setup.setProperty (incoming.getPropertyName (i), incoming[incoming.getPropertyName (i)], nullptr);
            },
            [this] (bool) { ++setup_applied; });
    }

    ~Instance() { state().remove_listener (&part); }

    TheState& state() { return *processor.model->state; }
    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.model->parameter_state->getParameter (id); }

    juce::MemoryBlock host_chunk (bool as_xml = false)
    {
        juce::MemoryBlock block;
        state().get_plugin_state (block, as_xml);
        return block;
    }

    void add_item (const juce::String& name)
    {
        juce::ValueTree item ("ITEM");
        item.setProperty ("name", name, nullptr);
        part.tree.appendChild (item, nullptr);
    }

    TheProcessor processor;
    ListPart part;
    juce::ValueTree setup { "VoskSynthSetup" };
    int setup_applied = 0;
};

const juce::String linear_id = "fx_wet";

juce::String first_skewed_id (Instance& instance)
{
    for (auto* p : instance.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (ranged->getNormalisableRange().skew != 1.0f)
                return ranged->getParameterID();
    return {};
}

/** The part of a state that a load must reproduce: parameter values, parts, patch name. */
juce::String fingerprint (Instance& instance)
{
    juce::String text = instance.state().get_patch_name() + "|";
    for (auto* p : instance.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            text << ranged->getParameterID() << "=" << juce::String (ranged->getValue(), 4) << ";";
    for (auto part : instance.state().parts)
        text << part.toXmlString();
    return text;
}

} // namespace

TEST (HostState, StreamChunkRestoresParametersPartsNameAndSetup)
{
    Instance a;
    ASSERT_NE (a.processor.model->parameter_state->getParameter (linear_id), nullptr);
    a.param (linear_id).setValueNotifyingHost (0.75f);
    a.state().set_patch_name ("Glass Bells", false);
    a.add_item ("one");
    a.add_item ("two");
    a.setup.setProperty ("SetupName", "stage", nullptr);
    a.setup.setProperty ("MasterTune", 442.0, nullptr);
    const auto chunk = a.host_chunk();

    Instance b;
    b.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_EQ (fingerprint (b), fingerprint (a));
    EXPECT_EQ (b.part.tree.getNumChildren(), 2);
    EXPECT_EQ (b.state().get_patch_name(), "Glass Bells");
    EXPECT_EQ ((double) b.setup.getProperty ("MasterTune"), 442.0);
    EXPECT_EQ (b.setup_applied, 1);
    EXPECT_TRUE (b.state().get_patch_filename().isEmpty());
    // The live root never carries the setup tree.
    EXPECT_FALSE (b.processor.model->parameter_state->state.getChildWithName ("VoskSynthSetup").isValid());
}

TEST (HostState, XmlChunkRoundTripsWithoutApplyingTheSetup)
{
    Instance a;
    a.param (linear_id).setValueNotifyingHost (0.3f);
    a.state().set_patch_name ("Xml Pad", false);
    a.add_item ("x");
    a.setup.setProperty ("MasterTune", 431.0, nullptr);
    const auto chunk = a.host_chunk (true);

    Instance b;
    ASSERT_TRUE (b.state().set_plugin_state_from_memory (chunk.getData(), chunk.getSize(), true, {}));
    EXPECT_EQ (fingerprint (b), fingerprint (a));
    EXPECT_FALSE (b.setup.hasProperty ("MasterTune"));
}

namespace
{

struct BadChunk
{
    const char* name;
    bool as_xml;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& good_stream, const juce::MemoryBlock& good_xml)> make;
};

juce::MemoryBlock bytes (std::initializer_list<unsigned char> list)
{
    juce::MemoryBlock block;
    for (auto b : list)
        block.append (&b, 1);
    return block;
}

juce::ValueTree test_tree_of (const juce::MemoryBlock& b)
{
    return juce::ValueTree::readFromData (b.getData(), b.getSize());
}

juce::MemoryBlock stream_of (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

std::ostream& operator<< (std::ostream& os, const BadChunk& c)
{
    return os << c.name;
}

const BadChunk bad_chunks[] = {
    { "empty", false, [] (auto&, auto&) { return juce::MemoryBlock(); } },
    { "eight_bytes", false, [] (auto&, auto&) { return bytes ({ 1, 2, 3, 4, 5, 6, 7, 8 }); } },
    { "truncated", false, [] (auto& s, auto&) { return juce::MemoryBlock (s.getData(), s.getSize() / 2); } },
    { "random", false, [] (auto&, auto&)
      {
          juce::Random random (1234);
          juce::MemoryBlock block (4096);
          random.fillBitsRandomly (block.getData(), block.getSize());
          return block;
      } },
    { "other_type_with_setup", false, [] (auto&, auto&)
      {
          juce::ValueTree tree ("SomethingElse");
          tree.appendChild (juce::ValueTree (ids::PARTS), nullptr);
          juce::ValueTree setup ("VoskSynthSetup");
          setup.setProperty ("MasterTune", 400.0, nullptr);
          tree.appendChild (setup, nullptr);
          return stream_of (tree);
      } },
    { "no_parts_with_setup", false, [] (auto&, auto&)
      {
          juce::ValueTree tree ("qx4_Plugin");
          juce::ValueTree setup ("VoskSynthSetup");
          setup.setProperty ("MasterTune", 400.0, nullptr);
          tree.appendChild (setup, nullptr);
          return stream_of (tree);
      } },
    { "xml_empty", true, [] (auto&, auto&) { return juce::MemoryBlock(); } },
    { "xml_eight_bytes", true, [] (auto& , auto& x) { return juce::MemoryBlock (x.getData(), 8); } },
    { "xml_wrong_magic", true, [] (auto&, auto& x)
      {
          juce::MemoryBlock block (x);
          static_cast<char*> (block.getData())[0] ^= 0x55;
          return block;
      } },
    { "xml_truncated", true, [] (auto&, auto& x) { return juce::MemoryBlock (x.getData(), x.getSize() / 2); } },
    { "xml_other_tag", true, [] (auto&, auto&)
      {
          juce::MemoryBlock block;
          juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomethingElse"), block);
          return block;
      } },
};

} // namespace

class HostStateBadChunk : public ::testing::TestWithParam<BadChunk>
{
};

TEST_P (HostStateBadChunk, IsRefusedAndChangesNothing)
{
    Instance live;
    live.param (linear_id).setValueNotifyingHost (0.6f);
    live.state().set_patch_name ("Keep Me", false);
    live.state().set_patch_filename ("/presets/Keep Me.tessaron");
    live.add_item ("kept");
    live.setup.setProperty ("MasterTune", 440.0, nullptr);
    const auto before = fingerprint (live);

    const auto chunk = GetParam().make (live.host_chunk (false), live.host_chunk (true));
    const bool loaded = live.state().set_plugin_state_from_memory (chunk.getData(), chunk.getSize(), GetParam().as_xml, {});
    test::pump_messages (20);

    EXPECT_FALSE (loaded);
    EXPECT_EQ (fingerprint (live), before);
    EXPECT_EQ (live.state().get_patch_filename(), "/presets/Keep Me.tessaron");
    EXPECT_EQ ((double) live.setup.getProperty ("MasterTune"), 440.0);
    EXPECT_EQ (live.setup_applied, 0);
    if (! juce::String (GetParam().name).startsWith ("no_parts"))
    {
        EXPECT_TRUE (live.processor.user_message->error.startsWith ("Can't load - invalid format"))
            << live.processor.user_message->error;
    }
}

INSTANTIATE_TEST_SUITE_P (Chunks, HostStateBadChunk, ::testing::ValuesIn (bad_chunks),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (HostState, LoadFromAHostThreadIsAppliedOnTheMessageThreadBeforeItReturns)
{
    Instance a;
    a.param (linear_id).setValueNotifyingHost (0.8f);
    a.state().set_patch_name ("Threaded", false);
    const auto chunk = a.host_chunk();

    Instance b;
    std::atomic<bool> returned { false };
    std::atomic<bool> name_seen_on_return { false };
    std::thread host ([&] {
        b.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        name_seen_on_return = b.state().get_patch_name() == "Threaded";
        returned = true;
    });

    ASSERT_TRUE (test::pump_until ([&] { return returned.load(); }, 10000));
    host.join();
    EXPECT_TRUE (name_seen_on_return);
    EXPECT_EQ (fingerprint (b), fingerprint (a));
}

TEST (HostState, AStateLoadNamesItsSectionForTheCrashRecord)
{
    Instance a;
    const auto chunk = a.host_chunk();
    Instance b;

    struct Seen : Receiver
    {
        ~Seen() override { Receiver::disconnect(); }
        juce::String section;
    } seen;
    b.state()._on_before_set_state.connect (&seen, [&seen] { seen.section = get_breadcrumb(); });

    // The record is one for the process: threads of earlier cases that rendered beside a load
    // may have left theirs (the scopes of two threads do not nest).
    set_breadcrumb ("");
    b.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (seen.section, "state load");
    EXPECT_STREQ (get_breadcrumb(), "");
}

// A host saving on its own thread flushes parameter values into the tree there, which marks the
// state unsaved: the flag changes at once, the tree's property only on the message thread.
TEST (HostState, AnUnsavedMarkFromAHostThreadReachesTheTreeOnTheMessageThread)
{
    Instance b;
    test::pump_messages (700); // the start's delayed checks are over
    b.state().set_unsaved (false);
    ASSERT_FALSE (b.state().is_unsaved());

    struct DirtyWatch : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            if (property == ids::dirty)
                on_message_thread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
        }
        std::vector<bool> on_message_thread;
    } watch;
    b.state().parts.addListener (&watch);

    b.param (linear_id).setValueNotifyingHost (0.3f); // not yet written into the tree
    std::thread host ([&] {
        juce::MemoryBlock chunk;
        b.processor.getStateInformation (chunk);
    });
    host.join();
    EXPECT_TRUE (b.state().is_unsaved());

    EXPECT_TRUE (test::pump_until ([&] { return ! watch.on_message_thread.empty(); }, 2000));
    b.state().parts.removeListener (&watch);
    for (bool on_message_thread : watch.on_message_thread)
        EXPECT_TRUE (on_message_thread) << "the tree was changed on the host thread";
    EXPECT_TRUE ((bool) b.state().parts.getProperty (ids::dirty, false));
}

// A call handed to a message thread that is busy for longer than the wait: the caller goes on
// after the wait, and the call still runs once the message thread is free.
TEST (HostState, ACallTheMessageThreadReachesAfterTheWaitStillRuns)
{
    Instance b;
    std::atomic<bool> applied { false };
    std::atomic<bool> returned { false };
    bool result = false;
    std::thread host ([&] {
        result = b.state().run_on_message_thread_and_wait ([&] { applied = true; }, 100);
        returned = true;
    });

    // The message thread is busy elsewhere (this thread does not run its loop) until the host went on.
    while (! returned.load())
        juce::Thread::sleep (5);
    host.join();
    EXPECT_TRUE (result) << "the call was handed over";
    EXPECT_FALSE (applied) << "nothing ran the message loop yet";

    test::pump_messages (300);
    EXPECT_TRUE (applied) << "the call was dropped";
}

/** A host thread hands the chunk over while this thread, the message thread, runs no loop;
    returns how long the host thread waited. */
double hand_over_to_a_busy_message_thread (Instance& b, const juce::MemoryBlock& chunk, juce::MemoryBlock* asked_after = nullptr)
{
    std::atomic<double> waited_ms { -1.0 };
    std::thread host ([&] {
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        b.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        waited_ms = juce::Time::getMillisecondCounterHiRes() - t0;
        // A host that saves its project right after the set.
        if (asked_after != nullptr)
            b.processor.getStateInformation (*asked_after);
    });

    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    while (waited_ms.load() < 0.0 && juce::Time::getMillisecondCounterHiRes() - t0 < 20000.0)
        juce::Thread::sleep (5);
    host.join();
    return waited_ms.load();
}

// A host that holds its message thread while a thread of its own hands the state over waits a
// second for it, not a minute; the state it asks for meanwhile is the one it set, and the sound
// follows once the message thread is free.
TEST (HostState, AHostThreadWaitsASecondForABusyMessageThreadAndTheStateFollowsLater)
{
    Instance a;
    a.state().set_patch_name ("Late", false);
    a.param (linear_id).setValueNotifyingHost (0.25f);
    const auto chunk = a.host_chunk();

    Instance b;
    juce::MemoryBlock asked;
    const double waited_ms = hand_over_to_a_busy_message_thread (b, chunk, &asked);
    EXPECT_GE (waited_ms, 900.0);
    EXPECT_LT (waited_ms, 5000.0);
    EXPECT_NE (b.state().get_patch_name(), "Late") << "the message thread ran no loop";
    EXPECT_EQ (asked, chunk) << "the host got another state than the one it set";

    test::pump_messages (100);
    EXPECT_EQ (b.state().get_patch_name(), "Late");
    EXPECT_NEAR (b.param (linear_id).getValue(), 0.25f, 1e-4f);
    EXPECT_EQ (fingerprint (b), fingerprint (a));
    EXPECT_NE (b.host_chunk(), chunk) << "the live state answers once applied (its own setup and values)";
}

// The validator sets the state from its own thread and reads the parameters back as soon as the
// call returns. With no editor open the load runs on its thread after the second's wait, so a
// message thread that runs no loop meanwhile does not leave it unrestored; with an editor open it
// is handed over as for any host, and follows once the message thread is free.
TEST (HostState, TheValidatorsStateSetIsAppliedOnItsOwnThreadUnlessAnEditorIsOpen)
{
    Instance a;
    a.state().set_patch_name ("Validated", false);
    a.param (linear_id).setValueNotifyingHost (0.25f);
    const auto chunk = a.host_chunk();

    for (const int editors : { 0, 1 })
    {
        SCOPED_TRACE (editors == 0 ? "no editor open" : "an editor open");
        Instance b;
        b.state().host_is_pluginval = true;
        b.state().open_editor_count = [editors] { return editors; };
        ASSERT_NE (b.param (linear_id).getValue(), 0.25f);

        std::atomic<float> read_back { -1.0f };
        std::atomic<bool> named { false };
        std::atomic<double> waited_ms { -1.0 };
        std::thread validator ([&] {
            const auto t0 = juce::Time::getMillisecondCounterHiRes();
            b.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
            read_back = b.param (linear_id).getValue();
            named = b.state().get_patch_name() == "Validated";
            waited_ms = juce::Time::getMillisecondCounterHiRes() - t0;
        });
        // This thread, the message thread, runs no loop until the validator's call returned.
        while (waited_ms.load() < 0.0)
            juce::Thread::sleep (5);
        validator.join();

        EXPECT_GE (waited_ms.load(), 900.0);
        EXPECT_LT (waited_ms.load(), 5000.0);
        if (editors == 0)
        {
            EXPECT_NEAR (read_back.load(), 0.25f, 1e-4f) << "read back unrestored";
            EXPECT_TRUE (named.load());
            EXPECT_TRUE (fingerprint (b) == fingerprint (a)) << "the whole state restored";
        }
        else
        {
            EXPECT_FALSE (named.load()) << "applied off the message thread while an editor is open";
            test::pump_messages (100);
            EXPECT_TRUE (fingerprint (b) == fingerprint (a)) << "the state follows on the message thread";
        }
    }
}

// A state handed over earlier that the message thread reaches only after it has loaded a newer
// one directly never lands over the newer one.
TEST (HostState, AStateHandedOverEarlierNeverLandsOverANewerOne)
{
    Instance a;
    a.state().set_patch_name ("Older", false);
    const auto older = a.host_chunk();
    a.state().set_patch_name ("Newer", false);
    a.param (linear_id).setValueNotifyingHost (0.75f);
    const auto newer = a.host_chunk();

    Instance b;
    hand_over_to_a_busy_message_thread (b, older);
    // The message thread is free again and loads the newer state itself, before it reaches the
    // older one still waiting in its queue.
    b.processor.setStateInformation (newer.getData(), (int) newer.getSize());
    EXPECT_EQ (b.state().get_patch_name(), "Newer");
    test::pump_messages (100);
    EXPECT_EQ (b.state().get_patch_name(), "Newer");
    EXPECT_NEAR (b.param (linear_id).getValue(), 0.75f, 1e-4f);
    juce::MemoryBlock asked;
    b.processor.getStateInformation (asked);
    EXPECT_EQ (juce::ValueTree::readFromData (asked.getData(), asked.getSize())
                   .getChildWithName ("PARTS")
                   .getProperty ("PATCH_NAME")
                   .toString(),
               "Newer");
}

TEST (Presets, SavedPresetRestoresTheSoundAsOneUndoableStep)
{
    test::TempFolder temp;
    const auto file = temp / "Warm Keys.tessaron";

    Instance live;
    const auto skewed = first_skewed_id (live);
    ASSERT_TRUE (skewed.isNotEmpty());
    live.param (linear_id).setValueNotifyingHost (0.2f);
    live.param (skewed).setValueNotifyingHost (0.37f);
    const float skewed_saved = live.param (skewed).getValue();
    live.add_item ("saved");
    live.state().set_unsaved (true);

    ASSERT_TRUE (live.state().save_to_file (file));
    EXPECT_EQ (live.state().get_patch_name(), "Warm Keys");
    EXPECT_EQ (live.state().get_patch_filename(), file.getFullPathName());
    EXPECT_FALSE (live.state().is_unsaved());
    EXPECT_TRUE (live.processor.user_message->message.startsWith ("Successfully wrote current state as 'Warm Keys.tessaron'"));

    // The file holds the sound without the file name or the setup.
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    auto stored = juce::ValueTree::readFromData (data.getData(), data.getSize());
    EXPECT_FALSE (stored.getChildWithName (ids::PARTS).hasProperty (ids::PATCH_FILENAME));
    EXPECT_FALSE (stored.getChildWithName ("VoskSynthSetup").isValid());

    // Change the sound, then load the preset.
    live.param (linear_id).setValueNotifyingHost (0.9f);
    live.part.tree.removeAllChildren (nullptr);
    live.add_item ("changed");
    live.state().set_patch_name ("Other", false);
    const auto changed = fingerprint (live);

    live.processor.undo_manager->beginNewTransaction();
    ASSERT_TRUE (live.state().set_plugin_state_from_file (file, {}));
    EXPECT_NEAR (live.param (linear_id).getValue(), 0.2f, 1e-4f);
    EXPECT_NEAR (live.param (skewed).getValue(), skewed_saved, 1e-4f);
    ASSERT_EQ (live.part.tree.getNumChildren(), 1);
    EXPECT_EQ (live.part.tree.getChild (0).getProperty ("name").toString(), "saved");
    EXPECT_EQ (live.state().get_patch_name(), "Warm Keys");
    EXPECT_EQ (live.processor.undo_manager->getUndoDescription(), "switch sound");

    ASSERT_TRUE (live.processor.undo_manager->undo());
    test::pump_messages (20);
    EXPECT_EQ (fingerprint (live), changed);
}

TEST (Presets, FailedSaveReportsFailureAndKeepsTheUnsavedFlag)
{
    test::TempFolder temp;
    const auto blocker = temp / "not_a_folder";
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    Instance live;
    live.state().set_unsaved (true);
    EXPECT_FALSE (live.state().save_to_file (blocker.getChildFile ("Patch.tessaron")));
    EXPECT_TRUE (live.state().is_unsaved());
    EXPECT_TRUE (live.state().get_patch_filename().isEmpty()) << live.state().get_patch_filename();
    EXPECT_TRUE (live.processor.user_message->error.startsWith ("Save failed - no permission to access the file "));
    EXPECT_FALSE (live.processor.user_message->message.startsWith ("Successfully"));
}

TEST (Presets, ASaveOntoAFullDiskSaysSoAndKeepsTheFileBefore)
{
    test::TempFolder temp;
    const auto file = temp / "Patch.tessaron";
    Instance live;
    ASSERT_TRUE (live.state().save_to_file (file));
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    live.param (linear_id).setValueNotifyingHost (0.9f);
    live.state().set_unsaved (true);
    {
        test::FullDisk full (temp.folder);
        EXPECT_FALSE (live.state().save_to_file (file));
        EXPECT_GT (full.refused(), 0);
    }
    EXPECT_EQ (live.processor.user_message->error,
               "Save failed - the disk is full, the file " + file.getFullPathName() + " was not written");
    EXPECT_TRUE (live.state().is_unsaved());

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
}

TEST (Presets, AFileBeyondTheSizeCapIsRefusedUnreadAndLeavesTheSoundAlone)
{
    test::TempFolder temp;
    Instance live;
    live.state().set_unsaved (true);

    // A preset that loads, then the same preset with sparse padding behind its end.
    struct Case
    {
        const char* name;
        juce::int64 size;
        bool loads;
    };
    const Case cases[] = { { "Plain.tessaron", 0, true }, { "Padded.tessaron", TheState::max_state_file_bytes + 1, false } };

    for (const auto& c : cases)
    {
        const auto file = temp / c.name;
        ASSERT_TRUE (live.state().save_to_file (file));
        if (c.size > 0)
        {
            ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) c.size), 0);
        }

        live.state().set_patch_name ("Live", false);
        const auto before = fingerprint (live);
        EXPECT_EQ (live.state().set_plugin_state_from_file (file, {}), c.loads) << c.name;
        if (! c.loads)
        {
            EXPECT_EQ (fingerprint (live), before) << c.name;
        }
    }
}

TEST (Presets, FileWithoutPartsIsRefused)
{
    test::TempFolder temp;
    const auto file = temp / "Broken.tessaron";
    juce::FileOutputStream out (file);
    juce::ValueTree ("qx4_Plugin").writeToStream (out);
    out.flush();

    Instance live;
    live.state().set_patch_name ("Live", false);
    const auto before = fingerprint (live);
    EXPECT_FALSE (live.state().set_plugin_state_from_file (file, {}));
    EXPECT_FALSE (live.state().set_plugin_state_from_file (temp / "missing.tessaron", {}));
    EXPECT_FALSE (live.state().set_plugin_state_from_file (temp.folder, {}));
    EXPECT_EQ (fingerprint (live), before);
}

//==============================================================================
namespace
{

/** The live tree as a load would receive it, with one PARAM value replaced. */
juce::ValueTree state_with (Instance& instance, const juce::String& id, double plain)
{
    auto tree = instance.processor.model->parameter_state->copyState();
    for (auto child : tree)
        if (child.hasType (ids::PARAM) && child.getProperty (ids::id).toString() == id)
            child.setProperty (ids::value, plain, nullptr);
    return tree;
}

struct LinearCase
{
    double delta;
    bool set;
};

} // namespace

class ApplyLinearParameter : public ::testing::TestWithParam<LinearCase>
{
};

// A value the state holds comes back as it was, however close to the live one: a host reads every
// parameter back from a state it restores, and one left at the live value would not round-trip.
TEST_P (ApplyLinearParameter, EveryDifferenceIsTaken)
{
    Instance live;
    live.state().eternal_object_ids = true; // no reset to defaults: compare against the live value
    live.param (linear_id).setValueNotifyingHost (0.5f);

    live.state().set_plugin_state (state_with (live, linear_id, 0.5 + GetParam().delta), "switch sound", {}, false);

    const float expected = GetParam().set ? (float) (0.5 + GetParam().delta) : 0.5f;
    EXPECT_FLOAT_EQ (live.param (linear_id).getValue(), expected);
}

INSTANTIATE_TEST_SUITE_P (Deltas, ApplyLinearParameter,
                          ::testing::Values (LinearCase { 0.0, false }, LinearCase { 0.0005, true }, LinearCase { -0.0005, true },
                                             LinearCase { 0.002, true }, LinearCase { 0.3, true }));

TEST (ApplyState, SkippedParametersAreNeitherResetNorSet)
{
    Instance live;
    const auto other = juce::String ("fx_wet");
    live.param (other).setValueNotifyingHost (0.3f);
    const float default01 = live.param (other).getDefaultValue();

    // A tree that does not mention the parameter.
    auto tree = live.processor.model->parameter_state->copyState();
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).getProperty (ids::id).toString() == other)
            tree.removeChild (i, nullptr);

    live.state().set_plugin_state (tree.createCopy(), "switch sound", { other }, false);
    EXPECT_FLOAT_EQ (live.param (other).getValue(), 0.3f);

    live.state().set_plugin_state (tree.createCopy(), "switch sound", {}, false);
    EXPECT_FLOAT_EQ (live.param (other).getValue(), default01);

    // A skipped parameter keeps its value even when the tree names another one.
    live.param (other).setValueNotifyingHost (0.3f);
    live.state().set_plugin_state (state_with (live, other, 0.9), "switch sound", { other }, false);
    EXPECT_FLOAT_EQ (live.param (other).getValue(), 0.3f);
}

TEST (ApplyState, MissingPartKeepsItsPropertiesAndLosesItsChildren)
{
    Instance live;
    live.add_item ("old");
    live.part.tree.setProperty ("colour", "blue", nullptr);

    auto tree = live.processor.model->parameter_state->copyState().createCopy();
    tree.getChildWithName (ids::PARTS).removeChild (tree.getChildWithName (ids::PARTS).getChildWithName ("LIST_PART"), nullptr);

    live.state().set_plugin_state (tree, "switch sound", {}, false);
    EXPECT_EQ (live.part.tree.getNumChildren(), 0);
    EXPECT_EQ (live.part.tree.getProperty ("colour").toString(), "blue");
}

TEST (ApplyState, TreeWithoutPartsLeavesTheLivePartsWhole)
{
    Instance live;
    live.add_item ("kept");

    live.state().set_plugin_state (juce::ValueTree ("qx4_Plugin"), "switch sound", {}, false);

    EXPECT_EQ (live.part.tree.getNumChildren(), 1);
    EXPECT_EQ (live.processor.user_message->error, "Can't load - invalid format!");
    EXPECT_FALSE (live.state().is_setting_state);
}

// A field far longer than anything keeps of it (a name is cut to 40 characters) costs a load no
// more than its bytes: four times the text takes at most a few times as long, never the sixteen
// times a cost growing with the square of its length would. The least of three loads is taken.
struct LongField
{
    const char* name;
    const char* part; // the PARTS child, or nothing for PARTS itself
    const char* property;
};

std::ostream& operator<< (std::ostream& os, const LongField& f)
{
    return os << f.name;
}

class HostStateLongField : public ::testing::TestWithParam<LongField>
{
};

TEST_P (HostStateLongField, CostsALoadNoMoreThanItsLength)
{
    Instance live;
    const auto good = test_tree_of (live.host_chunk (false));

    auto least_load_ms = [&] (int kib) {
        auto tree = good.createCopy();
        auto parts = tree.getChildWithName (ids::PARTS);
        auto target = GetParam().part[0] == 0 ? parts : parts.getChildWithName (GetParam().part);
        EXPECT_TRUE (target.isValid()) << GetParam().part;

        juce::String text;
        text.preallocateBytes ((size_t) kib * 1024 + 8);
        for (int i = 0; i < kib * 1024 / 8; ++i)
            text << "Name Ab ";
        target.setProperty (GetParam().property, text, nullptr);
        const auto chunk = stream_of (tree);

        double least = 1.0e9;
        for (int k = 0; k < 3; ++k)
        {
            const auto t0 = juce::Time::getMillisecondCounterHiRes();
            EXPECT_TRUE (live.state().set_plugin_state_from_memory (chunk.getData(), chunk.getSize(), false, {}));
            least = std::min (least, juce::Time::getMillisecondCounterHiRes() - t0);
        }
        return least;
    };

    const double one = least_load_ms (256), four = least_load_ms (1024);
    std::cout << GetParam().name << ": 256 KiB " << one << " ms, 1 MiB " << four << " ms" << std::endl;
    EXPECT_LT (four, 6.0 * one);
}

INSTANTIATE_TEST_SUITE_P (Fields, HostStateLongField,
                          ::testing::Values (LongField { "patch_name", "", "PATCH_NAME" },
                                             LongField { "author", "QX4_SPECIFIC_STATE", "AUTHOR_NAME" },
                                             LongField { "tags", "QX4_SPECIFIC_STATE", "TAG_LIST" },
                                             LongField { "macro_names", "QX4_SPECIFIC_STATE", "MACRO_NAMES" },
                                             LongField { "unknown", "QX4_SPECIFIC_STATE", "NOT_A_FIELD" }),
                          [] (const auto& info) { return std::string (info.param.name); });

/*
 * Exercises HostParameter, ValueTreeParameter and ModulationDepthParam through the FloatValue
 * interface they share. A Recorder is connected to a value, the value is changed through its own
 * methods, the host parameter or the tree node, and the recorded emissions are compared with the
 * stored state. Parameter definitions have to be registered before the ParamTestProcessor that is
 * laid out from them. Emissions caused by a worker thread arrive only once the test pumps the
 * message loop.
 */
#include "support/ParamTestProcessor.h"

#include "params/HostParameter.h"
#include "params/ValueTreeParameter.h"
#include "state/StateIds.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace tessaron::test
{
namespace float_value_test
{
namespace
{

// Returns the definition as the table holds it. The result of register_param is ignored because
// the same ids come here again for every test that builds the processor, and a repeated id is
// refused while its first definition stays.
ParamDef defined (const ParamSpec& spec)
{
    register_param (spec);
    return get_param_def (spec.id);
}

// Records every emission of a value's two signals and the thread it came on.
struct Recorder : Receiver
{
    explicit Recorder (FloatValue& v)
    {
        // The thread is asked for inside the handler, since only there is it the one that carries
        // the emission.
        v._on_value01_changed.connect (this, [this] (float x) {
            values.add (x);
            on_message_thread.add (juce::MessageManager::existsAndIsCurrentThread());
        });
        v._on_gesture_changed.connect (this, [this] (bool starting) { gestures.add (starting); });
    }

    // The handlers capture this and append to the arrays, and members are destroyed before the
    // Receiver base. Disconnecting in the body ends the calls while the arrays still exist.
    ~Recorder() override { disconnect(); }

    juce::Array<float> values;
    // Runs parallel to values: entry i belongs to the emission that brought values[i].
    juce::Array<bool> on_message_thread;
    juce::Array<bool> gestures;
};

// The value property is left out so that the parameter under test has to fill it in; a null
// type_id leaves the type out too. The object id is random, so tests read it back from the node.
juce::ValueTree dyn_param (const char* type_id = nullptr)
{
    juce::ValueTree node (ids::DYN_PARAM);
    node.setProperty (ids::object_id, "obj-" + juce::String (juce::Random::getSystemRandom().nextInt()), nullptr);
    if (type_id != nullptr)
        node.setProperty (ids::type_id, type_id, nullptr);
    return node;
}

//==============================================================================
class HostParameterTest : public ::testing::Test
{
protected:
    // Centre 2 on a range of 0 to 10 skews the mapping: normalised 0.5 stands for 2, and 0.75 for
    // about 5.13 instead of 7.5. A mix-up of plain and normalised values therefore shows.
    HostParameterTest()
        : processor (layout_of ({ defined (ParamSpec ("pd_fv_auto", "AUTO", "Auto").with_range (0, 10, 0).with_centre (2)),
                                  defined (ParamSpec ("pd_fv_fixed", "FIXED", "Fixed").with_range (0, 1, 0).not_automatable()) }))
    {
    }

    ParamTestProcessor processor;
};

TEST_F (HostParameterTest, APageGestureReachesTheHostOnceAndTheSignalTwice)
{
    HostParameter value (processor.parameter ("pd_fv_auto"), 2, true);
    Recorder recorder (value);

    value.begin_gesture();
    value.set_value01_now (0.75f);
    value.end_gesture();

    EXPECT_EQ (processor.gestures_begun.load(), 1);
    EXPECT_EQ (processor.gestures_ended.load(), 1);
    // A gesture begun on the value is signalled twice at each end, while one begun on the
    // parameter, as in the next test, is signalled once. Handlers must bear the repeated true or
    // false; the host still counts a single gesture.
    EXPECT_EQ (recorder.gestures, juce::Array<bool> ({ true, true, false, false }));
    EXPECT_EQ (recorder.values, juce::Array<float> ({ 0.75f }));
    EXPECT_FLOAT_EQ (value.get_value01(), 0.75f);
    EXPECT_NEAR (value.get_value(), processor.parameter ("pd_fv_auto").convertFrom0to1 (0.75f), 1.0e-5);
}

TEST_F (HostParameterTest, AHostGestureEmitsOnce)
{
    HostParameter value (processor.parameter ("pd_fv_auto"), 2, true);
    Recorder recorder (value);

    processor.parameter ("pd_fv_auto").beginChangeGesture();
    processor.parameter ("pd_fv_auto").endChangeGesture();

    EXPECT_EQ (recorder.gestures, juce::Array<bool> ({ true, false }));
}

TEST_F (HostParameterTest, ResetToDefaultIsOneGestureAndNothingWhenAlreadyThere)
{
    HostParameter value (processor.parameter ("pd_fv_auto"), 2, true);
    Recorder recorder (value);

    // A fresh value already stands at its default, so this reset must open no gesture at all.
    value.reset_to_default();
    EXPECT_TRUE (recorder.gestures.isEmpty());
    EXPECT_TRUE (recorder.values.isEmpty());

    value.begin_gesture();
    value.set_value01_now (0.9f);
    value.end_gesture();
    // Drops the gestures of the page's own change, so that the next comparison sees those of the
    // reset alone.
    recorder.gestures.clear();

    value.reset_to_default();
    EXPECT_EQ (recorder.gestures, juce::Array<bool> ({ true, true, false, false }));
    EXPECT_FLOAT_EQ (value.get_value01(), value.get_default_value01());
    // Comparing the two counts catches a reset that opens a gesture and never closes it.
    EXPECT_EQ (processor.gestures_begun.load(), processor.gestures_ended.load());
}

TEST_F (HostParameterTest, AutomationOffTheMessageThreadEmitsNothingAndStaysInTheParameter)
{
    // A host's wrapper reports automation on its audio thread: automatable or not, no handler
    // runs there; the value is read from the parameter.
    for (const auto* id : { "pd_fv_fixed", "pd_fv_auto" })
    {
        SCOPED_TRACE (id);
        HostParameter value (processor.parameter (id), 2, juce::String (id) == "pd_fv_auto");
        Recorder recorder (value);

        // The join makes sure the write is done. Pumping then gives a deferred emission the chance
        // to arrive, without which an empty list would prove little.
        std::thread ([&] { processor.parameter (id).setValueNotifyingHost (0.25f); }).join();
        pump_messages (20);

        EXPECT_TRUE (recorder.values.isEmpty());
        EXPECT_NEAR (value.get_value01(), 0.25f, 1.0e-5);
    }
}

TEST_F (HostParameterTest, ADestroyedOrDetachedValueHearsNothingMore)
{
    auto& parameter = processor.parameter ("pd_fv_auto");
    {
        HostParameter gone (parameter, 2, true);
    }
    parameter.setValueNotifyingHost (0.3f); // would reach a destroyed listener

    HostParameter value (parameter, 2, true);
    Recorder recorder (value);
    // Detaching cuts both directions: the parameter's 0.6 does not reach the value, which still
    // reads 0.3, and the value's later 0.9 does not reach the parameter, which stays at 0.6.
    value.detach();
    parameter.setValueNotifyingHost (0.6f);

    EXPECT_TRUE (recorder.values.isEmpty());
    EXPECT_NEAR (value.get_value01(), 0.3f, 1.0e-5) << "keeps the last value it read";
    value.set_value01_now (0.9f);
    EXPECT_NEAR (parameter.get(), parameter.convertFrom0to1 (0.6f), 1.0e-5);
}

//==============================================================================
// Whatever the kind, a value set on a worker thread reaches listeners on the message thread,
// and only after the message loop ran.
struct WorkerCase
{
    const char* name;
    // Takes the processor because a HostParameter is built on one of its parameters; the other
    // kinds ignore it and use a new node.
    std::function<std::unique_ptr<FloatValue> (ParamTestProcessor&)> make;
};

// GoogleTest finds this overload by name and argument type and uses it to describe a failed case,
// which would otherwise appear as raw bytes.
void PrintTo (const WorkerCase& c, std::ostream* os)
{
    *os << c.name;
}

class WorkerSet : public ::testing::TestWithParam<WorkerCase>
{
};

TEST_P (WorkerSet, TheValueArrivesThroughTheMessageThread)
{
    // Declared first so that it outlives the value built on it; the recorder comes last and
    // disconnects while the value still exists.
    ParamTestProcessor processor (layout_of ({ defined (ParamSpec ("pd_fv_worker", "W", "W").not_automatable()) }));
    auto value = GetParam().make (processor);
    Recorder recorder (*value);

    // After the join the set is complete, but this thread is the message thread and has dispatched
    // nothing yet, so the list must still be empty.
    std::thread ([&] { value->set_value01 (0.75f); }).join();
    EXPECT_TRUE (recorder.values.isEmpty()) << "delivered before the message loop ran";

    // An assertion that stops the test, because the loop below would pass on an empty list.
    ASSERT_TRUE (pump_until ([&] { return ! recorder.values.isEmpty(); }, 2000));
    // Lets late emissions in as well. Their number is left open, since a setter and a listener may
    // both emit; each one has to carry 0.75.
    pump_messages (20);

    for (int i = 0; i < recorder.values.size(); ++i)
    {
        EXPECT_TRUE (recorder.on_message_thread[i]);
        EXPECT_FLOAT_EQ (recorder.values[i], 0.75f);
    }

    EXPECT_NEAR (value->get_value01(), 0.75f, 1.0e-5);
}

// The last argument turns the case's name into the end of the test name, which must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P (
    Kinds, WorkerSet,
    ::testing::Values (WorkerCase { "HostParameter",
                                    [] (ParamTestProcessor& p) -> std::unique_ptr<FloatValue> {
                                        return std::make_unique<HostParameter> (p.parameter ("pd_fv_worker"), 2, false);
                                    } },
                       WorkerCase { "ValueTreeParameter",
                                    [] (ParamTestProcessor&) -> std::unique_ptr<FloatValue> {
                                        return std::make_unique<ValueTreeParameter> (dyn_param ("A"),
                                                                                     juce::NormalisableRange<float> (0, 10), 0.5f,
                                                                                     nullptr, "A");
                                    } },
                       WorkerCase { "ModulationDepthParam",
                                    [] (ParamTestProcessor&) -> std::unique_ptr<FloatValue> {
                                        return std::make_unique<ModulationDepthParam> (dyn_param ("mod_depth"), nullptr, "x");
                                    } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (ValueTreeParameter, ANodeWithoutValueGetsItsPlainDefault)
{
    auto node = dyn_param ("A");
    // The middle of this skewed range is 2, so the normalised default 0.5 has to reach the node as
    // plain 2.0. A linear range would give 5.
    const juce::NormalisableRange<float> range (0.0f, 10.0f, 0.0f, skew_for_centre (0, 10, 2));
    ValueTreeParameter value (node, range, 0.5f, nullptr, "ATTACK");

    EXPECT_NEAR ((double) node[ids::value], 2.0, 1.0e-5);
    EXPECT_NEAR (value.get_value01(), 0.5f, 1.0e-6);
    EXPECT_EQ (value.type_id, "A");
    EXPECT_EQ (value.object_id, node[ids::object_id].toString());
    EXPECT_EQ (value.undo_text, "Change Param ATTACK");
}

TEST (ValueTreeParameter, ANodeWithoutTypeIdIsInvalidByType)
{
    ValueTreeParameter value (dyn_param(), juce::NormalisableRange<float> (0, 1), 0.0f, nullptr, "X");
    EXPECT_EQ (value.type_id, "INVALID");
}

TEST (ValueTreeParameter, SettingTheHeldValueEmitsOnlyOnce)
{
    auto node = dyn_param ("S");
    // The constructor writes the default into the empty node before the recorder is connected, so
    // the first set below meets an equal value.
    ValueTreeParameter value (node, juce::NormalisableRange<float> (0, 1), 0.25f, nullptr, "S");
    Recorder recorder (value);

    value.set_value01 (0.25f); // the tree holds 0.25 already: no listener call, one own emission
    EXPECT_EQ (recorder.values, juce::Array<float> ({ 0.25f }));

    value.set_value01 (0.5f); // a change: the listener emits, and so does the setter
    EXPECT_EQ (recorder.values, juce::Array<float> ({ 0.25f, 0.5f, 0.5f }));
}

TEST (ValueTreeParameter, UndoAndForeignEditsReachTheSignal)
{
    juce::UndoManager undo;
    auto node = dyn_param ("S");
    ValueTreeParameter value (node, juce::NormalisableRange<float> (0, 4), 0.0f, &undo, "S");
    Recorder recorder (value);

    // Gives the set a transaction of its own, so that undo takes back this step: 0.5 on a range of
    // 0 to 4 is 2, and undoing returns to 0.
    undo.beginNewTransaction();
    value.set_value01_now (0.5f);
    EXPECT_FLOAT_EQ (value.get_value(), 2.0f);

    undo.undo();
    EXPECT_FLOAT_EQ (value.get_value(), 0.0f);
    EXPECT_FLOAT_EQ (value.get_value01(), 0.0f);

    // This edit goes past the value object and the undo manager. The node holds plain units, so 3
    // of 4 reads as 0.75.
    node.setProperty (ids::value, 3.0, nullptr); // a preset load
    EXPECT_FLOAT_EQ (value.get_value01(), 0.75f);

    EXPECT_EQ (recorder.values.getLast(), 0.75f);
    EXPECT_TRUE (recorder.values.contains (0.0f));
}

//==============================================================================
TEST (ModulationDepthParam, ANodeWithoutValueStartsAtDepthZero)
{
    auto node = dyn_param ("mod_depth");
    ModulationDepthParam depth (node, nullptr, "Cutoff");

    EXPECT_TRUE (node.hasProperty (ids::value));
    // Depths run from -1 to 1, that is twice the normalised value minus 1, so depth zero is 0.5
    // normalised.
    EXPECT_FLOAT_EQ ((float) node[ids::value], 0.0f);
    EXPECT_FLOAT_EQ (depth.get_value(), 0.0f);
    EXPECT_FLOAT_EQ (depth.get_value01(), 0.5f);
    EXPECT_EQ (depth.undo_text, "Change ModDepth Cutoff");
}

TEST (ModulationDepthParam, NormalisedValuesMapOntoDepths)
{
    auto node = dyn_param ("mod_depth");
    ModulationDepthParam depth (node, nullptr, "x");

    depth.set_value01 (0.75f);
    EXPECT_FLOAT_EQ ((float) node[ids::value], 0.5f);
    EXPECT_FLOAT_EQ (depth.get_value01(), 0.75f);

    Recorder recorder (depth);
    // The reset goes to normalised 0, which is depth -1, and not to the zero depth a new node
    // starts with. It signals one pair of gestures, where a HostParameter signals two.
    depth.reset_to_default();
    EXPECT_FLOAT_EQ (depth.get_value(), -1.0f);
    EXPECT_FLOAT_EQ (depth.get_value01(), 0.0f);
    EXPECT_EQ (recorder.gestures, juce::Array<bool> ({ true, false }));

    recorder.gestures.clear();
    recorder.values.clear();
    depth.reset_to_default();
    EXPECT_TRUE (recorder.gestures.isEmpty());
    EXPECT_TRUE (recorder.values.isEmpty());
}

TEST (FloatValue, TextsFollowTheDecimals)
{
    ModulationDepthParam depth (dyn_param ("mod_depth"), nullptr, "x");
    depth.set_decimals (3);
    EXPECT_EQ (depth.value_to_text (0.25f), "0.250");
    EXPECT_FLOAT_EQ (depth.text_to_value ("0.125 dB"), 0.125f);
    // A normalised 2 would work out as depth 3; the input is limited first, which gives the top
    // depth 1.
    EXPECT_FLOAT_EQ (depth.value01_to_plain (2.0f), 1.0f);
    EXPECT_FLOAT_EQ (depth.plain_to_value01 (0.0f), 0.5f);
}

} // namespace
} // namespace float_value_test
} // namespace tessaron::test

// The scale mask's twelve switches in the table of readings: each, switched off alone, takes its
// own pitch class out of the mask the model's scale reads in the next sub-block.

#include "plugin/TheProcessor.h"
#include "model/TheModel.h"
#include "params/ParamRegistry.h"
#include "support/FactorySet.h"
#include "support/MessageLoop.h"
#include "support/ParamReadsTable.h"
#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

struct ScaleParamReads : ::testing::Test
{
    ScaleParamReads()
    {
        processor.setPlayConfigDetails (0, 2, 48000.0, 32);
        processor.prepareToPlay (48000.0, 32);
        test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms);
    }

    TheModel& model() { return *processor.model; }

    /** The next sub-block, woken by an event (a note-off of no held note), and the scale it reads. */
    test::ReadValues read()
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        model().process (midi, 32);
        return { { "enabled", (float) model().scale.enabled }, { "mask", (float) model().scale.mask } };
    }

    test::LogCapture log;
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::InstalledFactorySet factory;
    TheProcessor processor;
};

} // namespace

TEST_F (ScaleParamReads, EachPitchClassSwitchMovesItsOwnBitOfTheMask)
{
    // All twelve are on by default: switched off, scale_k clears bit k alone.
    std::vector<test::ReadRow> rows;
    for (int k = 0; k < 12; ++k)
        rows.push_back ({ "scale_" + std::to_string (k), { "mask" }, {}, 0.0f, { { "mask", (float) (4095 & ~(1 << k)) } } });

    test::check_reading_rows (*model().param_registry, rows, [this] { return [this] { return read(); }; });
}

#include "e2e/InProcessInstrument.h"

#include "plugin/TheProcessor.h"
#include "model/TheModel.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

/** The instrument driven in this process as a host drives it, so that the test can reach the
    model's patch loader between blocks. */
using LoadingInstrument = test::InProcessInstrument;

} // namespace

TEST (LoadingMute, RampsToSilenceDropsNotesAndResumesAfterTheLoad)
{
    LoadingInstrument instrument;
    auto& model = instrument.model();
    ASSERT_TRUE (test::pump_until ([&] { return ! model.is_loading(); }, test::load_wait_ms));

    instrument.render (200, LoadingInstrument::note_on (60));
    const float before = instrument.peak (instrument.size() - 2000, instrument.size());
    ASSERT_GT (before, 0.01f);

    // The loader runs between blocks, as the interface's thread does.
    const int load_start = instrument.size();
    model.load_patch_file (instrument.factory.start_patch(), {}, [] {});

    // The output stays under a 0.02 s ramp to zero (959 samples at 48 kHz) and is silent after
    // it; a note played during the load is dropped.
    instrument.render (40, LoadingInstrument::note_on (64));
    const int ramp = (int) std::floor (LoadingInstrument::rate * (double) 0.02f);
    for (int i = 0; i < ramp; ++i)
        ASSERT_LE (instrument.peak (load_start + i, load_start + i + 1),
                   before * (1.0f - (float) i / (float) ramp) * 1.05f + 1.0e-6f)
            << i;
    EXPECT_EQ (instrument.peak (load_start + ramp, instrument.size()), 0.0f);

    ASSERT_TRUE (test::pump_until ([&] { return ! model.is_loading(); }, test::load_wait_ms));
    const int after_load = instrument.size();
    instrument.render (40);
    // What is left of the engine after its reset is far below any note (-60 dB).
    EXPECT_LT (instrument.peak (after_load, instrument.size()), 1.0e-3f) << "the note played while loading must not sound";

    const int resumed = instrument.size();
    instrument.render (200, LoadingInstrument::note_on (67));
    EXPECT_GT (instrument.peak (resumed, instrument.size()), 0.01f);
}

TEST (LoadingMute, OverlappingLoadsStaySilentUntilTheLastEnds)
{
    LoadingInstrument instrument;
    auto& model = instrument.model();
    ASSERT_TRUE (test::pump_until ([&] { return ! model.is_loading(); }, test::load_wait_ms));

    model.load_patch_file (instrument.factory.start_patch(), {}, [] {});
    test::pump_messages (150);
    model.load_patch_file (instrument.factory.start_patch(), {}, [] {});
    test::pump_messages (100); // the first load's end has passed

    const int from = instrument.size();
    instrument.render (100, LoadingInstrument::note_on (60));
    EXPECT_EQ (instrument.peak (from, instrument.size()), 0.0f);

    ASSERT_TRUE (test::pump_until ([&] { return ! model.is_loading(); }, test::load_wait_ms));
    const int resumed = instrument.size();
    instrument.render (200, LoadingInstrument::note_on (60));
    EXPECT_GT (instrument.peak (resumed, instrument.size()), 0.01f);
}

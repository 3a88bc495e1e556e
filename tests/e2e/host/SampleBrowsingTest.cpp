/*
 * Steps an in-process instance to another wavetable or resonator, and checks that the change
 * travels inside its saved state. Each test writes a sample into temporary instrument folders,
 * takes the state before and after the step, and renders both through separately loaded bundles.
 * The two renders must differ by more than a threshold.
 */
#include "e2e/InstrumentFixture.h"

#include "model/SampleLoading.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

juce::MemoryBlock chunk_of (TheProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

/** What a fresh bundle instance given the chunk plays of the phrase. */
juce::AudioBuffer<float> render_chunk (const juce::MemoryBlock& chunk)
{
    // Each call loads its own bundle, so the second render inherits no voices or settings from the
    // first. If loading fails, the empty buffer has magnitude 0 and fails the callers' loudness
    // checks.
    auto plugin = test::load_bundle (48000.0, 256);
    if (plugin == nullptr)
        return {};
    plugin->set_chunk (chunk);
    return plugin->render (host::built_in_phrase(), 3.0, 256);
}

using test::largest_difference;

void switch_on (TheModel& model, const char* param)
{
    auto p = model.get_param (param);
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_NE (p, nullptr) << param;
    p->value->set_value01_now (1.0f);
}

} // namespace

// A wavetable and a resonator taken through the instance's browsers are part of its state: the
// bundle given that state plays them.
TEST (SampleBrowsing, AWavetableSteppedToInTheBrowserPlaysThroughTheBundle)
{
    test::InstrumentFolders folders;
    const auto data = folders.factory.shared.folder.getChildFile ("Quorvale/Tessaron");
    ASSERT_TRUE (test::write_pulse_wavetable (data.getChildFile ("WAVETABLES/Pulses/Narrowing.wav")));

    TheProcessor instance;
    const auto before = chunk_of (instance);
    ASSERT_TRUE (SampleLoading::step_wavetable (*instance.model, true, instance.model->get_wavetable()->get_name()));
    // Pins the step to the file written above, so a later difference is known to come from it.
    ASSERT_EQ (instance.model->get_wavetable()->get_name(), "Narrowing.wav");
    const auto after = chunk_of (instance);

    const auto unedited = render_chunk (before);
    const auto edited = render_chunk (after);
    // Rules out silence: a silent render against a sounding one would also differ.
    ASSERT_GT (unedited.getMagnitude (0, unedited.getNumSamples()), 0.01f);
    ASSERT_GT (edited.getMagnitude (0, edited.getNumSamples()), 0.01f);
    EXPECT_GT (largest_difference (edited, unedited), 0.05f) << "the wavetable did not reach the sound";
}

TEST (SampleBrowsing, AResonatorSteppedToInTheBrowserPlaysThroughTheBundle)
{
    test::InstrumentFolders folders;
    const auto data = folders.factory.shared.folder.getChildFile ("Quorvale/Tessaron");
    ASSERT_TRUE (test::write_struck_sample (data.getChildFile ("RESONATORS/Bell.wav"), { 1.0, 2.76, 5.4, 8.9 }));

    TheProcessor instance;
    // Switched on before the first chunk is taken, so both states share these settings and differ
    // by the resonator step.
    switch_on (*instance.model, "fil_on");
    switch_on (*instance.model, "fil_res_on");
    const auto before = chunk_of (instance);
    ASSERT_TRUE (SampleLoading::step_resonator (*instance.model, true));
    const auto after = chunk_of (instance);

    const auto unedited = render_chunk (before);
    const auto edited = render_chunk (after);
    ASSERT_GT (unedited.getMagnitude (0, unedited.getNumSamples()), 0.01f);
    EXPECT_GT (largest_difference (edited, unedited), 0.01f) << "the resonator did not reach the sound";
}

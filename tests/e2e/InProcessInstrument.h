#pragma once

#include "InstrumentFixture.h"

#include "model/TheModel.h"
#include "plugin/TheProcessor.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tessaron::test
{

/** The instrument driven in this process as a host drives it, block by block, so that a test can
    reach the model (its strip, its patch loader) between blocks. What it renders is appended to
    `out`. */
struct InProcessInstrument : InstrumentFolders
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 64;

    InProcessInstrument()
    {
        processor.setPlayConfigDetails (0, 2, rate, block);
        processor.prepareToPlay (rate, block);
    }

    ~InProcessInstrument() { processor.releaseResources(); }

    TheModel& model() { return *processor.model; }

    /** Renders blocks; events at sample 0 of the first block. */
    void render (int blocks, juce::MidiBuffer events = {})
    {
        juce::AudioBuffer<float> buffer (2, block);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            processor.processBlock (buffer, events);
            events.clear();
            for (int ch = 0; ch < 2; ++ch)
                out[(size_t) ch].insert (out[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block);
        }
    }

    /** Renders the whole blocks that fit in the given time. */
    void render_seconds (double seconds, juce::MidiBuffer events = {})
    {
        render ((int) (seconds * rate / block), std::move (events));
    }

    static juce::MidiBuffer note_on (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        return midi;
    }

    int size() const { return (int) out[0].size(); }

    /** The largest magnitude of either channel in [from, to). */
    float peak (int from, int to) const
    {
        float p = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = std::max (0, from); i < to && i < size(); ++i)
                p = std::max (p, std::abs (out[(size_t) ch][(size_t) i]));
        return p;
    }

    /** The largest step between neighbouring samples of either channel in [from, to). */
    float largest_step (int from, int to) const
    {
        float step = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = std::max (1, from); i < to && i < size(); ++i)
                step = std::max (step, std::abs (out[(size_t) ch][(size_t) i] - out[(size_t) ch][(size_t) i - 1]));
        return step;
    }

    TheProcessor processor;
    std::array<std::vector<float>, 2> out;
};

} // namespace tessaron::test

#pragma once

#include "BundleFixture.h"
#include "support/FactorySet.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <cmath>

namespace tessaron::test
{

/** Data folders of the test's own with the factory set installed: a fresh instance loads the
    factory start patch, as it does after the installer ran. */
struct InstrumentFolders
{
    TempFolder user;
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    InstalledFactorySet factory;
};

/** The host's own form of a state with the given plug-in chunk: the framework's VST3 hosting
    keeps the chunk base64-encoded in the "IComponent" element of its XML, beside whatever else
    the host form holds. Empty when the host form has no such element. */
inline juce::MemoryBlock as_host_state (const juce::MemoryBlock& host_form, const juce::MemoryBlock& chunk)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (host_form.getData(), (int) host_form.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    auto* component = xml->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (chunk.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

/** The state tree of a plug-in chunk, and the chunk of a tree. */
inline juce::ValueTree tree_of (const juce::MemoryBlock& chunk)
{
    return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
}

inline juce::MemoryBlock chunk_of (const juce::ValueTree& tree)
{
    juce::MemoryBlock data;
    juce::MemoryOutputStream out (data, false);
    tree.writeToStream (out);
    return data;
}

/** The first tree, depth first, whose "object_id" is the given one; invalid when none is. */
inline juce::ValueTree find_object (const juce::ValueTree& tree, const juce::String& id)
{
    if (tree.getProperty ("object_id").toString() == id)
        return tree;
    for (const auto& child : tree)
        if (auto found = find_object (child, id); found.isValid())
            return found;
    return {};
}

/** The largest difference between two stereo renders, over the length of the shorter. */
inline float largest_difference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return largest;
}

/** A held note from time 0 to the given length, then released. */
inline juce::MidiMessageSequence held_note (int note, double seconds, juce::uint8 velocity = 100)
{
    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0.0);
    seq.addEvent (juce::MidiMessage::noteOff (1, note), seconds);
    seq.updateMatchedPairs();
    return seq;
}

/** The fundamental of a steady stretch of a channel by autocorrelation, in Hz; 0 when none. */
inline double estimate_pitch (const float* x, int n, double rate, double low_hz = 50.0, double high_hz = 2000.0)
{
    const int min_lag = (int) (rate / high_hz), max_lag = (int) (rate / low_hz);
    if (n < 2 * max_lag)
        return 0.0;

    // The lags run to max_lag + 1: the window ends where the longest lag still reads inside x.
    const int window = n - max_lag - 1;
    auto correlation = [&] (int lag) {
        double sum = 0.0, energy_a = 0.0, energy_b = 0.0;
        for (int i = 0; i < window; ++i)
        {
            sum += (double) x[i] * x[i + lag];
            energy_a += (double) x[i] * x[i];
            energy_b += (double) x[i + lag] * x[i + lag];
        }
        return energy_a > 0.0 && energy_b > 0.0 ? sum / std::sqrt (energy_a * energy_b) : 0.0;
    };

    // The first lag whose correlation comes close to the best is the period (not a multiple).
    std::vector<double> r ((size_t) max_lag + 2, 0.0);
    double best = 0.0;
    for (int lag = min_lag; lag <= max_lag + 1; ++lag)
        best = std::max (best, r[(size_t) lag] = correlation (lag));

    for (int lag = min_lag + 1; lag <= max_lag; ++lag)
    {
        const double a = r[(size_t) lag - 1], b = r[(size_t) lag], c = r[(size_t) lag + 1];
        if (b >= 0.9 * best && b >= a && b >= c)
        {
            const double denominator = a - 2.0 * b + c;
            const double shift = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
            return rate / ((double) lag + shift);
        }
    }
    return 0.0;
}

/** A source's curve as the state stores it: a tag, the point count, then each point as a tag,
    x, y and its bend. */
inline juce::var stored_points (std::initializer_list<std::pair<double, double>> points)
{
    juce::Array<juce::var> stored { 8593248.33, (int) points.size() };
    for (const auto& [x, y] : points)
        stored.add (juce::Array<juce::var> { 2473187.314, x, y, 0.0 });
    return stored;
}

/** The number of points of the source's stored curve in a plug-in chunk; -1 when it has none. */
inline int curve_point_count (const juce::MemoryBlock& chunk, const juce::String& source = "UNI_1")
{
    const auto mseg = find_object (tree_of (chunk), source).getProperty ("MSEG");
    return mseg.isArray() ? (int) mseg[1] : -1;
}

/** What a fresh instance of the bundle plays after taking the host state. */
inline juce::AudioBuffer<float> render_fresh (const juce::MemoryBlock& state, const juce::MidiMessageSequence& notes,
                                              double seconds)
{
    auto fresh = load_bundle();
    if (fresh == nullptr)
        return {};
    fresh->set_state (state);
    // A host's state load is complete when the call returns; no grace time mutes it (that
    // follows a patch file's load). What the load posted for the message thread is delivered
    // before the first block.
    EXPECT_TRUE (deliver_posted_messages());
    return fresh->render (notes, seconds, 512);
}

inline float peak_of (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    return buffer.getMagnitude (start, juce::jmin (length, buffer.getNumSamples() - start));
}

} // namespace tessaron::test

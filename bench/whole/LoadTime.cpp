// How long a state load holds the message thread while the host's audio thread plays on: every
// factory preset handed to a prepared instance through setStateInformation, as a host restores a
// project or steps through presets, with a chord sounding in real-time blocks of the host's size.
// Prints each preset's time and the least, the median and the largest, and beside them how long
// until the new sound fades in (its wavetable may be built after the message thread's share).
//
//   tessaron-load-time FACTORY_SET_FOLDER [--rate HZ] [--block N] [--rounds N]

#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "support/MessageLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

namespace
{

juce::String option (const juce::StringArray& args, const juce::String& name, const juce::String& fallback)
{
    const int at = args.indexOf (name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

/** The host's audio thread: blocks of the prepared size at the real time's pace, a chord held. */
class AudioThread
{
public:
    AudioThread (tessaron::TheProcessor& p, double r, int b)
        : processor (p),
          rate (r),
          block (b)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> ((double) block / rate);
        auto next = std::chrono::steady_clock::now();
        for (juce::int64 b = 0; running.load(); ++b)
        {
            midi.clear();
            // The chord is struck again every two seconds, so that every load meets sound.
            if (b % (juce::int64) (2.0 * rate / block) == 0)
                for (const int note : { 48, 55, 60, 64 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            buffer.clear();
            processor.processBlock (buffer, midi);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    tessaron::TheProcessor& processor;
    const double rate;
    const int block;
    std::atomic<bool> running { true };
    std::thread thread;
};

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    if (args.isEmpty() || args.contains ("--help"))
    {
        std::cerr << "usage: tessaron-load-time FACTORY_SET_FOLDER [--rate HZ] [--block N] [--rounds N]\n";
        return 2;
    }

    const auto factory_set = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    const double rate = option (args, "--rate", "48000").getDoubleValue();
    const int block = option (args, "--block", "512").getIntValue();
    const int rounds = std::max (1, option (args, "--rounds", "1").getIntValue());

    const auto scratch = juce::File::createTempFile ("tessaron-load-time");
    const juce::ScopeGuard remove_scratch { [scratch] { scratch.deleteRecursively(); } };
    factory_set.copyDirectoryTo (scratch.getChildFile ("shared/Quorvale/Tessaron"));
    ::setenv ("TESSARON_USER_DATA_DIR", scratch.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
    ::setenv ("TESSARON_SHARED_DATA_DIR", scratch.getChildFile ("shared").getFullPathName().toRawUTF8(), 1);

    std::vector<std::pair<juce::String, juce::MemoryBlock>> presets;
    for (const auto& entry :
         juce::RangedDirectoryIterator (factory_set.getChildFile ("FACTORY"), true, "*.tessaron", juce::File::findFiles))
    {
        juce::MemoryBlock data;
        if (entry.getFile().loadFileAsData (data))
            presets.emplace_back (entry.getFile().getFileNameWithoutExtension(), std::move (data));
    }
    std::sort (presets.begin(), presets.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    if (presets.empty())
    {
        std::cerr << "no presets under " << factory_set.getChildFile ("FACTORY").getFullPathName() << "\n";
        return 1;
    }

    tessaron::TheProcessor processor;
    processor.setPlayConfigDetails (0, 2, rate, block);
    processor.prepareToPlay (rate, block);
    tessaron::test::pump_messages (500);

    std::vector<double> times, sound_in;
    {
        AudioThread audio (processor, rate, block);
        tessaron::test::pump_messages (300);
        for (int round = 0; round < rounds; ++round)
            for (const auto& [name, data] : presets)
            {
                const auto started = std::chrono::steady_clock::now();
                processor.setStateInformation (data.getData(), (int) data.getSize());
                const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
                times.push_back (ms);

                // The load is complete once the new sound fades in (its table may be built after
                // the message thread's share): each load is measured alone, not over the last.
                auto& model = *processor.model;
                tessaron::test::pump_until ([&model] { return ! model.table_build->is_building() && model.sound_switch.is_open(); },
                                            10000);
                const double in_ms =
                    std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
                sound_in.push_back (in_ms);
                std::cout << name << ": " << juce::String (ms, 1) << " ms, the new sound in after " << juce::String (in_ms, 1)
                          << " ms\n";
                // What the load posted runs, and the new sound plays a moment, before the next.
                tessaron::test::pump_messages (60);
            }
    }

    auto summary = [] (std::vector<double> sorted) {
        std::sort (sorted.begin(), sorted.end());
        return "min " + juce::String (sorted.front(), 1) + " ms, median " + juce::String (sorted[sorted.size() / 2], 1)
             + " ms, max " + juce::String (sorted.back(), 1) + " ms";
    };
    std::cout << "loads on the message thread at " << rate << " Hz, blocks of " << block << ", " << times.size()
              << " loads: " << summary (times) << "\n";
    std::cout << "the new sound in after: " << summary (sound_in) << "\n";
    return 0;
}

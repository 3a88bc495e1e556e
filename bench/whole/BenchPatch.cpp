// tessaron-bench-patch: writes what the whole-bundle benchmark plays: host states of the INIT patch
// and of the start patch an instance opens with; the heavy patch, INIT's values with unison on the
// oscillators, both filters and the resonator switched on (over INIT, not over the start patch,
// which is a designed sound that may be remade: the heavy figures keep measuring the same patch);
// the heavy patch with six feedback effects in the strip; the rolling patch, INIT's values with an
// LFO and the velocity rolling the scan's Y and the secondary oscillator an octave down (the scan
// controls move all the time, so the oscillator's path for moving controls is what it measures);
// each with a polyphony cap of 24; and MIDI files that hold 1 to 24 notes for four seconds
// (voices_N.mid), and one short note for a resting instance.
//
//   tessaron-bench-patch FACTORY_SET_FOLDER OUT_FOLDER

#include "plugin/TheProcessor.h"
#include "model/TheModel.h"
#include "modulation/ModulationRegistry.h"
#include "params/ParamDef.h"
#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>

namespace
{

bool write_midi (const juce::File& file, int voices, double seconds)
{
    juce::MidiMessageSequence track;
    for (int i = 0; i < voices; ++i)
    {
        // Spread over channels so that MPE keeps each note on its own voice.
        const int channel = 2 + i % 15, note = 36 + (i * 7) % 48;
        track.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 96), 0.0);
        track.addEvent (juce::MidiMessage::noteOff (channel, note), seconds * 960.0);
    }
    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480); // at the default 120 bpm: 960 ticks a second
    midi.addTrack (track);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && midi.writeTo (stream);
}

bool write_state (tessaron::TheProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return file.replaceWithData (state.getData(), state.getSize());
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc != 3)
    {
        std::cerr << "usage: tessaron-bench-patch FACTORY_SET_FOLDER OUT_FOLDER\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto factory_set = cwd.getChildFile (argv[1]);
    const auto out = cwd.getChildFile (argv[2]);
    out.createDirectory();

    // An instance of its own over scratch folders that hold the factory set.
    const auto scratch = juce::File::createTempFile ("tessaron-bench");
    const juce::ScopeGuard remove_scratch { [scratch] { scratch.deleteRecursively(); } };
    factory_set.copyDirectoryTo (scratch.getChildFile ("shared/Quorvale/Tessaron"));
    ::setenv ("TESSARON_USER_DATA_DIR", scratch.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
    ::setenv ("TESSARON_SHARED_DATA_DIR", scratch.getChildFile ("shared").getFullPathName().toRawUTF8(), 1);

    tessaron::TheProcessor processor;
    auto& model = *processor.model;
    // The polyphony cap is a value of the instance, not of the patch: it travels in the host
    // state, which the benchmark therefore loads.
    model.instance_values->PolyCap.set (24);
    if (! write_state (processor, out.getChildFile ("start.state")))
        return 1;

    const auto init = factory_set.getChildFile ("FACTORY/INIT.tessaron");
    if (! model.load_patch_file (init, {}, [] {}))
    {
        std::cerr << "tessaron-bench-patch: cannot load " << init.getFullPathName() << "\n";
        return 1;
    }
    // The load's grace time ends on the message thread.
    tessaron::test::pump_until ([&model] { return ! model.is_loading(); }, 2000);
    tessaron::test::pump_messages (50);
    if (! write_state (processor, out.getChildFile ("init.state")))
        return 1;

    // The rolling patch, over INIT's values.
    {
        const std::pair<const char*, const char*> rolling[] = {
            { "scan_y", "0.5" },  { "uni1_type", "LFO" }, { "cfo1_RATE", "0.6" }, { "o2_on", "1" },
            { "o2_wave", "TRI" }, { "o2_oct", "-1" },     { "o2_mix", "0.3" },
        };
        for (const auto& [id, text] : rolling)
        {
            auto param = model.get_param (id);
            if (param == nullptr)
            {
                std::cerr << "tessaron-bench-patch: no parameter " << id << "\n";
                return 1;
            }
            const int item = tessaron::ParamDefTable::instance().get (id).choices.indexOf (text);
            param->set_value (item >= 0 ? (float) item : juce::String (text).getFloatValue());
        }
        for (const auto& [source, depth] : { std::pair { "UNI_1", 0.35f }, std::pair { "EXP_1", 0.3f } })
        {
            model.modulation_registry->add_modulation (source, "scan_y", depth);
            if (! model.modulation_registry->has_modulation (source, "scan_y"))
            {
                std::cerr << "tessaron-bench-patch: no modulation from " << source << "\n";
                return 1;
            }
        }
        model.state->set_patch_name ("ROLLING", false);
        if (! write_state (processor, out.getChildFile ("rolling.state")))
            return 1;
        // Back to INIT's values for the heavy patch.
        if (! model.load_patch_file (init, {}, [] {}))
            return 1;
        tessaron::test::pump_until ([&model] { return ! model.is_loading(); }, 2000);
        tessaron::test::pump_messages (50);
    }

    const std::pair<const char*, float> settings[] = {
        { "unison", 1.0f }, // three unison voices per oscillator
        { "fil_on", 1.0f }, { "fil_first_fil_on", 1.0f }, { "fil_second_fil_on", 1.0f }, { "fil_res_on", 1.0f },
    };

    for (const auto& [id, value01] : settings)
    {
        auto param = model.get_param (id);
        if (param == nullptr)
        {
            std::cerr << "tessaron-bench-patch: no parameter " << id << "\n";
            return 1;
        }
        param->set_value01 (value01);
    }

    model.state->set_patch_name ("BENCH", false);
    const auto preset = out.getChildFile ("bench.state");
    if (! write_state (processor, preset))
        return 1;

    // The same patch with six effects that feed back in the strip: what a silent instance with
    // long tails costs once the tails have died.
    model.get_param ("fx1_on")->set_value01 (1.0f);
    for (const char* instance_id : { "DelayFx_1", "DualDelayFx_1", "ReverbFx_1", "ShimmerFx_1", "CloudsFx_1", "PhaserFx_1" })
    {
        const auto block = model.fx_chain->get_block_by_instance_id (instance_id);
        if (block == nullptr)
        {
            std::cerr << "tessaron-bench-patch: no block " << instance_id << "\n";
            return 1;
        }
        model.fx_strip->add_module (*block);
    }
    model.state->set_patch_name ("BENCH FX", false);
    if (! write_state (processor, out.getChildFile ("bench-fx.state")))
        return 1;

    for (int voices = 1; voices <= 24; ++voices)
        if (! write_midi (out.getChildFile ("voices_" + juce::String (voices) + ".mid"), voices, 4.0))
            return 1;
    if (! write_midi (out.getChildFile ("short_note.mid"), 1, 0.1))
        return 1;

    std::cout << "wrote " << preset.getFullPathName() << " and the MIDI files\n";
    return 0;
}

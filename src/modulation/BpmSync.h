#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tessaron
{

class PluginParam;

/** A rate counted in cycles per bar of four beats, turned into a frequency at the host's tempo
    or at a tempo parameter of the owner's own, as a sync switch chooses. The readings run on
    the audio thread without locks; describe runs on the message thread. */
class BpmSync
{
public:
    /** The host tempo in beats per minute, read on the audio thread. */
    using HostTempo = std::function<double()>;

    BpmSync (std::shared_ptr<PluginParam> bpm, std::shared_ptr<PluginParam> rate, std::shared_ptr<PluginParam> sync,
             HostTempo host_tempo);

    /** The host tempo while the sync switch is above 0.5, else the tempo parameter's plain value. */
    double get_bpm() const;
    /** The rate (modulated for the voice; mono-modulated for no_voice) x tempo / 240. */
    double get_hz (int voice) const;
    /** get_hz / the sample rate; 0 while no sample rate is known. */
    double get_cycles_per_sample (int voice) const;
    /** 1000 / hz, or an hour when the rate is not above 0. */
    double get_delay_ms (int voice) const;
    void set_sample_rate (double rate) { sample_rate = rate; }
    double get_sample_rate() const { return sample_rate; }

    /** "500 ms = 2.0 hz": the period in whole milliseconds and the rate with one decimal. */
    juce::String describe() const;

    const std::shared_ptr<PluginParam> bpm_param, rate_param, sync_param;

private:
    HostTempo host_tempo;
    double sample_rate = -1.0;
};

} // namespace tessaron

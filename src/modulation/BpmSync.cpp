/*
 * Each reading builds on the one before: tempo, then frequency, then cycles per sample or period,
 * computed anew on each call. A null parameter or host callback is allowed and gets a fallback:
 * 120 bpm for a tempo, 0 Hz for a rate.
 */
#include "modulation/BpmSync.h"

#include "params/PluginParam.h"

#include <cmath>

namespace tessaron
{

namespace
{
constexpr double an_hour_ms = 3600000.0;
constexpr double default_bpm = 120.0;
} // namespace

BpmSync::BpmSync (std::shared_ptr<PluginParam> bpm, std::shared_ptr<PluginParam> rate, std::shared_ptr<PluginParam> sync,
                  HostTempo host_tempo_)
    : bpm_param (std::move (bpm)),
      rate_param (std::move (rate)),
      sync_param (std::move (sync)),
      host_tempo (std::move (host_tempo_))
{
}

double BpmSync::get_bpm() const
{
    if (sync_param != nullptr && sync_param->get_value01() > 0.5f)
        return host_tempo != nullptr ? host_tempo() : default_bpm;

    return bpm_param != nullptr ? (double) bpm_param->value->get_value() : default_bpm;
}

double BpmSync::get_hz (int voice) const
{
    // The tempo is read first, the rate second.
    const double bpm = get_bpm();

    if (rate_param == nullptr)
        return 0.0;

    const double rate = voice >= 0 ? rate_param->get_voice_modulated_value (voice) : rate_param->get_modulated_value();
    // A bar of four beats lasts 240 / bpm seconds, so rate 4 at 120 bpm gives 4 * 120 / 240 = 2
    // Hz, or 500 ms.
    return rate * bpm / 240.0;
}

double BpmSync::get_cycles_per_sample (int voice) const
{
    return sample_rate > 0.0 ? get_hz (voice) / sample_rate : 0.0;
}

double BpmSync::get_delay_ms (int voice) const
{
    const double hz = get_hz (voice);
    return hz > 0.0 ? 1000.0 / hz : an_hour_ms;
}

juce::String BpmSync::describe() const
{
    // With a rate of 0 the text is "3600000 ms = 0.0 hz".
    const double hz = get_hz (-1);
    const double ms = hz > 0.0 ? std::round (1000.0 / hz) : an_hour_ms;
    return juce::String ((juce::int64) ms) + " ms = " + juce::String (hz, 1) + " hz";
}

} // namespace tessaron

#pragma once

#include "state/Setup.h"
#include "state/SetupIds.h"

namespace tessaron
{

/** The instance's synth setup: tuning, bend and glide ranges, quality mode, the expression
    sources' kinds, controllers and curves, and the microtuning mode, each with its default. */
struct TheSetup : Receiver
{
    explicit TheSetup (std::shared_ptr<Setup> setup);
    ~TheSetup() override;

    bool is_modified() const { return setup->modified; }

    /** ["LINEAR_CURVE_ID", 2, 0.0, 0.0, 1.0, 1.0]: the straight line from (0, 0) to (1, 1). */
    static juce::var default_linear_curve();

    /** The checker the setup applies to values from files, the host and pages: numbers are
        clamped to their key's range, and values of the wrong kind, NaN or infinity dropped. */
    static SetupCheck check (const juce::String& name, const juce::var& value);

    std::shared_ptr<Setup> setup;
    Signal<> _on_change { "TheSetup::_on_change" };
    Signal<bool> _on_modified_changed { "TheSetup::_on_modified_changed" };

    SetupVal<juce::String> SetupName;
    SetupVal<double> MasterTune;
    SetupVal<double> PBRange;
    SetupVal<double> GlideRange;
    SetupVal<double> CpuMode;
    SetupVal<int> E1Mode;
    SetupVal<int> E2Mode;
    SetupVal<int> E3Mode;
    SetupVal<int> E1CC;
    SetupVal<int> E2CC;
    SetupVal<int> E3CC;
    SetupVal<juce::var> E1Curve;
    SetupVal<juce::var> E2Curve;
    SetupVal<juce::var> E3Curve;
    SetupVal<int> Microtuning;
};

} // namespace tessaron

#pragma once

#include "ui/widgets/displays/LevelDisplay.h"

#include <memory>

namespace tessaron
{

/** A row of separate LEDs; each takes the left half of its cell. */
class DefaultLevelStyle : public ILevelStyle
{
public:
    void paint (juce::Graphics& g, LevelDisplay& display) override;
    void register_params (Layoutable&) override {}
    void load_resources() override {}
    juce::String name() const override { return "default"; }
    ILevelStyle* clone() const override { return new DefaultLevelStyle (*this); }
};

/** One bar in a normal zone up to 0 dB and a hot zone above it, hot_space (a fraction of the
    width) apart. */
class BlockLevelStyle : public ILevelStyle
{
public:
    void paint (juce::Graphics& g, LevelDisplay& display) override;
    void register_params (Layoutable& display) override;
    void load_resources() override {}
    juce::String name() const override { return "block"; }
    ILevelStyle* clone() const override { return new BlockLevelStyle (*this); }

    float hot_space = 0.0f;
};

/** "default" and "block"; nothing for any other name. */
std::unique_ptr<ILevelStyle> make_level_style (const juce::String& name);

} // namespace tessaron

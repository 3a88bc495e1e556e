#pragma once

#include "params/FloatValue.h"
#include "state/CachedValue.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tessaron
{

/** A FloatValue stored as the "value" property (a plain value) of one node of the state tree.
    Every change of the stored value, undo and preset loads included, reaches the value signal
    through the node's listener call. */
class ValueTreeParameter final : public FloatValue, private juce::ValueTree::Listener
{
public:
    ValueTreeParameter (juce::ValueTree node, juce::NormalisableRange<float> range, float default01,
                        juce::UndoManager* undo_manager, const juce::String& label);
    ~ValueTreeParameter() override;

    float get_value() override;
    float get_default_value01() override;
    void set_value01 (float value01) override;
    void begin_gesture() override;
    void end_gesture() override;
    void set_value01_now (float value01) override;
    const juce::NormalisableRange<float>& get_range() override;
    bool read_change_count (uint32_t& count) const override
    {
        count = changes.load (std::memory_order_acquire);
        return true;
    }

    juce::ValueTree node;
    CachedValue value;
    juce::NormalisableRange<float> range;
    float default01;

private:
    // Counts the node's value changes (message thread, where the tree changes).
    std::atomic<uint32_t> changes { 0 };
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
};

/** The depth of one modulation, -1 .. 1, stored as the "value" property of the modulation's
    node. Its normalised value is (depth + 1) / 2 and its normalised default 0 (depth -1). */
class ModulationDepthParam final : public FloatValue, private juce::ValueTree::Listener
{
public:
    ModulationDepthParam (juce::ValueTree node, juce::UndoManager* undo_manager, const juce::String& name);
    ~ModulationDepthParam() override;

    float get_value01() override;
    float get_value() override;
    float get_default_value01() override;
    void set_value01 (float value01) override;
    void begin_gesture() override;
    void end_gesture() override;
    void set_value01_now (float value01) override;
    const juce::NormalisableRange<float>& get_range() override;
    bool read_change_count (uint32_t& count) const override
    {
        count = changes.load (std::memory_order_acquire);
        return true;
    }

    juce::ValueTree node;
    CachedValue value;
    juce::NormalisableRange<float> range { -1.0f, 1.0f, 0.0f, 1.0f, false };

private:
    // Counts the node's value changes (message thread, where the tree changes).
    std::atomic<uint32_t> changes { 0 };
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
};

} // namespace tessaron

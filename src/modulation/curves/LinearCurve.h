#pragma once

#include "foundation/signals/Signal.h"
#include "foundation/signals/ValueTreeSignals.h"
#include "foundation/threads/LockedSharedPtr.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace tessaron
{

struct LinearCurveEdit;

/** A breakpoint curve on 0..1 -> 0..1 and its 128-entry table. Never changed once published:
    every edit returns a new record. */
struct LinearCurveData
{
    static constexpr int table_size = 128;

    std::vector<float> x, y;
    std::vector<float> table;

    /** The identity curve: (0, 0) and (1, 1). */
    void set_default();
    void rebuild_lookup();
    /** The table entry at a (no interpolation between entries). */
    float lookup (float a) const noexcept;

    juce::var to_var() const;
    static LinearCurveData from_var (const juce::var& stored);
    static LinearCurveData make_default();

    int find_point_near (float px, float py) const;
    LinearCurveEdit insert_point (float px, float py) const;
    LinearCurveData remove_point (int k) const;
    LinearCurveEdit set_point_y (int k, float v) const;
    LinearCurveEdit move_point (int k, float px, float py) const;
    LinearCurveEdit place_point (int k, float px, float py) const;

    int size() const { return (int) x.size(); }
};

/** An edited curve and the point the user now holds (-1 when none). */
struct LinearCurveEdit
{
    LinearCurveData data;
    int index = -1;
};

/** A curve bound to one property of a tree: it rebuilds its data whenever the property changes
    and hands the data to the audio thread, whose readings never wait. */
class LinearCurve : public Receiver
{
public:
    LinearCurve (juce::ValueTree tree, juce::Identifier property);
    ~LinearCurve() override;

    /** Message thread: reads the property again and publishes the new data. */
    void reload();

    /** Audio thread: adopts the newest data when the lock is free, then reads the table. */
    float get_value (float x);
    /** For inputs in -1..1. */
    float get_bipolar_value (float x);

    juce::ValueTree tree;
    juce::Identifier property;
    ValueTreeSignals tree_signals;
    LockedSharedPtr<LinearCurveData> data;
    Signal<> _on_curve_change { "LinearCurve::_on_curve_change" };

private:
    std::shared_ptr<LinearCurveData> audio_data; // touched by the reading thread only
};

} // namespace tessaron

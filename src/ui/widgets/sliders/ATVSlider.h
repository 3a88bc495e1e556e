#pragma once

#include "foundation/signals/Property.h"
#include "ui/framework/layout/SelectionGroup.h"
#include "ui/widgets/sliders/SliderWidget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tessaron
{

class ATVSyncer;
class ModulationRegistry;
class VoskUndoManager;

/** The modulation-amount knob (attenuverter): how strongly one modulation source drives the
    parameter whose labelled slider is selected, -1..1. Drawn as a centre dot, a ring and a pie
    from twelve o'clock (a half turn right at +1, left at -1). Its binding is an ATVSyncer, which
    follows the selection and binds the knob to the depth of the modulation when it exists. */
class ATVSlider : public SliderWidget
{
public:
    /** How long the keyboard's undo transaction stays open without a key. */
    static constexpr int key_transaction_idle_ms = 500;
    static constexpr const char* key_transaction_name = "ATV change mod_depth via keypress";

    explicit ATVSlider (PluginUi* editor);
    ~ATVSlider() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool is_key_down) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The editor's undo manager, as the knob's syncer knows it; null without a syncer. */
    VoskUndoManager* get_undo_manager() const;

    /** True between the start and the end of a drag (mouse or screen reader). */
    bool is_dragging() const { return dragging; }

    /** Ends the undo transaction the keyboard opened (and the one a key step began by creating
        the modulation), if any: run on key release and after half a second without keys. */
    void end_key_transaction();

    SharedProperty<bool> _is_enabled { "ATVSlider::_is_enabled", true };
    Signal<> on_double_click { "atv_slider::on_double_click" };
    Signal<> on_drag_start { "atv_slider::on_drag_start" };
    Signal<> on_drag_stop { "atv_slider::on_drag_stop" };
    SharedProperty<float> _value { "atv_slider::_value", 0.0f };
    NamedColour pie_clr { "atv_pie_clr" };
    NamedColour zero_clr { "atv_zero_clr" };
    NamedColour disabled_clr { "atv_disabled_clr" };
    float dot = 0.1f;
    float ring = 0.05f;
    /** Hides SliderWidget::syncer (the depth's SliderSyncer), which the ATVSyncer sets. */
    std::shared_ptr<ATVSyncer> syncer;
    float size = 1.0f;

private:
    struct IdleTimer : juce::Timer
    {
        std::function<void()> fire;
        void timerCallback() override
        {
            stopTimer();
            if (fire)
                fire();
        }
    };

    bool dragging = false;
    bool key_transaction_open = false;
    IdleTimer key_idle;
};

/** The knob's screen-reader face: a slider of -1..1 in steps of 0.01 whose value reads with two
    decimals; a value set here arrives as one drag; "show menu" is the right-button press. */
class AtvAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    class ValueInterface : public juce::AccessibilityValueInterface
    {
    public:
        explicit ValueInterface (ATVSlider& s)
            : slider (s)
        {
        }

        bool isReadOnly() const override { return false; }
        double getCurrentValue() const override { return slider.getValue(); }
        juce::String getCurrentValueAsString() const override { return juce::String (slider.getValue(), 2); }
        void setValue (double value) override;
        void setValueAsString (const juce::String& text) override { setValue (slider.getValueFromText (text)); }
        AccessibleValueRange getRange() const override { return AccessibleValueRange ({ -1.0, 1.0 }, 0.01); }

    private:
        ATVSlider& slider;
    };

    explicit AtvAccessibilityHandler (ATVSlider& slider);
};

/** Binds one knob to the depth of the modulation from its source to the selected parameter:
    shows 0 and stays unbound while there is no such modulation, creates it when the user turns
    the knob away from 0, and disables the knob while no labelled slider is selected. */
class ATVSyncer : public Receiver
{
public:
    static constexpr const char* invalid_dest = "INVALID";

    ATVSyncer (juce::String mod_src_uuid, const SharedProperty<Selectable*>& selection,
               std::shared_ptr<ModulationRegistry> registry, ATVSlider* slider, VoskUndoManager* undo_manager);
    ~ATVSyncer() override;

    void refresh();
    void on_selection_changed();
    void on_modulation_changed (const juce::String& src, const juce::String& dst);
    void on_knob_value (float v);
    void set_knob_value (float v);

    /** True when the registry's provider knows the source. */
    bool source_exists() const;

    juce::String mod_src_uuid;
    juce::String dest_id;
    SharedProperty<Selectable*> selection;
    std::shared_ptr<ModulationRegistry> registry;
    ATVSlider* slider = nullptr;
    VoskUndoManager* undo_manager = nullptr;
};

} // namespace tessaron

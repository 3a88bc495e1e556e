#pragma once

#include "engine/midi/MpeNoteFeed.h"
#include "foundation/signals/Signal.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace tessaron
{

/** One held note over the keyboard: a translucent disc for its velocity and a ring for its
    pressure, or a dashed ring while only the sustain pedal holds it. */
class NoteComponent : public juce::Component
{
public:
    NoteComponent();

    void paint (juce::Graphics& g) override;

    static bool is_valid (const juce::MPENote& n) noexcept;

    static constexpr float size_factor = 0.25f;
    bool active = false;
    juce::MPENote note {};
    juce::Colour colour;
    /** The note's centre in the owner's coordinates. */
    juce::Point<float> position;
};

/** The notes the instrument holds, over a linear scale ("MPE") or a piano keyboard ("classic")
    that can also be played with the mouse.

    Note changes arrive through the synthesiser's note feed, which the audio thread fills without
    a lock; a message-thread timer drains it, so painting never touches the feed. */
class MPEWidget : public juce::Component, public Layoutable, public juce::TooltipClient, private TickedTimer
{
public:
    static constexpr int num_notes = 30;
    static constexpr int drain_interval_ms = 15;

    /** feed may be null (no synthesiser): the display then only shows mouse play. */
    MPEWidget (PluginUi* editor, MpeNoteFeed* feed);
    ~MPEWidget() override;

    void on_params_changed() override;
    juce::String getTooltip() override;

    /** Forgets every shown note and the mouse note. */
    void clear_notes();

    /** Takes every waiting note change and updates the note components; what the timer runs. */
    void update_notes();

    /** Applies one change; true when a component changed. */
    bool apply (const MpeNoteEvent& event);

    /** Where a note is drawn, in widget coordinates. */
    juce::Point<float> note_position (const juce::MPENote& n) const;

    /** Piano look: the key under a point, and the velocity its height gives (0..127); note -1
        when no key is hit. */
    std::pair<int, float> key_at (juce::Point<float> p) const;

    bool is_piano() const { return style == "classic"; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The left edge and width of a note's key in the piano look (notes 0..131). */
    std::pair<float, float> key_extent (int note) const;

    struct KeyShape
    {
        int note = 0;
        juce::Path outline;
        juce::Colour fill;
    };

    juce::String style { "MPE" };
    NamedColour black_key_clr { "shade5" };
    NamedColour white_key_clr { "shade7" };
    NamedColour oct_line_clr { "shade3" };
    NamedColour text_clr { "shade7" };
    NamedColour note_clr { "shade5" };
    float c3_size = 0.25f;
    float top_header = 0.3f;
    float bot_header = 0.3f;
    float white_key_h = 1.0f;
    float white_key_w = 0.05f;

    Signal<int, float> _on_note_on { "MPEWidget::_on_note_on" };
    Signal<int, float> _on_note_off { "MPEWidget::_on_note_off" };

    std::array<std::unique_ptr<NoteComponent>, num_notes> notes;
    std::vector<KeyShape> key_shapes;
    int mouse_note = -1;

    static constexpr float black_key_w = 0.7f;
    static constexpr float black_key_h = 0.6f;

private:
    void timerCallback() override { update_notes(); }
    void mouse_play (juce::Point<float> p, bool is_press);
    KeyShape make_key (int note, float top, float white_bottom, float black_bottom, float w);
    void place_notes();
    float key_unit() const { return (float) getWidth() / 71.0f; }

    MpeNoteFeed* feed = nullptr;
    bool clear_pending = false;
    std::array<std::pair<float, float>, 12> notches {};
    std::array<float, 12> key_offsets {};
};

} // namespace tessaron

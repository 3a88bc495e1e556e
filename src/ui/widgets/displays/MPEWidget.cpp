/*
 * Shows incoming MPE notes over a keyboard or a plain note grid, and lets the mouse play the
 * keyboard. Note events are drained from the feed, applied to a fixed set of NoteComponent slots,
 * and followed by one placement and repaint if a slot changed. In piano style, resized builds one
 * outline per key; painting, lighting held keys and mouse hits share these outlines. Mouse notes
 * go out through the note-on and note-off signals and do not touch the slots directly. Both the
 * circles and the keys get their horizontal place from key_extent in that style.
 */
#include "ui/widgets/displays/MPEWidget.h"

#include <cmath>

namespace tessaron
{

namespace
{
constexpr int white_semitones[] { 0, 2, 4, 5, 7, 9, 11 };

bool is_black (int semitone) noexcept
{
    // Bits 1, 3, 6, 8 and 10 of the mask are set, the black keys counted from C. The argument must
    // be 0 to 11, so callers take the note modulo 12 first.
    return ((0x54A >> semitone) & 1) != 0;
}

/** Diameter of a 14-bit value's circle in a component of height h. */
float diameter (int value14, float h) noexcept
{
    return (float) value14 / 16383.0f * NoteComponent::size_factor * h * 2.0f;
}

juce::Rectangle<float> circle (juce::Point<float> centre, float d)
{
    return { centre.x - d * 0.5f, centre.y - d * 0.5f, d, d };
}
} // namespace

NoteComponent::NoteComponent()
{
    setVisible (false);
}

bool NoteComponent::is_valid (const juce::MPENote& n) noexcept
{
    // A default MPENote has channel 0 and so fails here, which is how a slot without a note is
    // told apart.
    return n.midiChannel >= 1 && n.midiChannel <= 16 && n.initialNote < 128;
}

void NoteComponent::paint (juce::Graphics& g)
{
    if (! is_valid (note))
        return;

    const auto h = (float) getHeight();
    // The position is in the parent's coordinates, while drawing is relative to this component's
    // own corner.
    const auto centre = position - getPosition().toFloat();

    switch (note.keyState)
    {
        case juce::MPENote::keyDown:
        case juce::MPENote::keyDownAndSustained:
        {
            // The faint disc (alpha 0x4C, about 30 %) shows how hard the key was struck and stays
            // as it is; the ring over it follows the pressure.
            g.setColour (colour.withAlpha ((juce::uint8) 0x4C));
            g.fillEllipse (circle (centre, diameter (note.noteOnVelocity.as14BitInt(), h)));
            g.setColour (colour);
            g.drawEllipse (circle (centre, diameter (note.pressure.as14BitInt(), h)), 1.0f);
            break;
        }
        case juce::MPENote::sustained:
        {
            // The key is up and only the pedal holds the note, so a dashed ring sized by the
            // release velocity takes the place of disc and pressure.
            juce::Path ring;
            ring.addEllipse (circle (centre, diameter (note.noteOffVelocity.as14BitInt(), h)));
            juce::Path dashed;
            const float dashes[] { 3.0f, 3.0f };
            juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
                .createDashedStroke (dashed, ring, dashes, 2);
            g.setColour (colour);
            g.fillPath (dashed);
            break;
        }
        case juce::MPENote::off:
        default: break;
    }
}

MPEWidget::MPEWidget (PluginUi* editor_ui, MpeNoteFeed* note_feed)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      feed (note_feed)
{
    add_string_param ("black_key_clr", &black_key_clr.name);
    add_string_param ("white_key_clr", &white_key_clr.name);
    add_string_param ("oct_line_clr", &oct_line_clr.name);
    add_string_param ("text_clr", &text_clr.name);
    add_string_param ("note_clr", &note_clr.name);
    add_string_param ("style", &style);
    add_float_param ("c3_size", &c3_size);
    add_float_param ("top_header", &top_header);
    add_float_param ("bot_header", &bot_header);
    add_float_param ("white_key_h", &white_key_h);
    add_float_param ("white_key_w", &white_key_w);

    // Per semitone: the white key's notches (left width, start of the right one) and every key's
    // left edge within its octave, in white-key widths.
    const float x = black_key_w;
    // Both tables describe the same black keys and must change together. C sharp starts at 1 -
    // 0.6x and is x wide, so C loses 0.6x on its right and D loses 0.4x on its left. The rows of
    // the black keys stay zero because make_key returns before reading them.
    notches = { { { 0.0f, 1.0f - 0.6f * x },
                  { 0.0f, 0.0f },
                  { 0.4f * x, 1.0f - 0.4f * x },
                  { 0.0f, 0.0f },
                  { 0.6f * x, 1.0f },
                  { 0.0f, 1.0f - 0.7f * x },
                  { 0.0f, 0.0f },
                  { 0.3f * x, 1.0f - 0.5f * x },
                  { 0.0f, 0.0f },
                  { 0.5f * x, 1.0f - 0.3f * x },
                  { 0.0f, 0.0f },
                  { 0.7f * x, 1.0f } } };
    key_offsets = { 0.0f, 1.0f - 0.6f * x, 1.0f, 2.0f - 0.4f * x, 2.0f, 3.0f, 4.0f - 0.7f * x,
                    4.0f, 5.0f - 0.5f * x, 5.0f, 6.0f - 0.3f * x, 6.0f };

    const auto colour = note_clr.colour();
    // The slots are made once and reused, so a note coming or going creates no component. They
    // start hidden, and place_notes shows those in use.
    for (auto& n : notes)
    {
        n = std::make_unique<NoteComponent>();
        n->colour = colour;
        addChildComponent (*n);
    }

    if (feed != nullptr)
        feed->attach();

    startTimer (drain_interval_ms);
}

MPEWidget::~MPEWidget()
{
    // Ticks drain the feed, so they end before it is detached. The feed is held as a plain pointer
    // and has to outlive this widget.
    stopTimer();
    if (feed != nullptr)
        feed->detach();
}

void MPEWidget::on_params_changed()
{
    const auto colour = note_clr.colour();
    for (auto& n : notes)
        n->colour = colour;
}

juce::String MPEWidget::getTooltip()
{
    return "This depicts the incoming MIDI / MPE notes. Edit the curve for the keytrack modifier to the left.";
}

// Applies one event to the slots and returns whether the display has to be updated. Slots are
// matched by note ID, so events for a note that has no slot change nothing, except that an add may
// claim a free one.
bool MPEWidget::apply (const MpeNoteEvent& event)
{
    const auto id = event.note.noteID;
    bool changed = false;

    switch (event.kind)
    {
        case MpeNoteEvent::added:
        {
            NoteComponent* target = nullptr;
            for (auto& n : notes)
                if (n->note.noteID == id)
                {
                    target = n.get();
                    break;
                }

            // An add for a note already shown is ignored, so its slot keeps the present state.
            if (target != nullptr)
            {
                if (NoteComponent::is_valid (target->note) && target->active)
                    return false;
            }
            else
            {
                for (auto& n : notes)
                    if (! n->active)
                    {
                        target = n.get();
                        break;
                    }
            }

            if (target == nullptr)
                return false; // all shown: this note is not

            target->note = event.note;
            target->active = true;
            return true;
        }
        case MpeNoteEvent::released:
            for (auto& n : notes)
                if (n->note.noteID == id)
                {
                    // Resetting the whole note also clears its ID, so late changes for the
                    // released note no longer match this slot.
                    n->note = juce::MPENote {};
                    n->active = false;
                    changed = true;
                }
            return changed;

        case MpeNoteEvent::changed:
            // A change updates only a slot that already holds the ID. A note that found no free
            // slot when it was added is not brought in by a change, even if one has become free
            // since.
            for (auto& n : notes)
                if (n->note.noteID == id)
                {
                    n->note = event.note;
                    n->active = true;
                    changed = true;
                }
            return changed;

        case MpeNoteEvent::clear_all:
            for (auto& n : notes)
            {
                n->note = juce::MPENote {};
                n->active = false;
            }
            return true;

        default: return false;
    }
}

void MPEWidget::update_notes()
{
    bool changed = false;

    if (feed != nullptr)
    {
        MpeNoteEvent event;
        // The call to apply stands left of the || on purpose: the other way round, it would be
        // skipped once changed is true and the remaining events would be lost.
        while (feed->pop (event))
            changed = apply (event) || changed;
    }

    // The clear comes after the drain, so notes that were still queued are wiped as well and
    // cannot reappear on the next tick.
    if (clear_pending)
    {
        clear_pending = false;
        changed = apply ({ MpeNoteEvent::clear_all, juce::MPENote {} }) || changed;
    }

    if (! changed)
        return; // nothing moved: an idle keyboard repaints nothing

    place_notes();
    repaint();
}

void MPEWidget::place_notes()
{
    const auto side = (float) getHeight();

    for (auto& n : notes)
    {
        n->setVisible (n->active);
        if (! n->active)
            continue;

        // The position is set before the bounds because paint derives the circle's centre from
        // both.
        n->position = note_position (n->note);
        const auto p = n->position;
        // The area is at least 30 by 50 and otherwise a square as high as the widget. At height
        // 100 and p = (200, 40) the square starts at (150, -10), and the 3 px margin makes the
        // bounds 106 by 106 from (147, -13).
        juce::Rectangle<float> area (p.x - 15.0f, p.y - 25.0f, 30.0f, 50.0f);
        if (side > 0.0f)
            area = area.getUnion ({ p.x - side / 2.0f, p.y - side / 2.0f, side, side });

        auto bounds = area.getSmallestIntegerContainer().expanded (3);
        n->setBounds (bounds.withSize (juce::jmax (0, bounds.getWidth()), juce::jmax (0, bounds.getHeight())));
        n->repaint();
    }
}

void MPEWidget::clear_notes()
{
    clear_pending = true;
    mouse_note = -1;
    update_notes();
}

// Timbre sets the height: full timbre lies at top_header * h, zero timbre at (1 - bot_header) * h.
// The horizontal place depends on the style.
juce::Point<float> MPEWidget::note_position (const juce::MPENote& n) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto p = (float) n.initialNote + (float) n.totalPitchbendInSemitones;
    const auto t = (float) n.timbre.as14BitInt() / 16383.0f;
    const auto y = ((1.0f - t) * (1.0f - top_header - bot_header) + top_header) * h;

    if (is_piano())
    {
        // The bent pitch is cut to a whole note, so the circle jumps from key to key: 60.7 still
        // sits at the centre of key 60.
        const auto extent = key_extent ((int) p);
        return { extent.first + extent.second * 0.5f, y };
    }

    // Here the pitch moves smoothly: at width 1280, a pitch of 60.5 gives x = 605.
    auto x = w * p / 128.0f;
    // A downward bend can make the pitch negative, and % keeps the sign: -1 gives -1, then 11
    // after adding 12 and reducing again.
    const auto r = (((int) p % 12) + 12) % 12;
    // The integer division gives whole pixels per note, so width 1280 gives a nudge of 2.5 and
    // widths below 128 give none.
    const auto nudge = (float) (getWidth() / 128) * 0.25f;
    // E and F, like B and C, have no black key between them; the nudge pushes the two notes of
    // each pair apart.
    if (r == 0 || r == 5)
        x += nudge;
    else if (r == 4 || r == 11)
        x -= nudge;
    return { x, y };
}

std::pair<float, float> MPEWidget::key_extent (int note) const
{
    // The limit keeps the table index valid for bent pitches out of range, which land on the first
    // or last key. Note 61 is octave 5, semitone 1, so it starts 35 + key_offsets[1] white keys
    // from the left.
    note = juce::jlimit (0, 131, note);
    const auto w = key_unit();
    const int octave = note / 12;
    const int s = note % 12;
    return { (7.0f * (float) octave + key_offsets[(size_t) s]) * w, is_black (s) ? black_key_w * w : w };
}

// Builds one key's outline and colour for a note from 0 to 131. A black key is a rectangle; a
// white one is narrow between its black neighbours down to black_bottom and wide from there to
// white_bottom.
MPEWidget::KeyShape MPEWidget::make_key (int note, float top, float white_bottom, float black_bottom, float w)
{
    KeyShape shape;
    shape.note = note;
    const int s = note % 12;
    const auto [left, width] = key_extent (note);

    if (is_black (s))
    {
        shape.outline.addRectangle (juce::Rectangle<float>::leftTopRightBottom (left, top, left + width, black_bottom));
        shape.fill = black_key_clr.colour();
        return shape;
    }

    // The gap is taken off both sides: a key 20 wide with white_key_w = 0.05 loses 1 px on each,
    // which leaves a lower part of 18.
    const auto gap = width * white_key_w;
    const auto n1 = left + gap + notches[(size_t) s].first * w;
    const auto n2 = left - gap + notches[(size_t) s].second * w;
    auto& o = shape.outline;
    o.startNewSubPath (n1, top);
    o.lineTo (n2, top);
    o.lineTo (n2, black_bottom);
    o.lineTo (left + width - gap, black_bottom);
    o.lineTo (left + width - gap, white_bottom);
    o.lineTo (left + gap, white_bottom);
    o.lineTo (left + gap, black_bottom);
    o.lineTo (n1, black_bottom);
    o.closeSubPath();
    shape.fill = white_key_clr.colour();
    return shape;
}

void MPEWidget::resized()
{
    // Circle positions depend on the size in both styles, so this runs before the return for the
    // grid style.
    place_notes();

    if (! is_piano())
        return;

    key_shapes.clear();
    const auto h = (float) getHeight();
    const auto w = key_unit();
    const auto top = h * top_header;
    // With h = 100, both headers 0.1 and white_key_h = 1, the white keys run from 10 to 90;
    // black_key_h is then a share of those 80.
    const auto white_bottom = top + ((1.0f - bot_header) * h - top) * white_key_h;
    const auto black_bottom = top + (white_bottom - top) * black_key_h;

    // Whole octaves from note 0 while the octave starts below 128: the list is in note order and
    // ends with note 131; keys past the 71st white key lie outside the widget.
    for (int note = 0; note < 132; ++note)
        key_shapes.push_back (make_key (note, top, white_bottom, black_bottom, w));
}

void MPEWidget::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (! is_piano())
    {
        const auto u = w / 128.0f;
        g.setFont (juce::Font (h * c3_size));
        const auto font_h = g.getCurrentFont().getHeight();

        for (int i = 0; i < 128; ++i)
        {
            if (is_black (i % 12))
            {
                g.setColour (black_key_clr.colour());
                // A black note's line ends halfway between the two headers.
                g.drawLine ((float) i * u, (top_header - 0.1f) * h, (float) i * u,
                            ((1.0f - bot_header) * h + top_header * h) / 2.0f, 1.0f);
            }

            if (i > 0 && i % 12 == 0)
            {
                g.setColour (oct_line_clr.colour());
                // The octave line lies half a step before C, between B and C: at width 1280 and i
                // = 60 it is at x = 595.
                g.drawLine (((float) i - 0.5f) * u, (top_header - 0.1f) * h, ((float) i - 0.5f) * u, (1.1f - bot_header) * h,
                            1.0f);
                g.setColour (text_clr.colour());

                if (i == 60)
                    g.drawText ("C3", (int) (((float) i - 0.5f) * u), (int) ((1.0f - bot_header) * h - font_h), 2 * (int) font_h,
                                2 * (int) font_h, juce::Justification::centredBottom, true);
            }
        }
        return;
    }

    for (const auto& key : key_shapes)
    {
        g.setColour (key.fill);
        g.fillPath (key.outline);
    }

    const auto a = key_unit() * c3_size;
    g.setFont (juce::Font (a));

    for (int i = 12; i <= 120; i += 12)
    {
        g.setColour (oct_line_clr.colour());
        g.setColour (text_clr.colour());

        if (i == 60 && (size_t) i < key_shapes.size())
            g.drawText ("C3", (int) key_shapes[(size_t) i].outline.getBounds().getX(), (int) ((1.0f - bot_header) * h - a),
                        (int) a, (int) a, juce::Justification::centred, true);
    }

    // Lights the held keys; the feed is drained by the timer, never here.
    for (const auto& n : notes)
    {
        if (! n->active)
            continue;

        // The struck note is used, so a bend moves the circle but leaves the lit key where it is.
        // The drawing colour is still text_clr from the loop above.
        const auto index = (size_t) n->note.initialNote;
        if (index >= key_shapes.size())
            continue;

        const auto& outline = key_shapes[index].outline;
        g.strokePath (outline, juce::PathStrokeType (1.0f));
        g.fillPath (outline);
    }
}

std::pair<int, float> MPEWidget::key_at (juce::Point<float> p) const
{
    // White outlines leave out the area of the black keys, so the first hit decides.
    for (const auto& key : key_shapes)
        if (key.outline.contains (p))
        {
            const auto bottom = key.outline.getBounds().getBottom();
            // Velocity grows from the widget's top edge to the key's bottom: with the bottom at
            // 90, y = 45 gives 63.5.
            const auto velocity = juce::jmin (1.0f, bottom > 0.0f ? p.y / bottom : 1.0f) * 127.0f;
            return { key.note, velocity };
        }

    return { -1, 0.0f };
}

void MPEWidget::mouse_play (juce::Point<float> p, bool is_press)
{
    const auto [note, velocity] = key_at (p);

    // Staying on the same key does not retrigger it. Off the keys, or on keys 128 to 131, which
    // are no MIDI notes, the sounding note goes on until another key is reached or the button is
    // released.
    if (note == mouse_note || note < 0 || note > 127)
        return;

    // Dragging from 60 to 62 sends the note-off for 60 before the note-on for 62, so the mouse
    // holds one note at a time.
    if (! is_press && mouse_note != -1)
        _on_note_off.emit (mouse_note, 0.0f);

    _on_note_on.emit (note, velocity);
    mouse_note = note;
}

void MPEWidget::mouseDown (const juce::MouseEvent& e)
{
    if (is_piano())
        mouse_play (e.position, true);
}

void MPEWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (is_piano())
        mouse_play (e.position, false);
}

void MPEWidget::mouseUp (const juce::MouseEvent&)
{
    if (! is_piano())
        return;

    // After a press that met no key, mouse_note is still -1 and no note-off is sent.
    if (mouse_note >= 0 && mouse_note <= 127)
        _on_note_off.emit (mouse_note, 0.0f);

    mouse_note = -1;
}

} // namespace tessaron

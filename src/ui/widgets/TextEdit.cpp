/*
 * Styles a juce::TextEditor from layout keys and passes its text on through two signals. A resize
 * applies the colours and then the font; a focus change flips has_focus and applies the colours
 * again, so the text colour follows the focus. The object is its own listener, which turns an edit
 * into _on_text_changed.
 */
#include "ui/widgets/TextEdit.h"

#include <cmath>

namespace tessaron
{

namespace
{
/** Ends editing: whatever has the keyboard focus gives it away, with its focus-loss call. */
void drop_keyboard_focus()
{
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}
} // namespace

TextEdit::TextEdit (PluginUi* editor_ui)
    : juce::TextEditor (juce::String(), 0),
      Layoutable (editor_ui, this, LayoutMargins {})
{
    for (auto* c : { &text_clr, &text_edit_clr, &edit_frame_clr, &back_clr })
        c->resolve();

    onReturnKey = [this] {
        if (return_unfocus > 0.5f)
            drop_keyboard_focus();
    };
    onEscapeKey = [this] {
        if (escape_unfocus > 0.5f)
            drop_keyboard_focus();
    };

    add_float_param ("escape_unfocus", &escape_unfocus);
    add_float_param ("return_unfocus", &return_unfocus);
    add_string_param ("text_edit_clr", &text_edit_clr.name);
    add_string_param ("text_clr", &text_clr.name);
    add_string_param ("edit_frame_clr", &edit_frame_clr.name);
    add_string_param ("empty_txt", &empty_txt);
    add_float_param ("text_h", &text_h);

    show_prompt();
    addListener (this);
    setMultiLine (true, true);
    setReturnKeyStartsNewLine (true);
    resized();
}

TextEdit::~TextEdit()
{
    removeListener (this);
    Receiver::disconnect();
}

void TextEdit::show_prompt()
{
    setTextToShowWhenEmpty (empty_txt, ColourRegistry::colour ("shade5"));
}

void TextEdit::apply_colours()
{
    const auto back = back_clr.colour();
    setColour (juce::TextEditor::backgroundColourId, back);
    setColour (juce::TextEditor::outlineColourId, back);
    setColour (juce::TextEditor::focusedOutlineColourId, edit_frame_clr.colour());
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x33ffffffu));

    show_prompt();

    // Existing text keeps the colour it was inserted with, so it is recoloured here; true makes
    // this the colour of text typed later as well.
    applyColourToAllText (has_focus ? text_edit_clr.colour() : text_clr.colour(), true);
}

void TextEdit::resized()
{
    apply_colours();

    // A height factor from the layout may be anything; the font takes a finite, positive height.
    const auto h = (float) getHeight() * text_h;
    // With the default factor of 0.1, a field 200 high gets a font 20 high. A zero or negative
    // product is raised to 1, and NaN or infinity also gives 1.
    font.setHeight (std::isfinite (h) ? juce::jlimit (1.0f, 10000.0f, h) : 1.0f);
    applyFontToAllText (font, true);

    juce::TextEditor::resized();
}

void TextEdit::focusGained (FocusChangeType cause)
{
    has_focus = true;
    juce::TextEditor::focusGained (cause);
    apply_colours();
}

void TextEdit::focusLost (FocusChangeType cause)
{
    // Cleared before apply_colours, which reads it to pick the resting text colour.
    has_focus = false;
    juce::TextEditor::focusLost (cause);
    apply_colours();
    _on_focus_lost.emit (getText());
}

void TextEdit::textEditorTextChanged (juce::TextEditor&)
{
    _on_text_changed.emit (getText());
}

void TextEdit::inputAttemptWhenModal()
{
    // Input outside the field while it is modal arrives here and ends the modal state with result
    // 0.
    exitModalState (0);
}

} // namespace tessaron

/*
 * Draws a caption scaled to its component's height and lets an editable label be edited in place.
 * Text set by code or bound to a layout key reaches the underlying juce::Label in refresh, which
 * set_text and resized both call. paint records the box of the drawn glyphs, and the mouse
 * handlers test their clicks against it. A committed edit passes through textWasEdited into
 * set_text and then out as a signal, while the input filter shapes what can be typed and the
 * accessibility handler presents the same text.
 */
#include "ui/widgets/TextLabel.h"

#include "ui/framework/kit/FramePainter.h"

namespace tessaron
{

TextLabel::TextLabel (PluginUi* editor_ui, const juce::String& initial_text)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      text (initial_text)
{
    add_string_param ("text", &text);
    add_float_param ("text_h", &text_h);
    add_string_param ("text_clr", &text_clr.name);
    add_string_param ("gray_out_clr", &gray_out_clr.name);
    add_float_param ("h_just", &h_just);
    add_float_param ("v_just", &v_just);
    add_float_param ("max_lines", &max_lines);
    add_float_param ("only_uppercase", &only_uppercase);
    add_string_param ("text_edit_clr", &text_edit_clr.name);
    add_string_param ("edit_back_clr", &edit_back_clr.name);
    add_string_param ("edit_frame_clr", &edit_frame_clr.name);
    add_float_param ("edit_multiline", &edit_multiline);
    add_float_param ("max_len", &max_len);
    add_float_param ("select_all_on_edit", &select_all_on_edit);
    setInterceptsMouseClicks (true, true);
    refresh();
}

TextLabel::~TextLabel()
{
    Receiver::disconnect();
}

// Only exactly -1 and 1 pick an edge; any other factor, 0.5 for example, centres. So h_just -1
// with v_just 1 gives left and bottom.
juce::Justification TextLabel::justification() const
{
    int flags = h_just == -1.0f ? juce::Justification::left
              : h_just == 1.0f  ? juce::Justification::right
                                : juce::Justification::horizontallyCentred;
    flags |= v_just == -1.0f ? juce::Justification::top
           : v_just == 1.0f  ? juce::Justification::bottom
                             : juce::Justification::verticallyCentred;
    return juce::Justification (flags);
}

void TextLabel::refresh()
{
    const auto just = justification();

    if (just != getJustificationType())
    {
        setJustificationType (just);
        repaint();
    }

    // juce::Label::setText closes an open editor and drops its uncommitted text. Calling it only
    // for a different text lets an edit survive a plain resize.
    if (text != getText())
    {
        text = cased (text);
        setText (text, juce::sendNotification);
    }

    // juce::Label selects the whole text when it opens an editor. The empty function keeps that
    // selection; the other one clears it and puts the caret at the end, as the editor limits an
    // oversized position to the text length.
    if (select_all_on_edit > 0.5f)
        onEditorShow = [] {};
    else
        onEditorShow = [this] {
            if (auto* ed = getCurrentTextEditor())
            {
                ed->setHighlightedRegion ({});
                ed->setCaretPosition (0x7FFFFFFF);
            }
        };
}

void TextLabel::set_text (const juce::String& new_text)
{
    // Cased before the comparison: with only_uppercase on, "Gain" becomes "GAIN", and setting
    // "gain" afterwards returns early without a notification.
    const auto value = cased (new_text);

    if (value == text)
        return;

    text = value;
    refresh();
    // A virtual call, so a derived label can measure the new text; UserMessageWidget restarts its
    // scroll this way. The refresh inside it normally finds nothing left to change.
    resized();
}

void TextLabel::set_editable (bool editable)
{
    setEditable (editable, false, false);
    // The role and the action are chosen when the accessibility handler is built, so a change of
    // editability needs a new handler.
    invalidateAccessibilityHandler();
}

void TextLabel::set_text_colour (const NamedColour& colour)
{
    text_clr = colour;
    repaint();
}

// Left and top edges are inside, right and bottom are not: a box from x 10 to 40 takes 10 but not
// 40. Until the first paint the box is empty and nothing hits it.
bool TextLabel::in_text (juce::Point<float> p) const
{
    return p.x >= text_bounds.getX() && p.y >= text_bounds.getY() && p.x < text_bounds.getRight()
        && p.y < text_bounds.getBottom();
}

void TextLabel::mouseDown (const juce::MouseEvent& e)
{
    if (! in_text (e.position))
        return;

    // A true result from emit ends the handler, so the right-button signal is then not sent.
    if (_on_text_mouse_down.emit())
        return;

    if (e.mods.isRightButtonDown())
        _on_text_right_mouse_down.emit();
}

void TextLabel::mouseUp (const juce::MouseEvent& e)
{
    if (in_text (e.position))
        if (_on_text_mouse_up.emit())
            return;

    // Editing opens from anywhere inside the component, not just from the drawn text. A drag or a
    // pop-up menu click does not open it.
    if (isEditableOnSingleClick() && isEnabled() && contains (e.getPosition()) && ! e.mouseWasDraggedSinceMouseDown()
        && ! e.mods.isPopupMenu())
        showEditor();
}

void TextLabel::paint (juce::Graphics& g)
{
    // A disabled ancestor dims the text just as the label's own disabled state does.
    bool enabled = true;
    for (juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        enabled = enabled && c->isEnabled();

    auto colour = enabled ? text_clr.colour() : text_disabled_clr.colour();

    // Tested after the disabled colour, so the greyed-out colour wins when both apply.
    if (find_greyed_out_ancestor())
        colour = gray_out_clr.colour();

    // At the default text_h of 0.8 a label 20 high draws at 16. The floor of 2 keeps the font
    // usable when the label has almost no height.
    const auto font = getFont().withHeight (juce::jmax (2.0f, (float) getHeight() * text_h));
    const auto shown = getText();

    if (shown.isNotEmpty() && isVisible() && getWidth() > 0 && getHeight() > 0)
    {
        juce::GlyphArrangement glyphs;
        // Laid out with the same font, area, justification, line limit and scale as drawFittedText
        // below. Change both together, or the clickable box no longer matches the visible text.
        glyphs.addFittedText (font, shown, 0.0f, 0.0f, (float) getWidth(), (float) getHeight(), justification(), (int) max_lines,
                              0.0f);
        // The count of -1 takes in all glyphs from the first; false leaves white space out of the
        // box.
        text_bounds = glyphs.getBoundingBox (0, -1, false);

        g.setColour (colour);
        g.setFont (font);
        g.drawFittedText (shown, 0, 0, getWidth(), getHeight(), justification(), (int) max_lines, 0.0f);
    }
    else
    {
        // With no text to measure, the whole area counts as text, so an empty label still answers
        // clicks.
        text_bounds = getLocalBounds().toFloat();
    }

    paint_frame (*this, g, *this);
}

bool TextLabel::keyPressed (const juce::KeyPress& key)
{
    // Shift+F10 is the usual keyboard equivalent of a right click. It sends the same signal as the
    // showMenu accessibility action.
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0))
    {
        observer._on_right_mouse_down.emit();
        return true;
    }

    return juce::Label::keyPressed (key);
}

// Receives the open editor's keys, since editorShown registers the label as its key listener.
// Plain Tab commits and moves on; any other key, or Tab with Shift, Ctrl or Alt, returns false and
// goes on to the editor.
bool TextLabel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    auto* ed = getCurrentTextEditor();

    if (ed == nullptr || key.getKeyCode() != juce::KeyPress::tabKey || key.getModifiers().isShiftDown()
        || key.getModifiers().isCtrlDown() || key.getModifiers().isAltDown())
        return false;

    // Committing runs signal handlers that may delete this label, so members are touched
    // afterwards only if the pointer is still set.
    juce::Component::SafePointer<TextLabel> self (this);
    textEditorReturnKeyPressed (*ed);

    if (self != nullptr)
        if (auto* parent = getParentComponent())
        {
            // Focus goes to the next sibling that wants the keyboard or is a label. Child 2 of 5
            // tries 3 and then 4; there is no wrap to the first child, but the Tab is still
            // consumed.
            const int index = parent->getIndexOfChildComponent (this);
            for (int i = index + 1; i < parent->getNumChildComponents(); ++i)
                if (auto* next = parent->getChildComponent (i);
                    next->getWantsKeyboardFocus() || dynamic_cast<juce::Label*> (next))
                {
                    next->grabKeyboardFocus();
                    break;
                }
        }

    return true;
}

void TextLabel::resized()
{
    refresh();

    if (auto* ed = getCurrentTextEditor())
        ed->setBounds (getLocalBounds());
}

// The juce::Label that asked for the editor takes ownership of it.
juce::TextEditor* TextLabel::createEditorComponent()
{
    auto* ed = new juce::TextEditor (getName());
    // The same height rule as in paint, so the text keeps its size when editing starts.
    ed->setFont (getFont().withHeight (juce::jmax (2.0f, (float) getHeight() * text_h)));
    ed->setColour (juce::TextEditor::textColourId, text_edit_clr.colour());
    ed->setColour (juce::TextEditor::backgroundColourId, edit_back_clr.colour());
    ed->setColour (juce::TextEditor::focusedOutlineColourId, edit_frame_clr.colour());
    ed->setColour (juce::TextEditor::highlightColourId, juce::Colour (0x33ffffff));
    const bool multi = edit_multiline != 0.0f;
    ed->setMultiLine (multi, multi);
    // Selecting on focus would override the selection and caret that onEditorShow sets.
    ed->setSelectAllWhenFocused (false);

    // The editor deletes the filter, because ownership is passed as true. On both paths a max_len
    // of 0 means no length limit.
    if (only_uppercase > 0.5f)
        ed->setInputFilter (new UpperCaseFilter ((int) max_len, allowed_chars), true);
    else
        ed->setInputRestrictions ((int) max_len, allowed_chars);

    return ed;
}

void TextLabel::editorShown (juce::TextEditor* ed)
{
    // Key listeners are asked before the editor handles a key itself, which lets the label take
    // Tab first.
    ed->addKeyListener (this);

    if (onEditorShow != nullptr)
        onEditorShow();
}

void TextLabel::textEditorTextChanged (juce::TextEditor& ed)
{
    // Reports uncommitted text; the text field itself changes only on commit.
    _on_text_changed.emit (cased (ed.getText()));
}

void TextLabel::textWasEdited()
{
    // The label already holds the committed text here. It is stored before the signal goes out, so
    // handlers that read the text field find the new value.
    const auto value = cased (getText());
    set_text (value);
    _on_new_text_entered.emit (value);
}

std::unique_ptr<juce::AccessibilityHandler> TextLabel::createAccessibilityHandler()
{
    return std::make_unique<TextLabelAccessibilityHandler> (*this);
}

// ------------------------------------------------------------------------------------------------

juce::String UpperCaseFilter::filterNewText (juce::TextEditor& ed, const juce::String& new_input)
{
    // Matched before the upper-casing below, so a lower-case letter passes only if allowed_chars
    // lists it in lower case.
    auto t = allowed_chars.isNotEmpty() ? new_input.retainCharacters (allowed_chars) : new_input;

    if (most > 0)
    {
        // Selected characters are about to be replaced and do not count. With a limit of 8, 6
        // characters present and 2 of them selected, 8 - (6 - 2) leaves room for 4.
        const int n = most - (ed.getTotalNumChars() - ed.getHighlightedRegion().getLength());
        t = n > 0 ? t.substring (0, n) : juce::String();
    }

    return t.toUpperCase();
}

// ------------------------------------------------------------------------------------------------

namespace
{
juce::AccessibilityActions label_actions (TextLabel& label)
{
    juce::AccessibilityActions actions;

    // An editable label offers press, which opens the editor; any other offers showMenu. The
    // choice is fixed for the life of the handler.
    if (label.isEditableOnSingleClick() || label.isEditableOnDoubleClick())
        actions.addAction (juce::AccessibilityActionType::press, [&label] { label.showEditor(); });
    else
        actions.addAction (juce::AccessibilityActionType::showMenu, [&label] { label.observer._on_right_mouse_down.emit(); });

    return actions;
}
} // namespace

TextLabelAccessibilityHandler::TextLabelAccessibilityHandler (TextLabel& l)
    : juce::AccessibilityHandler (l,
                                  (l.isEditableOnSingleClick() || l.isEditableOnDoubleClick())
                                      ? juce::AccessibilityRole::editableText
                                      : juce::AccessibilityRole::label,
                                  label_actions (l), Interfaces { std::make_unique<LabelValueInterface> (l) }),
      label (l)
{
}

juce::AccessibleState TextLabelAccessibilityHandler::getCurrentState() const
{
    // While its editor is open the label reports an empty state, neither focusable nor focused.
    if (label.getCurrentTextEditor() != nullptr)
        return juce::AccessibleState {};

    return juce::AccessibilityHandler::getCurrentState();
}

} // namespace tessaron

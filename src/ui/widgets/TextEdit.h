#pragma once

#include "foundation/signals/Signal.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

/** A multi-line, word-wrapping text field for free text (preset notes). Its colours, font height
    and empty-field prompt come from layout keys; it reports its text after each edit and when
    editing ends. Return always starts a new line. New key values take effect at the next resize
    or focus change. */
class TextEdit : public juce::TextEditor, public Layoutable, public juce::TextEditor::Listener
{
public:
    explicit TextEdit (PluginUi* editor);
    ~TextEdit() override;

    void resized() override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void inputAttemptWhenModal() override;

    /** Background, outlines, highlight, the prompt and the text colour of the focus state. */
    void apply_colours();

    NamedColour text_clr { "shade5" };
    NamedColour text_edit_clr { "shade9" };
    NamedColour edit_frame_clr { "shade9" };
    NamedColour back_clr { "invisible" };
    float text_h = 0.1f;
    juce::String empty_txt { "ENTER TEXT" };
    Signal<juce::String> _on_text_changed { "TextEdit::_on_text_changed" };
    Signal<juce::String> _on_focus_lost { "TextEdit::_on_focus_lost" };
    juce::Font font;
    bool has_focus = false;
    float escape_unfocus = 0.0f;
    float return_unfocus = 0.0f;

private:
    void show_prompt();
};

} // namespace tessaron

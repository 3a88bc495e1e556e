#pragma once

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

/** The editor's one text widget: captions, read-outs and, made editable, single-line or wrapped
    text entry whose committed text leaves through _on_new_text_entered. */
class TextLabel : public juce::Label, public Layoutable, public juce::KeyListener
{
public:
    TextLabel (PluginUi* editor, const juce::String& initial_text);
    ~TextLabel() override;

    /** Upper-cased first when only_uppercase is set; an equal text changes nothing. */
    void set_text (const juce::String& new_text);
    /** Editing on a single click only; a click elsewhere commits. */
    void set_editable (bool editable);
    /** Replaces the text colour record as a whole. */
    void set_text_colour (const NamedColour& colour);

    juce::Justification justification() const;
    juce::Rectangle<float> get_text_bounds() const { return text_bounds; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::String text;
    float text_h = 0.8f;
    NamedColour text_clr { "text_normal" };
    NamedColour gray_out_clr { "grayed_out_label" };
    NamedColour text_disabled_clr { "text_disabled" };
    float h_just = 0.0f;
    float v_just = 0.0f;
    float max_lines = 2.0f;
    float only_uppercase = 0.0f;
    NamedColour text_edit_clr { "shade9" };
    NamedColour edit_back_clr { "panel_back_clr" };
    NamedColour edit_frame_clr { "shade9" };
    float edit_multiline = 1.0f;
    float max_len = 0.0f;
    float select_all_on_edit = 0.0f;
    /** The characters an edit accepts; empty accepts any. */
    juce::String allowed_chars;

    Signal<juce::String> _on_new_text_entered { "TextLabel::_on_new_text_entered" };
    Signal<juce::String> _on_text_changed { "TextLabel::_on_text_changed" };
    Signal<> _on_text_mouse_down { "TextLabel::_on_text_mouse_down" };
    Signal<> _on_text_mouse_up { "TextLabel::_on_text_mouse_up" };
    Signal<> _on_text_right_mouse_down { "TextLabel::_on_text_right_mouse_down" };

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;
    void editorShown (juce::TextEditor* editor) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;

private:
    void refresh();
    bool in_text (juce::Point<float> p) const;
    juce::String cased (const juce::String& s) const { return only_uppercase > 0.5f ? s.toUpperCase() : s; }

    juce::Rectangle<float> text_bounds;
};

/** The input filter of an upper-case label's editor: the allowed characters, then the length
    limit against what the insertion replaces, then upper case. */
class UpperCaseFilter : public juce::TextEditor::LengthAndCharacterRestriction
{
public:
    UpperCaseFilter (int max_chars, const juce::String& allowed)
        : juce::TextEditor::LengthAndCharacterRestriction (max_chars, allowed),
          most (max_chars),
          allowed_chars (allowed)
    {
    }

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& new_input) override;

private:
    int most;
    juce::String allowed_chars;
};

/** What a screen reader sees of a label: editable text or a label, its text as a read-only value. */
class TextLabelAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit TextLabelAccessibilityHandler (TextLabel& label);

    class LabelValueInterface : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit LabelValueInterface (TextLabel& l)
            : label (l)
        {
        }
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return label.getText(); }
        void setValueAsString (const juce::String&) override {}

    private:
        TextLabel& label;
    };

    juce::String getTitle() const override { return label.getText(); }
    juce::String getHelp() const override { return label.getTooltip(); }
    juce::AccessibleState getCurrentState() const override;

private:
    TextLabel& label;
};

} // namespace tessaron

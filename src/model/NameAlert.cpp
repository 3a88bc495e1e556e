/*
 * Opens a modal box asking for a name and hands the cleaned name to a callback. The call returns
 * at once; the answer arrives later, when the box is dismissed. Text is limited and upper-cased
 * while it is typed, then cleaned once more before it is passed on.
 */
#include "model/NameAlert.h"

#include "model/SubPresetListFile.h"

namespace tessaron
{

namespace
{

/** Upper-cases letters as they are typed, after the length and character limits. */
struct UpperCaseFilter : juce::TextEditor::InputFilter
{
    juce::TextEditor::LengthAndCharacterRestriction limits { name_alert_max_length, name_alert_characters };

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& text) override
    {
        // The limits see the text as typed, before its case changes.
        return limits.filterNewText (editor, text).toUpperCase();
    }
};

} // namespace

void show_name_alert (const juce::String& title, const juce::String& message, const juce::String& suggested,
                      juce::Rectangle<int> screen_area, std::function<void (const juce::String&)> on_name)
{
    auto* alert = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon);
    alert->addTextEditor ("preset_name", suggested);
    // Passing true gives the filter to the field, which deletes it.
    if (auto* field = alert->getTextEditor ("preset_name"))
        field->setInputFilter (new UpperCaseFilter(), true);

    alert->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert->addButton ("CANCEL", -1, juce::KeyPress (juce::KeyPress::escapeKey));

    if (! screen_area.isEmpty())
        alert->setCentrePosition (screen_area.getCentre());

    // The window deletes itself once dismissed, as the last argument of enterModalState asks. The
    // safe pointer turns null if it goes earlier, so the callback never reads a dead window.
    juce::Component::SafePointer<juce::AlertWindow> safe (alert);
    alert->enterModalState (true, juce::ModalCallbackFunction::create ([safe, on_name = std::move (on_name)] (int result)
    {
        if (result == -1 || safe == nullptr || on_name == nullptr)
            return;

        const auto name = clean_entered_name (safe->getTextEditorContents ("preset_name"));
        // A name with nothing left after cleaning ends quietly: on_name never receives an empty
        // string.
        if (name.isNotEmpty())
            on_name (name);
    }), true);
}

} // namespace tessaron

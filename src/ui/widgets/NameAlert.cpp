#include "ui/widgets/NameAlert.h"

#include "model/SubPresetListFile.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/widgets/TextLabel.h"

#include <memory>

namespace tessaron
{

namespace
{
/** One open alert: the window, its look and feel and the callback. The alert's modal
        callback keeps it alive until the framework has delivered the result. */
struct NameAlertSession : juce::ComponentListener, std::enable_shared_from_this<NameAlertSession>
{
    ~NameAlertSession() override { close(); }

    void close()
    {
        if (owner != nullptr)
            owner->removeComponentListener (this);
        owner = nullptr;

        // The window first: it draws with the look and feel.
        alert.reset();
        look.reset();
        on_ok = nullptr;
    }

    /** The framework's answer to the modal state: 1 for OK; -1 for CANCEL and Escape; 0 when
            the alert was closed otherwise or deleted. */
    void finish (int result)
    {
        if (done)
            return;
        done = true;

        juce::String name;
        if (result == 1 && alert != nullptr)
            if (auto* field = alert->getTextEditor (field_name))
                name = clean (field->getText());

        auto callback = std::move (on_ok);
        close();

        if (result == 1 && name.isNotEmpty() && callback)
            callback (name);
    }

    void componentBeingDeleted (juce::Component& component) override
    {
        if (&component != owner)
            return;
        done = true;
        close();
    }

    std::unique_ptr<juce::LookAndFeel_V4> look;
    std::unique_ptr<juce::AlertWindow> alert;
    std::function<void (juce::String)> on_ok;
    juce::String (*clean) (const juce::String&) = clean_alert_name;
    juce::String field_name;
    juce::Component* owner = nullptr;
    bool done = false;
};

/** The alert in a window of its own: it takes the content scale of the editor that asks, as
        the framework's menus do, so its text and buttons keep their size in a scaled host. It shows
        no icon: the title and the field say what it asks. */
struct ScaledAlertWindow : juce::AlertWindow
{
    ScaledAlertWindow (const juce::String& title, const juce::String& message, float owner_scale)
        : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon),
          scale (owner_scale)
    {
    }

    float getDesktopScaleFactor() const override { return scale * juce::Desktop::getInstance().getGlobalScaleFactor(); }

    float scale = 1.0f;
};

} // namespace

juce::String clean_alert_name (const juce::String& entered)
{
    return clean_entered_name (entered).retainCharacters (juce::String (name_alert_characters).removeCharacters ("."));
}

juce::AlertWindow* show_name_alert (const juce::String& title, const juce::String& message, const juce::String& initial_name,
                                    juce::Rectangle<int> area, std::function<void (juce::String)> on_ok, juce::Component* owner,
                                    NameAlertRule rule)
{
    auto session = std::make_shared<NameAlertSession>();
    session->clean = rule.clean != nullptr ? rule.clean : clean_alert_name;
    session->field_name = rule.field;
    const auto& name_field = session->field_name;

    session->look = std::make_unique<juce::LookAndFeel_V4>();
    auto& look = *session->look;
    look.setColour (juce::TextButton::buttonColourId, ColourRegistry::colour ("panel_back_clr"));
    look.setColour (juce::ComboBox::outlineColourId, ColourRegistry::colour ("shade3"));
    look.setColour (juce::TextEditor::outlineColourId, ColourRegistry::colour (rule.field_outline));
    look.setColour (juce::TextEditor::backgroundColourId, ColourRegistry::colour ("shade1"));
    look.setColour (juce::TextEditor::textColourId, ColourRegistry::colour (rule.field_text));
    look.setColour (juce::TextEditor::highlightColourId, ColourRegistry::colour ("shade4"));
    look.setColour (juce::AlertWindow::backgroundColourId, ColourRegistry::colour ("panel_back_clr"));
    look.setColour (juce::AlertWindow::textColourId, ColourRegistry::colour (rule.info_text));
    look.setColour (juce::AlertWindow::outlineColourId, ColourRegistry::colour (rule.frame));

    const float scale = owner != nullptr ? juce::Component::getApproximateScaleFactorForComponent (owner) : 1.0f;
    session->alert = std::make_unique<ScaledAlertWindow> (title, message, scale > 0.0f ? scale : 1.0f);
    auto* alert = session->alert.get();
    alert->setLookAndFeel (&look);
    alert->setColour (juce::AlertWindow::backgroundColourId, ColourRegistry::colour ("panel_back_clr"));
    alert->setColour (juce::AlertWindow::textColourId, ColourRegistry::colour (rule.info_text));
    alert->setColour (juce::AlertWindow::outlineColourId, ColourRegistry::colour (rule.frame));

    alert->addTextEditor (name_field, initial_name, juce::String(), false);

    if (auto* field = alert->getTextEditor (name_field))
        field->setInputFilter (new UpperCaseFilter (rule.max_length, rule.characters), true);

    alert->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert->addButton ("CANCEL", -1, juce::KeyPress (juce::KeyPress::escapeKey));

    // The area is in screen pixels; the alert's own coordinates are divided by its scale.
    const auto centre = area.getCentre().toFloat() / (scale > 0.0f ? scale : 1.0f);
    alert->setCentrePosition (centre.roundToInt());

    session->on_ok = std::move (on_ok);

    if (owner != nullptr)
    {
        session->owner = owner;
        owner->addComponentListener (session.get());
    }

    alert->enterModalState (true, juce::ModalCallbackFunction::create ([session] (int result) { session->finish (result); }),
                            false);

    // The name field takes the keys at once, so the keyboard alone works the alert.
    if (session->alert != nullptr)
        if (auto* field = session->alert->getTextEditor (name_field))
            field->grabKeyboardFocus();

    return session->alert.get();
}

} // namespace tessaron

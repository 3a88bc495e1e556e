// The page services that reach the processor's message line, the settings, the state and the
// model: messages, modifier tests, settings, patch name, modulation sources, syncable links and
// the instance flags.

#include "ui/widgets/uix/UixBase.h"

#include "foundation/text/NameLookups.h"
#include "foundation/app/TheLog.h"
#include "foundation/app/UserMessage.h"
#include "model/TheModel.h"
#include "params/PluginParam.h"
#include "plugin/PluginProcessor.h"
#include "ui/framework/PluginUi.h"

namespace tessaron
{

// The text is logged before the null checks, so it reaches the log even when there is no editor,
// processor or message line to show it on.
void UixBase::show_message (const juce::String& text)
{
    log (text);
    if (editor != nullptr && editor->plugin_processor != nullptr)
        if (auto line = editor->plugin_processor->get_user_message())
            line->show_message (text);
}

void UixBase::show_error (const juce::String& text)
{
    log_error (text);
    if (editor != nullptr && editor->plugin_processor != nullptr)
        if (auto line = editor->plugin_processor->get_user_message())
            line->show_error (text);
}

// The function-local static makes one seam shared by every page. It is handed out by reference, so
// a replacement function stays in force for the whole process until it is emptied again.
UixBase::InputSeam& UixBase::input_seam()
{
    static InputSeam seam;
    return seam;
}

juce::ModifierKeys UixBase::current_modifiers()
{
    const auto& seam = input_seam();
    return seam.modifiers ? seam.modifiers() : juce::ModifierKeys::currentModifiers;
}

bool UixBase::is_held_down (const juce::Component& component)
{
    const auto& seam = input_seam();
    if (seam.is_held)
        return seam.is_held (component);
    // A button is asked for its own pressed state, which can also come from the keyboard; other
    // components only know whether a mouse button is held on them.
    if (auto* button = dynamic_cast<const juce::Button*> (&component))
        return button->isDown();
    return component.isMouseButtonDown();
}

juce::Random& UixBase::page_random()
{
    // The generator is shared and has no lock, so draws must stay on the message thread; the
    // assertion checks this in debug builds.
    JUCE_ASSERT_MESSAGE_THREAD
    static juce::Random random;
    return random;
}

bool UixBase::is_right_button_down()
{
    return current_modifiers().isRightButtonDown();
}

bool UixBase::is_modifier_key_down()
{
    const auto m = current_modifiers();
    // The command key on macOS is a separate modifier in JUCE and does not count here.
    return m.isShiftDown() || m.isCtrlDown() || m.isAltDown();
}

bool UixBase::is_right_click_or_modifier()
{
    return is_right_button_down() || is_modifier_key_down();
}

bool UixBase::are_tooltips_shown()
{
    name_lookups::note();
    auto* settings = editor != nullptr ? editor->get_settings() : nullptr;
    // Tooltips count as shown when there are no settings or the key was never written.
    return settings == nullptr || settings->getBoolValue ("SHOW_TOOLTIPS", true);
}

void UixBase::set_tooltips_shown (bool shown)
{
    set_setting ("SHOW_TOOLTIPS", shown);
}

// Without an editor or settings the value is dropped silently. Otherwise it is saved at once, so
// callers need no save call of their own.
void UixBase::set_setting (const juce::String& key, const juce::var& value)
{
    if (auto* settings = editor != nullptr ? editor->get_settings() : nullptr)
    {
        settings->setValue (key, value);
        save_settings_if_needed();
    }
}

void UixBase::save_settings_if_needed()
{
    if (auto* settings = editor != nullptr ? editor->get_settings() : nullptr)
        if (settings->needsToBeSaved())
            settings->saveIfNeeded();
}

void UixBase::set_patch_name (const juce::String& name)
{
    if (model != nullptr && model->state != nullptr)
        model->state->set_patch_name (name, true);
}

juce::String UixBase::get_patch_name()
{
    // An empty name can mean a missing model or state as well as an unnamed patch.
    return model != nullptr && model->state != nullptr ? model->state->get_patch_name() : juce::String();
}

std::shared_ptr<IModSrc> UixBase::get_mod_src (const juce::ValueTree& tree)
{
    if (model == nullptr || model->mod_src_provider == nullptr)
        return nullptr;
    return model->mod_src_provider->get_mod_src_for_tree (tree);
}

void UixBase::link_syncable (const juce::String& widget_id, const juce::String& param_id)
{
    auto param = get_param (param_id);
    if (param == nullptr)
    {
        // An unknown parameter is reported by its own id, with 0 as the service number, and the
        // widget is not looked up at all.
        report_miss (0, param_id);
        return;
    }
    link_syncable_source (widget_id, std::move (param));
}

void UixBase::link_syncable_source (const juce::String& widget_id, std::shared_ptr<PluginParam> param)
{
    auto* syncable = get_syncable (widget_id);
    // A missing model leaves the widget unlinked without a report from here, because the sync
    // needs the model's undo manager.
    if (syncable == nullptr || param == nullptr || model == nullptr)
        return;
    syncable->sync (std::move (param), &model->get_undo_manager());
}

void TheUixBase::set_instance_value (const juce::String& name, bool value)
{
    if (model != nullptr)
        model->ui_instance_flags[name] = value;
}

bool TheUixBase::get_instance_value (const juce::String& name)
{
    if (model == nullptr)
        return false;
    // The look-up uses find because operator[] would add an entry for each name that is merely
    // asked about.
    const auto found = model->ui_instance_flags.find (name);
    return found != model->ui_instance_flags.end() && found->second;
}

} // namespace tessaron

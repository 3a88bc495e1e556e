#include "params/HostParameter.h"

#include <cmath>

namespace tessaron
{

HostParameter::HostParameter (HostFloatParameter& parameter_, int decimals, bool automatable_)
    : HostParameter (parameter_, decimals, automatable_, parameter_.getNormalisableRange())
{
}

HostParameter::HostParameter (HostFloatParameter& parameter_, int decimals, bool automatable_,
                              const juce::NormalisableRange<float>& steps)
    : parameter (&parameter_),
      automatable (automatable_),
      step_range (steps)
{
    parameter->addListener (this);
    type_id = parameter->getParameterID();
    object_id = type_id;
    set_decimals (decimals);
    undo_text = "Change Param " + parameter->getName (1024);

    // The memo starts as a true pair.
    const float raw = parameter->get();
    raw01_memo.remember (FloatMemo::bits_of (raw), value01_of_raw (raw));
}

HostParameter::~HostParameter()
{
    detach();
}

void HostParameter::detach()
{
    if (parameter == nullptr)
        return;

    last_plain = get_value();
    detached_default01 = static_cast<juce::AudioProcessorParameter*> (parameter)->getDefaultValue();
    detached_changes = parameter->change_count();
    parameter->removeListener (this);
    parameter = nullptr;

    if (lent_copy != nullptr)
        *lent_copy = nullptr;
}

bool HostParameter::lend_parameter (HostFloatParameter** copy)
{
    if (copy == nullptr || (lent_copy != nullptr && lent_copy != copy))
        return false;

    lent_copy = copy;
    *copy = parameter;
    return true;
}

void HostParameter::take_back_parameter (HostFloatParameter** copy)
{
    if (copy != nullptr && copy == lent_copy)
    {
        *copy = nullptr;
        lent_copy = nullptr;
    }
}

float HostParameter::get_default_value01()
{
    return parameter != nullptr ? static_cast<juce::AudioProcessorParameter*> (parameter)->getDefaultValue() : detached_default01;
}

void HostParameter::set_value01 (float v)
{
    if (parameter == nullptr)
        return;

    parameter->setValueNotifyingHost (v);

    // Off the message thread the parameter drops its own report, so the message thread would
    // never hear of the change: tell it here.
    const bool report_dropped = ! juce::MessageManager::existsAndIsCurrentThread();

    if (report_dropped || get_value01() != v)
        emit_value01_on_message_thread (v);
}

void HostParameter::set_value01_now (float v)
{
    if (parameter == nullptr)
        return;

    parameter->setValueNotifyingHost (v);

    if (get_value01() != v)
        _on_value01_changed.emit (v);
}

void HostParameter::begin_gesture()
{
    if (parameter != nullptr)
        parameter->beginChangeGesture();

    _on_gesture_changed.emit (true);
}

void HostParameter::end_gesture()
{
    if (parameter != nullptr)
        parameter->endChangeGesture();

    _on_gesture_changed.emit (false);
}

const juce::NormalisableRange<float>& HostParameter::get_range()
{
    return step_range;
}

void HostParameter::parameterValueChanged (int, float new_value)
{
    // A host's wrapper reports automation on its audio thread. The change signal's subscribers
    // come and go on the message thread, and a handler may allocate or free there: off the
    // message thread the new value only stays in the parameter, where the editor's tick and the
    // model's timer read it.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // The framework reports the value it offered even where the parameter refused it.
    if (! std::isfinite (new_value))
        return;

    _on_value01_changed.emit (new_value);
}

void HostParameter::parameterGestureChanged (int, bool starting)
{
    _on_gesture_changed.emit (starting);
}

} // namespace tessaron

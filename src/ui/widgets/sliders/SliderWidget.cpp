/*
 * Joins a framework slider to a parameter, a drawing style and the accessibility layer. sync()
 * binds the parameter's value through a syncer and registers refresh_tick() with the shared
 * ticker; refresh_tick() asks for a repaint when the value or its modulation differs from what was
 * last recorded, and paint() hands those numbers to the style. Clicks on the bar, arrow keys and
 * screen readers change the value inside a begin/end gesture pair, so each counts as one edit.
 * Right-button presses and releases go to the parent instead of the slider.
 */
#include "ui/widgets/sliders/SliderWidget.h"

#include "ui/framework/kit/FramePainter.h"
#include "ui/widgets/sliders/SliderStyleDrawing.h"

namespace tessaron
{

namespace
{
/** The slider's value for screen readers: a value set there is one user edit. */
class SliderValueInterface : public juce::AccessibilityValueInterface
{
public:
    explicit SliderValueInterface (SliderWidget& s)
        : slider (s)
    {
    }

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return slider.getValue(); }
    void setValue (double value) override { slider.set_value_as_gesture (value); }
    juce::String getCurrentValueAsString() const override { return slider.getTextFromValue (slider.getValue()); }
    void setValueAsString (const juce::String& text) override { setValue (slider.getValueFromText (text)); }

    AccessibleValueRange getRange() const override
    {
        const auto range = slider.getRange();
        // A continuous slider has an interval of 0, so a step of one hundredth of the range is
        // offered instead: 0 to 200 gives steps of 2.
        const double step = slider.getInterval() > 0.0 ? slider.getInterval() : range.getLength() * 0.01;
        return AccessibleValueRange ({ range.getStart(), range.getEnd() }, step);
    }

private:
    SliderWidget& slider;
};
} // namespace

SliderWidget::SliderWidget (PluginUi* editor_ui, std::shared_ptr<ISliderStyle> prototype)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      Syncable (static_cast<Layoutable&> (*this))
{
    // Without a prototype the style stays null, and paint() fills the widget with red until
    // set_style() supplies one.
    if (prototype != nullptr)
    {
        style.reset (prototype->clone());
        style->prepare (*this);
    }

    setWantsKeyboardFocus (true);
    setAccessible (true);
}

SliderWidget::~SliderWidget()
{
    // The ticker holds a callback that uses this object, so it is removed before the state read by
    // refresh_tick() goes away.
    SharedTicker::instance().remove (this);
    syncer.reset();
    param.reset();
    synced_param.reset();
}

void SliderWidget::set_style (ISliderStyle* new_style)
{
    // This does not give the new style its bounds; resized() does that.
    style.reset (new_style);
}

void SliderWidget::sync (std::shared_ptr<PluginParam> p, juce::UndoManager* undo_manager)
{
    // A null parameter leaves the present binding as it was; it does not unbind.
    if (p == nullptr)
        return;

    bind_value (p->value, undo_manager);

    if (p->def.description.isNotEmpty())
        set_tooltip (p->def.description);

    param = p;
    synced_param = p;
    // The stored count belongs to the previous parameter and could happen to equal the new one's,
    // so the first tick must compare the values themselves.
    tick_counted = false;
    SharedTicker::instance().add (this, [this] { refresh_tick(); });
}

void SliderWidget::bind_value (std::shared_ptr<FloatValue> value, juce::UndoManager* undo_manager)
{
    if (syncer != nullptr && syncer->value_syncer.float_value == value)
        return;

    // The old syncer is let go before the new one is constructed on the same slider. With a null
    // value the slider simply stays unbound.
    syncer.reset();

    if (value != nullptr)
        syncer = std::make_shared<SliderSyncer> (value, this, undo_manager);
}

bool SliderWidget::is_bipolar() const
{
    if (param != nullptr)
        return param->def.bipolar;

    return pan_like > 0.5f;
}

float SliderWidget::modulated01() const
{
    // Reads param without a check, so callers must have made sure that it is set.
    return juce::jlimit (0.0f, 1.0f, param->get_modulated_value01());
}

void SliderWidget::paint (juce::Graphics& g)
{
    {
        // A style may leave a transform or a reduced clip behind; the frame is drawn without them.
        juce::Graphics::ScopedSaveState style_state (g);

        if (style == nullptr)
        {
            g.fillAll (juce::Colour (0xffff0000));
        }
        else if (param != nullptr)
        {
            // What is drawn is also recorded, so the next tick does not ask for a second repaint
            // of the same state.
            last_value01 = param->get_value01();
            last_modulated01 = modulated01();
            style->paint (g, last_value01, last_modulated01, *this);
        }
        else
        {
            // Without a parameter there is no modulation to show, and the slider's own value is
            // turned into a proportion of its length.
            style->paint_value (g, (float) valueToProportionOfLength (getValue()), *this);
        }
    }

    paint_frame (*this, g, *this);
}

void SliderWidget::resized()
{
    juce::Slider::resized();

    if (style != nullptr)
        style->set_bounds (*this, juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) getHeight()));
}

void SliderWidget::refresh_tick()
{
    if (param == nullptr)
        return;

    uint32_t count = 0;
    const float offset = param->offsets.mono.load (std::memory_order_relaxed);
    // A cheap way out: when both the store count and the offset match the last tick, nothing is
    // computed. If no count can be read, the tick falls through to comparing the values.
    if (param->value->read_change_count (count))
    {
        if (tick_counted && count == tick_count && offset == tick_offset)
            return;

        tick_count = count;
        tick_offset = offset;
        tick_counted = true;
    }

    const float value = param->get_value01();
    const float modulated = modulated01();

    // A store may write the same value again, which raises the count but changes nothing on
    // screen, so the normalised numbers decide about the repaint.
    if (value == last_value01 && modulated == last_modulated01)
        return;

    // Recorded here too: a slider that is not shown never paints, and would ask again each tick.
    last_value01 = value;
    last_modulated01 = modulated;
    ++timer_repaints;
    repaint();
}

void SliderWidget::mouseDown (const juce::MouseEvent& e)
{
    // The base class never sees the right button, so no drag starts. The event is converted to the
    // parent's coordinates before it is passed on.
    if (e.mods.isRightButtonDown())
    {
        if (auto* parent = getParentComponent())
            parent->mouseDown (e.getEventRelativeTo (parent));
        return;
    }

    juce::Slider::mouseDown (e);
}

void SliderWidget::mouseUp (const juce::MouseEvent& e)
{
    // Mirrors mouseDown(): a press the base class did not get must not reach it as a release
    // either.
    if (e.mods.isRightButtonDown())
    {
        if (auto* parent = getParentComponent())
            parent->mouseUp (e.getEventRelativeTo (parent));
        return;
    }

    juce::Slider::mouseUp (e);

    // The framework's drag styles move the value only by a drag's distance, so a click alone
    // changes nothing; a bar that takes clicks sets the value at the click.
    if (click_to_value > 0.5f && e.mouseWasClicked() && ! e.mods.isAnyModifierKeyDown() && style != nullptr
        && style_drawing::enabled_with_parents (*this))
    {
        const auto bar = style->bounds;
        // A bar without area would cause a division by zero below.
        if (bar.getWidth() <= 0.0f || bar.getHeight() <= 0.0f)
            return;
        // Screen y grows downwards, so an upright bar is measured from its bottom. A bar starting
        // at x = 10 and 200 wide, clicked at x = 60, gives 0.25; clicks beyond the ends are
        // clamped to 0 or 1.
        const float along = style->vertical ? (bar.getBottom() - e.position.y) / bar.getHeight()
                                            : (e.position.x - bar.getX()) / bar.getWidth();
        set_value_as_gesture (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, (double) along)));
    }
}

void SliderWidget::mouseDrag (const juce::MouseEvent& e)
{
    // A right-button drag never reaches the slider's own handling.
    if (e.mods.isRightButtonDown())
        return;

    auto position = e.position;
    const auto down = e.mouseDownPosition;

    // Mirrors the pointer about the point of the press, so the value does not jump when the drag
    // starts: pressed at 100 and now at 130 becomes 70.
    if (reverse_x > 0.0f)
        position.x = 2.0f * down.x - position.x;

    if (reverse_y > 0.0f)
        position.y = 2.0f * down.y - position.y;

    if (style_drawing::enabled_with_parents (*this))
        juce::Slider::mouseDrag (e.withNewPosition (position));
}

void SliderWidget::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto adjusted = wheel;

    // A modifier key makes the wheel ten times finer: a delta of 0.5 becomes 0.05.
    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
    {
        adjusted.deltaX *= 0.1f;
        adjusted.deltaY *= 0.1f;
    }

    if (reverse_x > 0.0f)
        adjusted.deltaX = -adjusted.deltaX;

    if (reverse_y > 0.0f)
        adjusted.deltaY = -adjusted.deltaY;

    // A disabled slider uses the plain component handling, which passes the wheel on to the
    // parent, so a scrolling container still moves.
    if (style_drawing::enabled_with_parents (*this))
        juce::Slider::mouseWheelMove (e, adjusted);
    else
        juce::Component::mouseWheelMove (e, adjusted);
}

bool SliderWidget::keyPressed (const juce::KeyPress& key)
{
    // The framework steps the value with no gesture; each step is one user edit here, as a
    // drag is.
    const bool step = key == juce::KeyPress::leftKey || key == juce::KeyPress::rightKey || key == juce::KeyPress::upKey
                   || key == juce::KeyPress::downKey;

    if (! step || syncer == nullptr)
        return juce::Slider::keyPressed (key);

    // The local copy makes sure that the gesture is ended on the syncer that began it, even if a
    // value callback rebinds the slider meanwhile.
    auto keep = syncer;
    keep->begin_gesture();
    const bool used = juce::Slider::keyPressed (key);
    keep->end_gesture();
    return used;
}

void SliderWidget::set_value_as_gesture (double plain)
{
    auto keep = syncer;

    if (keep != nullptr)
        keep->begin_gesture();

    // Synchronous notification puts the change between begin and end; an asynchronous one would
    // arrive after the gesture had closed.
    setValue (plain, juce::sendNotificationSync);

    if (keep != nullptr)
        keep->end_gesture();
}

void SliderWidget::valueChanged()
{
    _on_value_changed.emit();
}

juce::String SliderWidget::getTextFromValue (double value)
{
    if (param != nullptr)
    {
        const int decimals = param->def.decimals;
        // With 2 decimals 0.756 reads "0.76"; with none 3.6 is rounded to "4".
        return decimals > 0 ? juce::String (value, decimals) : juce::String (juce::roundToInt (value));
    }

    return juce::Slider::getTextFromValue (value);
}

std::unique_ptr<juce::AccessibilityHandler> SliderWidget::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::slider, juce::AccessibilityActions {},
                                                         juce::AccessibilityHandler::Interfaces {
                                                             std::make_unique<SliderValueInterface> (*this) });
}

} // namespace tessaron

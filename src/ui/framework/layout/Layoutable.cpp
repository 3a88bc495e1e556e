/*
 * Gives a component the placement numbers, named attributes and greyed-out look that a layout text
 * can set. The constructor binds attribute names to the object's own members, so a value set by
 * name lands straight in the field. add_child moves components between parents once a loop check
 * has passed, while relayout and apply_alpha walk down the component tree and stop at a child that
 * is not a Layoutable. The free functions turn a cell and margin fractions into pixel bounds, and
 * answer questions about the parent chain.
 */
#include "ui/framework/layout/Layoutable.h"

#include "foundation/app/TheLog.h"
#include "ui/framework/PluginUi.h"
#include "ui/framework/VoskFocusTraverser.h"

#include <cmath>

namespace tessaron
{

// Images in other formats than RGB and ARGB are not desaturated, but are still drawn at the given
// alpha.
void DesaturateEffect::applyEffect (juce::Image& image, juce::Graphics& g, float, float alpha)
{
    if (image.isValid() && (image.getFormat() == juce::Image::RGB || image.getFormat() == juce::Image::ARGB))
        image.desaturate();

    // The image holds the component at the device's own pixels; where the component starts
    // between two device pixels (a fractional content scale), a smoothing resampler would blur
    // every stroke across its neighbours and fade thin text. Drawn to the nearest pixel it stays
    // as sharp as the rest of the window.
    g.setOpacity (alpha);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageAt (image, 0, 0);
}

// The component is named in the body, so it must already be constructed here, even when it is the
// very object being built, as with VoskComp.
Layoutable::Layoutable (PluginUi* editor_ui, juce::Component* own_component, LayoutMargins placement)
    : margins (placement),
      editor (editor_ui),
      observer (own_component),
      component (own_component)
{
    // jassert stops debug builds only, so the constructor still tests both pointers before using
    // them.
    jassert (editor != nullptr && component != nullptr);

    desaturate = std::make_shared<DesaturateEffect>();

    // The editor may be a Layoutable too; it is not connected to its own colour signal.
    const bool is_editor = editor != nullptr && component == static_cast<juce::Component*> (editor);

    if (! is_editor && editor != nullptr)
        editor->_on_colours_reloaded.connect (this, [this] { on_colours_changed(); });

    // The tables keep addresses of this object's members, so they hold good only while it stays at
    // the same place in memory. Colour attributes bind to the colour's name, not to a resolved
    // colour.
    add_float_param ("W", &margins.W);
    add_float_param ("H", &margins.H);
    add_float_param ("L", &margins.L);
    add_float_param ("R", &margins.R);
    add_float_param ("T", &margins.T);
    add_float_param ("B", &margins.B);
    add_float_param ("V", &margins.V);
    add_float_param ("S", &margins.S);
    add_float_param ("A", &margins.A);
    add_float_param ("X", &margins.X);
    add_float_param ("Y", &margins.Y);
    add_string_param ("tooltip", &tooltip);
    add_float_param ("frac_of_plugin_w", &frac_of_plugin_w);
    add_float_param ("frac_of_plugin_h", &frac_of_plugin_h);
    add_string_param ("frame_type", &frame_type);
    add_string_param ("frame_clr", &frame_clr.name);
    add_string_param ("frame_clr2", &frame_clr2.name);
    add_float_param ("header_h", &header_h);
    add_float_param ("header_alpha", &header_alpha);
    add_string_param ("frame_back_clr", &frame_back_clr.name);
    add_float_param ("frame_thick", &frame_thick);
    add_string_param ("frame_lines", &frame_lines);
    add_float_param ("gray_out_alpha", &gray_out_alpha);
    add_float_param ("round_corners", &round_corners);
    add_float_param ("with_header", &with_header);
    add_float_param ("sharp_left", &sharp_left);
    add_float_param ("sharp_right", &sharp_right);
    add_string_param ("desc", &desc);
    add_string_param ("help", &help);
    add_string_param ("title", &title);
    add_string_param ("focus_group", &focus_group);

    if (component != nullptr)
        component->setName ("layoutable");
}

Layoutable::~Layoutable()
{
    // Emitted first, while this object's own members still exist; the parts of a derived class are
    // already gone by then.
    _on_dtor.emit();
    Receiver::disconnect();

    // The component keeps only a plain pointer to its effect, so it must let go of it before the
    // effect is released below.
    if (component != nullptr && component->getComponentEffect() != nullptr)
        component->setComponentEffect (nullptr);

    desaturate.reset();
}

void Layoutable::add_float_param (const juce::String& name, float* member)
{
    float_params.set (name, member);
}

void Layoutable::add_string_param (const juce::String& name, juce::String* member)
{
    string_params.set (name, member);
}

// Answers true only when the stored text changed: an unknown name and an equal value both give
// false. Only the member is written; accessibility texts follow when update_accessibility next
// runs.
bool Layoutable::set_named_string (const juce::String& name, const juce::String& value)
{
    // Tested first because the pointer looked up below is dereferenced without a null check.
    if (! string_params.contains (name))
        return false;

    auto* member = string_params[name];
    const bool changed = *member != value;
    *member = value;
    return changed;
}

void Layoutable::update_accessibility()
{
    if (component == nullptr)
        return;

    // A title the component already has is kept. Only a title given here also makes the component
    // accept keyboard focus.
    if (component->getTitle().isEmpty())
    {
        component->setTitle (title);

        if (title.isNotEmpty())
            component->setWantsKeyboardFocus (true);
    }

    component->setDescription (desc.isNotEmpty() ? desc : get_tooltip());
    component->setHelpText (help.isNotEmpty() ? help : get_tooltip());

    if (focus_group.isNotEmpty())
    {
        // A focus group makes the component a focus container, and its name replaces whatever
        // title was set above.
        component->setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
        component->setTitle (focus_group);
    }
    else
    {
        component->setFocusContainerType (juce::Component::FocusContainerType::none);
    }
}

juce::String Layoutable::describe()
{
    return juce::String ("Layoutable*") + " $" + id;
}

void Layoutable::add_child (juce::Component* child, bool attach)
{
    auto* child_layoutable = as_layoutable (child);

    if (child_layoutable == nullptr)
    {
        report_not_layoutable ("add_child", child);
        return;
    }

    // Checked before anything is detached, so a refused child keeps its old parent and visibility.
    if (refuse_child_holding_container ("add_child", *this, child))
        return;

    const bool was_visible = child->isVisible();

    // Runs even when attach is false, so such a call takes the child out of the tree.
    if (auto* old_parent = child->getParentComponent())
        old_parent->removeChildComponent (child);

    if (attach && component != nullptr)
    {
        // The first add shows the child; a later one puts back the visibility it had on entry, so
        // a hidden child stays hidden when moved.
        child->setVisible (true);
        component->addChildComponent (child);

        if (child_layoutable->added_once)
            child->setVisible (was_visible);
    }

    child_layoutable->parent_id = id;
    child_layoutable->added_once = true;
}

void Layoutable::relayout()
{
    if (component == nullptr)
        return;

    // Called directly because setting unchanged bounds would not trigger it. The parent goes
    // first, since its resized() may place the children visited next.
    component->resized();

    for (auto* child : component->getChildren())
        if (auto* l = as_layoutable (child))
            l->relayout();
}

void Layoutable::set_tooltip (const juce::String& text)
{
    tooltip = text;
    update_accessibility();
}

void Layoutable::set_title (const juce::String& text)
{
    title = text;
    update_accessibility();
}

void Layoutable::set_greyed_out (bool on)
{
    if (on == greyed_out)
        return;

    // The framework repaints the component when its effect changes.
    component->setComponentEffect (on ? desaturate.get() : nullptr);
    // Must be set before apply_alpha, which reads it here and, through the parent walk, for each
    // descendant.
    greyed_out = on;
    apply_alpha (true);
}

// Needs a component. With gray_out_alpha at 0.5, a greyed child in a greyed parent gets 1.0 and
// the parent 0.5, so the child shows at 0.5 and not 0.25. Children are visited because their alpha
// depends on their ancestors' state.
void Layoutable::apply_alpha (bool recursive)
{
    float alpha = 1.0f;

    // A greyed-out part fades once: the framework multiplies a component's alpha into its
    // children's, so one inside a faded ancestor stays as it is and fades with it.
    if (greyed_out && ! has_greyed_out_parent())
        alpha = (editor != nullptr && editor->high_contrast) ? 0.9f : gray_out_alpha;

    component->setAlpha (alpha);

    if (! recursive)
        return;

    for (auto* child : component->getChildren())
        if (auto* l = as_layoutable (child))
            l->apply_alpha (true);
}

bool Layoutable::has_greyed_out_parent() const
{
    for (auto* parent = component->getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        auto* l = as_layoutable (parent);
        // The search ends at the first ancestor that is not a Layoutable; greyed-out ones above it
        // do not count.
        if (l == nullptr)
            return false;
        if (l->greyed_out)
            return true;
    }
    return false;
}

// Counts the component itself as well as its ancestors.
bool Layoutable::find_greyed_out_ancestor()
{
    return greyed_out || has_greyed_out_parent();
}

//==============================================================================
VoskComp::VoskComp (PluginUi* editor_ui, LayoutMargins placement)
    : Layoutable (editor_ui, this, placement)
{
}

std::unique_ptr<juce::ComponentTraverser> VoskComp::createKeyboardFocusTraverser()
{
    // Passes the request up to the nearest focus container, or to the topmost component, so that
    // one decides the tab order.
    if (! isFocusContainer())
        if (auto* parent = getParentComponent())
            return parent->createKeyboardFocusTraverser();

    return std::make_unique<VoskFocusTraverser>();
}

//==============================================================================
void set_bounds_with_margins (juce::Component* component, juce::Rectangle<int> cell)
{
    if (component == nullptr)
        return;

    auto* l = as_layoutable (component);

    if (l == nullptr)
    {
        component->setBounds (cell);
        return;
    }

    // Margins are fractions of the cell: S counts left and right, V top and bottom, A on all four
    // sides. For a cell 200 wide with S = 0.125 and L = 0.25, left is 75, right is 25 and the
    // width is 100. W, H, X and Y are not read here.
    const auto& m = l->margins;
    const float w = static_cast<float> (cell.getWidth());
    const float h = static_cast<float> (cell.getHeight());

    const auto inset = [] (float fraction, float length) { return to_screen_pixels (fraction * length); };

    const int left = inset ((m.S + m.L) + m.A, w);
    const int right = inset ((m.S + m.R) + m.A, w);
    const int top = inset ((m.V + m.T) + m.A, h);
    const int bottom = inset ((m.V + m.B) + m.A, h);

    // Margins larger than the cell give a size of zero, never a negative one, though the origin
    // still shifts.
    component->setBounds (cell.getX() + left, cell.getY() + top, juce::jmax (0, juce::jmax (0, cell.getWidth() - left) - right),
                          juce::jmax (0, juce::jmax (0, cell.getHeight() - top) - bottom));
}

// Clamps before the cast, because converting an out-of-range number to int is undefined. Fractions
// are cut toward zero (12.9 gives 12), NaN gives 0 and infinities end at the limit.
int to_screen_pixels (double length)
{
    constexpr double limit = 100000.0;
    return std::isnan (length) ? 0 : static_cast<int> (juce::jlimit (-limit, limit, length));
}

// Changes the caller's rectangle and returns it. On each axis, -1 or less keeps the near edge, 1
// or more the far edge and exactly 0 centres; values in between leave that axis at full length. A
// 100 x 40 rectangle with h_just = 0 moves 30 to the right and becomes 40 wide.
juce::Rectangle<int>& justify_square_in_rect (juce::Rectangle<int>& rect, float h_just, float v_just)
{
    const int side = juce::jmin (rect.getWidth(), rect.getHeight());

    if (h_just <= -1.0f)
        rect.setWidth (juce::jmax (0, side));
    else if (h_just >= 1.0f)
        rect.setBounds (rect.getX() + rect.getWidth() - side, rect.getY(), juce::jmax (0, side), rect.getHeight());
    else if (h_just == 0.0f)
        rect.setBounds (rect.getX() + (rect.getWidth() - side) / 2, rect.getY(), side, rect.getHeight());

    if (v_just <= -1.0f)
        rect.setHeight (juce::jmax (0, side));
    else if (v_just >= 1.0f)
        rect.setBounds (rect.getX(), rect.getY() + rect.getHeight() - side, rect.getWidth(), juce::jmax (0, side));
    else if (v_just == 0.0f)
        rect.setBounds (rect.getX(), rect.getY() + (rect.getHeight() - side) / 2, rect.getWidth(), side);

    return rect;
}

bool is_visible_in_hierarchy (const juce::Component* component)
{
    if (component == nullptr)
        return false;

    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return true;
}

void report_not_layoutable (const char* container, juce::Component* child)
{
    const auto name = child != nullptr ? child->getName() : juce::String ("null");
    log_error_once (juce::String (container) + ": skipped a child that is not a Layoutable: '" + name + "'");
}

// A component counts as holding itself. If the step bound is reached, the answer is false.
bool is_self_or_container_of (const juce::Component* candidate, const juce::Component* component)
{
    if (candidate == nullptr)
        return false;

    // Bounded: a tree that already loops must not loop this walk.
    const auto* c = component;
    for (int steps = 0; c != nullptr && steps < 100000; ++steps)
    {
        if (c == candidate)
            return true;

        const auto* next = c->getParentComponent();

        // A component without a parent may still belong to a tab owner, so the walk goes on from
        // that owner's component and finds loops through detached pages too.
        if (next == nullptr)
            if (auto* l = dynamic_cast<const Layoutable*> (c); l != nullptr && l->tab_owner != nullptr)
                next = l->tab_owner->get_component();

        c = next;
    }

    return false;
}

// True means refused, and the caller must then leave the tree as it is. A null child is not
// refused, so callers test for null themselves.
bool refuse_child_holding_container (const char* container_kind, const Layoutable& container, juce::Component* child)
{
    if (! is_self_or_container_of (child, container.get_component()))
        return false;

    const auto* child_layoutable = as_layoutable (child);
    const auto child_id = child_layoutable != nullptr ? child_layoutable->id : child->getName();
    log_error_once (juce::String (container_kind) + ": refused to place '" + child_id + "' inside '" + container.id
                    + "', which it holds itself");
    return true;
}

} // namespace tessaron

#include "ui/widgets/displays/CableView.h"

#include "foundation/app/TheLog.h"
#include "ui/framework/PluginUi.h"

#include <cmath>

namespace tessaron
{

namespace
{
/** The next component up: the parent, or for a page that is not shown, its tab layout. */
juce::Component* walk_up (juce::Component* c)
{
    if (auto* parent = c->getParentComponent())
        return parent;

    if (auto* layoutable = dynamic_cast<Layoutable*> (c))
        if (layoutable->tab_owner != nullptr)
            return layoutable->tab_owner->get_component();

    return nullptr;
}

// The search includes the starting component and goes through walk_up, so it also gets from a page
// that isn't shown to its tab layout.
juce::Component* first_named (juce::Component* from, const char* suffix)
{
    for (auto* c = from; c != nullptr; c = walk_up (c))
        if (c->getName().endsWith (suffix))
            return c;
    return nullptr;
}

// A default line has equal ends, so this marks a leg that isn't used. It also catches a leg of no
// length, as when a target sits straight above the anchor.
bool empty (const juce::Line<float>& l)
{
    return l.getStart() == l.getEnd();
}

float path_length (const std::vector<juce::Point<float>>& points)
{
    float total = 0.0f;
    for (size_t i = 1; i < points.size(); ++i)
        total += points[i - 1].getDistanceFrom (points[i]);
    return total;
}

// Walks the legs and subtracts each length until the distance falls inside one. With legs of 30
// and 20, a distance of 40 ends 10 into the second. Legs of no length are passed over, a distance
// beyond the end gives the last point, and no points give the origin.
juce::Point<float> point_along (const std::vector<juce::Point<float>>& points, float distance)
{
    if (points.empty())
        return {};

    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto len = points[i - 1].getDistanceFrom (points[i]);
        if (distance <= len && len > 0.0f)
            return juce::Line<float> (points[i - 1], points[i]).getPointAlongLine (distance);
        distance -= len;
    }
    return points.back();
}

// Builds a cable of three legs: out of the anchor to a lane, along the lane, then to the target's
// near edge. A blocked last leg is moved aside and enters the target from the side.
CableView::Cable route_direct (juce::Rectangle<float> a, const CableView::Entry& e, const std::vector<CableView::Entry>& all,
                               float above, float below, bool flows_into_anchor)
{
    const auto acx = a.getX() + a.getWidth() / 2.0f;
    const auto r = e.rect;
    const auto ecx = r.getX() + r.getWidth() / 2.0f;
    // y grows downwards, so this means the target lies wholly above. A target beside or
    // overlapping the anchor takes the lower route.
    const bool is_above = a.getY() >= r.getBottom();

    juce::Point<float> start;
    float mid_y, end_y;
    if (is_above)
    {
        start = { acx, a.getY() };
        // The lane runs halfway between the anchor and the nearest direct target on that side, so
        // all direct cables going that way share it: an anchor top of 300 and an edge at 200 give
        // 250.
        mid_y = (a.getY() + above) / 2.0f;
        end_y = r.getBottom();
    }
    else
    {
        start = { acx, a.getBottom() };
        mid_y = (a.getBottom() + below) / 2.0f;
        end_y = r.getY();
    }

    juce::Line<float> s0 (start, { acx, mid_y });
    juce::Line<float> s1 ({ acx, mid_y }, { ecx, mid_y });
    juce::Line<float> s2 ({ ecx, mid_y }, { ecx, end_y });
    juce::Line<float> d1, d2;
    auto arrow = s2;

    // Around every other target whose bottom edge the vertical leg crosses.
    const auto er = r.toNearestInt().toFloat();
    const auto ar = a.toNearestInt().toFloat();
    for (const auto& o : all)
    {
        // Compared by component, so several entries ending at the same control don't block each
        // other.
        if (o.end == e.end)
            continue;

        const auto& q = o.rect;
        const juce::Line<float> edge ({ q.getX(), q.getBottom() }, { q.getRight(), q.getBottom() });
        // s2 may already have been moved by an earlier target in the loop; the test uses its
        // current place.
        if (! s2.intersects (edge))
            continue;

        float detour_x, side_x;
        if (er.getCentreX() <= ar.getCentreX())
        {
            // A target left of the anchor, or level with its centre, is entered from the right;
            // others from the left. With the target at 100 to 140 and the obstacle at 90 to 160,
            // the leg moves to 170 and the cable comes back to 140.
            detour_x = juce::jmax (q.getRight(), r.getRight()) + 10.0f;
            side_x = r.getRight();
        }
        else
        {
            detour_x = juce::jmin (q.getX(), r.getX()) - 10.0f;
            side_x = r.getX();
        }

        const auto half_y = r.getY() + (float) ((int) r.getHeight() / 2);
        s1 = { s1.getStart(), { detour_x, mid_y } };
        s2 = { { detour_x, mid_y }, { detour_x, half_y } };
        d1 = { { detour_x, half_y }, { side_x, half_y } };
        arrow = d1;
    }

    CableView::Cable cable;
    cable.segments = { s0, s1, s2, d1, d2 };
    // The dot follows these corners, so they have to list the legs end to end. The last point
    // depends on whether a detour was made.
    cable.path = { s0.getStart(), s1.getStart(), s2.getStart() };
    if (! empty (d1))
    {
        cable.path.push_back (d1.getStart());
        if (! empty (d2))
        {
            cable.path.push_back (d2.getStart());
            cable.path.push_back (d2.getEnd());
        }
        else
        {
            cable.path.push_back (d1.getEnd());
        }
    }
    else
    {
        cable.path.push_back (s2.getEnd());
    }

    // For the reverse flow the head sits on the first leg, turned round to point at the anchor.
    cable.arrow = flows_into_anchor ? juce::Line<float> (s0.getEnd(), s0.getStart()) : arrow;
    return cable;
}

CableView::Cable route_proxy (juce::Rectangle<float> a, const CableView::Entry& e, float above, bool flows_into_anchor)
{
    const auto acx = a.getX() + a.getWidth() / 2.0f;
    const auto l1 = a.getY() - 10.0f;
    const auto mid = (a.getY() + above) / 2.0f;
    const auto lane = std::abs (mid - l1) < 50.0f ? mid : juce::jmax (l1, mid);
    const auto& s = e.rect;

    CableView::Cable cable;
    const juce::Line<float> s0 ({ acx, a.getY() }, { acx, lane });

    if (juce::approximatelyEqual (s.getY(), a.getY()))
    {
        const auto x = s.getX() + s.getWidth() / 2.0f;
        const juce::Line<float> s1 ({ acx, lane }, { x, lane });
        const juce::Line<float> s2 ({ x, lane }, { x, s.getY() });
        cable.segments = { s0, s1, s2 };
        cable.arrow = s2;
    }
    else
    {
        const auto x = s.getRight() + 10.0f;
        const auto y = s.getY() + s.getHeight() / 2.0f;
        const juce::Line<float> s1 ({ acx, lane }, { x, lane });
        const juce::Line<float> s2 ({ x, lane }, { x, y });
        const juce::Line<float> s3 ({ x, y }, { s.getRight(), y });
        cable.segments = { s0, s1, s2, s3 };
        cable.arrow = s3;
    }

    cable.path.push_back (s0.getStart());
    for (const auto& seg : cable.segments)
        cable.path.push_back (seg.getEnd());

    if (flows_into_anchor)
        cable.arrow = { s0.getEnd(), s0.getStart() };
    return cable;
}
} // namespace

CableView::CableView (PluginUi* editor_ui)
    : V_Layout (editor_ui, LayoutMargins {})
{
    // The master stays null without an editor or kit, and the methods that use it test for that.
    if (editor_ui != nullptr && editor_ui->kit != nullptr)
        master = editor_ui->kit->find_component ("ogl_master");

    add_float_param ("top", &top);
    add_float_param ("bottom", &bottom);
    resized();

    kit._on_build_begin.connect (this, [this] {
        // Must be read before close, which detaches the view and would lose the answer.
        was_attached = is_attached();
        close();
    });
    kit._on_build_end.connect (this, [this] {
        // The bounds are taken again from the master before the view is shown, as the rebuild may
        // have changed them.
        resized();
        if (was_attached)
            show();
    });
}

CableView::~CableView()
{
    stopTimer();
    close();
}

void CableView::timerCallback()
{
    ++tick;
    repaint();
}

void CableView::show()
{
    setVisible (true);
    // Without a master there is nothing to attach to, so the timer stays off as well.
    if (master == nullptr)
        return;

    master->addAndMakeVisible (this);
    // The dots move only while the view shows: a closed view wakes nothing.
    startTimer (frame_interval_ms);
}

void CableView::close()
{
    stopTimer();
    // The parent test makes a second close, or one before any show, harmless.
    if (master != nullptr && getParentComponent() == master)
        master->removeChildComponent (this);
}

bool CableView::is_attached() const
{
    return master != nullptr && getParentComponent() == master;
}

void CableView::resized()
{
    if (master != nullptr)
    {
        const auto m = master->getBounds();
        const auto h = (float) m.getHeight();
        // top and bottom are fractions of the master's height cut from each end: for 600 with 0.1
        // and 0.2 the view starts at 60 and is 420 high. If they overlap, the height becomes 0
        // instead of negative.
        const auto lower = (1.0f - bottom) * h;
        const auto y = (int) std::round (juce::jmin (lower, top * h));
        const auto height = (int) std::round (juce::jmax (0.0f, lower - top * h));
        const juce::Rectangle<int> wanted (m.getX(), y, m.getWidth(), height);
        // Ends the recursion: the nested call finds the bounds equal and goes on to lay out the
        // children.
        if (getBounds() != wanted)
        {
            setBounds (wanted); // calls back here once more with the bounds in place
            return;
        }
    }

    V_Layout::resized();
}

// Checks only the visible flags up the parent chain; unlike juce's isShowing it needs no window.
// Null gives true.
bool CableView::is_showing_with_ancestors (juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return true;
}

juce::Rectangle<int> CableView::get_bounds_in_ogl_master (juce::Component* c)
{
    if (c == nullptr)
        return {};

    auto bounds = c->getBounds();
    // Adds the position of each parent below the master: a control at (5, 5) in a panel at (100,
    // 40) ends up at (105, 45).
    for (auto* p = c->getParentComponent(); p != nullptr && p->getName() != "ogl_master"; p = p->getParentComponent())
        bounds += p->getPosition();
    return bounds;
}

juce::String CableView::proxy_key (juce::Component* c)
{
    auto* tab = first_named (c, "_tab");

    if (auto* page = first_named (c, "_page"))
    {
        auto* page_tab = first_named (page, "_tab");
        if (page_tab == nullptr)
            return {};
        if (is_showing_with_ancestors (page_tab))
            return page->getName() + "_on_" + page_tab->getName();
        return page_tab->getName();
    }

    return tab != nullptr ? tab->getName() : juce::String();
}

std::vector<CableView::Entry> CableView::resolve_targets()
{
    std::vector<Entry> entries;

    for (auto& target : targets)
    {
        auto* c = target.getComponent();
        // The target's component no longer exists, so it gets no entry and no cable.
        if (c == nullptr)
            continue;

        if (is_showing_with_ancestors (c))
        {
            entries.push_back ({ true, get_bounds_in_ogl_master (c).toFloat(), c });
            continue;
        }

        const auto key = proxy_key (c);
        const auto found = key.isEmpty() ? proxies.end() : proxies.find (key);

        if (found == proxies.end() || found->second == nullptr)
        {
            // Once per target for this view: it repaints every few milliseconds.
            if (reported_missing.insert (c).second)
            {
                const auto text = "CableView - no visible parent of modulation destination found: " + c->getTitle() + "/"
                                + c->getDescription();
                if (editor != nullptr)
                    editor->log (text);
                else
                    log_static (text);
            }
            continue;
        }

        auto* s = found->second;
        entries.push_back ({ ! is_showing_with_ancestors (s), get_bounds_in_ogl_master (s).toFloat(), s });
    }

    return entries;
}

int CableView::count_ending_at (const std::vector<Entry>& entries, const juce::Component* end)
{
    return (int) std::count_if (entries.begin(), entries.end(), [end] (const Entry& o) { return o.end == end; });
}

std::pair<float, float> CableView::lanes (juce::Rectangle<float> a, const std::vector<Entry>& entries)
{
    float above = 0.0f, below = 5000.0f;
    bool any_above = false;

    for (const auto& e : entries)
    {
        if (! e.direct)
            continue;

        if (e.rect.getBottom() <= a.getY())
        {
            // The first edge replaces the starting 0 outright, so that a negative edge isn't lost
            // to it.
            above = any_above ? juce::jmax (above, e.rect.getBottom()) : e.rect.getBottom();
            any_above = true;
        }
        else if (e.rect.getY() >= a.getBottom())
        {
            below = juce::jmin (below, e.rect.getY());
        }
    }
    return { above, below };
}

// Gives one cable per entry in the same order; paint relies on that and uses one index for both.
std::vector<CableView::Cable> CableView::route (juce::Rectangle<float> a, const std::vector<Entry>& entries,
                                                bool flows_into_anchor)
{
    const auto [above, below] = lanes (a, entries);
    std::vector<Cable> cables;
    cables.reserve (entries.size());

    for (const auto& e : entries)
    {
        auto cable = e.direct ? route_direct (a, e, entries, above, below, flows_into_anchor)
                              : route_proxy (a, e, above, flows_into_anchor);
        // Only the dot's path is turned round; the drawn legs are the same for both directions.
        if (flows_into_anchor)
            std::reverse (cable.path.begin(), cable.path.end());
        cables.push_back (std::move (cable));
    }
    return cables;
}

void CableView::paint (juce::Graphics& g)
{
    g.fillAll (dim_colour.colour());

    const auto a = get_bounds_in_ogl_master (anchor.getComponent()).toFloat();
    if (anchor != nullptr)
    {
        g.setColour (anchor_colour.colour());
        g.drawRect (a, 2.0f);
    }

    const auto entries = resolve_targets();
    const auto cables = route (a, entries, flows_into_anchor);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        g.setColour (target_colour.colour());
        g.drawRect (e.rect, 2.0f);

        if (! e.direct)
        {
            const auto n = count_ending_at (entries, e.end);
            const auto d = 0.4f * juce::jmin (e.rect.getWidth(), e.rect.getHeight());
            const auto badge = juce::Rectangle<float> (d, d).withCentre (e.rect.getCentre());
            g.setColour (count_colour.colour());
            g.drawEllipse (badge, 2.0f);
            g.setFont (juce::Font (0.8f * d));
            g.drawText (juce::String (n), badge.toNearestInt(), juce::Justification::centred, false);
        }

        const auto& cable = cables[i];
        g.setColour (line_colour.colour());
        for (const auto& seg : cable.segments)
            if (! empty (seg))
                g.drawLine (seg, 2.0f);

        juce::Path arrow;
        const auto len = cable.arrow.getLength();
        // The head is at most 80 percent of its leg, so it fits on a short one: a leg of 10 gets a
        // head of 8 instead of 14.
        arrow.addArrow (cable.arrow, 2.0f, 14.0f, juce::jmin (14.0f, 0.8f * len));
        g.fillPath (arrow);

        const auto total = path_length (cable.path);
        // Every cable takes 60 ticks from end to end whatever its length: a path of 300 moves the
        // dot 5 per tick, then it starts over.
        const auto dot = point_along (cable.path, total / 60.0f * (float) (tick % 60));
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (dot));
    }
}

} // namespace tessaron

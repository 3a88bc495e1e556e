/*
 * Holds the editor's pages, finds the model behind an editor, reports parameter changes to pages
 * and supplies the tempo division table. The editor's timer drives polling: each watch keeps the
 * last change count and value it saw, and its handler runs only when the value differs. A watch
 * lasts until its receiver is gone, so rebuilt pages must register again.
 */
#include "ui/framework/Uix.h"

#include "foundation/app/TheLog.h"
#include "model/TheModel.h"
#include "params/PluginParam.h"
#include "plugin/PluginProcessor.h"
#include "ui/framework/PluginUi.h"

#include <algorithm>

namespace tessaron
{

//==============================================================================
void UixSet::add (Uix* page)
{
    // Takes ownership of the raw pointer, so the page must be non-null and not owned elsewhere.
    pages.push_back (std::shared_ptr<Uix> (page));
    page->uix_set = this;
}

void UixSet::clear()
{
    // Drops the set's references front to back; a page still shared by another holder lives on.
    for (auto& page : pages)
        page.reset();

    pages.clear();
    pages.shrink_to_fit();
}

CableViewUix* UixSet::get_cable_view_uix() const
{
    for (const auto& page : pages)
        if (auto* view = page->as_cable_view_uix())
            return view;

    // Logged as an error, but callers still get null and must check it.
    log_static_error ("UixSet failed");
    return nullptr;
}

std::shared_ptr<TheModel> get_the_model (PluginUi& editor)
{
    // Gives null for another kind of processor or model.
    if (auto* processor = dynamic_cast<PluginProcessor*> (&editor.processor))
        return std::dynamic_pointer_cast<TheModel> (processor->get_model());

    return {};
}

//==============================================================================
std::shared_ptr<ParamChangePoller::Watch> ParamChangePoller::watch (std::shared_ptr<PluginParam> param,
                                                                    juce::WeakReference<Receiver> receiver,
                                                                    std::function<void (float)> handler)
{
    auto w = std::make_shared<Watch> (Watch { std::move (param), std::move (receiver), std::move (handler) });
    // Count before value: a store landing between the two reads makes the next poll look again,
    // where the reverse order could miss it.
    w->counted = w->param->value->read_change_count (w->count);
    w->last = w->param->get_value01();
    watches.push_back (w);
    return w;
}

void ParamChangePoller::poll()
{
    // The watches of pages that died go; a handler may add watches, so walk a copy.
    watches.erase (std::remove_if (watches.begin(), watches.end(), [] (const auto& w) { return w->receiver.get() == nullptr; }),
                   watches.end());

    // By index, to the watches there were at the start: a handler may add watches (and a page
    // it rebuilds may drop its own), and a tick with nothing changed copies nothing.
    const auto count = watches.size();
    for (std::size_t i = 0; i < count && i < watches.size(); ++i)
    {
        auto* w = watches[i].get();
        if (w->receiver.get() == nullptr)
            continue;

        // A parameter not stored since the last look is not read.
        uint32_t stored = 0;
        // Without a readable count, the value itself is compared on each poll.
        if (w->counted && w->param->value->read_change_count (stored))
        {
            if (stored == w->count)
                continue;
            w->count = stored;
        }

        const auto now = w->param->get_value01();
        // Storing an equal value calls nothing, nor does 0.5 to 0.7 and back between two polls.
        if (now != w->last)
        {
            w->last = now;
            // Held for the call: the handler may drop the watch.
            const auto held = watches[i];
            // A copy, so the callable survives if the handler replaces the one in its own watch.
            auto handler = held->handler;
            handler (now);
        }
    }
}

//==============================================================================
std::vector<TempoDivision> make_tempo_divisions (bool short_list)
{
    // The factor is one over the length in whole notes: 1/4d lasts 3/8, giving 8/3, and 1/8t lasts
    // 1/12, giving 12.
    static const std::pair<const char*, float> rows[] = {
        { "1 bar", 1.0f },
        { "1.5 bars", 2.0f / 3.0f },
        { "2 bar", 1.0f / 2.0f },
        { "3 bars", 1.0f / 3.0f },
        { "4 bars", 1.0f / 4.0f },
        { "6 bars", 1.0f / 6.0f },
        { "8 bars", 1.0f / 8.0f },
        { "12 bars", 1.0f / 12.0f },
        { "16 bars", 1.0f / 16.0f },
        { "24 bars", 1.0f / 24.0f },
        { "32 bars", 1.0f / 32.0f },
        { "64 bars", 1.0f / 64.0f },
        { "1/2", 2.0f },
        { "1/4", 4.0f },
        { "1/8", 8.0f },
        { "1/16", 16.0f },
        { "1/32", 32.0f },
        { "1/2d", 4.0f / 3.0f },
        { "1/4d", 8.0f / 3.0f },
        { "1/8d", 16.0f / 3.0f },
        { "1/16d", 32.0f / 3.0f },
        { "1/32d", 64.0f / 3.0f },
        { "1/2t", 3.0f },
        { "1/4t", 6.0f },
        { "1/8t", 12.0f },
        { "1/16t", 24.0f },
        { "1/32t", 48.0f },
    };

    std::vector<TempoDivision> result;
    for (int i = 0; i < (int) std::size (rows); ++i)
    {
        const auto position = i + 1;
        // The short list drops positions 6 to 12, "6 bars" to "64 bars", leaving 20 of 27 rows.
        if (short_list && position > 5 && position < 13)
            continue;

        const juce::String name (rows[i].first);
        // Positions count the full table, so the short list, having lost 6 and 12, breaks at 5, "4
        // bars". The prefix also matches 1/32d and 1/32t.
        const auto column_break = position == 6 || position == 12 || name.startsWith ("1/32") || (short_list && position == 5);
        result.push_back ({ name, rows[i].second, column_break });
    }
    return result;
}

} // namespace tessaron

#pragma once

#include "foundation/signals/Linkable.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/framework/layout/SelectionGroup.h"
#include "ui/framework/Syncable.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/framework/kit/UiKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tessaron
{

class PluginUi;
class PluginParam;
class TheModel;
class ParamRegistry;
class SectionHelper;
class UixSet;
class CableViewUix;
class IModSrc;
class LabeledSlider;

/** A page of the editor: it owns no components, finds them by id in its kit and connects them
    to the model. */
class Uix
{
public:
    virtual ~Uix() = default;
    virtual void on_timer() {}
    virtual void link_state() {}
    virtual void link_signals() {}
    virtual void link_widgets() {}
    virtual void sync_widgets() {}
    virtual void on_all_built() {}
    virtual UiKit& get_kit() = 0;

    /** The cable view page answers itself; every other page null. */
    virtual CableViewUix* as_cable_view_uix() { return nullptr; }

    UixSet* uix_set = nullptr;
};

/** The editor's pages in the order they were added. */
class UixSet
{
public:
    ~UixSet() { clear(); }

    /** The set takes ownership of the page. */
    void add (Uix* page);

    /** Releases the pages from first to last. */
    void clear();

    /** The first page that is a CableViewUix; null with "UixSet failed" when none is. */
    CableViewUix* get_cable_view_uix() const;

    std::vector<std::shared_ptr<Uix>> pages;
};

/** The model of the editor's processor; empty when the processor has no TheModel. */
std::shared_ptr<TheModel> get_the_model (PluginUi& editor);

/** A tempo division of the rate menus: its name and its value in cycles per bar. */
struct TempoDivision
{
    juce::String name;
    float cycles_per_bar;
    bool column_break;
};

/** The divisions in menu order with their column breaks; the short list keeps the first five and
    the straight, dotted and triplet divisions. */
std::vector<TempoDivision> make_tempo_divisions (bool short_list);

/** Kit look-ups with the error line "uikit <id> failed". */
template <typename T>
T* get_or_fail (UiKit& kit, const juce::String& id)
{
    return kit.get_or_fail<T> (id);
}

/** Delivers parameter changes made on other threads to the message thread: the editor's tick
    compares each watched parameter's value with the value last delivered. */
class ParamChangePoller
{
public:
    struct Watch;

    std::shared_ptr<Watch> watch (std::shared_ptr<PluginParam> param, juce::WeakReference<Receiver> receiver,
                                  std::function<void (float)> handler);

    /** Message thread: calls the handler of every watched parameter whose value changed. */
    void poll();

    struct Watch
    {
        std::shared_ptr<PluginParam> param;
        juce::WeakReference<Receiver> receiver;
        std::function<void (float)> handler;
        float last = 0.0f;
        // The value's store count when it was last read, while the value keeps one.
        uint32_t count = 0;
        bool counted = false;
    };

    std::vector<std::shared_ptr<Watch>> watches;
};

} // namespace tessaron

#pragma once

#include "foundation/signals/Property.h"
#include "foundation/signals/Signal.h"
#include "params/IModSys.h"
#include "state/LockWithCounter.h"
#include "state/TheState.h"

#include <memory>
#include <vector>

namespace tessaron
{

/** The part of the state that owns the modulation strip "mod_strip": one child per modulation
    source. It announces sources inserted, removed and moved, keeps the selected source, and
    repairs every incoming strip. Message thread only. */
class ModStripState : public TheState::Part, public Receiver
{
public:
    /** Repairs a strip for one family of sources (adds missing sources, fixes their ids). */
    struct ISanitizer
    {
        virtual ~ISanitizer() = default;
        virtual void sanitize (ModStripState& strip) = 0;
        virtual void sanitize_tree (ModStripState& strip, juce::ValueTree tree) = 0;
    };

    static constexpr const char* no_source = "NOSRC";

    ModStripState (const juce::String& type, std::shared_ptr<LockWithCounter> lock, juce::UndoManager* undo_manager,
                   std::shared_ptr<IModSys> hub);
    ~ModStripState() override;

    void on_child_added (juce::ValueTree& parent, juce::ValueTree& child) override;
    void on_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void on_child_order_changed (juce::ValueTree& parent, int old_index, int new_index) override;
    juce::ValueTree get_tree() override { return tree; }
    bool sanitize (juce::ValueTree& incoming) override;

    /** Takes ownership of the sanitizer; sanitizers run in the order they were added. */
    void add_sanitizer (ISanitizer* sanitizer);
    void run_sanitizers();

    juce::ValueTree tree;
    juce::UndoManager* undo_manager;
    Signal<juce::ValueTree, int> _on_fx_removed { "ModStripState::_on_fx_removed" };
    Signal<juce::ValueTree, int> _on_fx_inserted { "ModStripState::_on_fx_inserted" };
    Signal<int, int> _on_order_changed { "ModStripState::_on_order_changed" };
    std::shared_ptr<LockWithCounter> lock;
    SharedProperty<juce::String> _selected_mod_src_uuid { "ModStripState::_selected_mod_src_uuid", no_source };
    std::shared_ptr<IModSys> hub;
    std::vector<std::shared_ptr<ISanitizer>> sanitizers;
};

} // namespace tessaron

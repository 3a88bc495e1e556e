/*
 * Gives editor pages one set of services that work by id: reading and setting parameters, changing
 * widgets, reacting to parameter and mouse events, showing menus and opening files or web
 * addresses. Ids are resolved at the time of each call, and a failed lookup is reported and
 * answered with a neutral result, so a page carries on. Parameter changes flow back through
 * on_param_change(), which shares the work between the value's signal and the editor's poller.
 * TheUixBase adds a section helper for menus and randomising, which exists only when there is a
 * model.
 */
#include "ui/widgets/uix/UixBase.h"

#include "foundation/app/TheLog.h"
#include "model/SectionHelper.h"
#include "model/TheModel.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "plugin/PluginProcessor.h"
#include "presets/PresetNameGenerator.h"
#include "state/VoskUndoManager.h"
#include "ui/framework/DesktopOpener.h"
#include "ui/framework/PluginUi.h"

#include <unistd.h>

namespace tessaron
{

namespace
{
// The source name under which the services report a missing parameter or widget.
constexpr const char* services_source = "vosk_lib/uix/UixBase";
} // namespace

//==============================================================================
UixBase::UixBase (PluginUi& e)
    : editor (&e)
{
    // Only the raw pointer is kept, so this object does not keep the model alive. It may be null,
    // and the methods that use it check for that.
    model = get_the_model (e).get();
}

UixBase::~UixBase()
{
    // Runs in the destructor's body, while the members of this class still exist, so no signal can
    // reach a page that is half destroyed.
    Receiver::disconnect();
}

UiKit& UixBase::get_kit()
{
    return *editor->kit;
}

void UixBase::report_lookup_failure()
{
    log_static_error ("UixSet failed");
}

void UixBase::report_miss (int line, const juce::String& id)
{
    // Reports the id that was asked for under the shared source name. Callers then return a
    // fallback or leave everything unchanged.
    report_assert_failure (services_source, line, id);
}

juce::Component* UixBase::find (const juce::String& id)
{
    // The quiet lookup, for widgets that may be absent; get_component() does the same but reports
    // a failure.
    return get_kit().find_component (id);
}

juce::Component* UixBase::get_component (const juce::String& id)
{
    auto* found = get_kit().find_component (id);
    if (found == nullptr)
        report_lookup_failure();
    return found;
}

Layoutable* UixBase::get_layoutable (const juce::String& id)
{
    return get_typed<Layoutable> (id);
}
Syncable* UixBase::get_syncable (const juce::String& id)
{
    return get_typed<Syncable> (id);
}
TabbedLayout* UixBase::get_tabbed_layout (const juce::String& id)
{
    return get_typed<TabbedLayout> (id);
}
juce::Button* UixBase::get_button (const juce::String& id)
{
    return get_typed<juce::Button> (id);
}

//==============================================================================
std::shared_ptr<PluginParam> UixBase::get_param (const juce::String& id) const
{
    // Without a model each lookup gives an empty pointer, so the accessors below take the same
    // path as for an unknown id.
    if (model == nullptr)
        return {};
    return model->get_param_registry().get_param (id);
}

juce::StringArray UixBase::get_host_param_ids() const
{
    if (model == nullptr)
        return {};
    return model->get_param_registry().get_host_param_ids();
}

float UixBase::get_param_value (const juce::String& id)
{
    // Returns the plain value in the parameter's own units; get_param_normalized() gives the 0 to
    // 1 form.
    if (auto p = get_param (id))
        return p->value->get_value();
    report_miss (297, id);
    return 0.0f;
}

float UixBase::get_param_normalized (const juce::String& id)
{
    if (auto p = get_param (id))
        return p->get_value01();
    report_miss (287, id);
    return 0.0f;
}

int UixBase::get_param_int (const juce::String& id)
{
    // The cast drops the fraction instead of rounding: 2.9 gives 2.
    if (auto p = get_param (id))
        return (int) p->value->get_value();
    report_miss (248, id);
    return 0;
}

juce::String UixBase::get_param_choice_text (const juce::String& id)
{
    auto p = get_param (id);
    if (p == nullptr)
    {
        report_miss (238, id);
        return "invalid";
    }

    const auto index = (int) p->value->get_value();
    // An index outside the list gives an empty string, which differs from the "invalid" returned
    // for an unknown parameter.
    return juce::isPositiveAndBelow (index, p->def.choices.size()) ? p->def.choices[index] : juce::String();
}

bool UixBase::is_param_on (const juce::String& id)
{
    // On means strictly above the middle of the normalised range; exactly 0.5 counts as off.
    if (auto p = get_param (id))
        return p->get_value01() > 0.5f;
    report_miss (267, id);
    return false;
}

bool UixBase::is_param_off (const juce::String& id)
{
    // The exact opposite of is_param_on(), also for an unknown id: it reads as off in both.
    if (auto p = get_param (id))
        return ! (p->get_value01() > 0.5f);
    report_miss (277, id);
    return true;
}

namespace
{
void set_in_gesture (PluginParam& p, float value01)
{
    // The change is enclosed in a gesture of its own, so it stands as one complete edit.
    p.value->begin_gesture();
    p.value->set_value01_now (value01);
    p.value->end_gesture();
}
} // namespace

void UixBase::set_param_value (const juce::String& id, float value)
{
    // Takes a plain value, unclamped here, and unlike the normalised setter does not open a
    // gesture here. Returning the void call skips the report below.
    if (auto p = get_param (id))
        return p->set_value (value);
    report_miss (307, id);
}

void UixBase::set_param_normalized (const juce::String& id, float value01)
{
    if (auto p = get_param (id))
        return set_in_gesture (*p, juce::jlimit (0.0f, 1.0f, value01));
    report_miss (317, id);
}

void UixBase::switch_param_on (const juce::String& id)
{
    auto p = get_param (id);
    if (p == nullptr)
        return report_miss (258, id);

    // Choice parameters go to their second entry, not to the top of the range: with 5 choices the
    // value is 1 / 4 = 0.25, which is index 1. With two choices, or with fewer, it is 1.
    const auto choices = p->def.get_num_choices();
    set_in_gesture (*p, choices > 1 ? 1.0f / (float) (choices - 1) : 1.0f);
}

void UixBase::cycle_param_choice (const juce::String& id)
{
    auto p = get_param (id);
    // A missing parameter counts as having 0 choices, so the single test below covers it too. That
    // test also keeps the remainder and the division by choices - 1 away from zero.
    const auto choices = p != nullptr ? p->def.get_num_choices() : 0;

    // The callers pass choice parameters; anything else is reported like a missing one.
    if (choices < 2)
        return report_miss (0, id);

    // Wraps from the last entry to the first. With 4 choices, index 1 moves to 2 and is stored as
    // 2 / 3, while index 3 gives 4 % 4 = 0 and is stored as 0.
    const auto index = ((int) p->value->get_value() + 1) % choices;
    set_in_gesture (*p, (float) index / (float) (choices - 1));
}

void UixBase::on_param_change (const juce::String& id, std::function<void (float)> handler)
{
    auto p = get_param (id);
    // A null handler is reported and not connected, since calling an empty function later would
    // throw.
    if (p == nullptr || handler == nullptr)
        return report_miss (0, id);

    // Only message-thread changes are delivered from the signal; other threads leave the new
    // value in the parameter and the editor's tick delivers it.
    auto watch = editor->param_poller.watch (p, juce::WeakReference<Receiver> (this), handler);

    // Connected with this page as the receiver, so the disconnect in the destructor ends it. The
    // handler is not called here for the present value; a caller that needs the initial state must
    // apply it itself.
    p->value->_on_value01_changed.connect (this, [watch] (float value01) {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            return;

        // Stored before the handler runs: if the handler sets the parameter again, the nested call
        // records the newer value, and the outer one must not overwrite it afterwards.
        watch->last = value01;
        // A copy is called, so the function stays alive even if the handler causes its own watch
        // or connection to be dropped.
        auto handler = watch->handler;
        handler (value01);
    });
}

//==============================================================================
void UixBase::begin_undo_transaction (const juce::String& name)
{
    // Without a model both begin and end do nothing, so a pair around some edits stays balanced.
    if (model != nullptr)
        model->get_undo_manager().begin_transaction (name);
}

void UixBase::end_undo_transaction()
{
    if (model != nullptr)
        model->get_undo_manager().end_transaction();
}

//==============================================================================
void UixBase::set_widget_param (const juce::String& id, const juce::String& key, const juce::String& text)
{
    auto* layoutable = get_layoutable (id);
    if (layoutable == nullptr)
        return report_miss (505, id);

    auto* member = layoutable->string_params[key];
    // An unknown key yields a null pointer and is ignored without a report. Equal text returns
    // early, which spares a needless layout and repaint.
    if (member == nullptr || *member == text)
        return;

    *member = text;
    // The widget takes in the new text first, so that the resize and repaint below already work
    // with it.
    layoutable->on_params_changed();

    auto* component = dynamic_cast<juce::Component*> (layoutable);
    if (component == nullptr)
        return report_miss (514, id);

    component->resized();
    component->repaint();
}

void UixBase::set_widget_visible (const juce::String& id, bool visible)
{
    if (auto* c = get_component (id))
        return c->setVisible (visible);
    report_miss (578, id);
}

void UixBase::set_widget_greyed_out (const juce::String& id, bool greyed_out)
{
    if (auto* l = get_layoutable (id))
        return l->set_greyed_out (greyed_out);
    report_miss (710, id);
}

void UixBase::set_toggle_state (const juce::String& id, bool on)
{
    // No notification is sent, so showing a parameter's state on a button does not run the
    // button's own click handling and set the parameter again.
    if (auto* b = get_button (id))
        return b->setToggleState (on, juce::dontSendNotification);
    report_miss (618, id);
}

ComponentObserver* UixBase::get_observer (const juce::String& id)
{
    // The observer is a member of the widget, so the pointer is valid only as long as that widget
    // exists.
    if (auto* l = get_layoutable (id))
        return &l->observer;
    report_miss (0, id);
    return nullptr;
}

namespace
{
// Shared by the mouse methods below; the member pointer selects which of the observer's signals to
// connect. The page is the receiver, so its destructor's disconnect covers these links as well. A
// null handler is ignored without a report.
void connect_mouse (UixBase& page, const juce::String& id, Signal<> ComponentObserver::*signal, std::function<void()> handler)
{
    if (handler == nullptr)
        return;
    if (auto* observer = page.get_observer (id))
        (observer->*signal).connect_async (&page, std::move (handler));
}
} // namespace

void UixBase::on_mouse_down (const juce::String& id, std::function<void()> h)
{
    connect_mouse (*this, id, &ComponentObserver::_on_mouse_down, std::move (h));
}

void UixBase::on_mouse_up (const juce::String& id, std::function<void()> h)
{
    connect_mouse (*this, id, &ComponentObserver::_on_mouse_up, std::move (h));
}

void UixBase::on_left_mouse_down (const juce::String& id, std::function<void()> h)
{
    connect_mouse (*this, id, &ComponentObserver::_on_left_mouse_down, std::move (h));
}

void UixBase::on_right_mouse_down (const juce::String& id, std::function<void()> h)
{
    connect_mouse (*this, id, &ComponentObserver::_on_right_mouse_down, std::move (h));
}

void UixBase::on_left_mouse_up_without_dragging (const juce::String& id, std::function<void()> h)
{
    connect_mouse (*this, id, &ComponentObserver::_on_left_mouse_up_without_dragging, std::move (h));
}

void UixBase::clear_mouse_down_handlers (const juce::String& id)
{
    // Clears the whole signal, not just this page's own handlers. The left, right and mouse-up
    // signals are separate and stay connected.
    if (auto* observer = get_observer (id))
        observer->_on_mouse_down.unlink_all();
}

void UixBase::on_mouse_down_for_all (const juce::StringArray& widget_ids, const juce::StringArray& param_ids)
{
    for (const auto& widget_id : widget_ids)
        on_mouse_down (widget_id, [this, param_ids] {
            // Only parameters that are off are touched. A parameter with 5 choices standing at
            // index 3 (0.75) keeps its choice, where switching it on again would put it back to
            // index 1.
            for (const auto& param_id : param_ids)
                if (is_param_off (param_id))
                    switch_param_on (param_id);
        });
}

void UixBase::apply_greyed_out (const juce::String& param_id, const juce::String& widget_id)
{
    auto* l = get_layoutable (widget_id);
    if (l == nullptr)
        return report_miss (0, widget_id);
    // The widget is greyed while the parameter is off. An unknown parameter reads as off, so its
    // widget is greyed too.
    l->set_greyed_out (! is_param_on (param_id));
}

void UixBase::link_greyed_out_to_param (const juce::String& param_id, const juce::String& widget_id)
{
    if (get_component (widget_id) == nullptr)
        return;

    // The handler keeps the ids and looks the widget up at each change, so it holds no pointer
    // that could go stale when the widget is replaced.
    on_param_change (param_id, [this, param_id, widget_id] (float) { apply_greyed_out (param_id, widget_id); });
    // The connection reports only later changes, so the present state is applied once by hand.
    apply_greyed_out (param_id, widget_id);
}

//==============================================================================
void UixBase::log (const juce::String& text)
{
    log_static (text);
}
void UixBase::log_error (const juce::String& text)
{
    log_static_error (text);
}

//==============================================================================
std::function<void (const juce::PopupMenu&, juce::Component*, int)>& UixBase::menu_display_seam()
{
    // One function for the whole process, empty until someone assigns it through the returned
    // reference. Once set, show_popup_menu() hands its menus to it and opens none itself.
    static std::function<void (const juce::PopupMenu&, juce::Component*, int)> seam;
    return seam;
}

// Chooses the side of the target with more room inside the editor and adds columns until the
// estimated height fits there. It adds up the heights of the rows as the look and feel would size
// them, then divides by the usable height.
juce::PopupMenu::Options UixBase::fit_menu_in (juce::PopupMenu::Options options, const juce::PopupMenu& menu,
                                               const juce::Component& editor)
{
    // An editor that is not on screen has no meaningful screen position to measure against.
    if (! editor.isShowing())
        return options;

    auto& look = options.getTargetComponent() != nullptr ? options.getTargetComponent()->getLookAndFeel()
                                                         : juce::LookAndFeel::getDefaultLookAndFeel();
    const int standard = options.getStandardItemHeight();
    int total = 0;
    // Visits the top level only; the rows of submenus open in windows of their own and do not add
    // to this height.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        int w = 80, h = 16;
        if (item.customComponent != nullptr)
            item.customComponent->getIdealSize (w, h);
        else if (item.isSectionHeader)
        {
            // As the framework sizes its header rows: the plain row and half again.
            look.getIdealPopupMenuItemSizeWithOptions (item.text, false, -1, w, h, options);
            h += h / 2;
        }
        else
            look.getIdealPopupMenuItemSizeWithOptions (item.text, item.isSeparator, standard, w, h, options);
        total += juce::jlimit (1, 600, h);
    }

    const auto window = editor.getScreenBounds();
    const auto target = options.getTargetScreenArea().getIntersection (window);
    // Equal room goes downwards. With a window from y = 100 to 700 and a target at y = 300, there
    // are 400 px below and 200 above, so the menu opens down.
    const int below = window.getBottom() - target.getBottom(), above = target.getY() - window.getY();
    options = options.withPreferredPopupDirection (below >= above ? juce::PopupMenu::Options::PopupDirection::downwards
                                                                  : juce::PopupMenu::Options::PopupDirection::upwards);

    // The framework keeps 30 px clear of the screen's edge when it decides the side; the
    // columns take equal numbers of items, so one may hold a row more than its share.
    const int room = juce::jmax (standard + 1, juce::jmax (below, above) - 2 * look.getPopupMenuBorderSizeWithOptions (options)
                                                   - 30 - juce::jmax (standard, 16));
    // Division rounded up: a total of 1000 in a room of 300 needs 4 columns, and 900 needs exactly
    // 3. The lower limit of standard + 1 on the room keeps the divisor positive in a very small
    // window.
    const int columns = (total + room - 1) / room;
    // The caller's minimum is only ever raised, so a menu laid out for many columns keeps them.
    if (columns > options.getMinimumNumColumns())
        options = options.withMinimumNumColumns (columns);
    return options;
}

void UixBase::show_popup_menu (const juce::PopupMenu& menu, juce::Component* target, int min_columns)
{
    // Closes open menus first, so that menus do not pile up; this also happens when the seam takes
    // over.
    juce::PopupMenu::dismissAllActiveMenus();

    if (auto& seam = menu_display_seam())
        return seam (menu, target != nullptr ? target : editor, min_columns);

    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    // The menu starts from an empty rectangle at the mouse, with rows one thirtieth of the
    // editor's height, so an editor 900 px high gets rows of 30 px. The deletion check dismisses
    // the menu if the editor is deleted while it is open.
    auto options = juce::PopupMenu::Options()
                       .withTargetScreenArea ({ mouse.x, mouse.y, 0, 0 })
                       .withStandardItemHeight (editor->getHeight() / 30)
                       .withDeletionCheck (*editor)
                       .withMinimumNumColumns (min_columns);

    // Setting a target component also replaces the target area with that component's bounds. That
    // is wanted for a given target; in the other branch the mouse position has to be set again
    // afterwards.
    if (target != nullptr)
        options = options.withTargetComponent (target);
    else
        options = options.withTargetComponent (editor).withTargetScreenArea ({ mouse.x, mouse.y, 0, 0 });

    // The call returns at once and an item's action runs later, so actions must hold copies of
    // what they need, not references to locals of the code that built the menu.
    juce::PopupMenu (menu).showMenuAsync (fit_menu_in (options, menu, *editor));
}

void UixBase::show_popup_menu_at (const juce::PopupMenu& menu, const juce::String& widget_id, int min_columns)
{
    // An empty id opens the menu at the mouse, and so does an id that is not found, after a
    // report.
    show_popup_menu (menu, widget_id.isNotEmpty() ? get_component (widget_id) : nullptr, min_columns);
}

void UixBase::show_bpm_menu (const juce::String& widget_id, const juce::String& sync_id, const juce::String& tempo_id,
                             const juce::String& undo_name, std::function<float (int)> tempo_function)
{
    juce::PopupMenu menu;

    // Offers 20 to 199, which makes 180 items; the 18 columns asked for below give 10 rows each.
    for (int bpm = 20; bpm < 200; ++bpm)
        menu.addItem (juce::String (bpm), [this, bpm, sync_id, tempo_id, undo_name, tempo_function] {
            // Switching sync off and setting the tempo lie in one transaction, so a single undo
            // brings both back. An empty sync id means that there is no sync switch to turn off.
            // tempo_function converts the bpm into the parameter's plain value and must not be
            // empty.
            begin_undo_transaction (undo_name);
            if (sync_id.isNotEmpty() && is_param_on (sync_id))
                set_param_normalized (sync_id, 0.0f);
            set_param_value (tempo_id, tempo_function (bpm));
            end_undo_transaction();
        });

    show_popup_menu_at (menu, widget_id, 18);
}

juce::PopupMenu UixBase::make_sync_rate_menu (std::shared_ptr<PluginParam> param, const juce::String& undo_name, bool short_list)
{
    juce::PopupMenu menu;
    if (param == nullptr)
        return menu;

    for (const auto& division : make_tempo_divisions (short_list))
    {
        // The division is gone once the loop moves on, so its value is copied into the action. The
        // shared pointer keeps the parameter alive for as long as the menu holds the action.
        menu.addItem (division.name, [this, param, undo_name, value = division.cycles_per_bar] {
            begin_undo_transaction (undo_name);
            param->set_value (value);
            end_undo_transaction();
        });

        // The break comes after the marked division, so the next one starts a new column.
        if (division.column_break)
            menu.addColumnBreak();
    }
    return menu;
}

namespace
{
// Name suggestions are cut to this many characters by dropping trailing words.
constexpr int suggested_name_length = 25;

juce::String generate_suggestion (PresetNameGenerator& generator)
{
    return shorten_to_words (generator.generate_name (0.0f), suggested_name_length);
}
} // namespace

juce::PopupMenu UixBase::make_name_suggestion_menu (std::function<void (const juce::String&)> callback)
{
    PresetNameGenerator generator;
    generator.train_on_corpus (preset_name_corpus());

    juce::PopupMenu menu;
    for (int i = 0; i < 15; ++i)
    {
        // The name is made while the menu is built and copied into the action, so the callback
        // receives exactly the text shown. Names are not compared, so two items may be equal.
        const auto name = generate_suggestion (generator);
        menu.addItem (name, [callback, name] {
            if (callback)
                callback (name);
        });
    }
    menu.addSeparator();
    // Declining is an item with an empty action: the menu closes and the callback is not called.
    menu.addItem ("NO, THX, I KEEP THE NAME", [] {});
    return menu;
}

juce::String UixBase::suggest_preset_name()
{
    // The generator is built and trained anew on each call, so this is better called on a user
    // action than repeatedly.
    PresetNameGenerator generator;
    generator.train_on_corpus (preset_name_corpus());
    return generate_suggestion (generator);
}

//==============================================================================
std::function<bool (const juce::File&)>& UixBase::file_opener()
{
    // Shared by the whole process and returned by reference; assigning to it changes how both
    // open_file() and the section helper's reveal_folder reach the desktop.
    static std::function<bool (const juce::File&)> opener = [] (const juce::File& target) {
        // A document the desktop finds no program for is revealed in its folder instead.
        if (target.existsAsFile())
            return DesktopOpener::launch (target.getFullPathName(), [folder = target.getParentDirectory()] (bool opened) {
                if (! opened)
                    DesktopOpener::launch (folder.getFullPathName());
            });
        return DesktopOpener::launch (target.getFullPathName());
    };
    return opener;
}

void UixBase::open_file (const juce::File& file, const juce::String&)
{
    // The check below relies on access() returning 0 when this process may execute the file, so
    // only a nonzero result counts as a document.
    const auto path = file.getFullPathName();

    // Only documents: a folder, a missing file or anything that could run is refused.
    const auto is_document = path.isNotEmpty() && file.existsAsFile() && ::access (path.toRawUTF8(), X_OK) != 0;
    if (! is_document)
    {
        log_static ("open_file refused: " + path);
        return;
    }

    // The folder is tried only if the first call returns false; the error is shown only if both
    // do.
    auto& opener = file_opener();
    if (opener (file) || opener (file.getParentDirectory()))
        return;

    // Nothing on this system opens files: the user learns where it lies and can open it there.
    log_static ("open_file: no desktop opener for " + path);
    show_error ("No " + juce::String (DesktopOpener::program) + " here to open it - the file is " + path);
}

std::function<bool (const juce::String&)>& UixBase::address_opener()
{
    static std::function<bool (const juce::String&)> opener = [] (const juce::String& address) {
        return DesktopOpener::launch (address);
    };
    return opener;
}

void UixBase::open_web_address (const juce::String& address)
{
    // Only a plain https address: no blanks or control characters that a desktop opener might
    // split or act on.
    bool plain = address.startsWithIgnoreCase ("https://") && address.length() > 8 && ! address.containsAnyOf ("\"'<>`\\")
              && juce::URL (address).isWellFormed();

    for (auto c : address)
        plain = plain && c > 0x20 && c != 0x7f;

    if (! plain)
    {
        log_static ("open_web_address refused: '" + address + "'");
        return;
    }

    address_opener() (address);
}

//==============================================================================
TheUixBase::TheUixBase (PluginUi& e, TheModel& m)
    : UixBase (e)
{
    // The given model replaces the one found by the base class, and must do so before
    // make_sections() builds the helper from it.
    model = &m;
    make_sections();
}

TheUixBase::TheUixBase (PluginUi& e)
    : UixBase (e)
{
    make_sections();
}

TheUixBase::~TheUixBase()
{
    // The helper holds a pointer to section_keep_ids and a callback using this page, so it is
    // destroyed before any of the members.
    sections.reset();
}

void TheUixBase::make_sections()
{
    // The helper then stays null, and the section menus and randomising do nothing.
    if (model == nullptr)
        return;

    // Pages switch nothing on when a sub-preset applies: their on-switches are kept instead.
    sections = std::make_unique<SectionHelper> (*model, editor, model->get_param_registry().get_groups(), juce::StringArray());
    // The helper gets the address, not a copy, so ids added later through add_section_keep_ids()
    // are seen without building it again.
    sections->kept_ids = &section_keep_ids;
    sections->random = &page_random();
    // The opener is fetched at each call, so one assigned after this point is used as well.
    sections->reveal_folder = [] (const juce::File& folder) { file_opener() (folder); };
    sections->ask_name = [this] (const juce::String& title, const juce::String& message, const juce::String& suggested,
                                 std::function<void (const juce::String&)> on_name) {
        ask_for_name (title, message, suggested, std::move (on_name));
    };
}

void TheUixBase::add_section_keep_ids (const juce::StringArray& ids)
{
    for (const auto& id : ids)
        section_keep_ids.addIfNotAlreadyThere (id);
}

void TheUixBase::show_section_menu (const juce::String& section, juce::Component* at)
{
    if (sections != nullptr)
        show_popup_menu (sections->create_section_menu (section, section, [] (const juce::String&) {}), at, 1);
}

void TheUixBase::show_section_menu_keeping (const juce::String& section, juce::Component* at, const juce::StringArray& kept_ids)
{
    // These kept ids are handed over for this one menu and are not added to section_keep_ids.
    if (sections != nullptr)
        show_popup_menu (sections->create_section_menu_keeping (section, section, kept_ids, [] (const juce::String&) {}), at, 1);
}

float TheUixBase::randomize_amount()
{
    // The modifier is tested first and so wins over the right button: 0.1 with a modifier,
    // otherwise 0.7 for a right click and 0.3 for a plain one.
    if (is_modifier_key_down())
        return 0.1f;
    return is_right_button_down() ? 0.7f : 0.3f;
}

void TheUixBase::randomize_section (const juce::String& section, const juce::StringArray& excluded_ids)
{
    // The amount depends on the keys and buttons held at this moment, so this has to be called
    // while the click is being handled.
    if (sections != nullptr)
        sections->randomize_section_params (section, 0.2f, randomize_amount(), excluded_ids);
}

} // namespace tessaron

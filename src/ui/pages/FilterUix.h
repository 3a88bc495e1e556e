#pragma once

#include "ui/widgets/uix/UixBase.h"
#include "ui/framework/SharedTicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessaron
{

/** The FILTER tab: filter B's dial following A while linked, the link switching both filters on
    and handing A's cutoff to B on unlink, the cut dial following the cut mode, the grey-outs and
    switch-on groups of the sections, the modal resonator (drop zone, menu of the factory
    resonators, previous and next, name label) and the FIL section's sub-presets, reset and
    hold-to-randomise. It owns no widget: every id comes from the editor's kit. It ticks every
    50 ms on the shared ticker. Message thread only. */
class FilterUix : public TheUixBase, private TickedTimer
{
public:
    explicit FilterUix (PluginUi& editor);
    ~FilterUix() override;

    void link_state() override;
    void link_widgets() override;

    /** B's dial shows and moves A's cutoff while the filters are linked, its own otherwise. */
    void rebind_cutoff_b();
    /** The filters' tracking switch greys while both filters are off. */
    void refresh_tracking();
    /** The cut dial edits the high-pass cutoff in HPF mode, the notch cutoff in NOTCH mode; the
        editor's slider selection is cleared. */
    void rebind_cut_cutoff();

    /** Linking with a filter off switches both on, as the undo step "Link Filter Two". */
    void on_link_clicked();
    /** On the click that unlinks, B takes A's cutoff so its dial does not jump. Only the page's
        own clicks count: a link switched by undo, a preset or the host is not seen. */
    void take_over_cutoff();

    /** The resonator label: the name of the left coefficient set the state holds, upper-cased.
        Reads the state only; the voices are never touched. */
    void refresh_resonator_name();

    /** Trains both resonator channels from the file as the undo step "Set modal resonator
        source" and makes its stem the resonator browser's current name. A file that is not audio
        is logged; an audio file that trains nothing is shown on the message line. Either way
        nothing changes and the answer is false. */
    bool load_resonator_file (const juce::File& file);
    /** Loads the file and, when it loaded, lists its folder in the resonator browser. */
    void load_resonator_and_show (const juce::File& file);
    /** While a training this page started runs, its progress in place of the resonator's name. */
    void show_job_progress();
    bool showing_progress = false;

    enum class Step { previous, next };

    /** Loads the browser's file after (or before) the named one, going on past files that do not
        load for one pass over the list at most, as the model's job; `then` runs when the step has
        ended (at once when none could start), while the page lives. */
    void step_resonator (Step direction, const juce::String& name, std::function<void()> then = nullptr);

    /** Both resonator channels back to the default set, as one undo step. */
    void reset_resonator();

    /** Lists the factory resonators as the model's job, then shows the menu built from them;
        while another job runs, an error line and no menu. */
    void show_resonator_menu();

    /** What the factory "RESONATORS" folder holds; any thread. */
    struct ResonatorListing
    {
        juce::Array<juce::File> audio;   // the audio files lying in the folder itself
        bool folder_holds_files = false; // any file at all
    };
    static ResonatorListing list_resonators (const juce::File& root);

    /** The audio files lying in the factory "RESONATORS" folder, then "OVERTONES"; no item at
        all when the folder holds no file. */
    juce::PopupMenu build_resonator_menu();
    juce::PopupMenu build_resonator_menu (const ResonatorListing& listed);

    void show_filter_menu();

    // The drop zone's three functions.
    static bool is_resonator_drop (const juce::StringArray& files);
    static juce::String resonator_drop_text (const juce::StringArray& files);
    void on_resonator_drop (const juce::StringArray& files);

    /** One tick of the page's timer: the hold-to-randomise of "fil_random". */
    void timerCallback() override;

    bool link_seen = false;
    bool filter_random_held = false;
    /** "fil_random", found when the page links its widgets. */
    juce::Component::SafePointer<juce::Component> filter_random;
    int filter_random_countdown = -1;
};

} // namespace tessaron

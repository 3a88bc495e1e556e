// Costs of the editor's busiest small widgets: the cable view's frame (routing, two flattenings
// and drawing) against its 8 ms period, and draining a full note queue into the note display.

#include "engine/midi/MpeNoteFeed.h"
#include "foundation/app/TheLog.h"
#include "ui/framework/PluginUi.h"
#include "ui/widgets/displays/CableView.h"
#include "ui/widgets/displays/MPEWidget.h"

#include "support/SilentProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace tessaron
{
namespace
{

// Both benchmarks share these objects. Members are built in declaration order, so JUCE is
// initialised before the editor exists and the processor is there for the editor to take;
// destruction runs in reverse, with JUCE shut down last.
struct Gui
{
    juce::ScopedJuceInitialiser_GUI gui;
    test::SilentProcessor processor;
    std::unique_ptr<PluginUi> editor = std::make_unique<PluginUi> (processor);
    juce::Component master;
};

// The static is built on the first call and kept until the process exits, so building the editor
// falls outside the timed loops.
Gui& gui()
{
    static Gui instance;
    return instance;
}

/** 30 targets, half of them on a hidden tab reached through one of three tab buttons. */
void BM_CableViewFrameWithThirtyTargets (benchmark::State& state)
{
    auto& g = gui();
    auto& master = g.master;
    master.setName ("ogl_master");
    master.setBounds (0, 0, 1080, 800);
    // The benchmark library may call this function several times while it settles on an iteration
    // count, and the shared master stays registered between calls.
    if (g.editor->kit->find_component ("ogl_master") == nullptr)
        g.editor->kit->add_component ("ogl_master", &master, false);

    juce::Component anchor, tab, page;
    anchor.setBounds (500, 380, 60, 60);
    master.addAndMakeVisible (anchor);
    tab.setName ("fx1_tab");
    tab.setBounds (0, 500, 1080, 300);
    // addChildComponent leaves the tab invisible, so the page and its targets are not showing
    // although they are visible themselves.
    master.addChildComponent (tab);
    page.setName ("fx_page");
    page.setBounds (0, 0, 1080, 300);
    tab.addAndMakeVisible (page);

    std::vector<std::unique_ptr<juce::Component>> owned;
    CableView view (g.editor.get());
    view.setBounds (master.getLocalBounds());
    view.anchor = &anchor;

    for (int i = 0; i < 3; ++i)
    {
        owned.push_back (std::make_unique<juce::Component>());
        owned.back()->setBounds (40 + 100 * i, 20, 80, 24);
        master.addAndMakeVisible (*owned.back());
        // The keys come out as "fx1_tab", "tab1" and "tab2"; only the first is the name of the
        // hidden tab.
        view.proxies[i == 0 ? "fx1_tab" : "tab" + juce::String (i)] = owned.back().get();
    }

    for (int i = 0; i < 30; ++i)
    {
        owned.push_back (std::make_unique<juce::Component>());
        auto& c = *owned.back();
        // Ten columns by three rows: i = 23 lands at x 330, y 320. Even indices go on the master,
        // odd ones on the hidden page.
        c.setBounds (30 + (i % 10) * 100, 60 + (i / 10) * 130, 70, 50);
        (i % 2 == 0 ? master : page).addAndMakeVisible (c);
        view.targets.push_back (&c);
    }

    juce::Image image (juce::Image::ARGB, 1080, 800, true);
    for (auto _ : state)
    {
        juce::Graphics gr (image);
        view.paint (gr);
        ++view.tick;
        benchmark::ClobberMemory();
    }

    view.close();
    // The master outlives this call, so it must not keep the local components as children.
    master.removeAllChildren();
}

/** A full queue of 2047 note changes taken by the display in one drain. */
void BM_MpeDisplayDrainsAFullQueue (benchmark::State& state)
{
    auto& g = gui();
    MpeNoteFeed feed;
    MPEWidget widget (g.editor.get(), &feed);
    widget.style = "classic";
    widget.setBounds (0, 0, 1000, 80);

    for (auto _ : state)
    {
        // Each iteration needs the queue filled again, and that work is kept out of the measured
        // time.
        state.PauseTiming();
        for (int i = 0; i < MpeNoteFeed::max_waiting; ++i)
        {
            juce::MPENote n;
            n.noteID = (juce::uint16) (i % 24);
            n.midiChannel = 2;
            n.initialNote = (juce::uint8) (40 + i % 24);
            n.keyState = juce::MPENote::keyDown;
            // The first 24 pushes add ids 0 to 23; later ones change those same notes, so i = 25
            // changes id 1, note 41.
            feed.push (i < 24 ? MpeNoteEvent::added : MpeNoteEvent::changed, n);
        }
        state.ResumeTiming();
        widget.update_notes();
    }
}

BENCHMARK (BM_CableViewFrameWithThirtyTargets)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_MpeDisplayDrainsAFullQueue)->Unit (benchmark::kMicrosecond);

} // namespace
} // namespace tessaron

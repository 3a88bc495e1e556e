// A process of its own that installs the packs of the Downloads folder as an instance starting up
// does. The pack cases start several at once over the same folders, as a host that runs each
// plug-in in a process of its own does when it opens a project.
//   tessaron-test-autoinstall READY_FILE GO_FILE
// It writes READY_FILE, waits until GO_FILE exists (so that the processes begin together), then
// installs; the exit status is 0 when the installation reported success.

#include "presets/Packs.h"

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File ready (juce::String::fromUTF8 (argv[1]));
    const juce::File go (juce::String::fromUTF8 (argv[2]));

    if (! ready.replaceWithText ("ready"))
        return 2;

    for (int waited = 0; ! go.exists(); ++waited)
    {
        if (waited > 20000)
            return 3;

        juce::Thread::sleep (1);
    }

    return tessaron::autoinstall_packs() ? 0 : 1;
}

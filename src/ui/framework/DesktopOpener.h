#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tessaron
{

/** The desktop's opener ("xdg-open") run on one path or address: found on PATH, started without a
    shell (the target is its one argument) and reaped. A child that has ended stays a zombie in the
    host's process until its parent collects it; the editor's tick collects the openers that have
    ended and tells each caller how its opener ended. Message thread only. */
class DesktopOpener
{
public:
    static constexpr const char* program = "xdg-open";

    /** The opener's executable on PATH; an empty file where the system has none. */
    static juce::File find();

    /** Starts the opener on the target. False when there is no opener or it could not be
        started; otherwise on_end runs on a later reap with whether it ended with success. */
    static bool launch (const juce::String& target, std::function<void (bool succeeded)> on_end = {});

    /** Collects every opener that has ended and runs its handler; those still running wait for
        a later call. */
    static void reap_ended();

    /** Openers started and not yet collected. */
    static int running();
};

} // namespace tessaron

#pragma once

#include <juce_core/juce_core.h>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

namespace tessaron::host
{

/** Under AddressSanitizer only: keeps Mesa's software driver loaded for the life of the process.
    Mesa unloads its driver once the last display that used it closes; the blocks the driver keeps
    through its own globals then have nothing left pointing at them, and the leak check at exit
    reports them from an unknown module, which no suppression can name. Kept loaded, those
    references stay where they are, and a block the driver really lost is still reported. Call it
    first thing in main() of a program that may draw with OpenGL; elsewhere it does nothing. */
inline void keep_software_gl_driver_loaded_for_leak_checks()
{
#if defined(__SANITIZE_ADDRESS__)
    const auto folder = juce::SystemStats::getEnvironmentVariable ("LIBGL_DRIVERS_PATH", "/usr/lib/x86_64-linux-gnu/dri");
    const auto driver = juce::File (folder).getChildFile ("swrast_dri.so");
    if (driver.existsAsFile())
        dlopen (driver.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
#endif
}

} // namespace tessaron::host

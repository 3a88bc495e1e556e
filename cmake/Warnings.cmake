# Warnings for the system's own code. JUCE's headers come in as system headers and stay quiet.
function(tessaron_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unknown-pragmas)
endfunction()

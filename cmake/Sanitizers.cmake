if(ASAN AND TSAN)
    message(FATAL_ERROR "ASAN and TSAN cannot be combined: configure one build tree for each")
endif()

# ASAN=ON instruments everything, JUCE included, so that a fault inside a callback is caught too.
# Undefined behaviour is reported as recoverable so that the few reports inside the framework's own
# code can be suppressed (tests/sanitizers/ubsan.supp); scripts/test.sh still halts on any other.
if(ASAN)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# TSAN=ON instruments everything too, so that the framework's own locks and atomics are seen and
# a race through them is told apart from a hand-over that is really guarded.
if(TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# ASAN=ON instruments everything, JUCE included, so that a fault inside a callback is caught too.
if(ASAN)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

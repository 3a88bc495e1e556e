# A faster linker where the machine has one: every test suite, tool and benchmark links the whole
# system and the framework, with debug information, and the default linker spends most of a
# rebuild's time there. mold first, then lld; the default one otherwise.
include(CheckLinkerFlag)
foreach(linker IN ITEMS mold lld)
    find_program(TESSARON_LD_${linker} "ld.${linker}")
    if(TESSARON_LD_${linker})
        check_linker_flag(CXX "-fuse-ld=${linker}" TESSARON_LINKER_${linker}_WORKS)
        if(TESSARON_LINKER_${linker}_WORKS)
            add_link_options("-fuse-ld=${linker}")
            message(STATUS "Linker: ${linker}")
            break()
        endif()
    endif()
endforeach()

option(TESSARON_UNITY "Compile the sources of each library and test suite in batches" ON)

# Unity builds: a target's sources compiled in batches of BATCH files, each batch one translation
# unit, so that the headers they share are parsed and their inline code generated once per batch.
#
# The few sources that include the X Window System's or GLX's C headers are compiled alone: those
# headers define macros (None, Bool, Status, Success, ...) that would rewrite the code of every
# file batched after them. They are the narrow doors through which the rest reaches X, and they
# name their own order of headers (no precompiled header goes before theirs).
function(tessaron_unity_build target batch)
    if(TESSARON_UNITY)
        # TESSARON_UNITY_BATCH_SIZE=0 puts each target's sources into one unit: a name that two
        # files of a target both define at file scope then fails to compile whichever batches
        # they fall in.
        if(DEFINED TESSARON_UNITY_BATCH_SIZE)
            set(batch ${TESSARON_UNITY_BATCH_SIZE})
        endif()
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${batch})
        # A source batched into a unit is an included file to the compiler, which then warns of
        # every class deriving from a type in the file's anonymous namespace (a fixture, say): in a
        # header that would be an error of linkage, in a source compiled once it is what the
        # anonymous namespace is for.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        get_filename_component(source "${source}" ABSOLUTE)
        if(source MATCHES "\\.cpp$" AND EXISTS "${source}")
            file(STRINGS "${source}" x_headers REGEX "^[ \t]*#[ \t]*include[ \t]*<(X11|GL)/")
            if(x_headers)
                set_source_files_properties("${source}" PROPERTIES
                    SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endif()
    endforeach()
endfunction()

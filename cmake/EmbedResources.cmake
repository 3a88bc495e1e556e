# Embeds files into a target as a table of (name, bytes, size).
#
# tessaron_embed_resources(<target> FOLDER <dir> HEADER <include> NAMESPACE <ns> [EXTRA <name> <path> ...])
#   The table is `<ns>::table`, declared in the header the target's sources include. Every file of FOLDER becomes a resource named after its file name with each "." turned into
#   "_" ("trash.png" is "trash_png"); EXTRA adds files from elsewhere (installed packages) under
#   names of our own. The table is regenerated when a file is added, removed or changed.
function(tessaron_embed_resources target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "FOLDER;HEADER;NAMESPACE" "EXTRA")
    file(GLOB resource_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ARG_FOLDER}/*")
    list(SORT resource_files)

    set(entries "")
    set(depends "")
    foreach(path IN LISTS resource_files)
        get_filename_component(file_name "${path}" NAME)
        string(REPLACE "." "_" name "${file_name}")
        list(APPEND entries "${name}=${path}")
        list(APPEND depends "${path}")
    endforeach()

    list(LENGTH ARG_EXTRA extra_count)
    set(i 0)
    while(i LESS extra_count)
        list(GET ARG_EXTRA ${i} name)
        math(EXPR j "${i} + 1")
        list(GET ARG_EXTRA ${j} path)
        list(APPEND entries "${name}=${path}")
        list(APPEND depends "${path}")
        math(EXPR i "${i} + 2")
    endwhile()

    set(output "${CMAKE_CURRENT_BINARY_DIR}/generated/${target}_resources.cpp")
    string(REPLACE ";" "|" entries_arg "${entries}")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${output}" "-DENTRIES=${entries_arg}"
                "-DHEADER=${ARG_HEADER}" "-DNAMESPACE=${ARG_NAMESPACE}"
                -P "${PROJECT_SOURCE_DIR}/cmake/GenerateResources.cmake"
        DEPENDS ${depends} "${PROJECT_SOURCE_DIR}/cmake/GenerateResources.cmake"
        COMMENT "Embedding the resources of ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE "${output}")
endfunction()

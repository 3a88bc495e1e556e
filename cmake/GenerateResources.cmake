# Run with cmake -P at build time: writes one C++ source holding every embedded resource.
#   -DOUTPUT=<file.cpp> -DENTRIES=<name=path;name=path;...> -DHEADER=<include> -DNAMESPACE=<ns>
# The table is `NAMESPACE::table` of `NAMESPACE::table_size` entries, declared in HEADER.
# Each resource's bytes are followed by one zero byte that its size does not count, so text
# resources can also be read as C strings.
if(NOT OUTPUT)
    message(FATAL_ERROR "GenerateResources: OUTPUT is required")
endif()

set(body "// Generated at build time from the resource files; do not edit.\n")
if(NOT HEADER OR NOT NAMESPACE)
    message(FATAL_ERROR "GenerateResources: HEADER and NAMESPACE are required")
endif()
string(APPEND body "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE}\n{\n")
set(table "")
set(index 0)
string(REPLACE "|" ";" ENTRIES "${ENTRIES}")
foreach(entry IN LISTS ENTRIES)
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} name)
    math(EXPR path_start "${eq} + 1")
    string(SUBSTRING "${entry}" ${path_start} -1 path)
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "GenerateResources: resource file '${path}' is missing")
    endif()
    file(SIZE "${path}" size)
    file(READ "${path}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
    string(REGEX REPLACE "((0x..,){32})" "\\1\n" hex "${hex}")
    string(APPEND body "static const unsigned char resource_${index}[] = {\n${hex}0x00 };\n\n")
    string(APPEND table "    { \"${name}\", resource_${index}, ${size} },\n")
    math(EXPR index "${index} + 1")
endforeach()

# A closing empty entry keeps the array valid when no file is embedded.
string(APPEND body "const EmbeddedResource table[] = {\n${table}    { nullptr, nullptr, 0 },\n};\n\nconst int table_size = ${index};\n\n}\n")

# Rewritten only when the text changes, so an unchanged set does not recompile.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" previous)
    if(previous STREQUAL body)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${body}")

# Run with cmake -P after the bundle is linked: joins text files into one notices file.
#   -DOUTPUT=<file> -DINPUTS=<file|file|...>
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(text "")
foreach(input IN LISTS INPUTS)
    if(NOT EXISTS "${input}")
        message(FATAL_ERROR "WriteNotices: '${input}' is missing")
    endif()
    file(READ "${input}" part)
    string(APPEND text "${part}")
endforeach()
file(WRITE "${OUTPUT}" "${text}")

# The same machine often builds again, and often from another clone of the repository: let ccache
# answer for unchanged translation units. Paths under the repository are hashed relative to the
# build folder and the working folder itself is not hashed, so a clone in another folder finds what
# this one put in the cache. Precompiled headers are cached too (ccache hashes the .gch they read).
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(TESSARON_CCACHE_LAUNCHER
        "${CMAKE_COMMAND}" -E env
        "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}"
        "CCACHE_NOHASHDIR=1"
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "${CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${TESSARON_CCACHE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${TESSARON_CCACHE_LAUNCHER})
endif()

# Debug information and __FILE__ name the repository's files relative to its root, so that the
# objects of two clones are the same (and a debugger started at the root finds the sources).
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")

# The plug-in target and the one compiled copy of JUCE.
#
# juce_add_plugin makes a static "shared code" target (Tessaron) into which JUCE's modules are
# compiled. Every other target (the system's libraries, tests, tools, benchmarks) links that same
# archive and takes its include paths and definitions through the interface target tessaron_juce,
# so JUCE is compiled exactly once per build tree.

juce_add_plugin(Tessaron
    COMPANY_NAME "Quorvale"
    PRODUCT_NAME "Tessaron"
    VERSION "${PROJECT_VERSION}"
    FORMATS VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    PLUGIN_MANUFACTURER_CODE Qrvl
    PLUGIN_CODE Tssr
    VST3_CATEGORIES Instrument Synth
    BUNDLE_ID "com.quorvale.tessaron")

target_link_libraries(Tessaron
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_opengl
        juce::juce_gui_extra
        juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions(Tessaron
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        # The render tool and the end-to-end tests load the bundle the way a host does.
        JUCE_PLUGINHOST_VST3=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_USE_MP3AUDIOFORMAT=1)

# Debian's JUCE uses the system's codecs and image libraries: whoever links JUCE links them too.
pkg_check_modules(TESSARON_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    flac vorbisenc vorbisfile vorbis ogg libpng libjpeg zlib)

add_library(tessaron_juce INTERFACE)
target_include_directories(tessaron_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:Tessaron,INCLUDE_DIRECTORIES>)
target_compile_definitions(tessaron_juce INTERFACE
    $<TARGET_PROPERTY:Tessaron,COMPILE_DEFINITIONS>)
target_link_libraries(tessaron_juce INTERFACE
    Tessaron
    PkgConfig::TESSARON_SYSTEM_CODECS)
target_link_libraries(Tessaron PRIVATE PkgConfig::TESSARON_SYSTEM_CODECS)

# The bundle exports its entry points only (cmake/BundleExports.map). Hidden visibility alone
# leaves the standard library's template instances, which its headers declare visible, in the
# dynamic symbol table.
set(TESSARON_BUNDLE_EXPORTS "${CMAKE_CURRENT_LIST_DIR}/BundleExports.map")
target_link_options(Tessaron_VST3 PRIVATE "LINKER:--version-script=${TESSARON_BUNDLE_EXPORTS}")
set_property(TARGET Tessaron_VST3 APPEND PROPERTY LINK_DEPENDS "${TESSARON_BUNDLE_EXPORTS}")

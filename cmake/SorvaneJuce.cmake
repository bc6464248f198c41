# JUCE from Debian's juce-modules-source, compiled once into one static
# library that the plug-in, the standalone program and every test link.
# Debian's JUCE is de-vendored: the codec and image libraries come from the
# system through pkg-config. JUCE's own MP3 decoder is left out: it writes
# past its arrays on some damaged files, and the processor reads MP3 through
# libmpg123 instead (processor/Mpg123AudioFormat).
find_package(JUCE 7.0.5 CONFIG REQUIRED)

pkg_check_modules(JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg zlib libpng libjpeg)

add_library(sorvane_juce STATIC)

target_link_libraries(sorvane_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_audio_basics
        juce::juce_dsp
        juce::juce_gui_extra
        juce::juce_gui_basics
        juce::juce_graphics
        juce::juce_events
        juce::juce_data_structures
        juce::juce_core
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::JUCE_SYSTEM_LIBS)

target_compile_definitions(sorvane_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_ALSA=1
        JUCE_JACK=1
        JUCE_JACK_CLIENT_NAME="Sorvane"
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Consumers need the module headers and the same configuration macros.
target_include_directories(sorvane_juce INTERFACE
    $<TARGET_PROPERTY:sorvane_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(sorvane_juce INTERFACE
    $<TARGET_PROPERTY:sorvane_juce,COMPILE_DEFINITIONS>)
set_target_properties(sorvane_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# JUCE's FLAC reader left-shifts negative samples (defined by every compiler
# we use, and by C++20); the sanitizer build must not abort on library code
# that reads a perfectly good FLAC file.
if(SORVANE_SANITIZE OR SORVANE_FUZZ)
    target_compile_options(sorvane_juce PRIVATE -fno-sanitize=shift-base)
endif()

# Release builds compile JUCE's assertions out. In the sanitizer build they
# are logged instead ("JUCE Assertion failure in ..."), and the editor tests
# fail a test during which one was logged.
if(SORVANE_SANITIZE)
    target_compile_definitions(sorvane_juce PUBLIC JUCE_LOG_ASSERTIONS=1)
endif()

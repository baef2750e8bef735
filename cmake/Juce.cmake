# JUCE is compiled once, into one static library; every other target sees its headers
# and definitions through that library's usage requirements.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ME_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(ME_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(ME_CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(X11 REQUIRED)
find_package(Threads REQUIRED)

add_library(me_juce STATIC)
target_link_libraries(me_juce
    PRIVATE
        juce::juce_core
        juce::juce_cryptography
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
    PUBLIC
        # Debian's JUCE uses the system codecs; without these the plug-in fails to load.
        jpeg png z
        PkgConfig::ME_FREETYPE PkgConfig::ME_FONTCONFIG PkgConfig::ME_CURL
        X11::X11 X11::Xext
        Threads::Threads ${CMAKE_DL_LIBS} rt)
target_compile_definitions(me_juce
    PUBLIC
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_STANDALONE_APPLICATION=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
    INTERFACE
        $<TARGET_PROPERTY:me_juce,COMPILE_DEFINITIONS>)
# Third-party code: its warnings are not ours to fix.
target_compile_options(me_juce PRIVATE -w)
target_include_directories(me_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:me_juce,INCLUDE_DIRECTORIES>)

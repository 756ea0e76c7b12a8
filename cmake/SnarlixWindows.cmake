# The Windows x64 delivery, cross-built with MinGW-w64
# (scripts/build-windows.sh, cmake/MinGW-w64-x86_64.cmake).

# Debian's JUCE uses the system's image codecs: static MinGW builds of
# libpng and libjpeg (made by the build script in SNARLIX_MINGW_PREFIX)
# and Debian's MinGW zlib.
find_library(SNARLIX_MINGW_PNG NAMES libpng16.a libpng.a REQUIRED)
find_library(SNARLIX_MINGW_JPEG NAMES libjpeg.a REQUIRED)
find_library(SNARLIX_MINGW_ZLIB NAMES libz.a REQUIRED)
find_path(SNARLIX_MINGW_CODEC_INCLUDE NAMES png.h jpeglib.h jpegint.h REQUIRED)
target_include_directories(Snarlix SYSTEM PUBLIC "${SNARLIX_MINGW_CODEC_INCLUDE}")
target_link_libraries(Snarlix PUBLIC
    "${SNARLIX_MINGW_PNG}" "${SNARLIX_MINGW_JPEG}" "${SNARLIX_MINGW_ZLIB}")

# The plug-in reads no FLAC or Ogg; without the libraries the renderer
# reads and writes WAV and AIFF on Windows.
target_compile_definitions(Snarlix PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)

# The standard application manifest that an MSVC link would embed: run as
# the invoker, with the version 6 common controls. A DLL's manifest is
# resource 2 of type RT_MANIFEST (24).
set(SNARLIX_MANIFEST_RC "${CMAKE_CURRENT_BINARY_DIR}/SnarlixManifest.rc")
# Written only when its text changes, so that a new configure run does not
# relink the DLL.
file(CONFIGURE OUTPUT "${SNARLIX_MANIFEST_RC}"
    CONTENT "2 24 \"${CMAKE_CURRENT_LIST_DIR}/windows/Snarlix.manifest\"\n")
target_sources(Snarlix_VST3 PRIVATE "${SNARLIX_MANIFEST_RC}")
# A program's manifest is resource 1: the Standalone and the renderer run as
# the invoker (no elevation guessed from the name), on every Windows from 7
# without compatibility shims, with the version 6 common controls.
set(SNARLIX_APP_MANIFEST "${CMAKE_CURRENT_LIST_DIR}/windows/SnarlixApp.manifest")
set(SNARLIX_APP_MANIFEST_RC "${CMAKE_CURRENT_BINARY_DIR}/SnarlixAppManifest.rc")
file(CONFIGURE OUTPUT "${SNARLIX_APP_MANIFEST_RC}" CONTENT "1 24 \"${SNARLIX_APP_MANIFEST}\"\n")
set_source_files_properties("${SNARLIX_APP_MANIFEST_RC}" PROPERTIES OBJECT_DEPENDS "${SNARLIX_APP_MANIFEST}")
target_sources(Snarlix_Standalone PRIVATE "${SNARLIX_APP_MANIFEST_RC}")

# This JUCE gives only the Standalone its version resource; the VST3 DLL
# gets the same one, made by the same tool from the plug-in's settings.
get_target_property(SNARLIX_JUCE_CODE_DIR Snarlix JUCE_GENERATED_SOURCES_DIRECTORY)
set(SNARLIX_VST3_VERSION_RC "${SNARLIX_JUCE_CODE_DIR}/vst3-version.rc")
add_custom_command(OUTPUT "${SNARLIX_VST3_VERSION_RC}"
    COMMAND juce::juceaide rcfile "$<TARGET_PROPERTY:Snarlix,JUCE_INFO_FILE>" "${SNARLIX_VST3_VERSION_RC}"
    VERBATIM)
target_sources(Snarlix_VST3 PRIVATE "${SNARLIX_VST3_VERSION_RC}")

# JUCE's Windows windows are compiled from a copy of its windowing code with
# the patches/win32-windowing-*.patch corrections applied (each says why).
include(SnarlixPatchedWrapper)
snarlix_use_patched_module_file(
    MODULE juce_gui_basics
    SOURCE native/juce_win32_Windowing.cpp
    PREFIX win32-windowing
    COPY_DIR "${CMAKE_BINARY_DIR}/win32-windowing")

# The installer and the portable zip.
include(SnarlixWindowsPackage)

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

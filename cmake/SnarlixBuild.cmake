# Build-wide settings shared by the plug-in, its tests and its tools.

# JUCE takes minutes to compile and CI starts from a fresh clone: reuse
# earlier object files whenever ccache is installed.
find_program(SNARLIX_CCACHE ccache)
if(SNARLIX_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${SNARLIX_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${SNARLIX_CCACHE}")
endif()

# Static libraries linked into the plug-in's shared objects must be PIC.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Debian's JUCE is unbundled: the image and audio codecs come from the
# system and have to be linked explicitly, or the plug-in fails to link.
if(UNIX AND NOT APPLE)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SNARLIX_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
        libpng libjpeg zlib flac vorbis vorbisenc vorbisfile ogg)
endif()

# The fuzz engine's output is defined to the bit: every single-precision
# operation rounded in the written order. A fused multiply-add or any
# fast-math reassociation changes the last bits, so contraction is off and
# fast-math is never allowed, for the plug-in and everything that links it.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(SNARLIX_EXACT_MATH_FLAGS -ffp-contract=off -fno-fast-math)
elseif(MSVC)
    set(SNARLIX_EXACT_MATH_FLAGS /fp:precise)
endif()

# Tests, tools and benchmarks link the plug-in's shared-code library, which
# already holds the compiled JUCE modules, and take its include paths and
# definitions so nothing is compiled twice.
function(snarlix_use_plugin_code target)
    target_link_libraries(${target} PRIVATE Snarlix)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:Snarlix,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:Snarlix,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE ${SNARLIX_EXACT_MATH_FLAGS})
endfunction()

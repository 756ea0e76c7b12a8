# Build-wide settings shared by the plug-in, its tests and its tools.

# JUCE takes minutes to compile and CI starts from a fresh clone: reuse
# earlier object files whenever ccache is installed.
# Paths are hashed relative to the source tree, so a fresh clone in another
# folder (as CI makes) still hits the cache, debug builds included.
find_program(SNARLIX_CCACHE ccache)
if(SNARLIX_CCACHE)
    set(SNARLIX_CCACHE_LAUNCHER "${CMAKE_COMMAND}" -E env
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1 "${SNARLIX_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${SNARLIX_CCACHE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${SNARLIX_CCACHE_LAUNCHER})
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

# --- Sanitizer and fuzzing builds (scripts/sanitize.sh, scripts/fuzz.sh) ---
# The flags go on every target, compile and link alike, so JUCE's modules,
# the plug-in and the tests are instrumented together and no uninstrumented
# copy of the code hides a fault. None of them touches the floating-point
# model: -ffp-contract=off and -fno-fast-math above still hold.
set(SNARLIX_SANITIZE "" CACHE STRING
    "Instrument the whole build: address (ASan + UBSan) or thread (TSan)")
set_property(CACHE SNARLIX_SANITIZE PROPERTY STRINGS "" address thread)
option(SNARLIX_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang; implies address)" OFF)

if(SNARLIX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "SNARLIX_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(SNARLIX_SANITIZE STREQUAL "")
        set(SNARLIX_SANITIZE address)
    endif()
endif()

if(SNARLIX_SANITIZE STREQUAL "address")
    # UBSan stays recoverable so that its suppressions file can name a
    # framework internal; the scripts make every other report fatal
    # (UBSAN_OPTIONS=halt_on_error=1).
    set(SNARLIX_SANITIZER_FLAGS -fsanitize=address,undefined)
elseif(SNARLIX_SANITIZE STREQUAL "thread")
    set(SNARLIX_SANITIZER_FLAGS -fsanitize=thread)
elseif(NOT SNARLIX_SANITIZE STREQUAL "")
    message(FATAL_ERROR "SNARLIX_SANITIZE must be empty, address or thread, not '${SNARLIX_SANITIZE}'")
endif()

if(SNARLIX_SANITIZE STREQUAL "thread" AND SNARLIX_FUZZ)
    message(FATAL_ERROR "SNARLIX_FUZZ goes with the address sanitizer only")
endif()

if(SNARLIX_SANITIZER_FLAGS)
    # Coverage hooks for libFuzzer in everything; the fuzzer's own main and
    # driver are linked into the fuzz executables only (fuzz/CMakeLists.txt).
    if(SNARLIX_FUZZ)
        list(APPEND SNARLIX_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
    endif()
    add_compile_options(${SNARLIX_SANITIZER_FLAGS} -fno-omit-frame-pointer -g)
    add_link_options(${SNARLIX_SANITIZER_FLAGS})
endif()

# JUCE's assertions, compiled in and fatal (scripts/sanitize.sh). A failed
# jassert normally prints a line and carries on outside a debugger, so a
# test could pass over one; here it aborts the process instead, whether it
# fails in a test program, in the renderer or inside a built VST3 or LV2
# that a test loads, and the sanitizer prints where it happened. The
# assertions come with JUCE's debug mode at any optimisation level. The
# version banner that this mode prints at start-up is left out, so the
# tools' standard error reads as in a release build.
option(SNARLIX_FATAL_ASSERTIONS "Compile JUCE's assertions in and abort on any that fails" OFF)
if(SNARLIX_FATAL_ASSERTIONS)
    add_compile_definitions(JUCE_FORCE_DEBUG=1 JUCE_DISABLE_JUCE_VERSION_PRINTING=1
        "JUCE_LOG_CURRENT_ASSERTION=juce::logAssertion(__FILE__,__LINE__),std::abort()")
endif()

# --- Warnings are errors in our own code ------------------------------------
# JUCE's recommended warnings apply to every target that links the plug-in's
# code; a warning in a file of ours fails the build, while JUCE's own module
# files (compiled into the same targets, and outside this tree) keep theirs
# as warnings. Called once at the end of the top CMakeLists.txt, so every
# target of every folder is covered, including ones added later.
option(SNARLIX_WARNINGS_AS_ERRORS "Fail the build on a warning in the project's own sources" ON)

function(snarlix_collect_targets dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        snarlix_collect_targets("${sub}" more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(snarlix_warnings_as_errors_in_own_sources)
    if(NOT SNARLIX_WARNINGS_AS_ERRORS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        return()
    endif()
    snarlix_collect_targets("${PROJECT_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        set(own "")
        foreach(source IN LISTS sources)
            if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(c|cc|cpp|cxx)$")
                continue()
            endif()
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
            string(FIND "${path}" "${PROJECT_SOURCE_DIR}/" in_tree)
            string(FIND "${path}" "${PROJECT_BINARY_DIR}/" in_build)
            if(in_tree EQUAL 0 AND NOT in_build EQUAL 0)
                list(APPEND own "${path}")
            endif()
        endforeach()
        if(own)
            set_property(SOURCE ${own} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Werror)
        endif()
    endforeach()
endfunction()

# Every correction we make to JUCE 7.0.5 is a patch in patches/ at the top of
# the tree, applied here one way: a file of JUCE's is compiled from a copy in
# our build tree with every patch of its PREFIX applied in name order
# (Debian's JUCE in /usr stays as shipped; everything else keeps JUCE's own
# sources). Each patch starts with a "Why:" line.
#
#   snarlix_patched_copy (SOURCE    LV2/juce_LV2TurtleDumpProgram.cpp
#                         PREFIX    lv2-helper
#                         COPY_DIR  <folder in the build tree>
#                         OUTPUT    <variable that receives the copy's path>
#                         [MODULE   juce_audio_plugin_client])
#
#   snarlix_use_patched_wrapper (WRAPPER_TARGET  juce_audio_plugin_client_VST3
#                                STOCK_ENTRY     juce_audio_plugin_client_VST3.cpp
#                                SOURCE          VST3/juce_VST3_Wrapper.cpp
#                                PREFIX          vst3-wrapper
#                                COPY_DIR        <folder in the build tree>)
#
#   snarlix_use_patched_module_file (MODULE    juce_gui_basics
#                                    SOURCE    native/juce_win32_Windowing.cpp
#                                    PREFIX    win32-windowing
#                                    COPY_DIR  <folder in the build tree>)
#
# SOURCE is relative to the module (juce_audio_plugin_client unless MODULE
# says otherwise); PREFIX picks the patches patches/PREFIX-*.patch. A format
# wrapper's STOCK_ENTRY is the module file its wrapper target compiles,
# which the copy replaces. A patched module file is reached through a copy
# of the module's own .cpp that includes the patched copy in its place.
find_program(SNARLIX_PATCH_TOOL patch)

function(snarlix_patched_copy)
    cmake_parse_arguments(arg "" "SOURCE;PREFIX;COPY_DIR;OUTPUT;MODULE" "" ${ARGN})
    if(NOT SNARLIX_PATCH_TOOL)
        message(FATAL_ERROR "Building the plug-in needs the 'patch' program (Debian package patch)")
    endif()
    if(NOT arg_MODULE)
        set(arg_MODULE juce_audio_plugin_client)
    endif()

    get_target_property(modules juce::${arg_MODULE} INTERFACE_JUCE_MODULE_PATH)
    set(module "${modules}/${arg_MODULE}")
    set(source "${module}/${arg_SOURCE}")
    get_filename_component(name "${source}" NAME)
    file(GLOB patches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/patches/${arg_PREFIX}-*.patch")
    list(SORT patches)
    if(NOT patches)
        message(FATAL_ERROR "No patches/${arg_PREFIX}-*.patch to apply to ${source}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}" ${patches})

    # JUCE's files have CRLF line ends; the patches are kept with LF ones.
    # The copy lives outside JUCE's tree, so includes of the module's own
    # utility headers ("../utility/...") are written as module paths, which
    # resolve to the same files through the module include directory.
    file(READ "${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REGEX REPLACE "#include \"\\.\\./utility/([^\"]+)\""
        "#include <juce_audio_plugin_client/utility/\\1>" text "${text}")
    if(text MATCHES "#include \"\\.\\./")
        message(FATAL_ERROR "${source} includes a relative path outside utility/ that the copy in "
            "${arg_COPY_DIR} cannot reach; cmake/SnarlixPatchedWrapper.cmake needs redoing")
    endif()
    file(WRITE "${arg_COPY_DIR}/patched.tmp" "${text}")
    foreach(patch IN LISTS patches)
        execute_process(
            COMMAND "${SNARLIX_PATCH_TOOL}" --batch --forward --reject-file=- --no-backup-if-mismatch
                    --input "${patch}" "${arg_COPY_DIR}/patched.tmp"
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            message(FATAL_ERROR "${patch} does not apply to ${source}; this JUCE's file differs "
                "from 7.0.5 and the patch needs redoing:\n${patch_output}")
        endif()
    endforeach()
    # Copied only when it changed, so a new configure does not rebuild the format.
    configure_file("${arg_COPY_DIR}/patched.tmp" "${arg_COPY_DIR}/${name}" COPYONLY)
    set(${arg_OUTPUT} "${arg_COPY_DIR}/${name}" PARENT_SCOPE)
endfunction()

# In TARGET's INTERFACE_SOURCES, puts COPY where STOCK was.
function(_snarlix_swap_interface_source target stock copy)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(FIND sources "${stock}" stock_index)
    if(stock_index EQUAL -1)
        message(FATAL_ERROR "${target} does not list ${stock}")
    endif()
    list(REMOVE_AT sources ${stock_index})
    list(APPEND sources "${copy}")
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${sources})
endfunction()

function(snarlix_use_patched_wrapper)
    cmake_parse_arguments(arg "" "WRAPPER_TARGET;STOCK_ENTRY;SOURCE;PREFIX;COPY_DIR" "" ${ARGN})
    snarlix_patched_copy(SOURCE "${arg_SOURCE}" PREFIX "${arg_PREFIX}" COPY_DIR "${arg_COPY_DIR}" OUTPUT copy)

    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    _snarlix_swap_interface_source(${arg_WRAPPER_TARGET}
        "${modules}/juce_audio_plugin_client/${arg_STOCK_ENTRY}" "${copy}")
endfunction()

function(snarlix_use_patched_module_file)
    cmake_parse_arguments(arg "" "MODULE;SOURCE;PREFIX;COPY_DIR" "" ${ARGN})
    snarlix_patched_copy(MODULE "${arg_MODULE}" SOURCE "${arg_SOURCE}" PREFIX "${arg_PREFIX}"
        COPY_DIR "${arg_COPY_DIR}" OUTPUT copy)

    get_target_property(modules juce::${arg_MODULE} INTERFACE_JUCE_MODULE_PATH)
    set(module "${modules}/${arg_MODULE}")
    set(entry "${module}/${arg_MODULE}.cpp")
    file(READ "${entry}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    set(stock_include "#include \"${arg_SOURCE}\"")
    string(FIND "${text}" "${stock_include}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${entry} does not include ${arg_SOURCE}; "
            "cmake/SnarlixPatchedWrapper.cmake needs redoing")
    endif()
    string(REPLACE "${stock_include}" "#include \"${copy}\"" text "${text}")
    # Everything else the module file includes is reached through the module
    # include directory, as from JUCE's own tree.
    # (The patched copy's own include is an absolute path and stays.)
    string(REGEX REPLACE "#include \"([^\"/][^\"]*)\"" "#include <${arg_MODULE}/\\1>" text "${text}")
    file(WRITE "${arg_COPY_DIR}/entry.tmp" "${text}")
    configure_file("${arg_COPY_DIR}/entry.tmp" "${arg_COPY_DIR}/${arg_MODULE}.cpp" COPYONLY)

    get_target_property(target juce::${arg_MODULE} ALIASED_TARGET)
    if(NOT target)
        set(target juce::${arg_MODULE})
    endif()
    _snarlix_swap_interface_source(${target} "${entry}" "${arg_COPY_DIR}/${arg_MODULE}.cpp")
endfunction()

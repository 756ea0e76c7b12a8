# The VST3 build's correction to JUCE 7.0.5, made in our build tree only
# (Debian's JUCE in /usr stays as shipped). Included after juce_add_plugin.
if(NOT TARGET Snarlix_VST3)
    return()
endif()

# --- The factory: refuse a class index it does not have -----------------
# JUCE's plug-in factory indexes its class list with whatever index the host
# passes to getClassInfo, getClassInfo2 and getClassInfoUnicode; one past the
# end, or a negative one, reads beyond the list, and on Windows takes the
# host down with it. The VST3 format is compiled from a copy of the wrapper
# that answers such an index with kInvalidArgument, as it answers a missing
# record; the other formats keep JUCE's own sources.
get_target_property(SNARLIX_JUCE_MODULES juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(SNARLIX_VST3_WRAPPER "${SNARLIX_JUCE_MODULES}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
set(SNARLIX_VST3_WRAPPER_PATCH "${CMAKE_CURRENT_LIST_DIR}/vst3-wrapper-class-index.patch")
set(SNARLIX_VST3_WRAPPER_DIR "${CMAKE_BINARY_DIR}/vst3-wrapper")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${SNARLIX_VST3_WRAPPER}" "${SNARLIX_VST3_WRAPPER_PATCH}")

find_program(SNARLIX_PATCH_TOOL patch)
if(NOT SNARLIX_PATCH_TOOL)
    message(FATAL_ERROR "The VST3 build needs the 'patch' program (Debian package patch)")
endif()

# JUCE's file has CRLF line ends; the patch is kept with LF ones. The copy
# lives outside JUCE's tree, so its includes of the module's own utility
# headers ("../utility/...") are written as module paths, which resolve to
# the same files through the module include directory.
file(READ "${SNARLIX_VST3_WRAPPER}" wrapper_text)
string(REPLACE "\r\n" "\n" wrapper_text "${wrapper_text}")
string(REGEX REPLACE "#include \"\\.\\./utility/([^\"]+)\""
    "#include <juce_audio_plugin_client/utility/\\1>" wrapper_text "${wrapper_text}")
if(wrapper_text MATCHES "#include \"\\.\\./")
    message(FATAL_ERROR
        "${SNARLIX_VST3_WRAPPER} includes a relative path outside utility/ that the "
        "copy in ${SNARLIX_VST3_WRAPPER_DIR} cannot reach; cmake/SnarlixVst3.cmake needs redoing")
endif()
file(WRITE "${SNARLIX_VST3_WRAPPER_DIR}/stock/juce_VST3_Wrapper.cpp" "${wrapper_text}")
execute_process(
    COMMAND "${SNARLIX_PATCH_TOOL}" --batch --forward --reject-file=-
            --input "${SNARLIX_VST3_WRAPPER_PATCH}"
            --output "${SNARLIX_VST3_WRAPPER_DIR}/patched.tmp"
            "${SNARLIX_VST3_WRAPPER_DIR}/stock/juce_VST3_Wrapper.cpp"
    RESULT_VARIABLE patch_result
    OUTPUT_VARIABLE patch_output
    ERROR_VARIABLE patch_output)
if(NOT patch_result EQUAL 0)
    message(FATAL_ERROR
        "cmake/vst3-wrapper-class-index.patch does not apply to ${SNARLIX_VST3_WRAPPER}; "
        "this JUCE's VST3 wrapper differs from 7.0.5 and the patch needs redoing:\n${patch_output}")
endif()
# Copied only when it changed, so a new configure does not rebuild the VST3.
configure_file("${SNARLIX_VST3_WRAPPER_DIR}/patched.tmp"
    "${SNARLIX_VST3_WRAPPER_DIR}/juce_VST3_Wrapper.cpp" COPYONLY)

get_target_property(vst3_wrapper_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FIND vst3_wrapper_sources "${SNARLIX_JUCE_MODULES}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp" stock_index)
if(stock_index EQUAL -1)
    message(FATAL_ERROR "JUCE's VST3 wrapper target does not list juce_audio_plugin_client_VST3.cpp")
endif()
list(REMOVE_AT vst3_wrapper_sources ${stock_index})
list(APPEND vst3_wrapper_sources "${SNARLIX_VST3_WRAPPER_DIR}/juce_VST3_Wrapper.cpp")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${vst3_wrapper_sources})

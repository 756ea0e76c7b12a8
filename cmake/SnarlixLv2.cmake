# The LV2 build's corrections to JUCE 7.0.5, made in our build tree only
# (Debian's JUCE in /usr stays as shipped). Included after juce_add_plugin.
if(NOT TARGET Snarlix_LV2)
    return()
endif()

# --- The wrapper: answer patch:Get ---------------------------------------
# JUCE's LV2 wrapper sends patch:Set only when a parameter changes and drops
# the host's patch:Get, so a host never learns the values of a fresh or a
# restored instance. The LV2 format is compiled from a copy of the wrapper
# with our patch applied; the other formats keep JUCE's own sources.
get_target_property(SNARLIX_JUCE_MODULES juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(SNARLIX_LV2_CLIENT "${SNARLIX_JUCE_MODULES}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
set(SNARLIX_LV2_CLIENT_PATCH "${CMAKE_CURRENT_LIST_DIR}/lv2-client-patch-get.patch")
set(SNARLIX_LV2_CLIENT_DIR "${CMAKE_BINARY_DIR}/lv2-client")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${SNARLIX_LV2_CLIENT}" "${SNARLIX_LV2_CLIENT_PATCH}")

find_program(SNARLIX_PATCH_TOOL patch)
if(NOT SNARLIX_PATCH_TOOL)
    message(FATAL_ERROR "The LV2 build needs the 'patch' program (Debian package patch)")
endif()

# JUCE's file has CRLF line ends; the patch is kept with LF ones.
file(READ "${SNARLIX_LV2_CLIENT}" client_text)
string(REPLACE "\r\n" "\n" client_text "${client_text}")
file(WRITE "${SNARLIX_LV2_CLIENT_DIR}/stock/juce_LV2_Client.cpp" "${client_text}")
execute_process(
    COMMAND "${SNARLIX_PATCH_TOOL}" --batch --forward --reject-file=-
            --input "${SNARLIX_LV2_CLIENT_PATCH}"
            --output "${SNARLIX_LV2_CLIENT_DIR}/patched.tmp"
            "${SNARLIX_LV2_CLIENT_DIR}/stock/juce_LV2_Client.cpp"
    RESULT_VARIABLE patch_result
    OUTPUT_VARIABLE patch_output
    ERROR_VARIABLE patch_output)
if(NOT patch_result EQUAL 0)
    message(FATAL_ERROR
        "cmake/lv2-client-patch-get.patch does not apply to ${SNARLIX_LV2_CLIENT}; "
        "this JUCE's LV2 wrapper differs from 7.0.5 and the patch needs redoing:\n${patch_output}")
endif()
# Copied only when it changed, so a new configure does not rebuild the LV2.
configure_file("${SNARLIX_LV2_CLIENT_DIR}/patched.tmp"
    "${SNARLIX_LV2_CLIENT_DIR}/juce_LV2_Client.cpp" COPYONLY)

get_target_property(lv2_wrapper_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
list(FIND lv2_wrapper_sources "${SNARLIX_JUCE_MODULES}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp" stock_index)
if(stock_index EQUAL -1)
    message(FATAL_ERROR "JUCE's LV2 wrapper target does not list juce_audio_plugin_client_LV2.cpp")
endif()
list(REMOVE_AT lv2_wrapper_sources ${stock_index})
list(APPEND lv2_wrapper_sources "${SNARLIX_LV2_CLIENT_DIR}/juce_LV2_Client.cpp")
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES ${lv2_wrapper_sources})

# --- The bundle's turtle files -------------------------------------------
# Runs after JUCE's helper has written them (its step was added first).
add_custom_command(TARGET Snarlix_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=$<TARGET_FILE_DIR:Snarlix_LV2>"
            -P "${CMAKE_CURRENT_LIST_DIR}/FixLv2Turtle.cmake"
    VERBATIM)
# A changed script relinks the bundle, so its post-build steps run again.
set_property(TARGET Snarlix_LV2 APPEND PROPERTY LINK_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/FixLv2Turtle.cmake")

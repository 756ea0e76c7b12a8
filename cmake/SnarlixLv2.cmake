# The LV2 build's corrections to JUCE 7.0.5, made in our build tree only
# (Debian's JUCE in /usr stays as shipped). Included after juce_add_plugin.
if(NOT TARGET Snarlix_LV2)
    return()
endif()

# --- The wrapper ----------------------------------------------------------
# The LV2 format is compiled from a copy of JUCE's wrapper with our patches
# applied; the other formats keep JUCE's own sources.
#  - patch-get: JUCE's wrapper sends patch:Set only when a parameter changes
#    and drops the host's patch:Get, so a host never learns the values of a
#    fresh or a restored instance.
#  - block-length: JUCE refuses a buf-size:maxBlockLength whose size is not
#    its type's, as Audacity sends it, so such hosts cannot instantiate it.
include(SnarlixPatchedWrapper)
snarlix_use_patched_wrapper(
    WRAPPER_TARGET juce_audio_plugin_client_LV2
    STOCK_ENTRY juce_audio_plugin_client_LV2.cpp
    SOURCE LV2/juce_LV2_Client.cpp
    PATCH "${CMAKE_CURRENT_LIST_DIR}/lv2-client-patch-get.patch"
          "${CMAKE_CURRENT_LIST_DIR}/lv2-client-block-length.patch"
    COPY_DIR "${CMAKE_BINARY_DIR}/lv2-client")

# --- The bundle's turtle files -------------------------------------------
# Runs after JUCE's helper has written them (its step was added first).
add_custom_command(TARGET Snarlix_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=$<TARGET_FILE_DIR:Snarlix_LV2>"
            -P "${CMAKE_CURRENT_LIST_DIR}/FixLv2Turtle.cmake"
    VERBATIM)
# A changed script relinks the bundle, so its post-build steps run again.
set_property(TARGET Snarlix_LV2 APPEND PROPERTY LINK_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/FixLv2Turtle.cmake")

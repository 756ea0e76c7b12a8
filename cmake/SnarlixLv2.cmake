# The LV2 build's corrections to JUCE 7.0.5, made in our build tree only
# (Debian's JUCE in /usr stays as shipped). Included after juce_add_plugin.
if(NOT TARGET Snarlix_LV2)
    return()
endif()

# JUCE's LV2 wrapper both runs the plug-in and writes the bundle's turtle
# files, so the patches/lv2-client-*.patch corrections cover both: the
# wrapper answers patch:Get, and the metadata it writes is what lv2_validate
# and hosts expect (each patch says why).
include(SnarlixPatchedWrapper)
snarlix_use_patched_wrapper(
    WRAPPER_TARGET juce_audio_plugin_client_LV2
    STOCK_ENTRY juce_audio_plugin_client_LV2.cpp
    SOURCE LV2/juce_LV2_Client.cpp
    PREFIX lv2-client
    COPY_DIR "${CMAKE_BINARY_DIR}/lv2-client")

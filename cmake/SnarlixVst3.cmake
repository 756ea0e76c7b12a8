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
include(SnarlixPatchedWrapper)
snarlix_use_patched_wrapper(
    WRAPPER_TARGET juce_audio_plugin_client_VST3
    STOCK_ENTRY juce_audio_plugin_client_VST3.cpp
    SOURCE VST3/juce_VST3_Wrapper.cpp
    PATCH "${CMAKE_CURRENT_LIST_DIR}/vst3-wrapper-class-index.patch"
    COPY_DIR "${CMAKE_BINARY_DIR}/vst3-wrapper")

# The VST3 build's correction to JUCE 7.0.5, made in our build tree only
# (Debian's JUCE in /usr stays as shipped). Included after juce_add_plugin.
if(NOT TARGET Snarlix_VST3)
    return()
endif()

# The VST3 format is compiled from a copy of JUCE's wrapper with the
# patches/vst3-wrapper-*.patch corrections applied (each says why); the
# other formats keep JUCE's own sources.
include(SnarlixPatchedWrapper)
snarlix_use_patched_wrapper(
    WRAPPER_TARGET juce_audio_plugin_client_VST3
    STOCK_ENTRY juce_audio_plugin_client_VST3.cpp
    SOURCE VST3/juce_VST3_Wrapper.cpp
    PREFIX vst3-wrapper
    COPY_DIR "${CMAKE_BINARY_DIR}/vst3-wrapper")

# The VST3 build's correction to JUCE 7.0.5, made in our build tree only
# (Debian's JUCE in /usr stays as shipped). Included after juce_add_plugin.
if(NOT TARGET Snarlix_VST3)
    return()
endif()

# --- The wrapper's corrections -------------------------------------------
# The VST3 format is compiled from a copy of JUCE's wrapper with these
# patches applied, one reason each; the other formats keep JUCE's sources.
# - class-index: getClassInfo, getClassInfo2 and getClassInfoUnicode index
#   the class list with whatever the host passes, so one past the end read
#   beyond it and took a Windows host down; such an index gets
#   kInvalidArgument, as a missing record does.
# - private-data: the size field of JUCE's private-data trailer at the end
#   of a state was trusted, so a state claiming 0x7fffffff bytes crashed the
#   host inside ValueTree::readFromData; a trailer larger than the state is
#   refused with the state, and the trailer's counts are checked before
#   JUCE reads it.
# - stream-read: a host stream that says how large it is but hands over
#   fewer bytes per read had every piece written over the first, so the
#   state was silently not restored; the pieces now go one after another,
#   and a stream without a size is read no further than one with.
include(SnarlixPatchedWrapper)
snarlix_use_patched_wrapper(
    WRAPPER_TARGET juce_audio_plugin_client_VST3
    STOCK_ENTRY juce_audio_plugin_client_VST3.cpp
    SOURCE VST3/juce_VST3_Wrapper.cpp
    PATCHES "${CMAKE_CURRENT_LIST_DIR}/vst3-wrapper-class-index.patch"
            "${CMAKE_CURRENT_LIST_DIR}/vst3-wrapper-private-data.patch"
            "${CMAKE_CURRENT_LIST_DIR}/vst3-wrapper-stream-read.patch"
    COPY_DIR "${CMAKE_BINARY_DIR}/vst3-wrapper")

// JUCE's VST3 and LV2 hosting, for the programs that load plug-ins: the
// tests of the built binaries, the benchmarks and the renderer's peers.
//
// The plug-in's shared code compiles juce_audio_processors without hosting,
// so the shipped VST3, LV2 and Standalone carry none of it. This file adds
// only the two hosting formats on top of that build: every other part of
// the module is already in the shared code and is not compiled again, so no
// symbol is defined twice.

#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/utsname.h>
#undef KeyPress
#endif

namespace juce
{
// The module's own unity file defines this helper for its hosting code;
// this file is a unity file of its own and needs its copy.
template <typename Callback>
void callOnMessageThread (Callback&& callback)
{
    if (MessageManager::getInstance()->existsAndIsLockedByCurrentThread())
    {
        callback();
        return;
    }

    WaitableEvent completionEvent;

    MessageManager::callAsync (
        [&callback, &completionEvent]
        {
            callback();
            completionEvent.signal();
        });

    completionEvent.wait();
}
} // namespace juce

// In the module's order: the LV2 format uses the flag cache.
#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <juce_audio_processors/format_types/juce_VST3PluginFormat.cpp>

// The LV2 hosting from its patched copy where the build makes one
// (hosting/CMakeLists.txt).
#ifdef SNARLIX_PATCHED_LV2_HOST
#include SNARLIX_PATCHED_LV2_HOST
#else
#include <juce_audio_processors/format_types/juce_LV2PluginFormat.cpp>
#endif

#pragma once

// The X server as a test sees it: JUCE's own display connection, and what
// the server holds for this process over all of its connections, counted
// through the X-Resource extension. Include GoogleTest before this header:
// Xlib's macros (None, Bool) would break it.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/extensions/XRes.h>

#include <unistd.h>

namespace XServer
{
// JUCE leaves X errors to the host (here: Xlib's default, which ends the
// process), and Xvfb without a window manager has none of the atoms JUCE
// names in some requests.
struct ForgivingXErrors
{
    ForgivingXErrors()
    {
        juce::XWindowSystem::getInstance();
        previous = juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, XErrorEvent*)
                                                                      { return 0; });
    }
    ~ForgivingXErrors() { juce::X11Symbols::getInstance()->xSetErrorHandler (previous); }

    XErrorHandler previous = nullptr;
};

inline ::Display* juceDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

// Everything JUCE has asked of the server is done.
inline void syncJuce()
{
    juce::X11Symbols::getInstance()->xSync (juceDisplay(), False);
}

// The resources of one type that the server holds for this process, over
// all of its connections, asked on a connection of the test's own.
class ServerResources
{
public:
    ServerResources()
        : display (XOpenDisplay (nullptr))
    {
        int events = 0, errors = 0, major = 0, minor = 0;
        usable = display != nullptr && XResQueryExtension (display, &events, &errors) && XResQueryVersion (display, &major, &minor) && (major > 1 || (major == 1 && minor >= 2));
    }
    ~ServerResources()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool usable = false;

    int count (const char* type)
    {
        syncJuce();
        const Atom wanted = XInternAtom (display, type, False);

        XResClientIdSpec all { 0, XRES_CLIENT_ID_PID_MASK };
        long numIds = 0;
        XResClientIdValue* ids = nullptr;
        if (XResQueryClientIds (display, 1, &all, &numIds, &ids) != Success)
            return -1;

        int total = 0;
        for (long i = 0; i < numIds; ++i)
        {
            if (XResGetClientPid (&ids[i]) != getpid())
                continue;
            int numTypes = 0;
            XResType* types = nullptr;
            // An Xlib status: non-zero is success (unlike the query above).
            if (XResQueryClientResources (display, ids[i].spec.client, &numTypes, &types) != 0)
            {
                for (int t = 0; t < numTypes; ++t)
                    if (types[t].resource_type == wanted)
                        total += (int) types[t].count;
                XFree (types);
            }
        }
        XResClientIdsDestroy (numIds, ids);
        return total;
    }

private:
    ::Display* display;
};

} // namespace XServer

/*
 * Asks the desktop's sound server for its sample rate and whether its default source is a monitor,
 * blocking the caller while it runs a private libpulse main loop. The library's functions are
 * looked up once and kept for later calls; each call makes its own loop and context. It connects,
 * asks for the server info, then looks up the source named there, since only the source's own
 * record tells of a sink. The callbacks run inside the loop's steps, on the calling thread, and
 * write into a Query on its stack. One deadline covers all three waits, and whatever was learned
 * by then is returned.
 */
#include "SoundServer.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <dlfcn.h>

namespace Standalone
{
namespace
{
// libpulse is opened at run time, like libjack: the Standalone runs where
// it is missing.
struct Pulse
{
    Pulse()
    {
        handle = ::dlopen ("libpulse.so.0", RTLD_LAZY);
        if (handle == nullptr)
            return;
        load (mainloopNew, "pa_mainloop_new");
        load (mainloopFree, "pa_mainloop_free");
        load (mainloopGetApi, "pa_mainloop_get_api");
        load (mainloopIterate, "pa_mainloop_iterate");
        load (contextNew, "pa_context_new");
        load (contextUnref, "pa_context_unref");
        load (contextConnect, "pa_context_connect");
        load (contextDisconnect, "pa_context_disconnect");
        load (contextGetState, "pa_context_get_state");
        load (getServerInfo, "pa_context_get_server_info");
        load (getSourceInfoByName, "pa_context_get_source_info_by_name");
        load (operationUnref, "pa_operation_unref");
    }

    template <typename Function>
    void load (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (::dlsym (handle, name));
        // One missing symbol leaves this false for good, so no function pointer is called unless
        // all were found.
        usable = usable && function != nullptr;
    }

    void* handle = nullptr;
    bool usable = true;
    // decltype takes the signature from the header without referring to the function, so the
    // program needs no linking against libpulse.
    decltype (&::pa_mainloop_new) mainloopNew = nullptr;
    decltype (&::pa_mainloop_free) mainloopFree = nullptr;
    decltype (&::pa_mainloop_get_api) mainloopGetApi = nullptr;
    decltype (&::pa_mainloop_iterate) mainloopIterate = nullptr;
    decltype (&::pa_context_new) contextNew = nullptr;
    decltype (&::pa_context_unref) contextUnref = nullptr;
    decltype (&::pa_context_connect) contextConnect = nullptr;
    decltype (&::pa_context_disconnect) contextDisconnect = nullptr;
    decltype (&::pa_context_get_state) contextGetState = nullptr;
    decltype (&::pa_context_get_server_info) getServerInfo = nullptr;
    decltype (&::pa_context_get_source_info_by_name) getSourceInfoByName = nullptr;
    decltype (&::pa_operation_unref) operationUnref = nullptr;
};

// Handed to the callbacks as their void pointer; pending is 1 while a reply is awaited and 0 once
// it came.
struct Query
{
    SoundServer result;
    juce::String defaultSource;
    int pending = 0;
};
} // namespace

SoundServer askTheSoundServer()
{
    static Pulse pulse;
    Query query;
    // Both are checked: without the library usable is still true, as nothing was looked up.
    if (pulse.handle == nullptr || ! pulse.usable)
        return query.result;

    auto* loop = pulse.mainloopNew();
    if (loop == nullptr)
        return query.result;
    auto* context = pulse.contextNew (pulse.mainloopGetApi (loop), "Snarlix");
    const auto deadline = juce::Time::getMillisecondCounter() + 1000;
    // One step of the loop, never waiting past the deadline.
    const auto step = [&]
    {
        // The iteration does not block, so the sleep of 2 ms keeps the waiting from spinning; the
        // comma makes the sleep count as true.
        return juce::Time::getMillisecondCounter() < deadline && pulse.mainloopIterate (loop, 0, nullptr) >= 0 && (juce::Thread::sleep (2), true);
    };

    if (context != nullptr && pulse.contextConnect (context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0)
    {
        auto state = PA_CONTEXT_UNCONNECTED;
        // A failed or terminated context ends the wait early; on timeout the state is not READY
        // and the queries are skipped.
        while (step() && (state = pulse.contextGetState (context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD (state))
        {
        }

        if (state == PA_CONTEXT_READY)
        {
            query.pending = 1;
            if (auto* operation = pulse.getServerInfo (
                    context, [] (pa_context*, const pa_server_info* info, void* data)
                    {
                auto& q = *static_cast<Query*> (data);
                if (info != nullptr)
                {
                    q.result.answered = true;
                    q.result.rate = (double) info->sample_spec.rate;
                    // Copied, because libpulse's info is valid only during the callback.
                    q.defaultSource = juce::String::fromUTF8 (info->default_source_name != nullptr ? info->default_source_name : "");
                }
                q.pending = 0; },
                    &query))
                pulse.operationUnref (operation);
            while (query.pending != 0 && step())
            {
            }

            if (query.defaultSource.isNotEmpty())
            {
                query.pending = 1;
                if (auto* operation = pulse.getSourceInfoByName (
                        context, query.defaultSource.toRawUTF8(), [] (pa_context*, const pa_source_info* info, int eol, void* data)
                        {
                    auto& q = *static_cast<Query*> (data);
                    // Sink indexes start at 0, so a monitor of sink 0 counts; only
                    // PA_INVALID_INDEX means no sink.
                    if (info != nullptr)
                        q.result.defaultSourceIsAMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
                    // The record comes with eol 0, then a last call without one ends the list; an
                    // error also gives a nonzero eol.
                    if (eol != 0)
                        q.pending = 0; },
                        &query))
                    pulse.operationUnref (operation);
                while (query.pending != 0 && step())
                {
                }
            }
        }
        pulse.contextDisconnect (context);
    }
    if (context != nullptr)
        pulse.contextUnref (context);
    // Freed last, since the context works through this loop's API.
    pulse.mainloopFree (loop);
    return query.result;
}
} // namespace Standalone

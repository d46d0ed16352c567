#pragma once

/*  Who does the plug-in's message-thread work for a thread that is not the
    message thread, and a way to do that work on the calling thread where the
    caller is the one who would have to serve it.

    A plug-in's events are dispatched either by its own message thread (made by
    the format wrapper, while no host drives them) or by a host's thread (a VST2
    editor's idle calls, a VST3 host's run loop). A host's thread may be blocked
    in the host's own lock while it calls into the plug-in, so it must never be
    waited for; the plug-in's own thread never waits for a host, so it may be.
*/

#include <functional>

namespace platform
{

enum class MessageThreadService
{
    pluginThread,    // the wrapper's own message thread runs its loop: it can be waited for
    hostThreads,     // a host's threads drive the events: the work is done where it is asked for
    application      // a program of ours turns the loop (tests, tools): its thread may be waiting for the caller
};

/** Any thread. */
MessageThreadService getMessageThreadService() noexcept;

/** Runs work on the calling thread as the plug-in's message thread, in a turn
    of it: it waits for a dispatch under way to end and for nothing else, and no
    dispatch begins until the work is done; the host's next dispatch takes the
    message thread back. Returns false, with nothing done, when the plug-in's own
    thread has taken up the loop again meanwhile (it can be waited for then). */
bool runAsMessageThread (const std::function<void()>& work);

} // namespace platform

// A host that restores states on a worker thread under one lock around every call
// into the plug-in, which its message thread holds for each step of its loop.
#include "ThreadedRestore.h"
#include "PluginStateCalls.h"
#include "Report.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace juce
{
    // One step of the framework's message loop on Linux (juce_linux_Messaging.cpp):
    // the next message, timer or file-descriptor callback; false when none waits.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testhost
{

namespace
{
    // Serves its takers in the order they came: the message thread takes it again
    // right after each step of its loop and must not shut the worker out.
    class HostLock
    {
    public:
        class Scope
        {
        public:
            explicit Scope (HostLock& l) : lock (l)   { lock.enter(); }
            ~Scope()                                  { lock.exit(); }

        private:
            HostLock& lock;
        };

    private:
        void enter()
        {
            std::unique_lock<std::mutex> sl (mutex);
            const auto ticket = nextTicket++;
            turn.wait (sl, [&] { return serving == ticket; });
        }

        void exit()
        {
            {
                const std::lock_guard<std::mutex> sl (mutex);
                ++serving;
            }

            turn.notify_all();
        }

        std::mutex mutex;
        std::condition_variable turn;
        std::uint64_t nextTicket = 0, serving = 0;
    };
}

juce::Result restoreFromThread (juce::AudioPluginInstance& instance, const juce::MemoryBlock& pluginState, int count)
{
    PluginStateCalls calls (instance);

    if (! calls.isUsable())
        return juce::Result::fail ("--restore-from-thread needs a VST2 or a VST3 plug-in");

    HostLock hostLock;
    std::atomic<bool> finished { false };
    std::atomic<int> running { -1 };                   // the restore in progress, -1 for none
    std::atomic<juce::uint32> runningSince { 0 };

    // One step of the host's loop at a time, each under the lock.
    auto loopUntil = [&] (const std::function<bool()>& done)
    {
        while (! done())
        {
            bool dispatched = false;

            {
                const HostLock::Scope sl (hostLock);
                dispatched = juce::dispatchNextMessageOnSystemQueue (true);
            }

            if (! dispatched)
                juce::Thread::sleep (1);
        }
    };

    // The editor is mapped and the plug-in's events come through this loop.
    const auto settleUntil = juce::Time::getMillisecondCounter() + 500;
    loopUntil ([&] { return juce::Time::getMillisecondCounter() >= settleUntil; });

    // A restore that never returns holds the lock, and the message thread with
    // it: only a thread of its own can still end the process.
    std::thread watchdog ([&]
    {
        while (! finished.load())
        {
            const int restore = running.load();

            if (restore >= 0 && juce::Time::getMillisecondCounter() - runningSince.load() > 30000)
            {
                printLine ("restore: " + juce::String (restore) + " hung");
                std::_Exit (1);
            }

            juce::Thread::sleep (50);
        }
    });

    juce::uint32 longest = 0;

    std::thread worker ([&]
    {
        juce::MemoryBlock first;

        {
            const HostLock::Scope sl (hostLock);
            first = calls.get();
        }

        for (int i = 0; i < count; ++i)
        {
            const auto& state = (count - 1 - i) % 2 == 0 ? pluginState : first;
            const auto started = juce::Time::getMillisecondCounter();
            runningSince.store (started);
            running.store (i);
            bool same = false;

            {
                const HostLock::Scope sl (hostLock);
                calls.set (state);
                same = calls.isSame (calls.get(), state);
            }

            running.store (-1);
            const auto took = juce::Time::getMillisecondCounter() - started;
            longest = juce::jmax (longest, took);
            printLine ("restore: " + juce::String (i) + " ms=" + juce::String (took) + " state=" + (same ? "same" : "different"));

            // A host's worker does more between two restores than take the lock again.
            juce::Thread::sleep (5);
        }

        finished.store (true);
    });

    loopUntil ([&] { return finished.load(); });
    worker.join();
    watchdog.join();

    printLine ("restores: count=" + juce::String (count) + " longest-ms=" + juce::String (longest));
    return juce::Result::ok();
}

} // namespace testhost

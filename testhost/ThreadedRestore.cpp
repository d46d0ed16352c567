// A host that restores states on a worker thread under one lock around every call
// into the plug-in, which its message thread holds for each step of its loop.
#include "ThreadedRestore.h"
#include "Report.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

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

    // What a VST3 host hands the component's state calls: a stream over memory.
    class BlockStream final : public Steinberg::IBStream
    {
    public:
        explicit BlockStream (juce::MemoryBlock& b) : block (b) {}

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** object) override
        {
            if (Steinberg::FUnknownPrivate::iidEqual (queried, Steinberg::IBStream::iid)
                 || Steinberg::FUnknownPrivate::iidEqual (queried, Steinberg::FUnknown::iid))
            {
                *object = this;
                return Steinberg::kResultOk;
            }

            *object = nullptr;
            return Steinberg::kNoInterface;
        }

        // Lives on the caller's stack, beyond every call it is handed to.
        Steinberg::uint32 PLUGIN_API addRef() override   { return 1; }
        Steinberg::uint32 PLUGIN_API release() override  { return 1; }

        Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
        {
            const auto available = (Steinberg::int64) block.getSize() - position;
            const auto count = (Steinberg::int32) juce::jlimit ((Steinberg::int64) 0, (Steinberg::int64) juce::jmax (0, numBytes), available);

            if (count > 0)
                std::memcpy (buffer, static_cast<const char*> (block.getData()) + position, (size_t) count);

            position += count;

            if (numBytesRead != nullptr)
                *numBytesRead = count;

            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
        {
            if (numBytes < 0)
                return Steinberg::kInvalidArgument;

            if ((size_t) (position + numBytes) > block.getSize())
                block.setSize ((size_t) (position + numBytes));

            std::memcpy (static_cast<char*> (block.getData()) + position, buffer, (size_t) numBytes);
            position += numBytes;

            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;

            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
        {
            const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (Steinberg::int64) block.getSize();

            if (base + pos < 0)
                return Steinberg::kResultFalse;

            position = base + pos;

            if (result != nullptr)
                *result = position;

            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
        {
            if (pos == nullptr)
                return Steinberg::kInvalidArgument;

            *pos = position;
            return Steinberg::kResultTrue;
        }

    private:
        juce::MemoryBlock& block;
        Steinberg::int64 position = 0;
    };

    // The plug-in's own state calls of either format, without the framework's
    // hosting wrapper around them (for a VST3 it would wait for the message thread).
    class PluginStateCalls
    {
    public:
        explicit PluginStateCalls (juce::AudioPluginInstance& p) : plugin (p)
        {
            struct Finder final : public juce::ExtensionsVisitor
            {
                void visitVST3Client (const VST3Client& client) override  { found = client.getIComponentPtr(); }
                Steinberg::Vst::IComponent* found = nullptr;
            } finder;

            plugin.getExtensions (finder);
            component = finder.found;
        }

        bool isUsable() const
        {
            return component != nullptr || plugin.getPluginDescription().pluginFormatName == juce::VSTPluginFormat::getFormatName();
        }

        juce::MemoryBlock get()
        {
            juce::MemoryBlock state;

            if (component != nullptr)
            {
                BlockStream stream (state);
                component->getState (&stream);
            }
            else
            {
                juce::VSTPluginFormat::getChunkData (&plugin, state, false);
            }

            return state;
        }

        void set (const juce::MemoryBlock& state)
        {
            if (component != nullptr)
            {
                auto copy = state;
                BlockStream stream (copy);
                component->setState (&stream);
            }
            else
            {
                juce::VSTPluginFormat::setChunkData (&plugin, state.getData(), (int) state.getSize(), false);
            }
        }

        // Whether a state asked for is the one restored. A VST3's framework appends
        // its own trailer ("JUCEPrivateData" at the end) to what the plug-in gives.
        bool isSame (const juce::MemoryBlock& asked, const juce::MemoryBlock& restored) const
        {
            if (asked == restored)
                return true;

            static constexpr char trailerEnd[] = "JUCEPrivateData";
            const auto trailerEndSize = sizeof (trailerEnd) - 1;

            return component != nullptr
                && asked.getSize() >= restored.getSize() + trailerEndSize
                && std::memcmp (asked.getData(), restored.getData(), restored.getSize()) == 0
                && std::memcmp (static_cast<const char*> (asked.getData()) + asked.getSize() - trailerEndSize,
                                trailerEnd, trailerEndSize) == 0;
        }

    private:
        juce::AudioPluginInstance& plugin;
        Steinberg::Vst::IComponent* component = nullptr;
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

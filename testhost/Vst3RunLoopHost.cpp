// A VST3 host of its own, small, for what JUCE's hosting cannot do: a run loop
// per instance. Kept in its own file: the VST3 interface headers are only needed
// here and in Vst3Requests.cpp.
#include "Vst3RunLoopHost.h"
#include "Report.h"
#include "EditorWindow.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <poll.h>

namespace testhost
{

namespace
{
    using namespace Steinberg;

    // The plug-in's references do not decide how long the host's objects live:
    // the host frees them with the instance, as hosts that own such objects do.
    #define TESTHOST_HOST_OWNED_REFS \
        uint32 PLUGIN_API addRef() override   { return 1000; } \
        uint32 PLUGIN_API release() override  { return 1000; }

    // Ends the process inside the offending call instead of returning an error, so the plug-in's
    // frames are still on the stack for a debugger or core dump. The checkLive() methods below end
    // up here.
    [[noreturn]] void failCallIntoRemoved (const char* what)
    {
        printError (juce::String ("run-loop: the plug-in called ") + what + " of a removed instance");
        std::abort();
    }

    // The host's context: one for all instances, or (as Carla gives them) one of
    // each instance's, freed with the instance in a host that frees it.
    class HostApplication final : public Vst::IHostApplication
    {
    public:
        // copyToUTF16 takes its limit in bytes, not characters: 128 characters of 2 bytes make
        // 256. The name needs 14 characters and a terminator, 30 bytes.
        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            checkLive();
            const juce::String text ("zorna_testhost");
            text.copyToUTF16 ((juce::CharPointer_UTF16::CharType*) name, (size_t) 128 * sizeof (Vst::TChar));
            return kResultOk;
        }

        // The host makes no objects for plug-ins, so one that asks here for a message or an
        // attribute list gets null and kNotImplemented.
        tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
        {
            checkLive();
            *obj = nullptr;
            return kNotImplemented;
        }

        tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override
        {
            checkLive();
            // QUERY_INTERFACE returns from the method when the id matches, after adding a
            // reference and storing the pointer; the lines below it run only for an id that did
            // not match.
            QUERY_INTERFACE (queriedIid, obj, FUnknown::iid, Vst::IHostApplication)
            QUERY_INTERFACE (queriedIid, obj, Vst::IHostApplication::iid, Vst::IHostApplication)
            *obj = nullptr;
            return kNoInterface;
        }

        // Even counting references needs a live context: a late release() of a retired one ends
        // the process, whereas the run loop and the frame answer addRef and release without a
        // check.
        uint32 PLUGIN_API addRef() override   { checkLive(); return 1000; }
        uint32 PLUGIN_API release() override  { checkLive(); return 1000; }

        void retire()   { retired = true; }

    private:
        // Atomic because the host's main thread sets it while a plug-in may be calling from
        // another thread.
        std::atomic<bool> retired { false };

        void checkLive() const
        {
            if (retired)
                failCallIntoRemoved ("the host context");
        }
    };

    // One instance's run loop: the file descriptors and timers its plug-in
    // registered, served by the host's own poll loop while the instance lives.
    // The plug-in may register from any thread while another serves the loop:
    // the lists are guarded, and no handler is called with the guard held.
    class HostRunLoop final : public Linux::IRunLoop
    {
    public:
        // One entry per registration: a handler that watches two descriptors has two entries, and
        // the pair of handler and descriptor identifies one.
        struct Watch   { Linux::IEventHandler* handler; int fd; };
        struct Timer   { Linux::ITimerHandler* handler; std::chrono::milliseconds interval; std::chrono::steady_clock::time_point due; };

        // Repeated registrations are not merged; each adds an entry, and one
        // unregisterEventHandler call removes them all.
        tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
        {
            checkLive();

            if (handler == nullptr)
                return kInvalidArgument;

            const std::lock_guard<std::mutex> lock (mutex);
            watches.push_back ({ handler, fd });
            return kResultTrue;
        }

        // Takes the handler off every descriptor it watches, and answers kResultTrue even when it
        // was not registered.
        tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
        {
            checkLive();
            const std::lock_guard<std::mutex> lock (mutex);
            removeEntriesOf (watches, handler);
            return kResultTrue;
        }

        tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
        {
            checkLive();

            // An interval of 0 is refused because such a timer would be due again on every pass of
            // the loop.
            if (handler == nullptr || milliseconds == 0)
                return kInvalidArgument;

            const std::chrono::milliseconds interval ((long long) milliseconds);
            const std::lock_guard<std::mutex> lock (mutex);
            // The first call comes one whole interval after the registration, not at once.
            timers.push_back ({ handler, interval, std::chrono::steady_clock::now() + interval });
            return kResultTrue;
        }

        tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
        {
            checkLive();
            const std::lock_guard<std::mutex> lock (mutex);
            removeEntriesOf (timers, handler);
            return kResultTrue;
        }

        tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override
        {
            checkLive();
            QUERY_INTERFACE (queriedIid, obj, FUnknown::iid, Linux::IRunLoop)
            QUERY_INTERFACE (queriedIid, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
            *obj = nullptr;
            return kNoInterface;
        }

        TESTHOST_HOST_OWNED_REFS

        void addFds (std::vector<pollfd>& fds) const
        {
            // Appends without clearing, so the caller can gather the descriptors of several loops,
            // and its own, into one array for a single poll.
            const std::lock_guard<std::mutex> lock (mutex);

            for (const auto& w : watches)
                fds.push_back ({ w.fd, POLLIN, 0 });
        }

        // Calls the handlers of a readable descriptor; a handler may unregister
        // others (or itself) meanwhile, so each is looked up again before its call.
        void serve (int fd)
        {
            // The handlers are copied out under the lock and called after it is dropped.
            // std::mutex is not recursive, so a handler that registers or unregisters from inside
            // its call would otherwise deadlock.
            std::vector<Linux::IEventHandler*> handlers;

            {
                const std::lock_guard<std::mutex> lock (mutex);

                for (const auto& w : watches)
                    if (w.fd == fd)
                        handlers.push_back (w.handler);
            }

            // The retired flag is read before each call too, because the loop may be retired on
            // the main thread while the handler thread is in the middle of this list.
            for (auto* handler : handlers)
                if (! retired && isWatching (handler, fd))
                    handler->onFDIsSet (fd);
        }

        void serveTimers()
        {
            // One reading of the clock serves the whole pass, so the timers are judged against the
            // same moment however long the handlers take.
            const auto now = std::chrono::steady_clock::now();
            std::vector<Linux::ITimerHandler*> due;

            {
                const std::lock_guard<std::mutex> lock (mutex);

                for (auto& t : timers)
                    if (t.due <= now)
                    {
                        due.push_back (t.handler);
                        // Counts from now rather than from the missed time, so late ticks are not
                        // made up. A 20 ms timer due at 100 and served at 135 fires once and is
                        // next due at 155. This is set before the handler runs, so its own
                        // duration does not push the next tick back.
                        t.due = now + t.interval;
                    }
            }

            // An earlier handler in this pass may have unregistered a later one, so the timer is
            // looked up again before its call.
            for (auto* handler : due)
                if (! retired && isTimed (handler))
                    handler->onTimer();
        }

        // The instance is gone: from now on a call into this loop is a call into
        // freed memory in a host that frees it.
        void retire()   { retired = true; }

        // Descriptors and timers together. remove() prints this as what a plug-in left behind, and
        // describeServing() takes a count above 0 as a sign that an editor is being served.
        size_t countRegistered() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return watches.size() + timers.size();
        }

    private:
        // Mutable so that the const methods, which only read the lists, can lock it as well.
        mutable std::mutex mutex;
        std::vector<Watch> watches;
        std::vector<Timer> timers;
        std::atomic<bool> retired { false };

        void checkLive() const
        {
            if (retired)
                failCallIntoRemoved ("the run loop");
        }

        // Removes all entries of the handler, not just the first. It takes no lock itself: the
        // caller must hold the mutex.
        template <typename Entry, typename Handler>
        static void removeEntriesOf (std::vector<Entry>& entries, Handler* handler)
        {
            entries.erase (std::remove_if (entries.begin(), entries.end(), [handler] (const Entry& e) { return e.handler == handler; }),
                           entries.end());
        }

        // As above, the caller holds the mutex; taking it here would lock it twice.
        template <typename Entry, typename Handler>
        static bool hasEntryOf (const std::vector<Entry>& entries, Handler* handler)
        {
            return std::any_of (entries.begin(), entries.end(), [handler] (const Entry& e) { return e.handler == handler; });
        }

        // Takes the mutex itself, so it must be called without it.
        bool isTimed (Linux::ITimerHandler* handler) const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return hasEntryOf (timers, handler);
        }

        // Both parts must match: a handler unregistered from this descriptor and registered for
        // another meanwhile must not be called with the old one.
        bool isWatching (Linux::IEventHandler* handler, int fd) const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return std::any_of (watches.begin(), watches.end(), [=] (const Watch& w) { return w.handler == handler && w.fd == fd; });
        }
    };

    // The frame of one instance's view: answers for the instance's run loop and
    // resizes the host's window when the view asks. The host's X connection is
    // its main thread's: a resize asked from another thread is done there later
    // (applyPendingResize).
    class HostFrame final : public IPlugFrame
    {
    public:
        // Must run on the host's main thread, because mainThread below takes the id of the
        // constructing thread. The loop is held by reference; the Instance that owns the frame
        // also holds a share of the loop and keeps it alive.
        HostFrame (HostRunLoop& loopToOffer, ::Display* displayToUse, ::Window windowToResize)
            : loop (loopToOffer), display (displayToUse), window (windowToResize) {}

        tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
        {
            checkLive();

            // X refuses windows with a width or height of 0, so such sizes are turned away before
            // they reach the server.
            if (view == nullptr || newSize == nullptr || newSize->getWidth() <= 0 || newSize->getHeight() <= 0)
                return kInvalidArgument;

            if (std::this_thread::get_id() != mainThread)
            {
                // Only the newest request is kept. If a view asks for 400x300 and then 500x350
                // before the main thread gets here, only 500x350 is applied. The plug-in gets
                // kResultTrue before the window has changed.
                const std::lock_guard<std::mutex> lock (pendingMutex);
                pendingView = view;
                pendingSize = *newSize;
                return kResultTrue;
            }

            // The host's window takes its new size, and the request is sent off, before the view
            // is told to fill it.
            XResizeWindow (display, window, (unsigned) newSize->getWidth(), (unsigned) newSize->getHeight());
            XFlush (display);
            return view->onSize (newSize);
        }

        // Called by the main thread's pump. On that thread resizeView takes its direct branch;
        // from any other it would just store the request again.
        void applyPendingResize()
        {
            IPlugView* view = nullptr;
            ViewRect size;

            {
                // Taking the request clears it, so it is applied once. The lock ends before the
                // view is called, since onSize may lead to another resize request that needs the
                // same mutex.
                const std::lock_guard<std::mutex> lock (pendingMutex);
                view = std::exchange (pendingView, nullptr);
                size = pendingSize;
            }

            if (view != nullptr)
                resizeView (view, &size);
        }

        tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override
        {
            checkLive();
            QUERY_INTERFACE (queriedIid, obj, FUnknown::iid, IPlugFrame)
            QUERY_INTERFACE (queriedIid, obj, IPlugFrame::iid, IPlugFrame)

            if (FUnknownPrivate::iidEqual (queriedIid, Linux::IRunLoop::iid))
                return loop.queryInterface (queriedIid, obj);

            *obj = nullptr;
            return kNoInterface;
        }

        TESTHOST_HOST_OWNED_REFS

        void retire()   { retired = true; }

    private:
        HostRunLoop& loop;
        ::Display* display;
        ::Window window;
        // Declared const and set during construction, so other threads can compare against it
        // without a lock.
        const std::thread::id mainThread = std::this_thread::get_id();
        std::mutex pendingMutex;
        // Null means that no resize is waiting; pendingSize has a meaning only while this is set.
        // Both are guarded by pendingMutex.
        IPlugView* pendingView = nullptr;
        ViewRect pendingSize;
        std::atomic<bool> retired { false };

        void checkLive() const
        {
            if (retired)
                failCallIntoRemoved ("the view frame");
        }
    };

    #undef TESTHOST_HOST_OWNED_REFS

    // A state held in memory, read and written as the plug-in asks.
    class MemoryStateStream final : public IBStream
    {
    public:
        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            // Clamps the request to what is left, and to 0 when the position lies past the end.
            // With 10 bytes held and position 8, asking for 4 gives 2 and moves to 10; the next
            // read gives 0.
            const auto count = (int32) std::max<int64> (0, std::min<int64> (numBytes, (int64) bytes.getSize() - position));

            if (count > 0)
                std::memcpy (buffer, static_cast<const char*> (bytes.getData()) + position, (size_t) count);

            position += count;

            if (numBytesRead != nullptr)
                *numBytesRead = count;

            // A short or empty read still answers kResultOk, so the number of bytes read is the
            // reader's only sign of the end.
            return kResultOk;
        }

        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            if (numBytes < 0)
                return kInvalidArgument;

            // The block grows but does not shrink: writing 4 bytes at position 8 of 10 makes it
            // 12, while writing 4 at position 0 overwrites and leaves 10. setSize keeps the bytes
            // already there.
            if ((size_t) position + (size_t) numBytes > bytes.getSize())
                bytes.setSize ((size_t) position + (size_t) numBytes);

            std::memcpy (static_cast<char*> (bytes.getData()) + position, buffer, (size_t) numBytes);
            position += numBytes;

            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;

            return kResultOk;
        }

        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
        {
            // A mode other than kIBSeekSet and kIBSeekCur counts from the end: with 10 bytes held,
            // an offset of -4 gives position 6.
            const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.getSize();
            const auto target = base + pos;

            // A target before the start is refused and leaves the position as it was; one past the
            // end is accepted, and reading there gives no bytes.
            if (target < 0)
                return kResultFalse;

            position = target;

            if (result != nullptr)
                *result = position;

            return kResultTrue;
        }

        tresult PLUGIN_API tell (int64* pos) override
        {
            if (pos == nullptr)
                return kInvalidArgument;

            *pos = position;
            return kResultTrue;
        }

        tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override
        {
            QUERY_INTERFACE (queriedIid, obj, FUnknown::iid, IBStream)
            QUERY_INTERFACE (queriedIid, obj, IBStream::iid, IBStream)
            *obj = nullptr;
            return kNoInterface;
        }

        // A fixed count, because the streams are local variables of the host: no release() by the
        // plug-in may free them.
        uint32 PLUGIN_API addRef() override   { return 1000; }
        uint32 PLUGIN_API release() override  { return 1000; }

    private:
        juce::MemoryBlock bytes;
        // Reading and writing share this position, so after writing a state the stream has to be
        // rewound before it can be read.
        int64 position = 0;
    };

    // Counts what the plug-in reports to the host.
    class CountingComponentHandler final : public Vst::IComponentHandler
    {
    public:
        // The three edit calls share one counter, so a gesture of one begin, one perform and one
        // end adds 3.
        tresult PLUGIN_API beginEdit (Vst::ParamID) override                     { ++edits; return kResultOk; }
        tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override  { ++edits; return kResultOk; }
        tresult PLUGIN_API endEdit (Vst::ParamID) override                       { ++edits; return kResultOk; }
        tresult PLUGIN_API restartComponent (int32) override                     { ++restarts; return kResultOk; }

        tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override
        {
            QUERY_INTERFACE (queriedIid, obj, FUnknown::iid, Vst::IComponentHandler)
            QUERY_INTERFACE (queriedIid, obj, Vst::IComponentHandler::iid, Vst::IComponentHandler)
            *obj = nullptr;
            return kNoInterface;
        }

        uint32 PLUGIN_API addRef() override   { return 1000; }
        uint32 PLUGIN_API release() override  { return 1000; }

        // Atomic because a plug-in may report from a thread of its own. The caller sets both to 0
        // to count from a chosen moment.
        std::atomic<int> edits { 0 }, restarts { 0 };
    };

    // Gives null for a null object or an interface it does not have. Otherwise the caller owns a
    // reference and must release it.
    template <typename Interface>
    Interface* queryFrom (FUnknown* object)
    {
        void* result = nullptr;

        if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
            return nullptr;

        return static_cast<Interface*> (result);
    }

    // The plug-in's shared object, loaded as VST3 hosts on Linux load it.
    class Module
    {
    public:
        // The order matters: the factory's code lives in the shared object, so it is released
        // before ModuleExit, and the library is unloaded last. Instances and other objects of the
        // plug-in must be gone by then, so a Module has to outlive them.
        ~Module()
        {
            if (factory != nullptr)
                factory->release();

            // ModuleExit pairs with a ModuleEntry that succeeded; after a failed load the library
            // is just closed.
            if (entered)
                if (auto exitModule = (bool (*)()) dlsym (handle, "ModuleExit"))
                    exitModule();

            if (handle != nullptr)
                dlclose (handle);
        }

        // Meant to be called once per Module. After a failure the fields keep what was reached,
        // and the destructor undoes exactly that.
        juce::Result load (const juce::File& bundle)
        {
           #if defined (__aarch64__)
            const char* architecture = "aarch64-linux";
           #else
            const char* architecture = "x86_64-linux";
           #endif
            // The binary carries the bundle's name: Synth.vst3 on x86-64 leads to
            // Synth.vst3/Contents/x86_64-linux/Synth.so.
            const auto binary = bundle.getChildFile ("Contents").getChildFile (architecture)
                                      .getChildFile (bundle.getFileNameWithoutExtension() + ".so");

            // RTLD_NOW makes a missing symbol fail here, with a message from dlerror, instead of
            // at a later call; RTLD_LOCAL keeps the plug-in's symbols from being used by libraries
            // loaded after it.
            handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
                return juce::Result::fail ("cannot load " + binary.getFullPathName() + ": " + juce::String (dlerror()));

            auto enterModule = (bool (*) (void*)) dlsym (handle, "ModuleEntry");
            auto getFactory = (IPluginFactory* (*)()) dlsym (handle, "GetPluginFactory");

            if (enterModule == nullptr || getFactory == nullptr)
                return juce::Result::fail ("not a VST3 module: " + binary.getFullPathName());

            // The module must be entered before its factory is asked for, and is given the library
            // handle.
            entered = enterModule (handle);

            if (! entered)
                return juce::Result::fail ("the module refused to start: " + binary.getFullPathName());

            factory = getFactory();

            // Takes the first class in the audio effect category, so further effects in the same
            // module are not reached. A null factory skips the loop and ends in the failure below.
            for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
            {
                PClassInfo info;

                if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                {
                    // A TUID is a plain array, which cannot be assigned, hence the copy.
                    std::memcpy (processorClass, info.cid, sizeof (TUID));
                    return juce::Result::ok();
                }
            }

            return juce::Result::fail ("no audio processor in " + binary.getFullPathName());
        }

        // Holds the reference that GetPluginFactory gave; the destructor releases it.
        IPluginFactory* factory = nullptr;
        TUID processorClass {};

    private:
        void* handle = nullptr;
        bool entered = false;
    };

    // One instance with its editor shown in a top-level window of the host.
    struct Instance
    {
        // Identifies the instance in the printed lines and to remove(), and shifts its window on
        // the screen.
        int number = 0;
        ::Window window = 0;
        std::shared_ptr<HostRunLoop> loop;   // from the start: the host serves every instance's loop
        std::unique_ptr<HostFrame> frame;
        std::unique_ptr<HostApplication> context;   // with handlerThread: the instance's own
        // These stay null until add() has got that far, and remove() tests each, so a half-made
        // instance can be taken apart too.
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        IPlugView* view = nullptr;
        // Set by serveHostWindows() when the plug-in's own window appears inside the host's.
        bool editorShown = false;
    };

    // Makes instances with add(), takes them apart with remove() and keeps events flowing between
    // with pumpUntil(), all on the thread that calls run(). With handlerThread a second thread
    // calls the plug-in's event and timer handlers instead; it works on its own list of loops and
    // does not touch the instances.
    class RunLoopHost
    {
    public:
        RunLoopHost (Module& moduleToUse, const RunLoopSequence& sequenceToUse)
            : module (moduleToUse), sequence (sequenceToUse) {}

        // Also cleans up after a run that failed half way. The handler thread is joined first, so
        // that no handler runs during the removals; the display closes last because remove() still
        // destroys windows on it.
        ~RunLoopHost()
        {
            stopHandlerThread();

            while (! instances.empty())
                remove (instances.front()->number);

            if (display != nullptr)
                XCloseDisplay (display);
        }

        juce::Result run()
        {
            display = openDisplay();

            if (display == nullptr)
                return juce::Result::fail ("--own-run-loops needs an X display (run under xvfb-run -a without one)");

            // Starts before the first instance, while there is no loop to serve; add() then
            // publishes each loop through updateServedLoops().
            if (sequence.handlerThread)
                handlerThread = std::thread ([this] { callHandlersUntilStopped(); });

            if (sequence.untilFile != juce::File())
                return runUntilFile();

            // Early returns leave the instances made so far in the list, for the destructor to
            // remove.
            for (int number : { 1, 2 })
                if (auto r = add (number); r.failed())
                    return r;

            // Removes and makes the same instance again while the other stays open, so that its
            // editor can be seen to be served throughout. An instance made again goes to the end
            // of the list.
            for (int cycle = 0; cycle < sequence.cycles; ++cycle)
            {
                remove (sequence.removedInstance);

                if (auto r = add (sequence.removedInstance); r.failed())
                    return r;
            }

            // The host idles a moment with both editors shown, as between a user's actions.
            pumpUntil ([] { return false; }, 300);

            // A host stops its engine, which called the handlers, before it removes the plug-ins.
            if (stopHandlerThread())
                printLine ("run-loop: handler thread stopped calls=" + juce::String ((juce::int64) handlerCalls.load()));

            // The numbers are copied because remove() changes the list. After one cycle that
            // removed instance 1 the order is {2, 1}, so closeNewestFirst closes 1 and then 2.
            std::vector<int> order;

            for (auto& instance : instances)
                order.push_back (instance->number);

            if (sequence.closeNewestFirst)
                std::reverse (order.begin(), order.end());

            for (int number : order)
                remove (number);

            return juce::Result::ok();
        }

    private:
        // One instance, its editor driven from outside until the file exists.
        juce::Result runUntilFile()
        {
            if (auto r = add (1); r.failed())
                return r;

            auto& inst = *instances.front();
            ::Window child = 0;
            int x = 0, y = 0;
            // Asks where the window's origin lies on the root window, since a window manager may
            // have moved it or put it inside a frame of its own, which makes its position relative
            // to its parent useless to an outside driver.
            XTranslateCoordinates (display, inst.window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, inst.window, &attributes);
            printLine ("editor: open x=" + juce::String (x) + " y=" + juce::String (y)
                        + " width=" + juce::String (attributes.width) + " height=" + juce::String (attributes.height));

            // The largest int in milliseconds is nearly 25 days, in effect no limit. The file is
            // looked for once per pass, and a pass waits at most 10 ms for events.
            pumpUntil ([this] { return sequence.untilFile.exists(); }, std::numeric_limits<int>::max());
            stopHandlerThread();
            remove (1);
            return juce::Result::ok();
        }

        // The component's saved state, to the component and then to the controller.
        juce::Result restoreState (Instance& inst)
        {
            // No state file is not an error: the instance keeps its initial state.
            if (sequence.componentState == juce::File())
                return juce::Result::ok();

            juce::MemoryBlock bytes;

            // An empty file is treated like an unreadable one, so a run that was meant to restore
            // a state cannot go on without one.
            if (! sequence.componentState.loadFileAsData (bytes) || bytes.isEmpty())
                return juce::Result::fail ("cannot read state file " + sequence.componentState.getFullPathName());

            MemoryStateStream state;
            state.write (bytes.getData(), (int32) bytes.getSize(), nullptr);
            // Writing left the position at the end; without this the component would find nothing
            // to read.
            state.seek (0, IBStream::kIBSeekSet, nullptr);

            if (inst.component->setState (&state) != kResultOk)
                return juce::Result::fail ("the plug-in's component refused the state");

            // The component has moved the position by reading, so the controller needs the stream
            // from the start again. Its answer is not looked at: a controller that does not take a
            // component state does not fail the run.
            state.seek (0, IBStream::kIBSeekSet, nullptr);
            inst.controller->setComponentState (&state);
            printLine ("state: loaded " + juce::String ((juce::int64) bytes.getSize()) + " bytes");
            return juce::Result::ok();
        }

        Module& module;
        // A copy, so the caller's sequence may change or go away during the run.
        const RunLoopSequence sequence;
        ::Display* display = nullptr;
        // Shared by the instances when there is no handler thread, and therefore not retired when
        // one of them goes.
        HostApplication hostApplication;
        std::vector<std::unique_ptr<Instance>> instances;        // oldest first
        std::vector<std::unique_ptr<Instance>> removedInstances; // their run loops and frames stay, retired

        // With handlerThread: the loops that thread serves, and the thread.
        std::mutex servedMutex;
        // Shared ownership lets the handler thread finish a pass with loops that have meanwhile
        // left this list. Guarded by servedMutex.
        std::vector<std::shared_ptr<HostRunLoop>> servedLoops;
        std::thread handlerThread;
        std::atomic<bool> handlerThreadStop { false };
        // Counts readable descriptors served, not handlers called, and leaves timers out.
        std::atomic<juce::int64> handlerCalls { 0 };

        static constexpr int editorLimitMs = 60000;

        // Makes one instance, from component to visible editor. It goes into the list before
        // anything can fail, so after a failure remove() finds it there with whatever was made.
        juce::Result add (int number)
        {
            auto instance = std::make_unique<Instance>();
            instance->number = number;
            // With sharedLoop a new instance joins the oldest one's loop; when none is left to
            // share with, it gets a new one.
            instance->loop = sequence.sharedLoop && ! instances.empty() ? instances.front()->loop
                                                                        : std::make_shared<HostRunLoop>();
            // The reference stays valid after the move, which hands over the pointer but leaves
            // the Instance where it is.
            auto& inst = *instance;
            instances.push_back (std::move (instance));
            // Done before the plug-in can register anything, so the handler thread knows the loop
            // by the time there is something to serve.
            updateServedLoops();

            auto* factory = module.factory;
            FUnknown* context = &hostApplication;

            // As Carla: the instance's own context, given to the factory before it makes the instance.
            if (sequence.handlerThread)
            {
                inst.context = std::make_unique<HostApplication>();
                context = inst.context.get();

                // IPluginFactory3 is optional: a factory without it gets the context through
                // initialize() alone.
                if (auto* factory3 = queryFrom<IPluginFactory3> (factory))
                {
                    factory3->setHostContext (context);
                    factory3->release();
                }
            }

            // The || chain stops at the first failure, so initialize() is not called on a null
            // component.
            if (factory->createInstance (module.processorClass, Vst::IComponent::iid, (void**) &inst.component) != kResultOk
                 || inst.component == nullptr
                 || inst.component->initialize (context) != kResultOk)
                return juce::Result::fail ("the plug-in's component could not be made");

            TUID controllerClass {};

            // The controller is made as a separate object, from the class the component names; a
            // component that names none fails here.
            if (inst.component->getControllerClassId (controllerClass) != kResultOk
                 || factory->createInstance (controllerClass, Vst::IEditController::iid, (void**) &inst.controller) != kResultOk
                 || inst.controller == nullptr
                 || inst.controller->initialize (context) != kResultOk)
                return juce::Result::fail ("the plug-in's edit controller could not be made");

            // Connected before the state is restored, so the two halves can already send each
            // other messages while they take it in. The view comes later still and opens on the
            // restored values.
            connect (inst, true);

            if (auto r = restoreState (inst); r.failed())
                return r;

            inst.view = inst.controller->createView (Vst::ViewType::kEditor);

            if (inst.view == nullptr || inst.view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
                return juce::Result::fail ("the plug-in made no X11 editor view");

            // The size used when the view does not fill in one of its own.
            ViewRect size (0, 0, 400, 300);
            inst.view->getSize (&size);
            const auto screen = DefaultScreen (display);
            // Instance 1 is placed at 40,40 and instance 2 at 80,80, so that neither covers the
            // other completely. The max keeps both sides at 1 or more, as X demands.
            inst.window = XCreateSimpleWindow (display, RootWindow (display, screen), 40 * number, 40 * number,
                                               (unsigned) std::max (1, size.getWidth()), (unsigned) std::max (1, size.getHeight()),
                                               0, BlackPixel (display, screen), BlackPixel (display, screen));
            XStoreName (display, inst.window, ("Zorna test host: instance " + juce::String (number)).toRawUTF8());
            // Asks for events about child windows. The plug-in's window becomes such a child, and
            // its MapNotify is what sets editorShown, so this must be selected before the view is
            // attached or the event could be missed.
            XSelectInput (display, inst.window, SubstructureNotifyMask);
            XMapWindow (display, inst.window);
            // Waits until the server has handled the requests. The plug-in may use a connection of
            // its own, on which the window must already exist.
            XSync (display, False);

            // The frame is set before attached(), because a view looks to it for the run loop
            // while it attaches.
            inst.frame = std::make_unique<HostFrame> (*inst.loop, display, inst.window);
            inst.view->setFrame (inst.frame.get());

            // For this platform type the parent is an X window id, passed as a number in the
            // pointer argument.
            if (inst.view->attached ((void*) (uintptr_t) inst.window, kPlatformTypeX11EmbedWindowID) != kResultTrue)
                return juce::Result::fail ("the plug-in's view did not attach to the host's window");

            // attached() may return before anything is visible: the plug-in may need its
            // descriptors and timers served first. Pumping here does that and waits for its window
            // to be mapped.
            if (! pumpUntil ([&inst] { return inst.editorShown; }, editorLimitMs))
                return juce::Result::fail ("the editor of instance " + juce::String (number) + " did not show within "
                                            + juce::String (editorLimitMs / 1000) + " s");

            printLine ("run-loop: instance " + juce::String (number) + " editor shown" + describeServing());
            return juce::Result::ok();
        }

        // Links or unlinks the two halves in both directions. If either has no connection point,
        // nothing is linked, and the same test makes the unlinking do nothing.
        void connect (Instance& inst, bool shouldConnect)
        {
            auto* componentPoint = queryFrom<Vst::IConnectionPoint> (inst.component);
            auto* controllerPoint = queryFrom<Vst::IConnectionPoint> (inst.controller);

            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                if (shouldConnect)
                {
                    componentPoint->connect (controllerPoint);
                    controllerPoint->connect (componentPoint);
                }
                else
                {
                    componentPoint->disconnect (controllerPoint);
                    controllerPoint->disconnect (componentPoint);
                }
            }

            // queryFrom gave a reference to each point that exists, also when its partner is
            // missing, so both are released here on every path.
            for (auto* point : { componentPoint, controllerPoint })
                if (point != nullptr)
                    point->release();
        }

        // Takes an instance apart in the order the sequence asks for; a number that is not in the
        // list is ignored. The host's own objects are retired rather than freed, so a later call
        // by the plug-in is caught.
        void remove (int number)
        {
            const auto found = std::find_if (instances.begin(), instances.end(), [number] (auto& i) { return i->number == number; });

            if (found == instances.end())
                return;

            // Out of the list first, so the live loops no longer include this one unless another
            // instance shares it.
            auto instance = std::move (*found);
            instances.erase (found);
            auto& inst = *instance;

            // A lambda because the view goes at one of two points below: before the component and
            // controller, or with viewLast after both.
            const auto removeView = [&]
            {
                if (inst.view == nullptr)
                    return;

                // With frameFirst the view has no frame left when removed() runs, so it must have
                // kept its own way to the run loop to unregister its handlers.
                if (sequence.frameFirst)
                {
                    inst.view->setFrame (nullptr);
                    inst.view->removed();
                }
                else
                {
                    inst.view->removed();
                    inst.view->setFrame (nullptr);
                }

                inst.view->release();
            };

            if (! sequence.viewLast)
                removeView();

            if (inst.controller != nullptr && inst.component != nullptr)
                connect (inst, false);

            // terminate() comes before release() for both halves, and the controller goes before
            // the component, the reverse of the order in which add() made them.
            if (inst.controller != nullptr)
            {
                inst.controller->terminate();
                inst.controller->release();
            }

            if (inst.component != nullptr)
            {
                inst.component->terminate();
                inst.component->release();
            }

            if (sequence.viewLast)
                removeView();

            // The plug-in's window is a child of this one, and X destroys children with their
            // parent, so the view has to be removed before.
            if (inst.window != 0)
                XDestroyWindow (display, inst.window);

            XSync (display, False);

            juce::String line ("run-loop: instance " + juce::String (number) + " removed");

            // The handler thread served the instance's loop until now, as while a
            // host takes an instance apart its engine goes on.
            updateServedLoops();

            // A loop that another instance still uses stays.
            if (std::none_of (instances.begin(), instances.end(), [&inst] (auto& i) { return i->loop == inst.loop; }))
            {
                // Counted before the loop is retired and after the plug-in was released: 0 means
                // that it unregistered everything, and a higher number is what it left behind.
                line << " left-registered=" << (int) inst.loop->countRegistered();
                inst.loop->retire();
            }

            printLine (line + describeServing());

            // A frame belongs to one instance, so unlike the loop it is retired whether or not
            // another instance shares the loop.
            if (inst.frame != nullptr)
                inst.frame->retire();

            if (inst.context != nullptr)
                inst.context->retire();

            // Kept in memory until the host goes, so a late call reaches an object whose
            // checkLive() can report it. The pumping below gives such calls time to arrive.
            removedInstances.push_back (std::move (instance));

            // The other instances' loops go on serving the plug-in meanwhile.
            pumpUntil ([] { return false; }, 100);
        }

        // " served=yes" when the plug-in has something registered with a live
        // instance's loop (its shown editors are served), " served=no" when not,
        // nothing when no instance is left.
        juce::String describeServing() const
        {
            if (instances.empty())
                return {};

            const auto loops = getLiveLoops();
            const auto served = std::any_of (loops.begin(), loops.end(), [] (auto* loop) { return loop->countRegistered() > 0; });
            return juce::String (" served=") + (served ? "yes" : "no");
        }

        // Serves the live instances' run loops and the host's own window events
        // until done() or the limit; says whether done() became true.
        bool pumpUntil (const std::function<bool()>& done, int limitMs)
        {
            // A limit of 0 or more still gives at least one pass, since the deadline is tested
            // inside the loop.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);

            for (;;)
            {
                serveHostWindows();

                // Tested before the deadline, so a condition that comes true in the last pass
                // counts as met.
                if (done())
                    return true;

                if (std::chrono::steady_clock::now() >= end)
                    return false;

                // The handler thread serves the loops; this one, its windows.
                if (handlerThread.joinable())
                {
                    // Resizes asked for on the handler thread wait in the frames; this is where
                    // they reach the window, on the thread that owns the X connection.
                    for (auto& instance : instances)
                        if (instance->frame != nullptr)
                            instance->frame->applyPendingResize();

                    pollfd hostFd { ConnectionNumber (display), POLLIN, 0 };
                    // The 10 ms limit keeps the condition, the deadline and the waiting resizes
                    // from being held up when no window event comes.
                    poll (&hostFd, 1, 10);
                    continue;
                }

                // Built anew on each pass, because the handlers called in the last one may have
                // registered or unregistered descriptors.
                std::vector<pollfd> fds;

                for (auto* loop : getLiveLoops())
                    loop->addFds (fds);

                // The host's own connection is here to wake the poll; its events are read by
                // serveHostWindows() at the top of the next pass.
                fds.push_back ({ ConnectionNumber (display), POLLIN, 0 });

                // The time limit also bounds how late a timer can be noticed: about 10 ms when no
                // descriptor is ready.
                if (poll (fds.data(), (nfds_t) fds.size(), 10) > 0)
                {
                    // A hang-up or an error is passed on like readable data, so that the handler
                    // can find out about it when it reads.
                    for (const auto& p : fds)
                        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                            serveFd (p.fd);
                }

                for (auto* loop : getLiveLoops())
                    loop->serveTimers();
            }
        }

        // The handler thread serves the loops of the instances there now, and of
        // one being removed until it is gone.
        void updateServedLoops()
        {
            // Each loop goes in once even if instances share it; otherwise its handlers would be
            // called twice per pass.
            std::vector<std::shared_ptr<HostRunLoop>> loops;

            for (auto& instance : instances)
                if (std::find (loops.begin(), loops.end(), instance->loop) == loops.end())
                    loops.push_back (instance->loop);

            // The lock covers just the exchange. A pass already under way goes on with its older
            // copy, where a retired loop calls no further handlers because serve() and
            // serveTimers() test the flag.
            const std::lock_guard<std::mutex> lock (servedMutex);
            servedLoops = std::move (loops);
        }

        // The handler thread: polls the served loops' descriptors and calls their
        // handlers and timers, as Carla's engine runner does, until stopped.
        void callHandlersUntilStopped()
        {
            while (! handlerThreadStop)
            {
                // Works on a copy so that servedMutex is not held during handler calls;
                // updateServedLoops() on the main thread would otherwise wait for the plug-in.
                std::vector<std::shared_ptr<HostRunLoop>> loops;

                {
                    const std::lock_guard<std::mutex> lock (servedMutex);
                    loops = servedLoops;
                }

                std::vector<pollfd> fds;

                for (auto& loop : loops)
                    loop->addFds (fds);

                // With nothing to poll, a short sleep keeps the thread from spinning while timers
                // are still looked at about every 2 ms.
                if (fds.empty())
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                else if (poll (fds.data(), (nfds_t) fds.size(), 2) > 0)
                {
                    // A descriptor watched by two handlers appears twice in the poll list, but a
                    // single serve() already calls both, so its second entry is skipped.
                    std::vector<int> served;

                    for (const auto& p : fds)
                        if ((p.revents & POLLIN) != 0 && std::find (served.begin(), served.end(), p.fd) == served.end())
                        {
                            served.push_back (p.fd);

                            // All loops are asked, since the poll list does not say which one a
                            // descriptor came from; a loop that does not watch it does nothing.
                            for (auto& loop : loops)
                                loop->serve (p.fd);

                            ++handlerCalls;
                        }
                }

                for (auto& loop : loops)
                    loop->serveTimers();
            }
        }

        // Says whether there was a handler thread to stop.
        bool stopHandlerThread()
        {
            // Not joinable means never started or already joined, so a second call, such as the
            // destructor's after run(), does nothing.
            if (! handlerThread.joinable())
                return false;

            handlerThreadStop = true;
            // Once joined the thread is no longer joinable, and pumpUntil() takes over serving the
            // loops, which the plug-in needs while its instances are removed.
            handlerThread.join();
            return true;
        }

        // Each loop once, however many instances share it.
        std::vector<HostRunLoop*> getLiveLoops() const
        {
            // Plain pointers, valid while the instances stay in the list; callers fetch them anew
            // instead of keeping them.
            std::vector<HostRunLoop*> loops;

            for (auto& instance : instances)
                if (std::find (loops.begin(), loops.end(), instance->loop.get()) == loops.end())
                    loops.push_back (instance->loop.get());

            return loops;
        }

        void serveFd (int fd)
        {
            // A handler may make or remove instances' registrations, never instances.
            for (auto* loop : getLiveLoops())
                loop->serve (fd);
        }

        void serveHostWindows()
        {
            // XPending also counts events Xlib has already read into its queue. The descriptor
            // would not signal those again, so the queue is emptied before each poll.
            while (XPending (display) > 0)
            {
                XEvent e;
                XNextEvent (display, &e);

                // The event names both the window it was selected on and the one that was mapped.
                // They differ when a child appeared, so the mapping of the host's own window does
                // not count as a shown editor.
                if (e.type == MapNotify)
                    for (auto& instance : instances)
                        if (e.xmap.event == instance->window && e.xmap.window != instance->window)
                            instance->editorShown = true;
            }
        }
    };
}

juce::Result runWithOwnRunLoops (const juce::File& bundle, const RunLoopSequence& sequence)
{
    if (! bundle.isDirectory() || ! bundle.hasFileExtension ("vst3"))
        return juce::Result::fail ("--own-run-loops needs a VST3 bundle (.vst3): " + bundle.getFullPathName());

    // Declared before the host, so it is destroyed after it: the plug-in's code stays loaded until
    // its last object is released.
    Module module;

    if (auto r = module.load (bundle); r.failed())
        return r;

    juce::Result result = juce::Result::ok();

    {
        // The inner scope destroys the host before "run-loop: closed" is printed, so that line
        // also stands for a finished clean-up. A failure leaves it out.
        RunLoopHost host (module, sequence);
        result = host.run();
    }

    if (result.wasOk())
        printLine ("run-loop: closed");

    return result;
}

// Saves a state with one parameter moved, puts the parameter back to its default and restores in
// two different orders, printing what the controller holds after each. The values are printed, not
// judged: the result fails only when a step cannot be carried out.
juce::Result runCarlaStateRestore (const juce::File& bundle, const juce::String& parameterName)
{
    using namespace Steinberg;

    if (! bundle.isDirectory() || ! bundle.hasFileExtension ("vst3"))
        return juce::Result::fail ("--restore-as-carla needs a VST3 bundle (.vst3): " + bundle.getFullPathName());

    Module module;

    if (auto r = module.load (bundle); r.failed())
        return r;

    HostApplication application;
    CountingComponentHandler handler;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    auto result = juce::Result::ok();

    // Called on the spot, so that a return inside skips the remaining steps but still reaches the
    // clean-up below, which copes with whatever was made.
    [&]
    {
        TUID controllerClass {};

        if (module.factory->createInstance (module.processorClass, Vst::IComponent::iid, (void**) &component) != kResultOk
             || component == nullptr || component->initialize (&application) != kResultOk
             || component->getControllerClassId (controllerClass) != kResultOk
             || module.factory->createInstance (controllerClass, Vst::IEditController::iid, (void**) &controller) != kResultOk
             || controller == nullptr || controller->initialize (&application) != kResultOk)
        {
            result = juce::Result::fail ("the plug-in's component and controller could not be made");
            return;
        }

        // Set before the two halves are connected, so the controller has somewhere to report from
        // the start; the counters are cleared later, just before each restore.
        controller->setComponentHandler (&handler);
        componentPoint = queryFrom<Vst::IConnectionPoint> (component);
        controllerPoint = queryFrom<Vst::IConnectionPoint> (controller);

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }

        Vst::ParameterInfo info {};
        bool found = false;

        // The found test stops the loop before the next getParameterInfo call, so info still
        // describes the match. With equal names the first one is taken.
        for (int32 i = 0; i < controller->getParameterCount() && ! found; ++i)
            found = controller->getParameterInfo (i, info) == kResultOk
                     && juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) info.title)) == parameterName;

        if (! found)
        {
            result = juce::Result::fail ("no parameter named " + parameterName);
            return;
        }

        // Away from the default, so that a restore that leaves the controller alone shows.
        const auto saved = info.defaultNormalizedValue < 0.5 ? 0.875 : 0.125;
        // A default of 0 gives 0.875 and a default of 0.5 gives 0.125, at least 0.375 away in each
        // case. This sets the controller alone and no block is processed, so the saved state holds
        // the value only if the plug-in passes it to its component by itself.
        controller->setParamNormalized (info.id, saved);

        MemoryStateStream state;

        if (component->getState (&state) != kResultOk)
        {
            result = juce::Result::fail ("the component gave no state");
            return;
        }

        // Back to the default, so that a controller value equal to saved can only come from the
        // restore. The counters are cleared after this, to leave out reports that this call
        // caused.
        controller->setParamNormalized (info.id, info.defaultNormalizedValue);
        handler.edits = 0;
        handler.restarts = 0;

        // Carla: the component's state, then the same stream to the controller.
        state.seek (0, IBStream::kIBSeekSet, nullptr);

        if (component->setState (&state) != kResultOk)
        {
            result = juce::Result::fail ("the component refused its own state");
            return;
        }

        // The stream is not rewound in between: the controller starts reading where the component
        // stopped.
        controller->setState (&state);

        // A controller value equal to saved means that the restore reached the controller; one
        // equal to default means that it was left alone.
        printLine ("restore: name=\"" + parameterName + "\" saved=" + juce::String (saved)
                    + " default=" + juce::String (info.defaultNormalizedValue)
                    + " controller=" + juce::String (controller->getParamNormalized (info.id))
                    + " edits=" + juce::String (handler.edits.load()) + " restarts=" + juce::String (handler.restarts.load()));

        // The SDK's order, for comparison: setComponentState between the two.
        controller->setParamNormalized (info.id, info.defaultNormalizedValue);
        handler.edits = 0;
        handler.restarts = 0;

        // The same state again in three steps: component, controller with the component's state,
        // controller with its own. Here the stream is rewound before each, so all three read from
        // the first byte.
        for (auto call : { 0, 1, 2 })
        {
            state.seek (0, IBStream::kIBSeekSet, nullptr);

            if (call == 0)       component->setState (&state);
            else if (call == 1)  controller->setComponentState (&state);
            else                 controller->setState (&state);
        }

        printLine ("restore-with-component-state: controller=" + juce::String (controller->getParamNormalized (info.id))
                    + " edits=" + juce::String (handler.edits.load()) + " restarts=" + juce::String (handler.restarts.load()));
    }();

    // Unlinked while both halves are still alive, under the same condition as they were linked.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }

    // Each point holds a reference from queryFrom, also when the other one was missing and nothing
    // was connected.
    for (auto* point : { componentPoint, controllerPoint })
        if (point != nullptr)
            point->release();

    if (controller != nullptr)
    {
        // The handler is a local variable of this function, so the controller is made to let go of
        // it before it shuts down.
        controller->setComponentHandler (nullptr);
        controller->terminate();
        controller->release();
    }

    // The component goes after the controller, and both before module is destroyed on return,
    // which unloads their code.
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }

    return result;
}

} // namespace testhost

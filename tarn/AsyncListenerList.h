#pragma once

#include <juce_events/juce_events.h>
#include <array>
#include <atomic>
#include <tuple>

namespace tarn
{

/** A list of listeners that can be told of a change at once, on the caller's thread,
    or later on the message thread through a posted message that is safe against the
    list having been destroyed in the meantime.

    Walks go from the newest listener to the oldest. The count and the listener pointer
    of each step are read under the list's lock, and the lock is never held while a
    listener runs, so a listener may add or remove listeners (itself included) and no
    lock order is imposed on callers.

    remove() called on one thread while another thread is inside that listener's
    callback waits until that callback has returned, so a listener may be destroyed
    right after removing itself even while the audio thread notifies the list.
*/
template <class ListenerClass,
          class ArrayType = juce::Array<ListenerClass*, juce::DummyCriticalSection>>
class AsyncListenerList
{
public:
    AsyncListenerList()
    {
        // Created up front so that posting from any thread never races its creation.
        masterReference.getSharedPointer (this);
    }

    ~AsyncListenerList()
    {
        masterReference.clear();
    }

    void add (ListenerClass* listener)
    {
        if (listener == nullptr)
            return;

        const juce::SpinLock::ScopedLockType sl (lock);
        listeners.addIfNotAlreadyThere (listener);
    }

    void remove (ListenerClass* listener)
    {
        if (listener == nullptr)
            return;

        {
            const juce::SpinLock::ScopedLockType sl (lock);
            listeners.removeFirstMatchingValue (listener);
        }

        waitUntilNotCalledElsewhere (listener);
    }

    /** Removes every listener; a walk under way calls no further listener. */
    void clear()
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        listeners.clear();
    }

    int size() const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return listeners.size();
    }

    bool contains (ListenerClass* listener) const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return listeners.contains (listener);
    }

    /** Calls the member function on every listener, newest first, on this thread. */
    template <typename... Params, typename... Args>
    void call (void (ListenerClass::*callbackFunction) (Params...), Args&&... args)
    {
        int index = 0;
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            index = listeners.size();
        }

        while (index > 0)
        {
            ListenerClass* listener = nullptr;
            int slot = -1;

            {
                const juce::SpinLock::ScopedLockType sl (lock);
                const int count = listeners.size();

                if (--index >= count)
                    index = count - 1;

                if (index < 0)
                    break;

                listener = listeners.getUnchecked (index);
                slot = claimInFlightSlot (listener);
            }

            (listener->*callbackFunction) (args...);
            releaseInFlightSlot (slot);
        }
    }

    /** Posts a message that calls the member function on every listener, newest first,
        on the message thread, with copies of the arguments taken now. Nothing happens
        when the list no longer exists at delivery. */
    template <typename... Params, typename... Args>
    void callAsync (void (ListenerClass::*callbackFunction) (Params...), Args&&... args)
    {
        using Message = CallbackMessage<std::decay_t<Params>...>;
        (new Message (juce::WeakReference<AsyncListenerList> (this), callbackFunction,
                      std::make_tuple (std::decay_t<Params> (args)...)))->post();
    }

private:
    template <typename... Values>
    class CallbackMessage final : public juce::MessageManager::MessageBase
    {
    public:
        using Function = void (ListenerClass::*) (Values...);

        CallbackMessage (juce::WeakReference<AsyncListenerList> l, Function f, std::tuple<Values...> a)
            : list (std::move (l)), function (f), arguments (std::move (a)) {}

        void messageCallback() override
        {
            if (auto* target = list.get())
                std::apply ([target, this] (const Values&... values) { target->call (function, values...); },
                            arguments);
        }

    private:
        juce::WeakReference<AsyncListenerList> list;
        Function function;
        std::tuple<Values...> arguments;
    };

    // Walks in flight on any thread: which listener each one is calling right now.
    struct InFlight
    {
        std::atomic<ListenerClass*> listener { nullptr };
        std::atomic<juce::Thread::ThreadID> thread { nullptr };
    };

    static constexpr int maxWalksInFlight = 16;

    // Called with the lock held.
    int claimInFlightSlot (ListenerClass* listener)
    {
        for (int i = 0; i < maxWalksInFlight; ++i)
        {
            auto& slot = inFlight[(size_t) i];

            // Acquire: the walk that freed the slot ends before this one begins, so
            // a remove() that sees this walk's release also sees that walk's work.
            if (slot.listener.load (std::memory_order_acquire) == nullptr)
            {
                slot.thread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
                slot.listener.store (listener, std::memory_order_release);
                return i;
            }
        }

        // More nested or parallel walks than slots: count it as an anonymous call so
        // that remove() still waits for it.
        overflowCalls.fetch_add (1, std::memory_order_acq_rel);
        return -1;
    }

    void releaseInFlightSlot (int slot)
    {
        if (slot < 0)
            overflowCalls.fetch_sub (1, std::memory_order_acq_rel);
        else
            inFlight[(size_t) slot].listener.store (nullptr, std::memory_order_release);
    }

    void waitUntilNotCalledElsewhere (ListenerClass* listener) const
    {
        const auto self = juce::Thread::getCurrentThreadId();

        auto isCalledElsewhere = [&]
        {
            for (auto& slot : inFlight)
                if (slot.listener.load (std::memory_order_acquire) == listener
                     && slot.thread.load (std::memory_order_relaxed) != self)
                    return true;

            return false;
        };

        while (isCalledElsewhere())
            juce::Thread::yield();

        // Walks beyond the slot table cannot be told apart; wait for them only when
        // this thread is not inside one of them itself.
        if (overflowCalls.load (std::memory_order_acquire) > 0 && ! isInsideWalk (self))
            while (overflowCalls.load (std::memory_order_acquire) > 0)
                juce::Thread::yield();
    }

    bool isInsideWalk (juce::Thread::ThreadID thread) const
    {
        for (auto& slot : inFlight)
            if (slot.listener.load (std::memory_order_acquire) != nullptr
                 && slot.thread.load (std::memory_order_relaxed) == thread)
                return true;

        return false;
    }

    ArrayType listeners;
    juce::SpinLock lock;
    std::array<InFlight, maxWalksInFlight> inFlight;
    std::atomic<int> overflowCalls { 0 };

    typename juce::WeakReference<AsyncListenerList>::Master masterReference;
    friend class juce::WeakReference<AsyncListenerList>;

    JUCE_DECLARE_NON_COPYABLE (AsyncListenerList)
};

} // namespace tarn

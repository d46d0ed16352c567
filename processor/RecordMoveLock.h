#pragma once

/*  Keeps the readers of the program records that nothing else keeps away from a
    commit (the message thread's timer and the host's notifications while no view
    is open, host threads) off the records while a commit moves records into their
    slots. Readers do not keep one another out: a move waits until the readers
    inside have left, a reader waits while records move. Both sides are short (a
    move only swaps records, a reader only reads), so neither side waits long, and
    a reader may read again inside its read. Not for the render: a commit keeps it
    away by suspending processing; a caller that may be a host's audio thread only
    tries.
*/

#include <juce_core/juce_core.h>

#include <atomic>

class RecordMoveLock
{
public:
    RecordMoveLock() = default;

    void enterRead() noexcept
    {
        for (int spins = 0;; ++spins)
        {
            int seen = state.load (std::memory_order_relaxed);

            if (seen != moving && state.compare_exchange_weak (seen, seen + 1, std::memory_order_acquire,
                                                               std::memory_order_relaxed))
                return;

            pause (spins);
        }
    }

    /** Enters unless records move right now; then it returns false at once. */
    bool tryEnterRead() noexcept
    {
        for (int seen = state.load (std::memory_order_relaxed); seen != moving;)
            if (state.compare_exchange_weak (seen, seen + 1, std::memory_order_acquire, std::memory_order_relaxed))
                return true;

        return false;
    }

    void exitRead() noexcept    { state.fetch_sub (1, std::memory_order_release); }

    void enterMove() noexcept
    {
        for (int spins = 0;; ++spins)
        {
            int idle = 0;

            if (state.compare_exchange_weak (idle, moving, std::memory_order_acquire, std::memory_order_relaxed))
                return;

            pause (spins);
        }
    }

    void exitMove() noexcept    { state.store (0, std::memory_order_release); }

    /** Reads the records for as long as it lives. */
    class ScopedRead
    {
    public:
        explicit ScopedRead (RecordMoveLock& l) noexcept : lock (l)   { lock.enterRead(); }
        ~ScopedRead()                                                  { lock.exitRead(); }

    private:
        RecordMoveLock& lock;
        JUCE_DECLARE_NON_COPYABLE (ScopedRead)
    };

    /** Reads the records for as long as it lives, if they were not moving when it
        was made (isReading()): for callers that must not wait, such as a host's
        audio thread asking a parameter's value. */
    class ScopedTryRead
    {
    public:
        explicit ScopedTryRead (RecordMoveLock& l) noexcept : lock (l), reading (l.tryEnterRead()) {}
        ~ScopedTryRead()                                                    { if (reading) lock.exitRead(); }

        bool isReading() const noexcept     { return reading; }

    private:
        RecordMoveLock& lock;
        const bool reading;
        JUCE_DECLARE_NON_COPYABLE (ScopedTryRead)
    };

    /** Moves records for as long as it lives. */
    class ScopedMove
    {
    public:
        explicit ScopedMove (RecordMoveLock& l) noexcept : lock (l)   { lock.enterMove(); }
        ~ScopedMove()                                                  { lock.exitMove(); }

    private:
        RecordMoveLock& lock;
        JUCE_DECLARE_NON_COPYABLE (ScopedMove)
    };

private:
    static constexpr int moving = -1;   // else the number of readers inside
    std::atomic<int> state { 0 };

    static void pause (int spins) noexcept
    {
        // As the framework's SpinLock: a few tries, then the core goes to others.
        if (spins >= 20)
            juce::Thread::yield();
    }

    JUCE_DECLARE_NON_COPYABLE (RecordMoveLock)
};

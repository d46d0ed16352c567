#pragma once

// Counts heap allocations made by the current thread while a scope is open: the
// test binary replaces the global operator new, and outside sanitizer builds the
// C allocator too, to count them; there it also counts the blocking mutex locks
// the thread takes (pthread_mutex_lock, which every framework lock ends in).
//
// It also watches the bytes the whole process holds on the heap: the test
// binary replaces malloc, calloc, realloc, free and the aligned forms (which
// operator new, juce::HeapBlock and every library use), so that a test can see
// how far an operation made the held memory rise, on any thread.

#include <cstddef>

namespace allocationcounter
{
    /** Counts the allocations of the thread that makes it, until it is destroyed. */
    class Scope
    {
    public:
        Scope();
        ~Scope();
        size_t getCount() const noexcept;
        size_t getLockCount() const noexcept;

        /** False in sanitizer builds: only operator new is counted there, no locks. */
        static bool countsLocks() noexcept;

    private:
        size_t start, startLocks;
    };

    /** The heap bytes the whole process holds, as the allocator sizes its blocks. */
    long long getHeldBytes() noexcept;

    /** Watches the heap bytes the whole process holds, from the moment it is made
        (or restarted) on: the highest level they reached since, and where they
        stand now, both as growth over the level at the start (negative when
        memory was given back). Block sizes are those the allocator hands out, so
        a block may count a few bytes more than was asked for. Other threads'
        allocations count too. One watch at a time. */
    class PeakWatch
    {
    public:
        PeakWatch();
        ~PeakWatch();

        PeakWatch (const PeakWatch&) = delete;
        PeakWatch& operator= (const PeakWatch&) = delete;

        /** Measures from the present level again. */
        void restart() noexcept;

        /** Highest level since the start, minus the level at the start (never below 0). */
        long long getPeakGrowth() const noexcept;

        /** Present level minus the level at the start. */
        long long getGrowth() const noexcept;

        /** False in builds whose sanitizer owns malloc: the bytes are not watched there. */
        static bool isAvailable() noexcept;

    private:
        long long start = 0;
    };
}

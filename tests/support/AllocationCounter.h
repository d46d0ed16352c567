#pragma once

// Counts heap allocations made by the current thread while a scope is open: the
// test binary replaces the global operator new to count them.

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

    private:
        size_t start;
    };
}

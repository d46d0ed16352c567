#pragma once

// Single values of plain records (program fields, macro values, live controller
// positions) that one thread writes in place while another reads them, without a
// lock: these make each such access one atomic access, relaxed (no order with
// anything else), so a reader sees either the old or the new value, never a torn
// one, and the records keep their plain layout.

namespace tarn
{
    template <typename T>
    T loadRelaxed (const T& value) noexcept
    {
        T result;
        __atomic_load (&value, &result, __ATOMIC_RELAXED);
        return result;
    }

    template <typename T>
    void storeRelaxed (T& value, T newValue) noexcept
    {
        __atomic_store (&value, &newValue, __ATOMIC_RELAXED);
    }
}

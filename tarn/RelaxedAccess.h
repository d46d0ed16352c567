#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

    // Whole ranges of such a record (a voice's copy of its zone's settings, the
    // bytes it compares to see whether they changed): relaxed loads of the
    // shared side, 8 bytes at a time where it is aligned so, else 4. The records
    // hold 4-byte fields (and 8-byte ones on 8-byte boundaries), so each field is
    // read whole; a range starts at a field and ends at one.
    namespace relaxedwords
    {
        /** Calls f (offset, word) for each word of the range, in order. */
        template <typename Function>
        inline void forEachWord (const void* shared, size_t numBytes, Function&& f) noexcept
        {
            const auto* bytes = static_cast<const unsigned char*> (shared);
            size_t i = 0;

            if (reinterpret_cast<std::uintptr_t> (bytes) % sizeof (std::uint64_t) != 0 && numBytes >= sizeof (std::uint32_t))
            {
                f (i, __atomic_load_n (reinterpret_cast<const std::uint32_t*> (bytes), __ATOMIC_RELAXED));
                i += sizeof (std::uint32_t);
            }

            for (; i + sizeof (std::uint64_t) <= numBytes; i += sizeof (std::uint64_t))
                f (i, __atomic_load_n (reinterpret_cast<const std::uint64_t*> (bytes + i), __ATOMIC_RELAXED));

            if (i + sizeof (std::uint32_t) <= numBytes)
                f (i, __atomic_load_n (reinterpret_cast<const std::uint32_t*> (bytes + i), __ATOMIC_RELAXED));
        }
    }

    /** Copies numBytes from a record other threads write in place (4-byte aligned, a whole number of 4-byte fields). */
    inline void copyRelaxed (void* destination, const void* shared, size_t numBytes) noexcept
    {
        auto* to = static_cast<unsigned char*> (destination);

        relaxedwords::forEachWord (shared, numBytes, [to] (size_t offset, auto word) noexcept
        {
            std::memcpy (to + offset, &word, sizeof (word));
        });
    }

    /** True when numBytes of a record other threads write in place equal a private copy (see copyRelaxed). */
    inline bool equalsRelaxed (const void* copy, const void* shared, size_t numBytes) noexcept
    {
        const auto* own = static_cast<const unsigned char*> (copy);
        std::uint64_t difference = 0;

        // No early exit: the loads are independent, and most calls find no change.
        relaxedwords::forEachWord (shared, numBytes, [own, &difference] (size_t offset, auto word) noexcept
        {
            decltype (word) ownWord;
            std::memcpy (&ownWord, own + offset, sizeof (ownWord));
            difference |= (std::uint64_t) (ownWord ^ word);
        });

        return difference == 0;
    }
}

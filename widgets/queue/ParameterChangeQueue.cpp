#include "widgets/queue/ParameterChangeQueue.h"

#include <thread>

namespace
{
    /** The smallest power of two above n: the ring always has a free slot. */
    size_t ringSizeFor (size_t n) noexcept
    {
        size_t size = 1;

        while (size <= n)
            size <<= 1;

        return size;
    }
}

ParameterChangeQueue::ParameterChangeQueue (size_t n)
    : numIndices (n),
      mask (ringSizeFor (n) - 1),
      waiting (new std::atomic<bool>[n == 0 ? 1 : n]),
      slots (new Slot[mask + 1])
{
    for (size_t i = 0; i < n; ++i)
        waiting[i].store (false, std::memory_order_relaxed);

    // A slot is free for the push numbered t when its sequence equals t.
    for (size_t i = 0; i <= mask; ++i)
        slots[i].sequence.store (i, std::memory_order_relaxed);

    std::atomic_thread_fence (std::memory_order_seq_cst);
}

ParameterChangeQueue::~ParameterChangeQueue() = default;

bool ParameterChangeQueue::enqueue (const int& index) noexcept
{
    if (index < 0 || (size_t) index >= numIndices)
        return false;

    // Already waiting: the consumer will read the value as it is then.
    if (waiting[(size_t) index].exchange (true, std::memory_order_acq_rel))
        return true;

    const size_t position = tail.fetch_add (1, std::memory_order_relaxed);
    auto& slot = slots[position & mask];

    // At most one entry per index is waiting, so the ring (larger than the number of
    // indices) always has this slot free; the loop only covers the instant in which
    // the consumer is still handing its previous use back.
    while (slot.sequence.load (std::memory_order_acquire) != position)
        std::this_thread::yield();

    slot.index = index;
    slot.sequence.store (position + 1, std::memory_order_release);
    return true;
}

bool ParameterChangeQueue::tryDequeue (int& index) noexcept
{
    auto& slot = slots[head & mask];

    if (slot.sequence.load (std::memory_order_acquire) != head + 1)
        return false;

    index = slot.index;
    slot.sequence.store (head + mask + 1, std::memory_order_release);
    ++head;

    // From here on a change of this index queues it again. The exchange orders the
    // caller's read of the value after the producer's write that marked it waiting.
    waiting[(size_t) index].exchange (false, std::memory_order_acq_rel);
    return true;
}

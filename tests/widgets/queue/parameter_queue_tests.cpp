// The queue through which a page learns which parameters changed: order, one entry
// per waiting index, a fixed size, and the last change of every index seen while
// several threads push and the consumer is busy.

#include "widgets/queue/ParameterChangeQueue.h"
#include "support/AllocationCounter.h"

#include <catch2/catch.hpp>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
    std::vector<int> drain (ParameterChangeQueue& queue)
    {
        std::vector<int> out;
        int index = -1;

        while (queue.tryDequeue (index))
            out.push_back (index);

        return out;
    }
}

TEST_CASE ("Parameter queue: order of first pushes, one entry per waiting index", "[widgets][queue]")
{
    ParameterChangeQueue queue (137);
    int index = -1;
    CHECK_FALSE (queue.tryDequeue (index));

    for (int i : { 5, 3, 5, 136, 0, 3, 5 })
        CHECK (queue.enqueue (i));

    CHECK (drain (queue) == std::vector<int> { 5, 3, 136, 0 });
    CHECK_FALSE (queue.tryDequeue (index));

    // Taken out, an index is queued again by its next change.
    queue.enqueue (3);
    queue.enqueue (5);
    CHECK (drain (queue) == std::vector<int> { 3, 5 });

    // Indices the queue is not for are refused.
    CHECK_FALSE (queue.enqueue (137));
    CHECK_FALSE (queue.enqueue (-1));
    CHECK (drain (queue).empty());
}

TEST_CASE ("Parameter queue: nobody draining (a hidden page) never grows it, nor allocates", "[widgets][queue]")
{
    ParameterChangeQueue queue (60);
    size_t allocations = 0;

    {
        allocationcounter::Scope counter;

        for (int i = 0; i < 1000000; ++i)
            queue.enqueue (i % 60);

        allocations = counter.getCount();
    }

    CHECK (allocations == 0);
    const auto out = drain (queue);
    REQUIRE (out.size() == 60);

    for (int i = 0; i < 60; ++i)
        CHECK (out[(size_t) i] == i);
}

TEST_CASE ("Parameter queue: 10 000 changes from other threads while the message thread is busy", "[widgets][queue]")
{
    constexpr int numIndices = 137;
    constexpr int changesPerThread = 10000;
    constexpr int numProducers = 3;   // audio thread, a host automation thread, the message thread's own edits

    ParameterChangeQueue queue (numIndices);

    // The "processor": the newest value of each index, written before the index is pushed.
    std::array<std::atomic<int>, numIndices> values;
    for (auto& v : values) v.store (-1);

    // What the page shows: the value it read when it took the index out.
    std::array<int, numIndices> shown;
    shown.fill (-1);

    std::atomic<int> running { numProducers };
    std::atomic<int> drains { 0 };
    std::array<size_t, numProducers> allocations {};
    std::vector<std::thread> producers;

    for (int p = 0; p < numProducers; ++p)
    {
        producers.emplace_back ([&, p]
        {
            allocationcounter::Scope counter;
            juce::Random random (p + 1);

            for (int i = 0; i < changesPerThread; ++i)
            {
                // Halfway, wait until the page has drained once, so reading and writing
                // really overlap however the threads happen to be scheduled.
                if (i == changesPerThread / 2)
                    while (drains.load() == 0)
                        std::this_thread::yield();

                // Each thread owns the indices equal to p modulo 3: one writer per value.
                const int index = (random.nextInt (numIndices / numProducers) * numProducers + p) % numIndices;
                values[(size_t) index].store (p * changesPerThread + i, std::memory_order_relaxed);
                queue.enqueue (index);
            }

            allocations[(size_t) p] = counter.getCount();
            --running;
        });
    }

    // The consumer is busy with other work and drains only now and then.
    int index = -1;

    while (running.load() > 0)
    {
        volatile double busy = 0.0;
        for (int i = 0; i < 20000; ++i)
            busy = busy + std::sqrt ((double) i);

        while (queue.tryDequeue (index))
            shown[(size_t) index] = values[(size_t) index].load (std::memory_order_relaxed);

        ++drains;
    }

    for (auto& t : producers)
        t.join();

    while (queue.tryDequeue (index))
        shown[(size_t) index] = values[(size_t) index].load (std::memory_order_relaxed);

    for (int i = 0; i < numIndices; ++i)
    {
        INFO ("index " << i);
        CHECK (shown[(size_t) i] == values[(size_t) i].load());
    }

    for (auto count : allocations)
        CHECK (count == 0);

    CHECK (drains.load() > 0);
}

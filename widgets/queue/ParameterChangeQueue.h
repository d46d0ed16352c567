#pragma once

/*  How a page hears which parameters changed: its processor callbacks, on whatever
    thread made the change (the audio thread, a host's automation thread, the
    message thread), push the parameter index; the page's timer on the message
    thread takes the indices out and redraws those controls from the current values.

    Any number of threads may push at once; one thread takes out. Pushing never
    locks, never allocates and never waits on the consumer: an index already waiting
    is not queued twice (the consumer reads the newest value when it gets to it),
    so the queue holds at most one entry per index and never grows, however long
    nobody drains it (a hidden page). An index pushed after the consumer took it out
    is queued again, so the last change of every index is always seen.
*/

#include <atomic>
#include <cstddef>
#include <memory>

class ParameterChangeQueue
{
public:
    /** A queue for the indices 0 .. numIndices - 1. */
    explicit ParameterChangeQueue (size_t numIndices);
    ~ParameterChangeQueue();

    /** Any thread. Queues the index unless it is already waiting; false only for an
        index outside 0 .. numIndices - 1 (which is dropped). */
    bool enqueue (const int& index) noexcept;

    /** The consumer thread. The oldest waiting index, in the order they were first
        pushed; false when none is waiting. */
    bool tryDequeue (int& index) noexcept;

    size_t getNumIndices() const noexcept { return numIndices; }

private:
    struct Slot
    {
        std::atomic<size_t> sequence { 0 };
        int index = 0;
    };

    const size_t numIndices;
    const size_t mask;
    std::unique_ptr<std::atomic<bool>[]> waiting;
    std::unique_ptr<Slot[]> slots;

    alignas (64) std::atomic<size_t> tail { 0 };   // producers
    alignas (64) size_t head = 0;                  // consumer only

    ParameterChangeQueue (const ParameterChangeQueue&) = delete;
    ParameterChangeQueue& operator= (const ParameterChangeQueue&) = delete;
};

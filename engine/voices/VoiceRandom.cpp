#include "engine/voices/VoiceRandom.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace VoiceRandom
{
    namespace
    {
        // Initial-exec keeps the state in the static TLS block: in a plug-in that
        // the host loads at run time the default model would allocate each
        // thread's copy lazily, on the audio thread's first draw.
       #if defined (__GNUC__) && ! defined (_WIN32)
        __attribute__ ((tls_model ("initial-exec")))
       #endif
        thread_local std::uint32_t state = 1;
    }

    void seed (std::uint32_t newSeed) noexcept
    {
        state = newSeed;
    }

    int next() noexcept
    {
        state = state * 214013u + 2531011u;
        return (int) ((state >> 16) & 32767u);
    }

    std::uint32_t getTimeSeed() noexcept
    {
        // Lock-free, so that the first use may come from the audio thread: the
        // first thread to store wins, later callers read its value.
        static std::atomic<std::int64_t> timeSeed { -1 };

        auto current = timeSeed.load (std::memory_order_acquire);

        if (current < 0)
        {
            const auto fresh = (std::int64_t) juce::Time::getMillisecondCounter();

            if (timeSeed.compare_exchange_strong (current, fresh, std::memory_order_acq_rel))
                current = fresh;
        }

        return (std::uint32_t) current;
    }
}

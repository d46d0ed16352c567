#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

/** What the hidden digest tests share: a hash of the exact bits of rendered
    samples, and the random choices of their cases (scripts/check_voice_identity.sh
    copies this header with them into the build it compares against). */
namespace testdigest
{
    /** FNV-1a over the bytes of every sample. */
    struct Digest
    {
        std::uint64_t h = 1469598103934665603ull;

        void add (const float* x, int n)
        {
            for (int i = 0; i < n; ++i)
            {
                std::uint32_t bits;
                std::memcpy (&bits, x + i, sizeof bits);

                for (int b = 0; b < 4; ++b)
                {
                    h ^= (bits >> (8 * b)) & 0xffu;
                    h *= 1099511628211ull;
                }
            }
        }

        void add (const std::vector<float>& x)    { add (x.data(), (int) x.size()); }
    };

    struct CaseRandom
    {
        std::mt19937 engine;

        explicit CaseRandom (unsigned seed) : engine (seed) {}

        float unit()                    { return (float) (engine() >> 8) / 16777216.0f; }
        int below (int n)               { return (int) (engine() % (unsigned) n); }
        bool chance (float p)           { return unit() < p; }
    };
}

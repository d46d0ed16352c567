// A voice's one-pass mix into its bus and effect sends.
#include <catch2/catch.hpp>

#include "engine/voices/VoiceOutputMix.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <random>
#include <vector>

TEST_CASE ("The one-pass voice mix adds exactly what separate passes would", "[engine][voices]")
{
    // A fixed seed, so a failing combination comes back on the next run.
    std::mt19937 random (9);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    auto filled = [&] (int n)
    {
        std::vector<float> v ((size_t) n);
        for (auto& x : v)
            x = value (random);
        return v;
    };

    // One gain for each destination index, so maxDestinations must not exceed the four entries
    // here. Gain 1 comes first: runs with one destination test the plain add, and scaling joins in
    // from the second.
    const float gains[] = { 1.0f, 0.37f, 1.0e-3f, 0.999f };

    // 0 must write nothing; 15, 16 and 17 lie around a likely vector block, and 63 and 1031 leave
    // remainders.
    for (int count : { 0, 1, 15, 16, 17, 63, 512, 1031 })
    {
        for (int numDestinations = 1; numDestinations <= voiceoutputmix::maxDestinations; ++numDestinations)
        {
            INFO (count << " samples into " << numDestinations << " destinations");
            const auto left = filled (count), right = filled (count);
            std::vector<std::vector<float>> mixed, expected;
            voiceoutputmix::Destination destinations[voiceoutputmix::maxDestinations];

            for (int d = 0; d < numDestinations; ++d)
            {
                // One more sample than the signal, which must stay untouched.
                for (int side = 0; side < 2; ++side)
                {
                    mixed.push_back (filled (count + 1));
                    expected.push_back (mixed.back());
                    auto& reference = expected.back();

                    if (gains[d] == 1.0f)
                        juce::FloatVectorOperations::add (reference.data(), (side == 0 ? left : right).data(), count);
                    else
                        juce::FloatVectorOperations::addWithMultiply (reference.data(), (side == 0 ? left : right).data(), gains[d], count);
                }
            }

            // Buffers are stored as left, right for each destination in turn, so destination 1
            // uses entries 2 and 3.
            for (int d = 0; d < numDestinations; ++d)
                destinations[d] = { mixed[(size_t) (2 * d)].data(), mixed[(size_t) (2 * d + 1)].data(), gains[d] };

            voiceoutputmix::add (left.data(), right.data(), count, destinations, numDestinations);
            // Compares without tolerance, so the one-pass mix must round each sample as the
            // separate passes do. It covers the extra last sample as well.
            CHECK (mixed == expected);
        }
    }
}

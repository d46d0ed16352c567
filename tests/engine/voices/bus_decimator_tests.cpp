// The per-bus decimation of oversampled voices: which pairs it clears and decimates.
#include <catch2/catch.hpp>

#include "engine/voices/BusDecimator.h"

#include <vector>

namespace
{
    // Host-rate output buffers with the array of channel pointers that finish() takes. The
    // pointers lead into this object's own vectors, so a copy would still point at the buffers of
    // the object it was copied from.
    struct Destinations
    {
        std::vector<std::vector<float>> channels;
        float* pointers[BusDecimator::numChannels] {};

        Destinations (int count, float fill)
            : channels ((size_t) BusDecimator::numChannels, std::vector<float> ((size_t) count, fill))
        {
            for (int ch = 0; ch < BusDecimator::numChannels; ++ch)
                pointers[ch] = channels[(size_t) ch].data();
        }
    };
}

TEST_CASE ("The bus decimator leaves idle pairs alone and lets a switched-off send ring out", "[engine][voices]")
{
    constexpr int factor = 2, hostCount = 64, reverbPair = 7;
    BusDecimator kept, switchedOff;

    for (auto* d : { &kept, &switchedOff })
        d->prepare (96000.0, hostCount * factor, factor);

    // PairsInUse has one flag per stereo pair; pair p is channels 2p and 2p + 1, so the reverb
    // pair 7 is channels 14 and 15.
    BusDecimator::PairsInUse all;
    all.fill (true);
    BusDecimator::PairsInUse mainOnly {};
    mainOnly[0] = true;

    for (int block = 0; block < 4; ++block)
    {
        INFO ("block " << block);
        Destinations fromKept (hostCount, 0.0f), fromSwitchedOff (hostCount, 0.0f);

        // An impulse into the reverb send in the first block only; afterwards
        // one decimator is told the send is off, the other that it is on.
        for (auto* d : { &kept, &switchedOff })
        {
            float* const* buffers = d->begin (hostCount * factor, d == &kept || block == 0 ? all : mainOnly);
            REQUIRE (buffers != nullptr);

            // Different positions for the impulse, 3 and 5, make the two channels of the pair ring
            // differently.
            if (block == 0)
                buffers[2 * reverbPair][3] = buffers[2 * reverbPair + 1][5] = 1.0f;

            d->finish (d == &kept ? fromKept.pointers : fromSwitchedOff.pointers, hostCount);
        }

        CHECK (fromSwitchedOff.channels == fromKept.channels);
        // Without this check two silent outputs would also compare equal; the tail has to last to
        // the end of all four blocks.
        CHECK (fromKept.channels[2 * reverbPair][hostCount - 1] != 0.0f);
    }

    SECTION ("a pair nobody adds into, with its filters at rest, is not touched")
    {
        BusDecimator fresh;
        fresh.prepare (96000.0, hostCount * factor, factor);
        // A fill of 0.25 shows both a clear and a write, where zeros would hide a clear. The check
        // starts at channel 2 because pair 0 is in use.
        Destinations out (hostCount, 0.25f);
        fresh.begin (hostCount * factor, mainOnly);
        fresh.finish (out.pointers, hostCount);

        for (int ch = 2; ch < BusDecimator::numChannels; ++ch)
            CHECK (out.channels[(size_t) ch] == std::vector<float> ((size_t) hostCount, 0.25f));
    }
}

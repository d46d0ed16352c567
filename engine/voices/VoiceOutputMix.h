#pragma once

/** Adds a voice's stereo signal into its bus and its effect sends in one pass:
    each destination pair gets left x gain and right x gain added, sample for
    sample exactly as separate add-with-multiply passes would (a gain of 1 is a
    plain add). One pass reads the voice's signal once instead of once per
    destination, and runs in the widest registers the processor has.

    Destinations must not overlap each other or the signal. Runs on the audio
    thread: no allocation, no locks.
*/
namespace voiceoutputmix
{
    static constexpr int maxDestinations = 4;

    struct Destination
    {
        float* left = nullptr;
        float* right = nullptr;
        float gain = 1.0f;
    };

    void add (const float* left, const float* right, int count,
              const Destination* destinations, int numDestinations) noexcept;
}

#pragma once

#include "tarn/Interpolation.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tarn
{

/*  Converts whole sample buffers from one sample rate to another with the
    "Extreme" windowed-sinc kernel (WindowedSincInterpolator): 513 taps, the
    cut-off at the lower of the two Nyquist frequencies, so that lowering the
    rate does not alias.

    Output frame j is read at input position j x inRate / outRate, computed in
    integers (no drift over long buffers). For two whole-number rates the read
    positions repeat their fractions every outRate / gcd frames; when that
    period is short the tap weights of each fraction are worked out once and
    kept (at most maxCachedPhases sets), otherwise per frame. Input frames
    outside 0..numInput-1 count as silence.

    Allocates only in the constructor; process() may run on any one thread.
*/
class SincResampler
{
public:
    static constexpr int maxCachedPhases = 512;

    /** Both rates are whole numbers of at least 1. */
    SincResampler (std::int64_t inRate, std::int64_t outRate);
    ~SincResampler();

    /** Input frames per output frame. */
    double getRatio() const noexcept       { return (double) step / (double) period; }

    /** Writes numOutput frames resampled from numInput input frames. */
    void process (const float* input, int numInput, float* output, int numOutput) noexcept;

private:
    float readAt (const WindowedSincInterpolator& weights, const float* input, int numInput, std::int64_t index) noexcept;

    std::int64_t step, period;     // position of frame j: j x step / period input frames
    float ratio;
    std::vector<std::unique_ptr<WindowedSincInterpolator>> phases;   // one per fraction, when cached
    WindowedSincInterpolator scratch;
    float edge[windowedSincTaps] {};
};

} // namespace tarn

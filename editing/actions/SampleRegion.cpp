/*
 * Turns stored selections and raw frame numbers into frame ranges that lie inside a zone, and
 * limits single fractions and frame positions. Both fromSelection and wholeSample go through
 * clipped, which does the cutting in 64 bits. The row functions then read selectMode against the
 * zone's channels, and fits repeats the check later for a region that was kept. Nothing here
 * changes a zone.
 */
#include "editing/actions/SampleRegion.h"

#include <cmath>

SampleRegion SampleRegion::fromSelection (const Zone& zone, bool wholeIfNone) noexcept
{
    SampleRegion region;
    int offset = 0, length = 0, mode = 0;
    region.selected = zone.get_selection (offset, length, mode, wholeIfNone);
    region.selectMode = juce::jlimit (0, 2, mode);

    if (zone.num_samples <= 0 || ! zone.has_samples())
    {
        region.selected = false;
        return region;
    }

    // get_selection keeps the pair inside the sample; limit again so that the
    // promise holds whatever a future change there does.
    const auto clip = clipped (zone, offset, length);
    // Only the two positions are taken over: clipped returns select mode 0 and selected false,
    // which would overwrite what was read above.
    region.offset = clip.offset;
    region.length = clip.length;
    region.selected = region.selected && region.length > 0;
    return region;
}

SampleRegion SampleRegion::wholeSample (const Zone& zone) noexcept
{
    return clipped (zone, 0, zone.num_samples);
}

SampleRegion SampleRegion::clipped (const Zone& zone, juce::int64 first, juce::int64 count) noexcept
{
    SampleRegion region;
    const int n = zone.has_samples() ? juce::jmax (0, zone.num_samples) : 0;

    if (n == 0)
        return region;

    // Both limited first, so that their sum cannot overflow.
    const auto bound = (juce::int64) Zone::maxTotalFrames;
    // The end is counted from the unclipped start, so frames before 0 are lost, not shifted: with
    // n = 100, first = -10 and count = 30 give start 0, end 20, length 20.
    const auto from = juce::jlimit (-bound, bound, first);
    const auto start = juce::jlimit ((juce::int64) 0, (juce::int64) n, from);
    const auto end = juce::jlimit (start, (juce::int64) n, from + juce::jlimit ((juce::int64) 0, bound, count));
    region.offset = (int) start;
    region.length = (int) (end - start);
    return region;
}

int SampleRegion::getNumRows (const Zone& zone) const noexcept
{
    const int channels = zone.has_samples() ? juce::jmax (0, zone.num_channels) : 0;

    if (channels == 0)
        return 0;

    return selectMode == 0 ? channels : 1;
}

int SampleRegion::getChannelOfRow (const Zone& zone, int row) const noexcept
{
    const int channels = juce::jmax (1, zone.num_channels);
    const int channel = selectMode == 0 ? row : (selectMode == 1 ? 0 : 1);
    // At least one channel is assumed above, so the modulo never divides by zero.
    return juce::jmax (0, channel) % channels;
}

bool SampleRegion::fits (const Zone& zone, int rows) const noexcept
{
    if (! zone.has_samples() || offset < 0 || length < 0 || rows < 0)
        return false;

    // Added in 64 bits, since two large ints could overflow and pass the test.
    if ((juce::int64) offset + length > (juce::int64) zone.num_samples)
        return false;

    return selectMode == 0 ? rows <= zone.num_channels : rows <= 1;
}

//==============================================================================
double regionlimits::limitFraction (double x) noexcept
{
    // Caught first because jlimit's comparisons are false for NaN and would hand it back.
    if (std::isnan (x))
        return 0.0;

    return juce::jlimit (0.0, 1.0, x);
}

double regionlimits::fractionOf (juce::int64 frames, juce::int64 numSamples) noexcept
{
    if (numSamples <= 0)
        return 0.0;

    return limitFraction ((double) frames / (double) numSamples);
}

int regionlimits::limitFrame (juce::int64 frame, int lo, int hi) noexcept
{
    if (hi < lo)
        return lo;

    return (int) juce::jlimit ((juce::int64) lo, (juce::int64) hi, frame);
}

juce::int64 regionlimits::framesForSeconds (double seconds, double sampleRate) noexcept
{
    const double frames = std::nearbyint (sampleRate * seconds);

    // Tested before the cast, as converting a double outside the integer's range is undefined.
    if (! std::isfinite (frames) || frames < 0.0 || frames > (double) Zone::maxFrames)
        return -1;

    return (juce::int64) frames;
}

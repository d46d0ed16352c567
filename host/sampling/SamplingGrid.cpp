/*
 * Turns the sampling options into the figures of a run: the key and velocity zones, the tempo, the
 * lengths in samples, the channel count and the memory needed. The functions keep no state and
 * work from their arguments alone, so equal options give equal answers. cells builds on countKeys
 * and layerWidth, lengths expects the bpm that tempo has settled, and estimate runs through all of
 * them, returning either an error text or the size.
 */
#include "host/sampling/SamplingGrid.h"

#include <cmath>
#include <limits>

namespace SamplingGrid
{
    namespace
    {
        // Single precision, ties to even (the default rounding mode).
        int roundedQuotient (int numerator, int denominator)
        {
            // A divisor of 0 or below gives 0, which cells and estimate take as no zone.
            if (denominator <= 0)
                return 0;
            // Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
            return (int) std::nearbyint ((float) numerator / (float) denominator);
        }
    }

    int countKeys (const HostSamplingOptions& o)
    {
        return roundedQuotient (o.note_max - o.note_min + 1, o.note_step);
    }

    int layerWidth (const HostSamplingOptions& o)
    {
        return roundedQuotient (o.velo_max - o.velo_min + 1, o.velo_step);
    }

    std::vector<Cell> cells (const HostSamplingOptions& o)
    {
        std::vector<Cell> result;
        const int keys = countKeys (o);
        const int width = layerWidth (o);
        // A width of 0 would keep the inner loop at the same velocity forever.
        if (keys <= 0 || width <= 0 || o.note_step < 1)
            return result;

        for (int key = o.note_min; key < o.note_max; key += o.note_step)
        {
            for (int vel = o.velo_min; vel < o.velo_max; vel += width)
            {
                Cell c;
                c.lowKey = juce::jmin (key, 119);
                c.highKey = juce::jmin (key + o.note_step - 1, 119);
                c.lowVelocity = juce::jmin (vel, 127);
                // 1 to 127 in 4 layers gives 127 / 4 = 31.75, so a width of 32: layers start at 1,
                // 33, 65 and 97, and the last ends at velo_max since 97 + 32 is not below 127.
                c.highVelocity = vel + width < o.velo_max ? juce::jmin (vel + width - 1, 127) : o.velo_max;
                // The middle, rounded down: key 36 with step 12 spans 36 to 47 and gets root 41.
                c.rootKey = key + (c.highKey - c.lowKey) / 2;
                result.push_back (c);
            }
        }
        return result;
    }

    double tempo (const HostSamplingOptions& o, double hostBpm)
    {
        if (o.sync == 0)
            return o.sync_tempo > 0 ? (double) o.sync_tempo : 120.0;
        return std::isfinite (hostBpm) && hostBpm > 0.0 ? hostBpm : 120.0;
    }

    int lengthInSamples (double value, bool inTicks, double bpm, double rate)
    {
        // 4 ticks at 120 bpm are 60 / 120 * 1 = 0.5 seconds.
        const double seconds = inTicks ? 60.0 / bpm * (value * 0.25) : value;
        const double samples = std::floor (seconds * rate);
        // Written as a negation so that NaN also ends here and never reaches the cast.
        if (! (samples > 0.0))
            return 0;
        // Beyond this no zone fits in memory anyway; keeps the int from overflowing.
        const double limited = juce::jmin (samples, (double) (std::numeric_limits<int>::max() - blockSize));
        const int whole = (int) limited;
        // 22050 samples become 43 blocks, 22016 samples.
        return whole - whole % blockSize;
    }

    Lengths lengths (const HostSamplingOptions& o, double bpm, double rate)
    {
        const int d = lengthInSamples (o.duration, o.duration_sync == 1, bpm, rate);
        const int t = lengthInSamples (o.tail, o.tail_sync == 1, bpm, rate);
        // Added in 64 bits, as two long lengths could overflow an int.
        const int total = o.crossfade ? d : (int) juce::jmin<juce::int64> ((juce::int64) d + t, std::numeric_limits<int>::max() - blockSize);
        return { d, total };
    }

    int channelCount (const HostSamplingOptions& o, int instrumentOutputs)
    {
        if (o.channels == 4)
            return 2;
        if (o.channels >= 1 && o.channels <= 3)
            return 1;
        return instrumentOutputs > 0 ? juce::jmin (instrumentOutputs, 2) : 1;
    }

    Estimate estimate (const HostSamplingOptions& o, double hostBpm, int instrumentOutputs)
    {
        if (countKeys (o) <= 0 || o.note_step < 1)
            return { "Invalid Key Range/Step Settings", false };
        if (layerWidth (o) <= 0 || o.velo_step < 1)
            return { "Invalid Velocity Range/Step Settings", false };

        const auto zones = (juce::int64) cells (o).size();
        if (zones <= 0)
            return { "Invalid Total Number of Samples", false };

        const auto n = (juce::int64) juce::jmax (1, o.program_count) * zones;
        const auto total = lengths (o, tempo (o, hostBpm), baseRate).totalSamples;
        const auto bytes = n * channelCount (o, instrumentOutputs) * (juce::int64) total * 4;
        const double megabytes = (double) bytes / 1048576.0;

        auto text = juce::String::formatted ("Sampling operation will take %.1fMB for %d ", megabytes, (int) n);
        text << (n <= 1 ? "sample" : "samples");
        return { text, true };
    }
}

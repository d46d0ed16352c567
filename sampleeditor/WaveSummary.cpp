/*
 * Reduces each channel to two levels of minimum and maximum blocks and answers range queries by
 * combining them with frames read directly. A build allocates both levels, fills the fine one from
 * the frames and then derives the coarse one from the fine one, so that order is fixed. A query
 * splits its range into ragged ends and whole blocks, and each piece is merged into one Range.
 */
#include "sampleeditor/WaveSummary.h"

void WaveSummary::Range::include (float lo, float hi) noexcept
{
    // The first pair replaces the zeros a Range starts with; merged instead, samples from 0.2 to
    // 0.5 would give a low of 0.
    if (empty)
    {
        low = lo;
        high = hi;
        empty = false;
        return;
    }

    low = juce::jmin (low, lo);
    high = juce::jmax (high, hi);
}

void WaveSummary::clear() noexcept
{
    channels.clear();
    numFrames = 0;
}

bool WaveSummary::prepare (int numChannels, int frames)
{
    clear();

    // Nothing to summarise counts as success and leaves the summary empty.
    if (numChannels <= 0 || frames <= 0)
        return true;

    try
    {
        // Sized in a local vector and moved in at the end, so a failed allocation never leaves
        // channels with only some of their blocks.
        std::vector<Channel> built ((size_t) numChannels);
        // Both counts round up to cover a short last block: 70000 frames give 274 fine blocks and
        // 2 coarse ones.
        const int numFine = (frames + fineBlock - 1) / fineBlock;
        const int numCoarse = (numFine + blocksPerCoarse - 1) / blocksPerCoarse;

        for (auto& ch : built)
        {
            ch.fine.low.resize ((size_t) numFine);
            ch.fine.high.resize ((size_t) numFine);
            ch.coarse.low.resize ((size_t) numCoarse);
            ch.coarse.high.resize ((size_t) numCoarse);
        }

        channels = std::move (built);
        numFrames = frames;
        return true;
    }
    catch (const std::bad_alloc&)
    {
        clear();
        return false;
    }
}

void WaveSummary::summariseFineBlocks (int channel, const float* data, int first, int last) noexcept
{
    auto& level = channels[(size_t) channel].fine;
    // The clamp lets callers pass a block range that runs past the end, as build does in its last
    // step.
    last = juce::jmin (last, getNumFineBlocks());

    for (int b = juce::jmax (0, first); b < last; ++b)
    {
        const int start = b * fineBlock;
        // The last block may be short: with 70000 frames, block 273 starts at 69888 and reads 112
        // frames.
        const auto r = juce::FloatVectorOperations::findMinAndMax (data + start, juce::jmin (fineBlock, numFrames - start));
        level.low[(size_t) b] = r.getStart();
        level.high[(size_t) b] = r.getEnd();
    }
}

void WaveSummary::summariseCoarseBlocks() noexcept
{
    const int numFine = getNumFineBlocks();

    for (auto& ch : channels)
    {
        for (int k = 0; k < (int) ch.coarse.low.size(); ++k)
        {
            const int first = k * blocksPerCoarse;
            // The last coarse block may hold fewer fine blocks: with 274 of them, coarse block 1
            // covers 18.
            const int count = juce::jmin (blocksPerCoarse, numFine - first);
            ch.coarse.low[(size_t) k] = juce::FloatVectorOperations::findMinimum (ch.fine.low.data() + first, count);
            ch.coarse.high[(size_t) k] = juce::FloatVectorOperations::findMaximum (ch.fine.high.data() + first, count);
        }
    }
}

bool WaveSummary::build (const float* const* data, int numChannels, int frames, const std::atomic<bool>* stop)
{
    if (data == nullptr || numChannels <= 0 || frames <= 0)
    {
        clear();
        return true;
    }

    if (! prepare (numChannels, frames))
        return false;

    // The stop flag is checked once per this many fine blocks, that is every 1048576 frames of a
    // channel.
    constexpr int blocksPerStep = 4096;

    for (int c = 0; c < numChannels; ++c)
    {
        if (data[c] == nullptr)
        {
            clear();
            return false;
        }

        for (int b = 0; b < getNumFineBlocks(); b += blocksPerStep)
        {
            if (stop != nullptr && stop->load())
            {
                clear();
                return false;
            }

            summariseFineBlocks (c, data[c], b, b + blocksPerStep);
        }
    }

    summariseCoarseBlocks();
    return true;
}

void WaveSummary::scanSamples (const float* data, int start, int end, Range& r) noexcept
{
    if (end > start)
    {
        const auto mm = juce::FloatVectorOperations::findMinAndMax (data + start, end - start);
        r.include (mm.getStart(), mm.getEnd());
    }
}

void WaveSummary::scanBlocks (const Level& level, int first, int last, Range& r) noexcept
{
    if (last > first)
        r.include (juce::FloatVectorOperations::findMinimum (level.low.data() + first, last - first),
                   juce::FloatVectorOperations::findMaximum (level.high.data() + first, last - first));
}

WaveSummary::Range WaveSummary::getRange (int channel, const float* data, int start, int end) const noexcept
{
    Range r;
    // Start is limited first and then serves as the lower limit for end, so a reversed range
    // becomes empty.
    start = juce::jlimit (0, numFrames, start);
    end = juce::jlimit (start, numFrames, end);

    if (! juce::isPositiveAndBelow (channel, getNumChannels()) || data == nullptr || end <= start)
        return r;

    const auto& ch = channels[(size_t) channel];

    // Whole fine blocks inside the range; the frames around them are read directly.
    const int firstFine = (start + fineBlock - 1) / fineBlock;
    // Frames 100 to 1000 give firstFine 1 and lastFine 3: blocks 1 and 2 stand for frames 256 to
    // 767, and the rest is read directly.
    const int lastFine = end / fineBlock;

    // A range such as 100 to 300 holds no whole block, so its frames are scanned directly.
    if (firstFine >= lastFine)
    {
        scanSamples (data, start, end, r);
        return r;
    }

    scanSamples (data, start, firstFine * fineBlock, r);
    scanSamples (data, lastFine * fineBlock, end, r);

    // The same split one level up: fine blocks 1 to 599 use coarse block 1 for 256 to 511, and the
    // fine level for 1 to 255 and 512 to 599.
    const int firstCoarse = (firstFine + blocksPerCoarse - 1) / blocksPerCoarse;
    const int lastCoarse = lastFine / blocksPerCoarse;

    if (firstCoarse >= lastCoarse)
    {
        scanBlocks (ch.fine, firstFine, lastFine, r);
        return r;
    }

    scanBlocks (ch.fine, firstFine, firstCoarse * blocksPerCoarse, r);
    scanBlocks (ch.fine, lastCoarse * blocksPerCoarse, lastFine, r);
    scanBlocks (ch.coarse, firstCoarse, lastCoarse, r);
    return r;
}

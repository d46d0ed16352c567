/*
 * Collects oversampled voice signals in one buffer per channel, then filters them down to the host
 * rate and adds them to the buses and sends. The calls pair up per block: begin() clears and lends
 * the buffers and notes the block's length in pendingCount, the voices add, and finish() uses up
 * that length. The cleared flags carry begin()'s choice of pairs over to finish().
 */
#include "engine/voices/BusDecimator.h"
#include "tarn/RelaxedAccess.h"

void BusDecimator::prepare (double internalRate, int maxInternalBlock, int newFactor)
{
    // A factor other than 2 or 4 counts as 1; capacity is then 0 and begin() returns null.
    factor = newFactor == 2 || newFactor == 4 ? newFactor : 1;
    capacity = factor > 1 ? juce::jmax (0, maxInternalBlock) : 0;
    buffers.setSize (numChannels, juce::jmax (capacity, 1), false, true, true);

    for (auto& f : filters)
    {
        f.setOversampling ((double) factor);
        f.setSampleRate (internalRate);
        f.reset();
    }

    pendingCount = 0;
}

// Only filter state goes; a block already begun stays pending.
void BusDecimator::reset() noexcept
{
    for (auto& f : filters)
        f.reset();
}

BusDecimator::PairsInUse BusDecimator::pairsInUseFor (const Program& program, float* const* hostBuses) noexcept
{
    constexpr int firstSend = 5;
    PairsInUse inUse {};
    inUse[0] = true;

    // Pair 1 looks at pointers 2 and 3, pair 4 at 8 and 9; one missing side rules out the pair.
    for (int pair = 1; pair < firstSend; ++pair)
        inUse[(size_t) pair] = hostBuses[2 * pair] != nullptr && hostBuses[2 * pair + 1] != nullptr;

    inUse[firstSend] = tarn::loadRelaxed (program.efx_chr) != 0;
    inUse[firstSend + 1] = tarn::loadRelaxed (program.efx_del) != 0;
    inUse[firstSend + 2] = tarn::loadRelaxed (program.efx_rev) != 0;
    return inUse;
}

float* const* BusDecimator::begin (int internalCount, const PairsInUse& pairsInUse) noexcept
{
    if (factor <= 1 || internalCount <= 0 || internalCount > capacity)
    {
        pendingCount = 0;
        return nullptr;
    }

    for (int pair = 0; pair < numPairs; ++pair)
    {
        // A pair nobody adds into and whose filters are at rest would decimate
        // to silence: it is neither cleared nor looked at.
        cleared[pair] = pairsInUse[(size_t) pair] || ! filters[2 * pair].isSilent() || ! filters[2 * pair + 1].isSilent();

        for (int ch = 2 * pair; ch < 2 * pair + 2; ++ch)
        {
            // Set even for an idle pair, whose samples may be left over from an earlier block.
            pointers[ch] = buffers.getWritePointer (ch);

            if (cleared[pair])
                juce::FloatVectorOperations::clear (pointers[ch], internalCount);
        }
    }

    pendingCount = internalCount;
    return pointers;
}

void BusDecimator::finish (float* const* destinations, int hostCount) noexcept
{
    const int internalCount = pendingCount;
    // Consumed before the length check, so a second finish() without a new begin() adds nothing.
    pendingCount = 0;

    // At factor 2, 256 internal samples cover 128 host samples; asking for 129 would need 258.
    if (internalCount <= 0 || hostCount * factor > internalCount)
        return;

    for (int pair = 0; pair < numPairs; ++pair)
    {
        float* const left = pointers[2 * pair];
        float* const right = pointers[2 * pair + 1];
        float* const destinationLeft = destinations[2 * pair];
        float* const destinationRight = destinations[2 * pair + 1];
        auto& filterLeft = filters[2 * pair];
        auto& filterRight = filters[2 * pair + 1];

        if (! cleared[pair] || destinationLeft == nullptr || destinationRight == nullptr)
            continue;

        // Zero input alone is not enough: a filter still ringing has a tail to deliver.
        if (filterLeft.isSilent() && filterRight.isSilent())
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (left, internalCount);
            const auto rangeRight = juce::FloatVectorOperations::findMinAndMax (right, internalCount);

            if (range.getStart() == 0.0f && range.getEnd() == 0.0f
                 && rangeRight.getStart() == 0.0f && rangeRight.getEnd() == 0.0f)
                continue;
        }

        // Decimates in place, leaving the result in the first hostCount samples.
        tarn::BiquadCascade::decimateStereo (filterLeft, filterRight, left, right, left, right, hostCount, factor);
        juce::FloatVectorOperations::add (destinationLeft, left, hostCount);
        juce::FloatVectorOperations::add (destinationRight, right, hostCount);
    }
}

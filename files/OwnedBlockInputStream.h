#pragma once

#include <juce_core/juce_core.h>

namespace owned
{
    /** Holds the block for the stream below (a base constructed before it). */
    struct BlockHolder
    {
        juce::MemoryBlock block;
    };
}

/** A memory stream that owns the block it reads: entries and samples are handed
    on without a copy. */
class OwnedBlockInputStream final : private owned::BlockHolder,
                                    public juce::MemoryInputStream
{
public:
    explicit OwnedBlockInputStream (juce::MemoryBlock&& data)
        : owned::BlockHolder { std::move (data) },
          juce::MemoryInputStream (block.getData(), block.getSize(), false)
    {
    }
};

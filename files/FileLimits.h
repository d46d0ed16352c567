#pragma once

#include <juce_core/juce_core.h>

/*  Bounds on what one program or bank load may ask for. Files and host states
    come from outside; these keep a damaged or hostile one from exhausting the
    stack or the memory of the host before it is refused. Every bound lies far
    above what the instrument itself writes.
*/
namespace filelimits
{
    /** Deepest element nesting accepted in program.xml and bank.xml (the formats need 7). */
    constexpr int maxXmlDepth = 64;

    /** Largest program.xml or bank.xml text accepted, in bytes. */
    constexpr juce::int64 maxXmlBytes = (juce::int64) 256 << 20;

    /** Largest sample entry or file accepted, in bytes. */
    constexpr juce::int64 maxSampleBytes = (juce::int64) 4 << 30;

    /** A sample stream may not claim more frames per byte than the densest FLAC
        (digital silence in the longest blocks, about 5500) can hold; a claim
        beyond it is a damaged header. */
    constexpr juce::int64 maxFramesPerByte = 8192;

    /** Sample memory one load may allocate: half the machine's memory, so that a
        damaged file is refused instead of pushing the host into swap. */
    inline juce::int64 getSampleMemoryAllowance()
    {
        return juce::jmax ((juce::int64) 1 << 30, (juce::int64) juce::SystemStats::getMemorySizeInMegabytes() << 19);
    }

    /** Zones and macro links one load may create, over all its programs. The
        archive format holds at most 65535 entries, so a bank cannot carry more
        zones with embedded samples. */
    constexpr int maxZonesPerLoad = 65535;
    constexpr int maxLinksPerLoad = 1 << 20;

    /** What is left of a load's allowance. */
    struct LoadBudget
    {
        int zonesLeft = maxZonesPerLoad;
        int linksLeft = maxLinksPerLoad;
        juce::int64 sampleBytesLeft = getSampleMemoryAllowance();

        bool takeZones (int n) noexcept
        {
            if (n < 0 || n > zonesLeft)
                return false;

            zonesLeft -= n;
            return true;
        }

        bool takeLinks (int n) noexcept
        {
            if (n < 0 || n > linksLeft)
                return false;

            linksLeft -= n;
            return true;
        }

        void takeSampleBytes (juce::int64 n) noexcept
        {
            sampleBytesLeft = juce::jmax ((juce::int64) 0, sampleBytesLeft - n);
        }
    };
}

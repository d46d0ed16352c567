/*
 * Answers whether a zone's settings changed by comparing its live bytes with a stored copy. The
 * entries form a fixed hash table, probed in order from a slot worked out from the zone's address,
 * and the copies lie in one block under the same index. A zone's first request in a piece does the
 * comparison and, on a difference, takes a new copy and number; later requests in that piece
 * return the number without reading the settings. beginPiece() therefore has to come before a
 * piece's requests, or changes go unnoticed.
 */
#include "engine/voices/ZoneSettingsWatch.h"
#include "tarn/RelaxedAccess.h"

#include <cstdint>
#include <cstring>

namespace
{
    const unsigned char* bytesOf (const Zone& zone) noexcept
    {
        return reinterpret_cast<const unsigned char*> (static_cast<const ZoneSettings*> (&zone));
    }

    /** The first entry to look at for a zone: its address, spread over the table. */
    int homeOf (const Zone& zone) noexcept
    {
        const auto address = (std::uint64_t) reinterpret_cast<std::uintptr_t> (&zone);
        // The top 8 bits of the product, 0 to 255, mix in the higher address bits; the lowest bits
        // of aligned addresses hardly differ.
        return (int) ((address * 0x9e3779b97f4a7c15ull) >> 56) & (ZoneSettingsWatch::numEntries - 1);
    }
}

static_assert ((ZoneSettingsWatch::numEntries & (ZoneSettingsWatch::numEntries - 1)) == 0, "a power of two");

ZoneSettingsWatch::ZoneSettingsWatch()
    : entries (std::make_unique<Entry[]> ((size_t) numEntries)),
      settings (std::make_unique<unsigned char[]> ((size_t) numEntries * settingsSize))
{
}

ZoneSettingsWatch::~ZoneSettingsWatch() = default;

bool ZoneSettingsWatch::sameSettings (int entry, const Zone& zone) const noexcept
{
    const auto* bytes = bytesOf (zone);
    const unsigned char* stored = settings.get() + (size_t) entry * settingsSize;

    for (auto& r : settingRanges)
    {
        if (! tarn::equalsRelaxed (stored, bytes + r.begin, r.end - r.begin))
            return false;

        stored += r.end - r.begin;
    }

    return true;
}

void ZoneSettingsWatch::storeSettings (int entry, const Zone& zone) noexcept
{
    const auto* bytes = bytesOf (zone);
    unsigned char* stored = settings.get() + (size_t) entry * settingsSize;

    for (auto& r : settingRanges)
    {
        tarn::copyRelaxed (stored, bytes + r.begin, r.end - r.begin);
        stored += r.end - r.begin;
    }
}

juce::uint64 ZoneSettingsWatch::generationOf (const Zone& zone) noexcept
{
    const int home = homeOf (zone);
    int vacant = -1;

    for (int probe = 0; probe < maxProbes; ++probe)
    {
        // The mask wraps round the end of the table: from home 250, probe 10 looks at entry 4.
        const int index = (home + probe) & (numEntries - 1);
        Entry& e = entries[(size_t) index];

        if (e.zone == &zone)
        {
            if (e.checkedInPiece != piece)
            {
                if (! sameSettings (index, zone))
                {
                    storeSettings (index, zone);
                    e.generation = nextGeneration++;
                }

                e.checkedInPiece = piece;
            }

            return e.generation;
        }

        // An entry no voice asked for in this piece may go to this zone.
        if (vacant < 0 && e.checkedInPiece != piece)
            vacant = index;
    }

    if (vacant < 0)
        return 0;

    // Taken only after all probes missed, since the zone's own entry may lie beyond a vacant one.
    Entry& e = entries[(size_t) vacant];
    storeSettings (vacant, zone);
    e.zone = &zone;
    e.generation = nextGeneration++;
    e.checkedInPiece = piece;
    return e.generation;
}

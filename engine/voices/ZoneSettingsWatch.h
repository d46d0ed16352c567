#pragma once

#include "engine/records/Zone.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

//==============================================================================
/** Tells the voices whether the settings of their zone changed, looked at once
    per zone and rendered piece instead of once per voice.

    A voice keeps its block set-up while its zone's settings stay the same. Many
    voices usually play few zones, and with small host blocks comparing every
    voice's copy of the settings with its zone cost more than the samples: the
    watch keeps one copy per zone in play, compares it with the zone at the first
    voice of each piece, and hands out a number that changes with every change.

    Entries are found by the zone's address; an entry no voice asked for in the
    current piece may be taken for another zone (its number then changes too).
    The constructor allocates; everything else runs on the audio thread and
    neither allocates nor locks.
*/
class ZoneSettingsWatch
{
public:
    ZoneSettingsWatch();
    ~ZoneSettingsWatch();

    /** A new piece: every zone is compared again when a voice next asks. */
    void beginPiece() noexcept      { ++piece; }

    /** The number of the zone's present settings: the same while they stay as
        they were (the bytes a voice's set-up reads), never used again once they
        change. 0 when the watch has no room: the caller must not rely on it. */
    juce::uint64 generationOf (const Zone& zone) noexcept;

    /** The zone's settings a voice's block set-up reads, as byte ranges of
        ZoneSettings. Names, path, MIDI limits, view and selection are left out,
        and so is the slice list: the one slice a voice reads is in its own key. */
    struct SettingRange { size_t begin, end; };

    static constexpr SettingRange settingRanges[]
    {
        { offsetof (ZoneSettings, num_channels), offsetof (ZoneSettings, lo_input_range) },
        { offsetof (ZoneSettings, midi_trigger), offsetof (ZoneSettings, cue_pos) },
        { offsetof (ZoneSettings, num_cues),     offsetof (ZoneSettings, view_offset) },
        { offsetof (ZoneSettings, pitch_mode),   sizeof (ZoneSettings) }
    };

    static constexpr size_t settingsSize = []
    {
        size_t n = 0;

        for (auto& r : settingRanges)
            n += r.end - r.begin;

        return n;
    }();

    // The ranges are read a 4-byte field at a time: the zone is written in place on other threads.
    static_assert ([] { for (auto& r : settingRanges) if (r.begin % 4 != 0 || r.end % 4 != 0) return false; return true; }()
                    && alignof (ZoneSettings) % 4 == 0 && sizeof (ZoneSettings) % 4 == 0,
                   "zone settings are read as whole 4-byte fields");

    /** Entries, and the most probed for one zone (a power of two, and more than
        the voices of a processor, so a piece's zones always find room). */
    static constexpr int numEntries = 256;
    static constexpr int maxProbes = 16;

private:
    struct Entry
    {
        const Zone* zone = nullptr;
        juce::uint64 generation = 0;
        juce::uint64 checkedInPiece = 0;
    };

    bool sameSettings (int entry, const Zone& zone) const noexcept;
    void storeSettings (int entry, const Zone& zone) noexcept;

    // The small entries are probed; the settings copies sit apart from them.
    std::unique_ptr<Entry[]> entries;
    std::unique_ptr<unsigned char[]> settings;
    juce::uint64 piece = 1, nextGeneration = 1;

    JUCE_DECLARE_NON_COPYABLE (ZoneSettingsWatch)
};

/*
 * Checks the arithmetic that turns stored selections, views and markers into frames and back.
 * SampleRegion turns a zone's selection fractions into a frame range and rows of channels,
 * regionlimits holds the limiting helpers, and ZoneMarkers saves and restores the markers. The
 * tests work on bare zones without a processor and feed in values that are out of range, infinite
 * or not a number. The results must stay inside the sample.
 */
#include "editing/actions/SampleRegion.h"
#include "editing/actions/ZoneMarkers.h"

#include <catch2/catch.hpp>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}

TEST_CASE ("A region taken from any stored selection lies inside the sample", "[editing][region]")
{
    // An offset of 0.9 with length 0.5 would end at frame 1400 and is cut to 900..1000, so 100
    // frames remain. An offset of 1.0 moves to 999 to leave one frame. An offset that is not a
    // number counts as 0, while such a length counts as no selection. No selection gives the whole
    // sample or an empty region, depending on wholeIfNone, with selected false in both cases.
    struct Case { double offset, length; bool wholeIfNone; int expectOffset, expectLength; bool expectSelected; };

    // 1000 frames: a selection needs at least 0.001 of the sample.
    const Case cases[] = {
        { 0.1,   0.2,   true,   100, 200, true  },
        { 0.9,   0.5,   true,   900, 100, true  },    // runs past the end
        { 0.9,   0.5,   false,  900, 100, true  },
        { 1.0,   1.0,   true,   999,   1, true  },    // offset at the end
        { -0.5,  0.2,   true,     0, 200, true  },
        { 0.5,   0.0,   true,     0, 1000, false },   // nothing selected: whole sample
        { 0.5,   0.0,   false,    0,   0, false },
        { notANumber,   0.3,   true,     0, 300, true  },
        { 0.2,   notANumber,   true,     0, 1000, false },
        { 0.2,   infinity,   true,   200, 800, true  },
        { infinity,   infinity,   true,   999,   1, true  },
        { -infinity,  2.0,   true,     0, 1000, true  },
        { 0.25,  -1.0,  false,    0,   0, false },
    };

    for (int channels : { 1, 2 })
    {
        Zone zone;
        REQUIRE (zone.allocate_samples (channels, 1000, true));

        for (const auto& c : cases)
        {
            zone.select_offset = c.offset;
            zone.select_length = c.length;
            const auto region = SampleRegion::fromSelection (zone, c.wholeIfNone);

            INFO ("offset " << c.offset << " length " << c.length << " whole " << c.wholeIfNone);
            CHECK (region.offset == c.expectOffset);
            CHECK (region.length == c.expectLength);
            CHECK (region.selected == c.expectSelected);
            // This includes the rows with length 0: an empty region still fits a zone that has
            // samples.
            CHECK (region.fits (zone, region.getNumRows (zone)));
        }
    }
}

TEST_CASE ("Region rows name existing channels for every select mode", "[editing][region]")
{
    // Mode 0 takes all channels, 1 the first and 2 the second. A stored 7 is limited to 2 and a -4
    // to 0.
    struct Case { int channels, storedMode, rows; int channelOfRow0; };

    const Case cases[] = {
        { 2, 0, 2, 0 }, { 2, 1, 1, 0 }, { 2, 2, 1, 1 },
        { 1, 0, 1, 0 }, { 1, 1, 1, 0 }, { 1, 2, 1, 0 },     // a mono zone's second channel is its only one
        { 2, 7, 1, 1 }, { 2, -4, 2, 0 },                     // stored modes outside 0..2 are limited
        { 3, 0, 3, 0 },
    };

    for (const auto& c : cases)
    {
        Zone zone;
        REQUIRE (zone.allocate_samples (c.channels, 64, true));
        zone.select_mode = c.storedMode;
        const auto region = SampleRegion::fromSelection (zone, true);

        INFO ("channels " << c.channels << " mode " << c.storedMode);
        CHECK (region.getNumRows (zone) == c.rows);
        CHECK (region.getChannelOfRow (zone, 0) == c.channelOfRow0);

        // The cast to unsigned turns a negative channel into a huge number, so one comparison
        // checks both bounds.
        for (int row = 0; row < region.getNumRows (zone); ++row)
            CHECK ((unsigned) region.getChannelOfRow (zone, row) < (unsigned) c.channels);
    }
}

TEST_CASE ("A zone without samples gives an empty region that fits nothing", "[editing][region]")
{
    Zone zone;
    // No frames were allocated, so the region has to go by the sample itself and not by these
    // counts.
    zone.num_samples = 500;        // stale counts from a file whose sample is missing
    zone.num_channels = 2;
    zone.select_offset = 0.2;
    zone.select_length = 0.5;

    for (const auto& region : { SampleRegion::fromSelection (zone, true), SampleRegion::wholeSample (zone),
                                SampleRegion::clipped (zone, 0, 100) })
    {
        CHECK (region.isEmpty());
        CHECK_FALSE (region.selected);
        CHECK (region.getNumRows (zone) == 0);
        // Unlike an empty region in a zone with samples, this one does not even fit with zero
        // rows.
        CHECK_FALSE (region.fits (zone, 0));
    }
}

TEST_CASE ("A kept region stops fitting once the zone is shorter or has fewer channels", "[editing][region]")
{
    Zone zone;
    REQUIRE (zone.allocate_samples (2, 1000, true));
    zone.select_offset = 0.5;
    zone.select_length = 0.5;
    // The region covers the frames 500 to 999, up to the very end of the sample.
    const auto region = SampleRegion::fromSelection (zone, true);
    REQUIRE (region.fits (zone, 2));

    // One frame fewer is enough, since the region needs all 1000.
    REQUIRE (zone.allocate_samples (2, 999, true));
    CHECK_FALSE (region.fits (zone, 2));

    REQUIRE (zone.allocate_samples (1, 1000, true));
    CHECK_FALSE (region.fits (zone, 2));
    CHECK (region.fits (zone, 1));
}

TEST_CASE ("Clipped regions and frame limits never overflow", "[editing][region]")
{
    Zone zone;
    REQUIRE (zone.allocate_samples (1, 100, true));

    // The range is cut at both ends: -10 with 20 frames covers -10..9, of which 0..9 remain. The
    // extreme rows would overflow if first and count were simply added. The lowest first plus the
    // highest count ends at -1, before the sample, so nothing remains.
    struct Case { juce::int64 first, count; int offset, length; };
    const Case cases[] = {
        { 10, 20, 10, 20 }, { -10, 20, 0, 10 }, { 90, 50, 90, 10 }, { 200, 5, 100, 0 },
        { std::numeric_limits<juce::int64>::max(), std::numeric_limits<juce::int64>::max(), 100, 0 },
        { std::numeric_limits<juce::int64>::min(), std::numeric_limits<juce::int64>::max(), 0, 0 },
        { -50, 100, 0, 50 },
        { 50, -5, 50, 0 },
    };

    for (const auto& c : cases)
    {
        const auto region = SampleRegion::clipped (zone, c.first, c.count);
        INFO (c.first << " " << c.count);
        CHECK (region.offset == c.offset);
        CHECK (region.length == c.length);
    }

    CHECK (regionlimits::limitFrame (std::numeric_limits<juce::int64>::max(), 0, 99) == 99);
    CHECK (regionlimits::limitFrame (-5, 0, 99) == 0);
    // With an upper limit below the lower one, as in a sample without frames, the lower limit
    // wins.
    CHECK (regionlimits::limitFrame (5, 0, -1) == 0);
}

TEST_CASE ("Fractions written into selections and views are finite and inside 0..1", "[editing][region]")
{
    using namespace regionlimits;
    CHECK (limitFraction (notANumber) == 0.0);
    CHECK (limitFraction (infinity) == 1.0);
    CHECK (limitFraction (-infinity) == 0.0);
    CHECK (limitFraction (0.25) == 0.25);
    // A length of zero frames gives 0 and no division by zero.
    CHECK (fractionOf (5, 0) == 0.0);
    CHECK (fractionOf (50, 100) == 0.5);
    CHECK (fractionOf (500, 100) == 1.0);

    CHECK (framesForSeconds (0.5, 44100) == 22050);
    CHECK (framesForSeconds (2.5 / 44100.0, 44100) == 2);       // ties to even
    // -1 reports a time that gives no usable frame count: negative, not a number, or too long.
    // 1.0e12 seconds would be 4.41e16 frames, far beyond an int.
    CHECK (framesForSeconds (-1.0, 44100) == -1);
    CHECK (framesForSeconds (notANumber, 44100) == -1);
    CHECK (framesForSeconds (1.0e12, 44100) == -1);
}

TEST_CASE ("Kept markers come back exactly, damaged values limited", "[editing][region]")
{
    Zone zone;
    REQUIRE (zone.allocate_samples (1, 1000, true));
    zone.view_offset = 0.125;
    zone.view_length = 0.5;
    zone.select_offset = 0.3;
    zone.select_length = 0.1;
    zone.select_mode = 1;
    zone.loop_start = 10;
    zone.loop_end = 900;
    zone.num_cues = 3;
    zone.cue_pos[0] = 5; zone.cue_pos[1] = 50; zone.cue_pos[2] = 500;

    ZoneMarkers kept;
    kept.save (zone);
    const ZoneSettings before = zone;

    // Damages the zone after saving; restoring must bring back each byte of the settings.
    zone.view_offset = zone.select_offset = notANumber;
    zone.loop_start = zone.loop_end = 0;
    zone.num_cues = 0;
    kept.restore (zone);
    CHECK (std::memcmp (&before, static_cast<const ZoneSettings*> (&zone), sizeof (ZoneSettings)) == 0);

    // Now the kept values themselves are damaged, so the limiting has to happen in restore.
    kept.view_length = infinity;
    kept.select_offset = notANumber;
    kept.select_mode = 9;
    kept.num_cues = 1000;
    kept.restore (zone);
    CHECK (zone.view_length == 1.0);
    CHECK (zone.select_offset == 0.0);
    CHECK (zone.select_mode == 2);
    CHECK (zone.num_cues == Zone::maxCues);

    selectFrames (zone, 100, 50);
    CHECK (zone.select_offset == 0.1);
    CHECK (zone.select_length == 0.05);
    // Without frames there is nothing to take a fraction of, so the selection is cleared.
    zone.free_samples();
    selectFrames (zone, 100, 50);
    CHECK (zone.select_offset == 0.0);
    CHECK (zone.select_length == 0.0);
}

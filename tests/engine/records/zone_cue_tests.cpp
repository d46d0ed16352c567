/*
 * Checks how a Zone's slice list changes when one slice is inserted and when a range of slices is
 * removed. Each table case writes its starting slices straight into cue_pos and num_cues, so the
 * call being checked is the only editing code that runs, then reads the list back as a vector and
 * compares it whole. The helper expects at most Zone::maxCues starting slices. A list that is
 * already full gets separate checks, because there an insertion has to give something up.
 */
#include "engine/records/Zone.h"

#include <catch2/catch.hpp>
#include <vector>

namespace
{
    Zone zoneWithCues (int frames, const std::vector<int>& cues)
    {
        Zone z;
        REQUIRE (z.allocate_samples (1, frames, true));
        z.num_cues = (int) cues.size();

        for (size_t i = 0; i < cues.size(); ++i)
            z.cue_pos[i] = cues[i];

        return z;
    }

    std::vector<int> cuesOf (const Zone& z)
    {
        return std::vector<int> (z.cue_pos, z.cue_pos + z.num_cues);
    }
}

TEST_CASE ("insert_cue keeps slices ascending, inside the sample and at most 128", "[records][slices]")
{
    struct Case { std::vector<int> before; int position; std::vector<int> after; };

    const Case cases[] = {
        { { 100, 300, 700 }, 500,  { 100, 300, 500, 700 } },
        { { 100, 300, 700 }, 300,  { 100, 300, 300, 700 } },   // an equal one goes before it
        { {},                 42,   { 42 } },
        { { 100 },            5000, { 100, 1000 } },            // limited to the sample
        { { 100 },            -8,   { 0, 100 } },
    };

    for (const auto& c : cases)
    {
        auto z = zoneWithCues (1000, c.before);
        z.insert_cue (c.position);
        CHECK (cuesOf (z) == c.after);
    }

    std::vector<int> full;
    for (int i = 0; i < Zone::maxCues; ++i)
        full.push_back (i * 10);

    // With 5000 frames, position 4000 lies inside the sample, so the second insertion below is
    // refused because the list is full and not moved to the sample's end first.
    auto z = zoneWithCues (5000, full);
    z.insert_cue (15);                      // the last slice drops off
    CHECK (z.num_cues == Zone::maxCues);
    CHECK (z.cue_pos[1] == 10);
    CHECK (z.cue_pos[2] == 15);
    CHECK (z.cue_pos[3] == 20);
    // Entry 126 held 126 * 10 = 1260 and moved up one place; 1270, the old last entry, is gone.
    CHECK (z.cue_pos[127] == 1260);

    z.insert_cue (4000);                    // after every slice of a full list: ignored
    CHECK (z.cue_pos[127] == 1260);
}

TEST_CASE ("remove_cues removes a closed range and shifts what follows when asked", "[records][slices]")
{
    struct Case { std::vector<int> before; int from, to; bool shift; std::vector<int> after; };

    // The shift is to - from: 400 - 200 = 200 turns 500 into 300 and 900 into 700. It applies even
    // when no slice lies in the range: 990 - 100 = 890.
    const Case cases[] = {
        { { 100, 200, 300, 400, 500 },      200, 400, false, { 100, 500 } },
        { { 100, 200, 300, 400, 500, 900 }, 200, 400, true,  { 100, 300, 700 } },
        { { 100, 200 },                     300, 400, true,  { 100, 200 } },
        { { 50, 850 },                      0,   1000, false, {} },
        { { 10, 990 },                      500, 600, true,  { 10, 890 } },
    };

    for (const auto& c : cases)
    {
        auto z = zoneWithCues (1000, c.before);
        z.remove_cues (c.from, c.to, c.shift);
        CHECK (cuesOf (z) == c.after);

        // The freed entries hold nothing.
        for (int i = z.num_cues; i < (int) c.before.size(); ++i)
            CHECK (z.cue_pos[i] == 0);
    }
}

// The waveform's min/max summary answers every range exactly as a scan of the
// frames would, at every block boundary.

#include "sampleeditor/WaveSummary.h"

#include <catch2/catch.hpp>
#include <random>

// Compares WaveSummary with std::minmax_element over the same frames, so a plain scan is the
// reference. The summary is built once from the channel data and then queried with half-open
// ranges, and it is built again after a frame changes. A second case covers a build cancelled
// through its stop flag.
TEST_CASE ("The summary gives the minimum and maximum of any range of frames", "[sampleeditor][summary]")
{
    const int frames = 3 * WaveSummary::coarseBlock + 1234;
    std::vector<float> data ((size_t) frames);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> values (-0.5f, 0.5f);

    for (auto& v : data)
        v = values (random);

    const float* channels[] = { data.data() };
    WaveSummary summary;
    REQUIRE (summary.build (channels, 1, frames));

    // Both limits are inclusive, so frames itself can be drawn, which is valid as an exclusive
    // end.
    std::uniform_int_distribution<int> positions (0, frames);
    std::vector<std::pair<int, int>> ranges { { 0, frames }, { 0, 1 }, { frames - 1, frames }, { 255, 257 },
                                              { 256, 512 }, { 65535, 65537 }, { 1, 3 * 65536 + 5 } };

    for (int i = 0; i < 300; ++i)
    {
        int a = positions (random), b = positions (random);
        ranges.push_back ({ std::min (a, b), std::max (a, b) });
    }

    for (auto [start, end] : ranges)
    {
        INFO ("frames " << start << " .. " << end);
        const auto r = summary.getRange (0, data.data(), start, end);

        // Two equal draws give an empty range, for which minmax_element returns an iterator that
        // must not be dereferenced here.
        if (end <= start)
        {
            CHECK (r.empty);
            continue;
        }

        const auto [lo, hi] = std::minmax_element (data.begin() + start, data.begin() + end);
        CHECK (r.low == *lo);
        CHECK (r.high == *hi);
    }

    // A single frame far above the rest is found in every range that holds it.
    data[(size_t) 100000] = 0.99f;
    REQUIRE (summary.build (channels, 1, frames));
    CHECK (summary.getRange (0, data.data(), 0, frames).high == 0.99f);
    CHECK (summary.getRange (0, data.data(), 100000, 100001).high == 0.99f);
    // The random values stay within 0.5, so only a range that took in frame 100000 could reach
    // 0.99.
    CHECK (summary.getRange (0, data.data(), 100001, frames).high < 0.99f);
}

TEST_CASE ("A build that is told to stop leaves an empty summary", "[sampleeditor][summary]")
{
    std::vector<float> data (1 << 22, 0.25f);
    const float* channels[] = { data.data() };
    // Set before the build begins, so the outcome does not depend on timing.
    std::atomic<bool> stop { true };
    WaveSummary summary;
    CHECK_FALSE (summary.build (channels, 1, (int) data.size(), &stop));
    CHECK (summary.isEmpty());
}

/*
 * Checks the sampling plan as plain arithmetic, without a plug-in: which zones a set of options
 * gives, how long their recordings are and what the size estimate says. The tests change a few
 * defaults and pass tempo and sample rate in directly. Lengths are rounded down to whole blocks of
 * 512 samples, so one second at 44100 is 86 blocks, or 44032 samples.
 */
#include "host/sampling/SamplingGrid.h"

#include <catch2/catch.hpp>

#include <functional>

namespace
{
    HostSamplingOptions defaults()
    {
        HostSamplingOptions o;
        o.read_properties (juce::PropertySet());
        return o;
    }
}

TEST_CASE ("The default grid gives ten zones of twelve keys at one layer", "[host][sampling]")
{
    const auto cells = SamplingGrid::cells (defaults());
    REQUIRE (cells.size() == 10);
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const int key = (int) i * 12;
        CHECK (cells[i].lowKey == key);
        // The tenth zone starts at 9 * 12 = 108 and ends on key 119.
        CHECK (cells[i].highKey == juce::jmin (key + 11, 119));
        CHECK (cells[i].rootKey == key + 5);
        CHECK ((cells[i].lowVelocity == 0 && cells[i].highVelocity == 127));
    }

    const auto lengths = SamplingGrid::lengths (defaults(), 120.0, 44100.0);
    CHECK (lengths.totalSamples == 44032);   // crossfade on: no tail

    // Without a crossfade the 1 s tail is recorded too: 86 blocks of note and 86 of tail make
    // 88064.
    auto noCrossfade = defaults();
    noCrossfade.crossfade = false;
    CHECK (SamplingGrid::lengths (noCrossfade, 120.0, 44100.0).totalSamples == 88064);
}

TEST_CASE ("Velocity layers split the range and end on the top velocity", "[host][sampling]")
{
    auto o = defaults();
    // velo_step is the number of layers, not their width: 4 layers over 128 velocities are 32
    // wide.
    o.velo_step = 4;
    // Zones start below note_max, so 60 to 61 at step 1 is a single key.
    o.note_min = 60; o.note_max = 61; o.note_step = 1;
    const auto cells = SamplingGrid::cells (o);
    REQUIRE (cells.size() == 4);
    const int lows[] = { 0, 32, 64, 96 }, highs[] = { 31, 63, 95, 127 };
    for (size_t i = 0; i < 4; ++i)
    {
        CHECK (cells[i].lowVelocity == lows[i]);
        CHECK (cells[i].highVelocity == highs[i]);
        CHECK (cells[i].rootKey == 60);
    }
}

TEST_CASE ("The estimate reads as the options page shows it, or says why no zone is given", "[host][sampling]")
{
    struct Case { const char* name; std::function<void (HostSamplingOptions&)> change; int outputs; const char* text; bool valid; };
    // Ten stereo zones of 44032 floats are 3522560 bytes, or 3.36 MB, shown as 3.4. A single
    // velocity passes the step checks but leaves no zone, hence its different message.
    const Case cases[] = {
        { "defaults, stereo", [] (auto&) {}, 2, "Sampling operation will take 3.4MB for 10 samples", true },
        { "defaults, mono",   [] (auto&) {}, 1, "Sampling operation will take 1.7MB for 10 samples", true },
        { "one zone",         [] (auto& o) { o.note_min = 60; o.note_max = 72; }, 2, "Sampling operation will take 0.3MB for 1 sample", true },
        { "key range below one step", [] (auto& o) { o.note_min = 60; o.note_max = 61; }, 2, "Invalid Key Range/Step Settings", false },
        { "reversed keys",    [] (auto& o) { o.note_min = 100; o.note_max = 50; }, 2, "Invalid Key Range/Step Settings", false },
        { "step of 0",        [] (auto& o) { o.note_step = 0; }, 2, "Invalid Key Range/Step Settings", false },
        { "layer step of 0",  [] (auto& o) { o.velo_step = 0; }, 2, "Invalid Velocity Range/Step Settings", false },
        { "one velocity",     [] (auto& o) { o.velo_min = 64; o.velo_max = 64; }, 2, "Invalid Total Number of Samples", false },
    };

    for (const auto& c : cases)
    {
        auto o = defaults();
        c.change (o);
        const auto e = SamplingGrid::estimate (o, 120.0, c.outputs);
        INFO (c.name);
        CHECK (e.text == c.text);
        CHECK (e.valid == c.valid);
    }
}

TEST_CASE ("Lengths in ticks follow the tempo and a missing tempo counts as 120", "[host][sampling]")
{
    CHECK (SamplingGrid::lengthInSamples (8.0, true, 120.0, 44100.0) == 44032);   // 8 ticks at 120 bpm = 1 s
    // At 60 bpm a tick lasts 0.25 s, so 8 ticks are 88200 samples, or 172 whole blocks.
    CHECK (SamplingGrid::lengthInSamples (8.0, true, 60.0, 44100.0) == 88064);
    // 1 ms is 44 samples, less than one block, and rounds down to nothing.
    CHECK (SamplingGrid::lengthInSamples (0.001, false, 120.0, 44100.0) == 0);

    auto o = defaults();
    CHECK (SamplingGrid::tempo (o, 0.0) == 120.0);
    CHECK (SamplingGrid::tempo (o, 90.0) == 90.0);
    // With sync off the stored tempo wins over the 90 passed in.
    o.sync = 0; o.sync_tempo = 140;
    CHECK (SamplingGrid::tempo (o, 90.0) == 140.0);
}

/*
 * Runs ActionResampleZone on the zone of a OneZone fixture and checks the converted frames, the
 * stored rate, the markers and the undo history. The tests fill the zone, run the action that
 * resampleTo builds, and compare the zone with worked-out values. Images taken before and after
 * the run show whether undo and redo land on the same state. Refused rates must leave both the
 * image and the history as they were.
 */
#include "support/SampleEditFixture.h"
#include "editing/actions/ResampleActions.h"

#include <cstring>
#include <limits>

using namespace sampleeditfixture;

namespace
{
    std::unique_ptr<ActionBase> resampleTo (Zorna& p, double rate)
    {
        return std::make_unique<ActionResampleZone> (p, 0, 0, rate);
    }
}

TEST_CASE ("Resampling gives round (frames x new / old) + 1 frames at the new rate and undo gives the zone back exactly", "[editing][resample]")
{
    OneZone z;
    auto& zone = z.zone();
    // The phase differs per channel, so the later look at channel 1 also shows that channels were
    // not swapped. One frame advances the sine by 0.05, which becomes 0.1 at half the rate.
    fillFrames (zone, 2, 1000, [] (int ch, int i) { return 0.5f * std::sin (0.05f * (float) i + (float) ch); });
    zone.sample_rate = 44100;
    zone.loop_mode = 1;
    zone.loop_start = 100;
    zone.loop_end = 800;
    zone.num_cues = 2;
    zone.cue_pos[0] = 0;
    zone.cue_pos[1] = 500;
    selectFrameFractions (zone, 200, 100);
    const auto image = z.image();

    REQUIRE (z.run (resampleTo (z.processor, 22050), "resample"));
    // 1000 x 22050 / 44100 = 500, and one frame more.
    CHECK (zone.num_samples == 501);
    CHECK (zone.num_channels == 2);
    CHECK (zone.sample_rate == 22050);
    // Markers stay on the same sound; the selection is a fraction and stays.
    CHECK (zone.loop_start == 50);
    CHECK (zone.loop_end == 400);
    CHECK (zone.cue_pos[1] == 250);
    CHECK (zone.select_offset == 0.2);

    // The sound is the same, at half the rate.
    for (int i = 150; i < 350; ++i)
        CHECK (zone.get_channel_data (1)[i] == Approx (0.5 * std::sin (0.1 * i + 1.0)).margin (2.0e-3));

    const auto resampled = z.image();
    CHECK (z.undo());
    CHECK (z.image() == image);
    CHECK (z.redo());
    CHECK (z.image() == resampled);
}

TEST_CASE ("Resampling rounds the new rate to a whole number, ties to even", "[editing][resample]")
{
    struct Case { double requested; int stored; };
    // 22050.5 and 22051.5 lie halfway and go to the even neighbour, one down and one up; 47999.6
    // is ordinary rounding.
    const Case cases[] = { { 22050.5, 22050 }, { 22051.5, 22052 }, { 47999.6, 48000 } };

    for (const auto& c : cases)
    {
        OneZone z;
        fillFrames (z.zone(), 1, 1000, ramp);
        z.zone().sample_rate = 44100;
        REQUIRE (z.run (resampleTo (z.processor, c.requested)));
        CHECK (z.zone().sample_rate == c.stored);
    }
}

TEST_CASE ("Resampling refuses the same rate, rates a zone cannot hold, too short results and empty zones", "[editing][resample]")
{
    OneZone z;
    fillFrames (z.zone(), 1, 40, ramp);
    z.zone().sample_rate = 44100;
    const auto image = z.image();

    // From 40 frames, 22050 would give 40 / 2 + 1 = 21, which counts as too short. 44100.4 rounds
    // to the rate the zone already has, and 0.4 rounds to 0.
    for (double rate : { 22050.0, 44100.0, 44100.4, 0.0, -8000.0, 0.4, 1.0e9, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity() })
    {
        INFO (rate);
        CHECK_FALSE (z.run (resampleTo (z.processor, rate)));
    }

    CHECK (z.image() == image);
    CHECK_FALSE (z.processor.canUndo());

    OneZone empty;
    CHECK_FALSE (empty.run (resampleTo (empty.processor, 22050)));
    CHECK_FALSE (empty.run (std::make_unique<ActionResampleZone> (empty.processor, 0, 4, 22050)));
}

TEST_CASE ("Resampling converts every channel", "[editing][resample]")
{
    OneZone z;
    // Each channel has its own frequency, so one converted from another's data would fail.
    // Doubling the rate halves the step per frame from 0.02 to 0.01.
    fillFrames (z.zone(), 3, 2000, [] (int ch, int i) { return 0.25f * std::sin (0.02f * (float) (i * (ch + 1))); });
    z.zone().sample_rate = 48000;
    REQUIRE (z.run (resampleTo (z.processor, 96000)));
    CHECK (z.zone().num_samples == 4001);

    for (int ch = 0; ch < 3; ++ch)
        for (int i = 600; i < 3400; ++i)
            REQUIRE (z.zone().get_channel_data (ch)[i] == Approx (0.25 * std::sin (0.01 * i * (ch + 1))).margin (1.0e-3));
}

TEST_CASE ("Undo of a resampling refuses a zone replaced since", "[editing][resample][undo]")
{
    OneZone z;
    fillFrames (z.zone(), 1, 1000, ramp);
    z.zone().sample_rate = 44100;
    REQUIRE (z.run (resampleTo (z.processor, 32000)));
    // Puts a different sample into the zone without going through an action. The undo below must
    // leave that sample alone and still drop its step from the history.
    REQUIRE (z.zone().allocate_samples (1, 100, true));
    const auto image = z.image();
    z.undo();
    CHECK (z.image() == image);
    CHECK_FALSE (z.processor.canUndo());
}

TEST_CASE ("Undo of a resampling gives back the sample, rate, loop and slices and keeps the zone parameters turned since", "[editing][resample][undo]")
{
    OneZone z;
    auto& zone = z.zone();
    fillFrames (zone, 1, 1000, ramp);
    zone.sample_rate = 44100;
    zone.loop_start = 100;
    zone.loop_end = 800;
    zone.num_cues = 1;
    zone.cue_pos[0] = 500;
    const ZoneSettings before = zone;

    REQUIRE (z.run (resampleTo (z.processor, 22050), "resample"));

    for (int index = 0; index < Zorna::numZoneParameters; ++index)
        z.processor.setZoneParameter (0, 0, index, (float) ((index * 37) % 100) / 100.0f, true);

    // Starts from the turned settings and puts back just the fields that the resampling changed.
    ZoneSettings expected = zone;
    expected.num_samples = before.num_samples;
    expected.sample_rate = before.sample_rate;
    expected.loop_start = before.loop_start;
    expected.loop_end = before.loop_end;
    std::copy (std::begin (before.cue_pos), std::end (before.cue_pos), expected.cue_pos);
    REQUIRE (std::memcmp (&expected, &before, sizeof (ZoneSettings)) != 0);   // the parameters did change something

    CHECK (z.undo());
    // The cast limits the byte comparison to the ZoneSettings part of the zone.
    CHECK (std::memcmp (&static_cast<const ZoneSettings&> (zone), &expected, sizeof (ZoneSettings)) == 0);
}

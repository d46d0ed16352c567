/*
 * Renders notes through a VoiceHarness and checks the resulting samples, together with the voice's
 * position, slice and envelope stage. A typical case builds a harness, adds a zone, sets fields on
 * the returned zone, starts a note, renders a number of samples and inspects them. Many zones hold
 * a ramp, so that an output level converts back to the sample frame it came from; others hold
 * constants, sines or a click, to expose gain, pitch or timing. The harness keeps its voice
 * between renders, so a second render continues where the first stopped, and index 0 of its output
 * is the next sample, not the start of the note.
 */
#include <catch2/catch.hpp>

#include "support/VoiceHarness.h"

using namespace VoiceTestSignals;

namespace
{
    // A ramp whose every frame is exactly representable: frame i holds i / 8192.
    constexpr float rampStep = 1.0f / 8192.0f;

    // Ignores the channel, so both channels of a zone would carry the same ramp. The step is a
    // power of two, which keeps the scaling free of rounding for the frame counts used here.
    float ramp (int, int frame)     { return (float) frame * rampStep; }

    /** The frame a ramp output sample was read from (full level, centre pan). */
    double framePlayed (float output)
    {
        // Undoes the centre pan gain and the ramp step: an output of 0.25 times the centre gain
        // gives 0.25 * 8192 = frame 2048. Any other gain in the path, such as velocity, envelope
        // or a different pan, would look like a wrong position.
        return (double) output / (double) centreGain() / (double) rampStep;
    }
}

//==============================================================================
TEST_CASE ("Voice pitch follows key, tuning and bend in every quality and oversampling", "[voice]")
{
    // The expected ratio is the musical transposition alone; the difference between zone rate and
    // host rate is deliberately not part of it, because the measured frequency must already have
    // it cancelled.
    struct Case { int key; int keyCents; float bend; double expectedRatio; };

    const Case cases[] = {
        { 60, 100, 0.0f, 1.0 },                         // root
        { 67, 100, 0.0f, std::pow (2.0, 7.0 / 12.0) },  // a fifth up
        { 53, 100, 0.0f, std::pow (2.0, -7.0 / 12.0) }, // a fifth down
        { 72, 0,   0.0f, 1.0 },                         // key cents 0: every key at the root pitch
        { 60, 100, 1.0f, std::pow (2.0, 2.0 / 12.0) },  // full bend with a range of 1/12: two semitones
    };

    // Three factors, three qualities and five cases give 45 renders, each on a fresh harness so
    // that no pitch or filter state carries over.
    for (int factor : { 1, 2, 4 })
    {
        for (int quality : { 0, 1, 2 })
        {
            for (const auto& c : cases)
            {
                VoiceHarness h (44100.0, factor);
                h.quality = quality;
                h.bend = c.bend;

                // The zone's own rate differs from the host's: the ratio must include it.
                auto& z = h.addZone (1, 96000, sine (1000.0, 48000.0, 0.5f), 48000);
                z.midi_keycents = c.keyCents;

                h.start (c.key);
                // Half a second at 44.1 kHz. Even the fifth up reads only about 36000 of the 96000
                // frames, so the tone never runs out within the measured stretch.
                const auto out = h.render (22050);

                // The first 2205 samples (50 ms) are left out to keep the note's onset from
                // disturbing the measurement.
                const double measured = measureFrequency (out.left, 2205, 22050, 44100.0);
                // The error is taken in cents so that one limit fits all pitches: 0.1 cent at 1498
                // Hz is about 0.09 Hz. Leaving the 48000 to 44100 rate ratio out would show as
                // about 147 cents.
                const double cents = 1200.0 * std::log2 (measured / (1000.0 * c.expectedRatio));

                INFO ("factor " << factor << ", quality " << quality << ", key " << c.key
                      << ", key cents " << c.keyCents << ", bend " << c.bend);
                CHECK (std::abs (cents) < 0.1);
            }
        }
    }
}

TEST_CASE ("Voice reads a zone at the zone's rate and the three qualities agree on position", "[voice]")
{
    SECTION ("a 22050 Hz zone at its root key advances half a frame per sample")
    {
        VoiceHarness h;
        // 22050 / 44100 gives a step of 0.5, so sample 200 reads frame 100 and sample 201 reads
        // 100.5, which is only right if the voice interpolates between two frames.
        h.addZone (1, 4000, ramp, 22050);
        h.start (60);
        const auto out = h.render (1000);

        for (int i : { 200, 201, 500, 999 })
            CHECK (framePlayed (out.left[(size_t) i]) == Approx (i * 0.5).epsilon (1e-3));
    }

    // On a ramp a constant offset in reading position shows up as a constant offset in the frame
    // number, whatever the interpolation curve does.
    SECTION ("High and Extreme read the frame at the position; Normal lags two frames")
    {
        for (int quality : { 0, 1, 2 })
        {
            VoiceHarness h;
            h.quality = quality;
            h.addZone (1, 4000, ramp);
            h.start (60);
            const auto out = h.render (1000);
            // Sample 100 is expected to hold frame 102 in Normal and frame 100 in the other two
            // qualities. The offset has to stay constant along the note, which the three indices
            // check.
            const int lag = quality == SamplerVoice::normal ? 2 : 0;

            INFO ("quality " << quality);

            for (int i : { 100, 400, 999 })
                CHECK (framePlayed (out.left[(size_t) i]) == Approx (i + lag).margin (1e-3));
        }
    }

    SECTION ("a mono zone feeds both channels; a stereo zone keeps them apart")
    {
        VoiceHarness h;
        h.addZone (1, 4000, ramp);
        // The right channel is the negated left one, so a mix of both would cancel towards zero
        // and an exchange of channels would flip the signs.
        h.addZone (2, 4000, [] (int ch, int frame) { return ch == 0 ? frame * rampStep : -frame * rampStep; });

        // The third argument is the zone index: the mono zone was added first and is 0, the stereo
        // zone is 1.
        h.start (60, 127, 0);
        auto out = h.render (300);
        CHECK (out.left[250] == out.right[250]);

        // Stopping first lets the second note begin on a silent voice, without a remainder of the
        // mono zone in the samples compared below.
        h.voice->stop();
        h.start (60, 127, 1);
        out = h.render (300);
        CHECK (out.left[250] == Approx (-out.right[250]));
        // The mirrored comparison above also holds with the channels exchanged; the sign of the
        // left one settles which is which.
        CHECK (out.left[250] > 0.0f);
    }
}

//==============================================================================
TEST_CASE ("Voice loop modes repeat the right span", "[voice]")
{
    // Ramp of 4000 frames at ratio 1, loop 1000 .. 2000.
    auto play = [] (int mode, int samples, float crossfadeLength = 1.0f)
    {
        // Returns, for each output sample, the frame it was read from. At ratio 1 the first pass
        // reads frame i at sample i, and from the loop on the list shows where the voice jumped.
        // The zone fields are set before the start so that the note begins with them in place.
        VoiceHarness h;
        auto& z = h.addZone (1, 4000, ramp);
        z.loop_mode = mode;
        z.loop_start = 1000;
        z.loop_end = 2000;
        z.loop_crossfade_len = crossfadeLength;
        h.start (60);
        const auto out = h.render (samples);

        std::vector<double> frames;

        // Silence converts to frame 0, so a zero far into the list means that nothing was played
        // rather than a return to the beginning.
        for (auto v : out.left)
            frames.push_back (framePlayed (v));

        return frames;
    };

    SECTION ("OneShot plays the whole sample once")
    {
        const auto f = play (0, 5000);
        // The last of the 4000 frames is 3999; the sample after it must already be exactly zero,
        // with no trailing interpolation.
        CHECK (f[3999] == Approx (3999.0).margin (1e-3));
        CHECK (f[4000] == 0.0);
        CHECK (f[4999] == 0.0);
    }

    SECTION ("Forward returns to the loop start")
    {
        // The loop end is exclusive here: sample 1999 reads frame 1999, sample 2000 reads 1000
        // again, sample 2999 reads 1999 and sample 3000 starts the next pass.
        const auto f = play (1, 6000);

        for (int i : { 1999, 2000, 2500, 2999, 3000, 5999 })
            CHECK (f[(size_t) i] == Approx (1000.0 + (i - 1000) % 1000).margin (1e-3));
    }

    SECTION ("Bidirectional reflects at both ends")
    {
        const auto f = play (2, 6000);

        // The stride of 37 does not divide the 2000-sample period, so successive passes are probed
        // at different places, both rising and falling.
        for (int i = 1999; i < 6000; i += 37)
        {
            // A triangle between 1000 and 2000 with a period of 2000 samples.
            const int t = (i - 1000) % 2000;
            // Sample 2000 has t = 1000 and reads frame 2000, sample 2500 has t = 1500 and reads
            // 1500, and sample 3000 has t = 0 and reads 1000. Unlike in the forward loop, the loop
            // end itself is heard, once per turn.
            const double expected = t <= 1000 ? 1000.0 + t : 3000.0 - t;
            CHECK (f[(size_t) i] == Approx (expected).margin (1e-3));
        }
    }

    SECTION ("Backward plays forward once, then loops backwards")
    {
        const auto f = play (3, 6000);
        CHECK (f[1999] == Approx (1999.0).margin (1e-3));
        // The forward pass includes the loop end; the backward loop that follows then starts one
        // frame lower, at 1999.
        CHECK (f[2000] == Approx (2000.0).margin (1e-3));

        for (int i = 2001; i < 6000; i += 29)
        {
            // Sample 2001 reads 1999 and the position falls to 1000 at sample 3000; sample 3001 is
            // back at 1999. Each pass covers 1000 frames, and the jump goes upwards.
            const int t = (i - 2001) % 1000;
            CHECK (f[(size_t) i] == Approx (1999.0 - t).margin (1e-3));
        }
    }

    SECTION ("Sustained loops while held and plays to the end after release")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 4000, ramp);
        z.loop_mode = 4;
        z.loop_start = 1000;
        z.loop_end = 2000;
        z.amp_env_rel = { 1.0f, 0.0f };     // 16 s: the level hardly moves
        h.start (60);

        auto out = h.render (3500);
        // Sample 3499 lies 2499 samples past the loop start, so two full passes have gone by and
        // the voice is at 1000 + 499. The next render therefore opens on frame 1500.
        CHECK (framePlayed (out.left[3499]) == Approx (1499.0).margin (1e-3));

        h.voice->release();
        out = h.render (3000);

        // From 1500 on it runs straight to the sample's end, then ends.
        const double gain = out.left[100] / (centreGain() * 1600.0 * rampStep);
        // The gain is the envelope level left at sample 100, provided that frame 1600 is read
        // there. The check thus covers the position too, since a voice still looping or displaced
        // would give a different quotient.
        CHECK (gain == Approx (1.0).margin (1e-3));
        // The wider tolerance allows for the release going on falling during the 2399 samples
        // since the gain was taken.
        CHECK (out.left[2499] / gain == Approx (centreGain() * 3999.0 * rampStep).epsilon (5e-3));
        CHECK (out.left[2500] == 0.0f);
        // Running out of data leaves the voice in its finishing stage rather than idle at this
        // point.
        CHECK (h.voice->getAmpStage() == Envelope::finishingStage);
    }

    SECTION ("Crossfade blends the loop end into the loop start and wraps where the blend ended")
    {
        // Length 1.0: the blend covers the last 10 % (100 frames), the jump is 900 frames.
        const auto f = play (5, 6000, 1.0f);

        for (int i = 2000; i < 6000; i += 13)
        {
            // Sample 2000 gives t = 0 and position 1100: at the end of the blend the start
            // material had reached 1000 + 100, so continuing from 1100 makes the wrap seamless.
            // Returning to 1000 would repeat those 100 frames.
            const int t = (i - 1100) % 900;     // position 1100 + t
            const double position = 1100.0 + t;
            double expected = position;

            if (position >= 1900.0)
            {
                const double d = position - 1900.0;
                // The weight of the start material rises linearly. At position 1950, d is 50 and b
                // is 0.5, so the expected value is 0.5 * 1050 + 0.5 * 1950 = 1500.
                const double b = d / 100.0;
                expected = b * (1000.0 + d) + (1.0 - b) * position;
            }

            CHECK (f[(size_t) i] == Approx (expected).margin (2e-3));
        }

        // Length 0.0: the blend covers half the loop, the jump is 500 frames.
        const auto g = play (5, 6000, 0.0f);
        // A 500-frame jump makes the output repeat every 500 samples, so comparing two samples
        // that far apart tests the period without working out the blend.
        CHECK (g[2000] == Approx (g[2500]).margin (2e-3));
        CHECK (g[3777] == Approx (g[4277]).margin (2e-3));
    }

    SECTION ("Static holds at the loop end")
    {
        const auto f = play (6, 4000);
        CHECK (f[1999] == Approx (1999.0).margin (1e-3));

        // The hold is at frame 2000 itself, reached by playing on from 1999, and it must not drift
        // over the following samples.
        for (int i : { 2000, 2001, 3000, 3999 })
            CHECK (f[(size_t) i] == Approx (2000.0).margin (1e-3));
    }
}

TEST_CASE ("Voice loops stay inside the sample for any step and loop size", "[voice]")
{
    // Key cents 1200 at key 72 over root 60: twelve octaves up, far more than a
    // loop of three frames (or even the whole sample) per sample.
    for (int mode = 0; mode < 7; ++mode)
    {
        // The short loop is overrun many times by a single step, while the long one still has room
        // for several steps of a more moderate size when its points move.
        for (int loopLength : { 3, 1000 })
        {
            VoiceHarness h;
            auto& z = h.addZone (1, 4000, ramp);
            z.loop_mode = mode;
            z.loop_start = 1000;
            z.loop_end = 1000 + loopLength;
            // The step is 2^12 = 4096 frames per sample, more than the 4000 the zone has. A wrap
            // that takes off the loop length just once would leave the position far outside a
            // three-frame loop.
            z.midi_keycents = 1200;

            // Loop points swept by an LFO: spans down to fractions of a frame.
            z.mod_lfo1_dest.set_value ((11.0f + 0.5f) / 14.0f);
            // Amount 1 here and 0 on the second LFO are the two extremes around the neutral 0.5.
            // Together with slightly different rates, the two loop points move independently of
            // each other and can come very close.
            z.mod_lfo1_amt = { 1.0f, 0.0f };
            z.mod_lfo1_rat = { 1.0f, 0.0f };
            z.mod_lfo2_dest.set_value ((12.0f + 0.5f) / 14.0f);
            z.mod_lfo2_amt = { 0.0f, 0.0f };
            z.mod_lfo2_rat = { 0.9f, 0.0f };

            h.start (72);
            const auto out = h.render (20000);

            INFO ("mode " << mode << ", loop " << loopLength);
            CHECK (allFinite (out.left));
            // The position is checked as well as the output, because a position outside the data
            // could still happen to give finite samples.
            CHECK (h.voice->getPosition() >= 0.0);
            CHECK (h.voice->getPosition() <= 4000.0);
            // No frame of the ramp exceeds 4000 steps. The factor 1.2 leaves room for
            // interpolation overshoot at the loop jumps, while a read of foreign memory would most
            // likely be far above it.
            CHECK (peak (out.left, 0, 20000) <= centreGain() * 4000.0 * rampStep * 1.2);
        }
    }
}

TEST_CASE ("Voice survives its zone being shortened under it", "[voice]")
{
    for (int mode : { 0, 1, 3, 5 })
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 20000, ramp);
        z.loop_mode = mode;
        z.loop_start = 15000;
        z.loop_end = 19000;
        h.start (60);
        h.render (18000);
        // The shrink must leave the voice well past the new end of 1000 frames; otherwise the rest
        // of the case would pass without testing anything.
        REQUIRE (h.voice->getPosition() > 10000.0);

        // A trim: the data and loop shrink while the voice keeps its position.
        REQUIRE (h.zone().allocate_samples (1, 1000, true));
        // The loop points 15000 and 19000 are meaningless for 1000 frames and are brought into
        // line after the resize. The voice is not told about any of this and has to notice at its
        // next render.
        h.zone().sanitise();

        const auto out = h.render (2000);

        INFO ("mode " << mode);
        CHECK (allFinite (out.left));
        CHECK (h.voice->getPosition() <= 1000.0);
        // The end position was derived from the old length, so it has to be worked out again as
        // well, not just the playing position.
        CHECK (h.voice->getEndPosition() <= 1000.0);
    }
}

//==============================================================================
TEST_CASE ("Voice slices: key picks the slice, white-key mode skips black keys", "[voice]")
{
    // Eight slices of 1000 frames, slice k holding the constant (k + 1) / 16.
    auto makeHarness = [] (bool whiteKeys)
    {
        // One harness serves a whole list of keys in the sections below, so it is handed out by
        // pointer and lives as long as its section.
        auto h = std::make_unique<VoiceHarness>();
        // The level identifies the slice: integer division puts frames 2000 to 2999 in slice 2,
        // which sounds at 3/16.
        auto& z = h->addZone (1, 8000, [] (int, int frame) { return (float) (frame / 1000 + 1) / 16.0f; });
        z.num_cues = 8;

        for (int k = 0; k < 8; ++k)
            z.cue_pos[k] = k * 1000;

        z.cue_stop = 1;
        z.cue_white = whiteKeys ? 1 : 0;
        z.midi_keycents = 0;    // every key at the root pitch, so levels show the slice

        return h;
    };

    // -1 the whole sample, -2 nothing at all.
    auto slicePlayed = [] (VoiceHarness& h, int key)
    {
        // Without the stop, the next key would meet a sounding voice, and a black key could then
        // keep the previous slice instead of staying silent.
        h.voice->stop();
        h.start (key);
        const auto out = h.render (600);
        // At the root pitch sample 500 lies in the middle of a 1000-frame slice, away from both of
        // its edges.
        const double level = out.left[500] / centreGain();

        if (h.voice->getAmpStage() == Envelope::idle && peak (out.left, 0, 600) == 0.0)
            return -2;

        // The whole sample begins with the same level as slice 0, so the level alone cannot
        // separate them. The end position does: 7999 is the last frame of the zone.
        if (level == Approx (1.0 / 16.0) && h.voice->getEndPosition() == 7999.0)
            return -1;

        // Inverts the level formula: 4/16 rounds to 4 and gives slice 3.
        return (int) std::lround (level * 16.0) - 1;
    };

    SECTION ("slices on all keys")
    {
        auto h = makeHarness (false);
        // Counting starts at key 60 and goes up by semitones to key 67 for the eighth slice. Keys
        // below or above that range fall back to the whole sample.
        const std::pair<int, int> expected[] = {
            { 60, 0 }, { 61, 1 }, { 63, 3 }, { 67, 7 }, { 68, -1 }, { 80, -1 }, { 59, -1 }, { 40, -1 }
        };

        for (auto [key, slice] : expected)
        {
            INFO ("key " << key);
            CHECK (slicePlayed (*h, key) == slice);
        }
    }

    SECTION ("slices on white keys")
    {
        auto h = makeHarness (true);
        // Only white keys are counted, so eight slices reach from 60 to 72. A black key is silent
        // within that range and also at 73, just before the first white key without a slice.
        // Beyond it the rule no longer applies: 85 is black, too, yet plays the whole sample.
        const std::pair<int, int> expected[] = {
            { 60, 0 }, { 62, 1 }, { 64, 2 }, { 65, 3 }, { 67, 4 }, { 69, 5 }, { 71, 6 }, { 72, 7 },
            { 61, -2 }, { 63, -2 }, { 66, -2 }, { 68, -2 }, { 70, -2 }, { 73, -2 },
            { 74, -1 }, { 85, -1 }
        };

        for (auto [key, slice] : expected)
        {
            INFO ("key " << key);
            CHECK (slicePlayed (*h, key) == slice);
        }
    }

    SECTION ("a slice stops at the next cue and stays silent until the voice ends")
    {
        auto h = makeHarness (false);
        h->start (62);
        const auto out = h->render (1500);
        // Key 62 plays slice 2, frames 2000 to 2999, so sample 999 is its last one. The next must
        // be zero and not the 4/16 of the following slice.
        CHECK (out.left[999] / centreGain() == Approx (3.0 / 16.0));
        CHECK (out.left[1000] == 0.0f);
        // The end of a slice silences the output but does not end the note: 500 samples later the
        // envelope is still sustaining.
        CHECK (h->voice->getAmpStage() == Envelope::sustainStage);
    }

    SECTION ("a single cue is the start offset")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 4000, ramp);
        z.num_cues = 1;
        z.cue_pos[0] = 1234;

        // With one cue the key does not select anything: keys below, on and above the root all
        // start at 1234. The position is read before any rendering, so it is the untouched start
        // value.
        for (int key : { 40, 60, 90 })
        {
            h.voice->stop();
            h.start (key);
            CHECK (h.voice->getPosition() == 1234.0);
            CHECK (h.voice->getEndPosition() == 3999.0);
        }
    }

    SECTION ("a black key keeps a sounding voice on its own slice")
    {
        auto h = makeHarness (true);
        h->program.ply_mode = 0;
        h->start (64);
        h->render (300);
        // On white keys 60, 62 and 64 stand for slices 0, 1 and 2.
        REQUIRE (h->voice->getSlice() == 2);

        h->start (63);     // reused by mono note handling, black key
        CHECK (h->voice->getSlice() == 2);

        const auto out = h->render (1000);
        // The position runs on from the 300 samples already played: sample 600 reads frame 2900,
        // still in slice 2, and the slice ends at sample 700. Had the note started again at 2000,
        // sample 999 would read frame 2999 and not be silent.
        CHECK (out.left[600] / centreGain() == Approx (3.0 / 16.0));
        CHECK (out.left[999] == 0.0f);      // still stops at its own slice end
    }

    SECTION ("a cue count from a file above the limit is held to it")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 4000, ramp);
        z.num_cues = 100000;
        // Key 260 is 200 keys above the first slice. Measured against the stored count of 100000
        // it would select cue 200; with the count held to the limit it lies past the last slice
        // and reports the limit instead.
        h.start (60 + 200);
        CHECK (h.voice->getSlice() == Zone::maxCues);
    }
}

//==============================================================================
TEST_CASE ("Voice tempo sync stretches the sample over its ticks", "[voice]")
{
    // 96000 frames with a click on the last, 16 ticks, host 48 kHz.
    struct Case { float tempo; double expectedSample; };

    // At 120 beats per minute the sample plays at one frame per output sample, so the click on
    // frame 95999 arrives at sample 95999. Half the tempo doubles that, and 90 divides it by 0.75,
    // giving about 127998.7.
    const Case cases[] = {
        { 120.0f, 95999.0 },
        { 60.0f, 191998.0 },
        { 90.0f, 95999.0 / 0.75 },
        { 0.0f, 95999.0 },                                          // no tempo counts as 120
        { std::numeric_limits<float>::quiet_NaN(), 95999.0 },
    };

    for (int factor : { 1, 2 })
    {
        for (const auto& c : cases)
        {
            VoiceHarness h (48000.0, factor, 512);
            // A click on the last frame collects the whole error of the stretch: a ratio wrong by
            // 0.1 % would move it by 96 samples.
            auto& z = h.addZone (1, 96000, [] (int, int frame) { return frame == 95999 ? 1.0f : 0.0f; });
            z.mp_synchro = 1;
            z.mp_num_ticks = 16;
            h.tempo = c.tempo;
            h.start (60);

            // The extra 2000 samples let a late click be found and reported with its real distance
            // instead of being cut off.
            const int length = (int) c.expectedSample + 2000;
            const auto out = h.render (length);

            int loudest = 0;

            for (int i = 1; i < length; ++i)
                if (std::abs (out.left[(size_t) i]) > std::abs (out.left[(size_t) loudest]))
                    loudest = i;

            INFO ("tempo " << c.tempo << ", factor " << factor);
            // With oversampling the decimation filter delays the click by a few samples.
            const double delay = factor == 1 ? 0.0 : 6.0;
            // One sample covers expected positions that fall between two output samples, as at
            // tempo 90.
            CHECK (std::abs ((double) loudest - c.expectedSample) <= 1.0 + delay);
        }
    }
}

//==============================================================================
TEST_CASE ("Voice oversampling keeps tones above the host Nyquist frequency out", "[voice]")
{
    // A 15 kHz sine an octave up is 30 kHz: above 22.05 kHz, so everything heard
    // at the host rate is its alias at 14.1 kHz.
    auto aliasLevelDb = [] (int factor, int quality)
    {
        VoiceHarness h (44100.0, factor);
        h.quality = quality;
        // An octave up the 88200 frames last exactly the 44100 samples rendered, so the tone is
        // there for the whole measurement.
        h.addZone (1, 88200, sine (15000.0, 44100.0));
        h.start (72);
        const auto out = h.render (44100);

        // 44100 - 30000 = 14100 Hz is where the tone folds to at the host rate. The first 100 ms
        // are skipped so that the onset does not count as alias.
        const double alias = amplitudeAt (out.left, 4410, 44100, 14100.0, 44100.0);
        // The level is relative to a full-scale tone at centre pan; the tiny constant keeps the
        // logarithm finite if nothing at all is measured.
        return 20.0 * std::log10 (alias / centreGain() + 1e-30);
    };

    for (int quality : { 0, 1 })
    {
        INFO ("quality " << quality);
        // Without oversampling the alias has to be clearly present. This proves that the signal
        // provokes one, as the checks below would also pass on silence.
        CHECK (aliasLevelDb (1, quality) > -40.0);
        // The decimation filter's stop band is 96 dB down.
        CHECK (aliasLevelDb (2, quality) < -93.0);
        CHECK (aliasLevelDb (4, quality) < -93.0);
    }
}

//==============================================================================
TEST_CASE ("Voice output: velocity, gain and pan, buses and sends", "[voice]")
{
    // A constant source leaves nothing but the gains in the output, so any settled sample can be
    // compared.
    auto dc = [] (int, int) { return 0.5f; };

    SECTION ("velocity and zone gain")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 4000, dc);
        z.vel_amp = 1.0f;
        z.set_mp_gain (-6);
        h.start (60, 64);
        const auto out = h.render (500);

        // With full velocity depth, velocity 64 gives (64 / 127)^2, about 0.254. The -6 dB of the
        // zone is a factor of about 0.501, and together they come to about 0.127.
        const double velocityGain = std::pow (1.0 - (1.0 - 64.0 / 127.0), 2.0) * std::pow (10.0, -6.0 / 20.0);
        CHECK (out.left[400] == Approx (0.5 * centreGain() * velocityGain).epsilon (1e-5));
    }

    SECTION ("pan hard left and right")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 4000, dc);
        z.set_mp_pan (-100);
        h.start (60);
        auto out = h.render (500);
        // Hard panned, a channel carries the full 0.5, without the centre gain that the other
        // sections divide out or multiply in.
        CHECK (out.left[400] == Approx (0.5f));
        CHECK (std::abs (out.right[400]) < 1e-7f);

        // The pan is changed under the sounding note and has to be followed; sample 400 leaves
        // time for the change to settle.
        h.zone().set_mp_pan (100);
        out = h.render (500);
        CHECK (std::abs (out.left[400]) < 1e-7f);
        CHECK (out.right[400] == Approx (0.5f));
    }

    SECTION ("an aux bus when it exists, the main bus otherwise")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 4000, dc);
        z.audio_out = 2;     // "Out B"
        h.start (60);

        auto out = h.render (500);
        // The chosen bus is not enabled yet, so the voice falls back to the main output instead of
        // going silent.
        CHECK (out.left[400] == Approx (0.5f * centreGain()));

        // Output 2 is the second aux bus: index 1 in the enable list and channels 2 and 3 in the
        // buffers. Enabling it under the sounding note shows that the routing is decided while
        // rendering, not once at the start.
        h.auxEnabled[1] = true;
        out = h.render (500);
        CHECK (out.left[400] == 0.0f);
        CHECK (h.aux[2][400] == Approx (0.5f * centreGain()));
        CHECK (h.aux[3][400] == Approx (0.5f * centreGain()));
        CHECK (h.aux[0][400] == 0.0f);
    }

    SECTION ("sends need the program's effect, the zone's switch and a level")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 4000, dc);
        z.efx_chr_lev = { 0.25f, 0.0f };
        z.efx_del_lev = { 0.5f, 0.0f };
        z.efx_rev_lev = { 1.0f, 0.0f };
        z.efx_del_enable = 0;
        h.program.efx_rev = 0;
        h.start (60);
        const auto out = h.render (500);

        // The sends hold a left and right pair per effect, in the order chorus, delay, reverb, and
        // their level is a share of the voice's panned output. Only the chorus meets all three
        // conditions here.
        CHECK (h.sends[0][400] == Approx (0.25f * out.left[400]));
        CHECK (h.sends[1][400] == Approx (0.25f * out.right[400]));
        CHECK (h.sends[2][400] == 0.0f);    // zone switch off
        CHECK (h.sends[4][400] == 0.0f);    // program's reverb off
    }
}

//==============================================================================
TEST_CASE ("Voice ends for zones it cannot play", "[voice]")
{
    SECTION ("a zone without sample data")
    {
        VoiceHarness h;
        h.program.add_zone();
        h.start (60);
        const auto out = h.render (256);
        CHECK (h.voice->getAmpStage() == Envelope::idle);
        CHECK (peak (out.left, 0, 256) == 0.0);
    }

    SECTION ("a zone index the program does not have")
    {
        VoiceHarness h;
        h.addZone (1, 1000, ramp);
        h.start (60);
        h.render (100);
        // The zone goes away under a sounding voice, whose stored index now points past the end of
        // the list; the next render has to check it again.
        h.program.delete_zone (0);
        h.render (100);
        CHECK (h.voice->getAmpStage() == Envelope::idle);
    }

    SECTION ("a pitch mode other than 0 from a file: silence and a prompt end")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 1000, [] (int, int) { return 0.5f; });
        z.pitch_mode = 3;
        h.start (60);
        const auto out = h.render (256);
        CHECK (h.voice->getAmpStage() == Envelope::idle);
        CHECK (peak (out.left, 0, 256) == 0.0);
    }

    SECTION ("an unknown loop mode from a file plays once")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 1000, ramp);
        // The loop points are valid on purpose: if the voice did loop forward over 100 to 500,
        // sample 999 would read frame 199 and not 999.
        z.loop_mode = 42;
        z.loop_start = 100;
        z.loop_end = 500;
        h.start (60);
        const auto out = h.render (1200);
        CHECK (framePlayed (out.left[999]) == Approx (999.0).margin (1e-3));
        CHECK (out.left[1000] == 0.0f);
        CHECK (h.voice->getAmpStage() == Envelope::finishingStage);
    }
}

TEST_CASE ("Voice drops non-finite samples instead of keeping them in its filters", "[voice]")
{
    VoiceHarness h;
    auto& z = h.addZone (1, 44100, [] (int, int frame)
    {
        return frame == 5000 ? std::numeric_limits<float>::quiet_NaN()
                             : (float) std::sin (2.0 * pi * 440.0 * frame / 44100.0);
    });
    // A recursive filter feeds its output back into its state, so a single NaN that got in would
    // stay there and ruin every later sample.
    z.flt1_type = VoiceFilter::lowPass;
    z.flt1_cut_frq = { 0.7f, 0.0f };
    z.flt1_res_amt = { 0.5f, 0.0f };
    h.start (60);

    const auto out = h.render (20000);
    CHECK (allFinite (out.left));
    CHECK (allFinite (out.right));
    // Finite output alone could also be silence; the level long after the bad frame shows that the
    // note goes on sounding.
    CHECK (rms (out.left, 10000, 20000) > 0.3);
    CHECK (h.voice->getFilter (0).hasFiniteState());
}

//==============================================================================
TEST_CASE ("Voice restarts: mono cross-fade, legato continuation, release triggers", "[voice]")
{
    SECTION ("mono: the old sound fades out over 20 ms while the new one starts")
    {
        VoiceHarness h;
        h.program.ply_mode = 0;
        h.addZone (1, 44100, ramp);
        h.start (60);
        h.render (2000);

        h.start (60);
        CHECK (h.voice->getPosition() == 0.0);
        // The old reading position moves over to the cross-fade when the new note takes position
        // 0, so both sounds are read from the same zone at once.
        CHECK (h.voice->getCrossfadePosition() == Approx (2000.0));

        const auto out = h.render (1000);
        // The new note starts on frame 0 of the ramp, which is silent, so a level near frame 2000
        // can only come from the old one.
        CHECK (out.left[0] > 0.5f * centreGain() * 1900.0f * rampStep);     // still the old sound
        // 20 ms are 882 samples at 44.1 kHz, so the fade is over within this render, and -1 marks
        // that there is none.
        CHECK (h.voice->getCrossfadePosition() == -1.0);
        CHECK (framePlayed (out.left[999]) == Approx (999.0).margin (0.01));
    }

    SECTION ("legato: position goes on, the envelopes restart from their level")
    {
        VoiceHarness h;
        h.program.ply_mode = 1;
        h.addZone (1, 44100, ramp);
        h.start (60);
        h.render (2000);
        const double before = h.voice->getPosition();

        // The fifth argument asks for legato. The position is compared exactly, since the restart
        // must not touch it at all.
        h.start (60, 127, 0, 60, 1);
        CHECK (h.voice->getPosition() == before);
        CHECK (h.voice->getAmpStage() == Envelope::attackStage);
        // The attack sets out from the level already reached, here 1, so the sound has no dip at
        // the change of note.
        CHECK (h.voice->getAmpEnvelope().startLevel == Approx (1.0f));
    }

    SECTION ("a release trigger starts at full level in its release")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 44100, [] (int, int) { return 0.5f; });
        z.amp_env_rel = { 0.2f, 0.0f };     // 0.2^4 x 15.999 + 0.001 = 26.6 ms
        h.start (60, 127, 0, -1, 0, 1);
        CHECK (h.voice->getAmpStage() == Envelope::releaseStage);

        const auto out = h.render (1500);
        // The sixth argument makes it a release trigger. The first sample is already at full
        // level, as there is no attack before the release.
        CHECK (out.left[0] == Approx (0.5f * centreGain()).epsilon (0.01));
        CHECK (out.left[1000] < 0.5f * out.left[0]);
        // 26.6 ms are about 1173 samples, so sample 1000 is still in the release and sample 1200
        // is after it.
        CHECK (out.left[1200] == 0.0f);

        // The sustain pedal holds it at full level.
        h.voice->stop();
        h.sustain = true;
        h.start (60, 127, 0, -1, 0, 1);
        // 3000 samples are more than twice the release time; without the pedal the voice would
        // long be silent at the end.
        const auto held = h.render (3000);
        CHECK (held.left[2999] == Approx (0.5f * centreGain()).epsilon (1e-4));
    }
}

//==============================================================================
TEST_CASE ("A voice plays the same whether or not a modulation route is open", "[voice]")
{
    // A route that is open but moves nothing (LFO 1 to pitch at amount 0.5) sends
    // the voice through its per-sample path; without it the voice takes its
    // steady path. Both must give the same samples, in every configuration.
    struct Config { int quality; int factor; int loopMode; int channels; bool filters; };
    // Qualities 0 and 1 give 112 combinations and Extreme another 14; each of the 126 is rendered
    // twice.
    std::vector<Config> configs;

    for (int quality : { 0, 1, 2 })
        for (int factor : { 1, 2 })
            for (int loopMode = 0; loopMode <= 6; ++loopMode)
                for (int channels : { 1, 2 })
                    for (bool filters : { false, true })
                        if (quality != 2 || (factor == 1 && channels == 2))    // "Extreme" is slow
                            configs.push_back ({ quality, factor, loopMode, channels, filters });

    auto play = [] (const Config& c, bool openRoute)
    {
        VoiceHarness h (44100.0, c.factor, 128);
        h.quality = c.quality;

        auto& z = h.addZone (c.channels, 3000, [] (int ch, int i)
        {
            return (float) (0.5 * std::sin (0.031 * i * (ch + 1)) + 0.25 * std::sin (0.173 * i));
        });

        z.loop_mode = c.loopMode;
        z.loop_start = 700;
        z.loop_end = 1900;
        z.loop_crossfade_len = 0.5f;
        z.amp_env_att = { 0.15f, 0.0f };    // a few ms of attack and decay, then a sustain below 1
        z.amp_env_dec = { 0.2f, 0.0f };
        z.amp_env_sus = { 0.6f, 0.0f };
        z.amp_env_rel = { 0.2f, 0.0f };
        z.mp_pan_position = 0.3f;

        if (c.filters)
        {
            z.flt1_type = VoiceFilter::lowPass;
            z.flt1_cut_frq.value = 0.4f;
            z.flt1_res_amt.value = 0.5f;
            z.flt2_type = VoiceFilter::bandPass1;
            z.flt2_mode = 1;
            z.flt2_cut_frq.value = 0.6f;
        }

        if (openRoute)
        {
            z.mod_lfo1_dest.set_value (2.5f / 14.0f);
            z.mod_lfo1_amt.value = 0.5f;
        }

        // A note, the same note again while it sounds (a restart cross-fade),
        // then the release.
        h.start (64, 100);
        // Key 64 steps about 1.26 frames per sample, so 2000 samples get past the loop end at
        // 1900, and every loop mode has acted before the restart.
        auto played = h.render (2000);

        auto append = [&played] (const VoiceHarness::Output& more)
        {
            played.left.insert (played.left.end(), more.left.begin(), more.left.end());
            played.right.insert (played.right.end(), more.right.begin(), more.right.end());
        };

        h.start (64, 90);
        append (h.render (2000));
        h.voice->release();
        append (h.render (3000));
        return played;
    };

    for (const auto& c : configs)
    {
        INFO ("quality " << c.quality << ", factor " << c.factor << ", loop mode " << c.loopMode
              << ", channels " << c.channels << ", filters " << c.filters);

        const auto steady = play (c, false);
        const auto modulated = play (c, true);

        // Two silent renders would be equal as well, so the comparison only counts once something
        // was heard.
        REQUIRE (peak (steady.left, 0, (int) steady.left.size()) > 0.01);
        // There is no tolerance: both paths have to do the same float operations in the same
        // order, and even a harmless regrouping of a sum would fail here.
        CHECK (steady.left == modulated.left);
        CHECK (steady.right == modulated.right);
    }
}

//==============================================================================
TEST_CASE ("Oversampled voices decimated once per bus and send sound as when each decimates its own", "[voice]")
{
    // Four voices of different zones, keys and pans: one on an aux bus, one with
    // unison (it keeps its own decimation), all with sends, notes starting and
    // ending inside blocks. Summing before the decimation only reorders
    // rounding: the difference must stay 100 dB below the signal.
    auto play = [] (int factor, int quality, bool perBus)
    {
        // The unison taps draw from the voice random sequence at note start.
        VoiceRandom::seed (1);

        VoiceHarness h (48000.0, factor, 96);
        h.quality = quality;
        h.decimatePerBus = perBus;
        // Only the second aux bus is enabled, the one zone 2 is sent to below.
        h.auxEnabled = { false, true, false, false };
        h.program.efx_chr = h.program.efx_del = h.program.efx_rev = 1;

        for (int zone = 0; zone < 4; ++zone)
        {
            // Zones 1 and 3 are stereo and the others mono, each with its own frequency, so a
            // voice lost or added twice on a bus cannot go unnoticed.
            auto& z = h.addZone (1 + zone % 2, 20000, [zone] (int ch, int i)
            {
                return (float) (0.4 * std::sin (0.013 * (zone + 1) * i * (ch + 1)) + 0.2 * std::sin (0.41 * i));
            });

            z.loop_mode = 1;
            z.loop_start = 1000;
            z.loop_end = 19000;
            z.mp_pan_position = 0.2f + 0.2f * (float) zone;
            z.efx_chr_lev = { 0.3f, 0.0f };
            z.efx_rev_lev = { 0.5f + 0.1f * (float) zone, 0.0f };
            z.amp_env_rel = { 0.1f, 0.0f };
            z.audio_out = zone == 2 ? 2 : 0;
            z.unison_enable = zone == 3 ? 1 : 0;
            z.flt1_type = zone == 1 ? VoiceFilter::lowPass : VoiceFilter::off;
            z.flt1_cut_frq.value = 0.5f;
            z.mod_lfo1_dest.set_value (zone == 0 ? 13.5f / 14.0f : 0.0f);   // LFO on pan: the per-sample path
            z.mod_lfo1_amt.value = 0.9f;
            z.mod_lfo1_phs.value = 0.0f;
        }

        // The harness comes with one voice, so three more make four.
        for (int v = 1; v < 4; ++v)
            h.addVoice();

        VoiceHarness::Output all;
        std::vector<float> sendsAndAux;

        auto keep = [&] (const VoiceHarness::Output& o)
        {
            all.left.insert (all.left.end(), o.left.begin(), o.left.end());
            all.right.insert (all.right.end(), o.right.begin(), o.right.end());

            // The buffers hold the most recent render, so they are collected after each one. The
            // delay sends are left out because no zone here sets a delay level.
            for (const auto* x : { &h.sends[0], &h.sends[1], &h.sends[4], &h.sends[5], &h.aux[2], &h.aux[3] })
                sendsAndAux.insert (sendsAndAux.end(), x->begin(), x->end());
        };

        // Each voice gets the zone of its own number and a key a fifth above the previous one; the
        // last argument selects the voice.
        for (int v = 0; v < 4; ++v)
            h.start (48 + 7 * v, 100, v, -1, 0, 0, v);

        // 3001 is no multiple of the 96-sample block (31 blocks and 25 samples), so the releases
        // do not fall on a regular block boundary. With a release of about 125 samples the voices
        // then end inside a block. Voice 3 is never released and keeps the main bus busy to the
        // end.
        keep (h.render (3001));
        h.voiceAt (1).release();
        h.voiceAt (2).release();
        keep (h.render (9000));
        h.voiceAt (0).release();
        keep (h.render (5000));
        return std::make_pair (all, sendsAndAux);
    };

    auto relativeDb = [] (const std::vector<float>& reference, const std::vector<float>& other)
    {
        double signal = 0.0, difference = 0.0;

        for (size_t i = 0; i < reference.size(); ++i)
        {
            signal += (double) reference[i] * reference[i];
            difference += ((double) other[i] - reference[i]) * ((double) other[i] - reference[i]);
        }

        // Energies are compared, hence the factor 10: -100 dB means a difference of 1e-5 in
        // amplitude. Two silent signals give 0 / 0, and the resulting NaN fails the check instead
        // of passing it.
        return 10.0 * std::log10 (difference / signal + 1.0e-30);
    };

    // Factor 1 is left out since nothing is decimated there.
    for (int factor : { 2, 4 })
    {
        for (int quality : { 0, 1 })
        {
            INFO ("factor " << factor << ", quality " << quality);
            const auto perVoice = play (factor, quality, false);
            const auto perBus = play (factor, quality, true);

            REQUIRE (rms (perVoice.first.left, 0, (int) perVoice.first.left.size()) > 0.01);
            CHECK (relativeDb (perVoice.first.left, perBus.first.left) < -100.0);
            CHECK (relativeDb (perVoice.first.right, perBus.first.right) < -100.0);
            CHECK (relativeDb (perVoice.second, perBus.second) < -100.0);
        }
    }
}

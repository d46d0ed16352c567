/*
 * Runs the in-place wave editing actions on a one-zone fixture and compares the resulting frames
 * with values worked out separately in the test. A typical case fills the zone, sets a selection,
 * keeps the frames and an image of the state, runs an action built for that fixture's processor,
 * and then reads the frames back. Undo and redo are checked by comparing images, so the image has
 * to be taken after the setup and before the edit. The helpers at the top supply deferred action
 * construction and the reference fade curve that several tests share. Later tests cover refused
 * edits, failed undo, baking of the loop crossfade, and repeating a fade.
 */
#include "support/SampleEditFixture.h"
#include "editing/actions/WaveChangeActions.h"

#include <functional>

using namespace sampleeditfixture;

namespace
{
    using MakeAction = std::function<std::unique_ptr<ActionBase> (Zorna&)>;

    // Returns a factory rather than an action, because an action needs the processor of its
    // fixture and the table-driven tests build a new fixture for each run. The two zeros address
    // the zone that the tests fill.
    template <typename ActionType>
    MakeAction make()
    {
        return [] (Zorna& p) { return std::make_unique<ActionType> (p, 0, 0); };
    }

    // Separate from make() because the fade constructors take the shape as a fourth argument. The
    // shape is captured by value, so the factory stays valid after this call returns.
    MakeAction fade (bool in, double shape)
    {
        if (in)
            return [shape] (Zorna& p) { return std::make_unique<ActionFadeIn> (p, 0, 0, shape); };

        return [shape] (Zorna& p) { return std::make_unique<ActionFadeOut> (p, 0, 0, shape); };
    }

    /** The fade's gains in closed form: with q = the shape (1 - the shape for a
        fade-out) limited to 0.025..0.975 and m = (1 - q) / q, frame k (from 1)
        of n gets (m^(2k/n) - 1) / (m^2 - 1) fading in, (m^2 - m^(2k/n)) / (m^2 - 1)
        fading out; the straight line (q = 0.5) k/n and 1 - k/n. A fade-in leaves
        the frames after the first at 0.9995 or more as they are; a fade-out
        silences the frames from the first at 1e-12 or less. One frame at shape
        0.5 becomes silent either way. */
    std::vector<float> fadeGains (double shape, int n, bool in)
    {
        // Starting at 1 means that the frames after an early stop of a fade-in keep full level
        // without being written.
        std::vector<float> gains ((size_t) n, 1.0f);

        // The general formula would give a rising gain of k/n = 1 for a single frame, leaving a
        // fade-in without effect, so the silent result needs its own branch. Any other shape goes
        // through the loop: one frame then stays as it is fading in and becomes 0 fading out.
        if (n == 1 && (float) shape == 0.5f)
            return { 0.0f };

        // The limit keeps q away from 0, where m would divide by zero. Shape 0 fading in gives q =
        // 0.025 and m = 39; shape 1 gives q = 0.975 and m = 1/39.
        const double q = juce::jlimit (0.025, 0.975, in ? shape : 1.0 - shape);
        const double m = (1.0 - q) / q;

        for (int k = 1; k <= n; ++k)
        {
            // At q = 0.5, m is 1 and the formula becomes 0/0, hence the straight line near that
            // value. Elsewhere the gain halfway through equals q: for q = 0.2, m is 4 and (4 - 1)
            // / (16 - 1) = 0.2. A fade-out of shape 0.3 uses q = 0.7, rises to 0.7 halfway and so
            // has gain 0.3 there.
            const double rising = std::abs (q - 0.5) < 1.0e-6 ? (double) k / n
                                                              : (std::pow (m, 2.0 * k / n) - 1.0) / (m * m - 1.0);
            const float gain = (float) juce::jlimit (0.0, 1.0, in ? rising : 1.0 - rising);

            // The last frame has rising = 1 apart from rounding, so the small threshold also turns
            // a rounding remnant there into exact silence.
            if (! in && gain <= 1.0e-12f)
            {
                std::fill (gains.begin() + (k - 1), gains.end(), 0.0f);
                break;
            }

            gains[(size_t) k - 1] = gain;

            // Checked after the gain is stored, so the frame that reaches the threshold is still
            // scaled and only those behind it stay at 1. On a straight line over 441000 frames, k
            // = 440780 is the last one scaled.
            if (in && gain >= 0.9995f)
                break;
        }

        return gains;
    }

    /** Expected frames of one channel's region, from the frames before the edit. */
    using ExpectFrames = std::function<std::vector<float> (std::vector<float>)>;

    // Takes x by value, so the caller's frames stay as they were. gains must hold at least as many
    // entries as x.
    std::vector<float> times (std::vector<float> x, const std::vector<float>& gains)
    {
        for (size_t i = 0; i < x.size(); ++i)
            x[i] *= gains[i];
        return x;
    }
}

TEST_CASE ("In-place edits give the stated sample values on the selected region and channels only", "[editing][wave]")
{
    struct Case
    {
        const char* name;
        MakeAction action;
        // Receives only the selected frames of one channel, so peaks and means are expected per
        // channel and per region, not over the whole zone.
        ExpectFrames expect;
    };

    const std::vector<Case> cases {
        { "reverse", make<ActionReverse>(), [] (auto x) { std::reverse (x.begin(), x.end()); return x; } },
        { "invert",  make<ActionInvert>(),  [] (auto x) { for (auto& v : x) v = -v; return x; } },
        { "mute",    make<ActionMute>(),    [] (auto x) { for (auto& v : x) v = 0.0f; return x; } },
        { "normalise", make<ActionNormalize>(), [] (auto x)
          {
              // Needs a region with some level in it, since a peak of 0 would divide by zero
              // below. Silence has its own case in the small-frames test.
              float peak = 0.0f;
              for (auto v : x) peak = std::max (peak, std::abs (v));
              for (auto& v : x) v *= 1.0f / peak;
              return x;
          } },
        { "remove DC", make<ActionRemoveDC>(), [] (auto x)
          {
              float sum = 0.0f;
              for (auto v : x) sum += v;
              const float mean = sum / (float) x.size();
              for (auto& v : x) v -= mean;
              return x;
          } },
        { "fade in 0.5",  fade (true, 0.5),   [] (auto x) { return times (x, fadeGains (0.5, (int) x.size(), true)); } },
        { "fade in 0.2",  fade (true, 0.2),   [] (auto x) { return times (x, fadeGains (0.2, (int) x.size(), true)); } },
        { "fade in 0.9",  fade (true, 0.9),   [] (auto x) { return times (x, fadeGains (0.9, (int) x.size(), true)); } },
        { "fade out 0.5", fade (false, 0.5),  [] (auto x) { return times (x, fadeGains (0.5, (int) x.size(), false)); } },
        { "fade out 0.3", fade (false, 0.3),  [] (auto x) { return times (x, fadeGains (0.3, (int) x.size(), false)); } },
        { "fade out 0.8", fade (false, 0.8),  [] (auto x) { return times (x, fadeGains (0.8, (int) x.size(), false)); } },
    };

    // The second region ends at frame 1998, so frame 1999 must survive and an edit running one
    // frame too far is noticed. The last entry has a start of 700 but a count of 0, which must
    // edit from frame 0, not from 700.
    struct Selection { int first, count, mode; };
    // 2000 frames: a region, the first channel, the second, nothing selected (the whole sample).
    const Selection selections[] = { { 100, 300, 0 }, { 1500, 499, 1 }, { 0, 2000, 2 }, { 700, 0, 0 } };

    for (const auto& c : cases)
    {
        for (const auto& sel : selections)
        {
            for (int channels : { 1, 2 })
            {
                OneZone z;
                fillFrames (z.zone(), channels, 2000, ramp);
                selectFrameFractions (z.zone(), sel.first, sel.count, sel.mode);
                std::vector<std::vector<float>> before;

                for (int ch = 0; ch < channels; ++ch)
                    before.push_back (framesOf (z.zone(), ch));

                // Taken after the selection is set, so the comparison after undo sees only what
                // the action changed.
                const auto imageBefore = z.image();
                INFO (c.name << ", frames " << sel.first << " + " << sel.count << ", mode " << sel.mode << ", channels " << channels);
                REQUIRE (z.run (c.action (z.processor)));

                // Mirrors the rule for an empty selection: the start is ignored and all 2000
                // frames count as the region.
                const int first = sel.count > 0 ? sel.first : 0;
                const int count = sel.count > 0 ? sel.count : 2000;
                // Mode 1 edits channel 0, mode 2 channel 1 (a mono zone's only channel).
                const auto edited = [&] (int ch) { return sel.mode == 0 || (sel.mode == 1 ? ch == 0 : ch == (channels - 1)); };

                for (int ch = 0; ch < channels; ++ch)
                {
                    // Starts from the complete old channel and replaces only the region, so the
                    // comparison below also proves that the frames around it and the unselected
                    // channel are untouched.
                    auto expected = before[(size_t) ch];

                    if (edited (ch))
                    {
                        const auto region = c.expect (std::vector<float> (expected.begin() + first, expected.begin() + first + count));
                        std::copy (region.begin(), region.end(), expected.begin() + first);
                    }

                    const auto actual = framesOf (z.zone(), ch);
                    REQUIRE (actual.size() == expected.size());

                    // Reports only the frames that differ and carries on after a failure, so one
                    // run shows the full extent of a wrong region.
                    for (size_t i = 0; i < actual.size(); ++i)
                        if (std::abs (actual[i] - expected[i]) > 1.0e-6f)
                            FAIL_CHECK ("channel " << ch << " frame " << i << ": " << actual[i] << " expected " << expected[i]);
                }

                // Must be taken before the undo, as it is the state that the redo has to bring
                // back exactly.
                const auto imageAfter = z.image();
                CHECK (z.undo());
                CHECK (z.image() == imageBefore);
                CHECK (z.redo());
                CHECK (z.image() == imageAfter);
            }
        }
    }
}

TEST_CASE ("In-place edits on small known frames", "[editing][wave]")
{
    struct Case { const char* name; MakeAction action; std::vector<float> input, output; };

    // The line fades show k/n for n = 4: 0.25, 0.5, 0.75, 1 rising, and 1 minus these falling. The
    // one-frame cases pin down the special branch of fadeGains: shape 0.5 silences the frame,
    // while a fade-in of shape 0.3 reaches gain 1 at once and leaves 0.8 alone.
    const std::vector<Case> cases {
        { "reverse",          make<ActionReverse>(),    { 1, 2, 3, 4, 5 }, { 5, 4, 3, 2, 1 } },
        { "reverse one",      make<ActionReverse>(),    { 7 },             { 7 } },
        { "remove DC",        make<ActionRemoveDC>(),   { 1, 2, 3 },       { -1, 0, 1 } },
        { "fade in line",     fade (true, 0.5),         { 1, 1, 1, 1 },    { 0.25f, 0.5f, 0.75f, 1 } },
        { "fade out line",    fade (false, 0.5),        { 1, 1, 1, 1 },    { 0.75f, 0.5f, 0.25f, 0 } },
        { "fade in one",      fade (true, 0.5),         { 0.8f },          { 0 } },
        { "fade in one bent", fade (true, 0.3),         { 0.8f },          { 0.8f } },
        { "fade out one",     fade (false, 0.5),        { 0.8f },          { 0 } },
        { "fade out one bent",fade (false, 0.7),        { 0.8f },          { 0 } },
        { "normalise silence",make<ActionNormalize>(),  { 0, 0, 0 },       { 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        OneZone z;
        const int n = (int) c.input.size();
        fillFrames (z.zone(), 1, n, [&] (int, int i) { return c.input[(size_t) i]; });
        INFO (c.name);
        REQUIRE (z.run (c.action (z.processor)));
        const auto actual = framesOf (z.zone(), 0);

        // Approx is relative by default, which allows nothing around an expected 0, so an absolute
        // margin is added.
        for (int i = 0; i < n; ++i)
            CHECK (actual[(size_t) i] == Approx (c.output[(size_t) i]).margin (1.0e-6));
    }

    SECTION ("inverting turns 0 into -0")
    {
        OneZone z;
        fillFrames (z.zone(), 1, 2, [] (int, int i) { return i == 0 ? 0.0f : 0.5f; });
        REQUIRE (z.run (make<ActionInvert>() (z.processor)));
        // 0 and -0 compare equal, so only the sign bit can show the inversion.
        CHECK (std::signbit (z.zone().get_channel_data (0)[0]));
        CHECK (z.zone().get_channel_data (0)[1] == -0.5f);
    }

    SECTION ("normalising scales each channel by its own peak, exactly")
    {
        OneZone z;
        // Channel 0 holds 0.25, -0.5, 0.25 and channel 1 holds 0.125, -0.25, 0.125. Both must
        // become 0.5, -1, 0.5; one common peak would leave channel 1 at half of that. All values
        // are powers of two, so the exact comparison is fair.
        fillFrames (z.zone(), 2, 3, [] (int ch, int i) { return (ch == 0 ? 0.5f : 0.25f) * (i == 1 ? -1.0f : 0.5f); });
        REQUIRE (z.run (make<ActionNormalize>() (z.processor)));
        CHECK (framesOf (z.zone(), 0) == std::vector<float> { 0.5f, -1.0f, 0.5f });
        CHECK (framesOf (z.zone(), 1) == std::vector<float> { 0.5f, -1.0f, 0.5f });
    }

    SECTION ("swapping channels exchanges them over the region; one channel changes nothing and still succeeds")
    {
        OneZone z;
        fillFrames (z.zone(), 2, 100, ramp);
        const auto left = framesOf (z.zone(), 0), right = framesOf (z.zone(), 1);
        selectFrameFractions (z.zone(), 10, 20);
        REQUIRE (z.run (make<ActionSwapChannels>() (z.processor)));

        for (int i = 0; i < 100; ++i)
        {
            // The selection is 10 + 20 frames, half open: frame 29 is swapped and frame 30 is not.
            const bool inside = i >= 10 && i < 30;
            CHECK (z.zone().get_channel_data (0)[i] == (inside ? right : left)[(size_t) i]);
            CHECK (z.zone().get_channel_data (1)[i] == (inside ? left : right)[(size_t) i]);
        }

        // With a single channel selected there is no partner to exchange with, so the edit must
        // succeed without changing a frame.
        for (int mode : { 1, 2 })
        {
            const auto image = z.image();
            z.zone().select_mode = mode;
            // Taken after the mode is set, so that the comparison does not count the test's own
            // change. Putting the mode back to 0 must then give the first image again.
            const auto withMode = z.image();
            CHECK (z.run (make<ActionSwapChannels>() (z.processor)));
            CHECK (z.image() == withMode);
            z.zone().select_mode = 0;
            CHECK (z.image() == image);
        }

        OneZone mono;
        fillFrames (mono.zone(), 1, 100, ramp);
        const auto image = mono.image();
        CHECK (mono.run (make<ActionSwapChannels>() (mono.processor)));
        CHECK (mono.image() == image);
        // Although no frame changed, the edit is still recorded in the history.
        CHECK (mono.processor.canUndo());
    }
}

TEST_CASE ("In-place edits refuse a missing zone or a zone without samples and record nothing", "[editing][wave]")
{
    OneZone z;
    z.zone().num_samples = 500;     // stale counts of a sample that was never loaded
    const auto image = z.image();

    // The first check addresses the zone with the stale count; the other three use indices for
    // which there is no zone. A refusal shows as run() returning false.
    for (const auto& action : { make<ActionReverse>(), make<ActionMute>(), fade (true, 0.5), make<ActionBurnCrosssfade>() })
    {
        CHECK_FALSE (z.run (action (z.processor)));
        CHECK_FALSE (z.run (std::make_unique<ActionMute> (z.processor, 0, 3)));
        CHECK_FALSE (z.run (std::make_unique<ActionMute> (z.processor, -1, 0)));
        CHECK_FALSE (z.run (std::make_unique<ActionMute> (z.processor, 128, 0)));
    }

    CHECK (z.image() == image);
    CHECK_FALSE (z.processor.canUndo());
}

TEST_CASE ("Undo of an in-place edit refuses to write into a zone that became shorter, and the history is dropped", "[editing][wave][undo]")
{
    OneZone z;
    fillFrames (z.zone(), 2, 1000, ramp);
    // The edit covers frames 800 to 999. Once the zone has 900 frames, writing those 200 back
    // would go 100 frames past its end.
    selectFrameFractions (z.zone(), 800, 200);
    REQUIRE (z.run (make<ActionMute>() (z.processor)));

    // Replaced outside the history (as a sampling run does), shorter than the kept region.
    REQUIRE (z.zone().allocate_samples (2, 900, true));
    // Taken after the reallocation, since a failed undo must leave the new, shorter sample as it
    // is.
    const auto image = z.image();
    z.undo();         // the undo manager drops its history when an undo fails
    CHECK (z.image() == image);
    CHECK_FALSE (z.processor.canUndo());
}

TEST_CASE ("Baking the loop crossfade blends the frames around the loop end and moves the loop start", "[editing][wave]")
{
    OneZone z;
    auto& zone = z.zone();
    // The phase differs between the channels, so a blend that read its source from the wrong
    // channel would not match.
    fillFrames (zone, 2, 10000, [] (int ch, int i) { return std::sin (0.01f * (float) i + (float) ch); });
    zone.loop_mode = 5;
    zone.loop_start = 1000;
    zone.loop_end = 2000;
    zone.loop_crossfade_len = 1.0f;
    selectFrameFractions (zone, 5000, 10);      // the selection does not matter
    const auto before0 = framesOf (zone, 0), before1 = framesOf (zone, 1);
    const auto imageBefore = z.image();

    REQUIRE (z.run (make<ActionBurnCrosssfade>() (z.processor), "Apply Crossfade"));
    // The crossfade is now part of the frames, so the loop leaves crossfade mode 5, and its start
    // skips the 100 frames already blended in before the loop end.
    CHECK (zone.loop_mode == 1);
    CHECK (zone.loop_start == 1100);
    CHECK (zone.loop_end == 2000);

    const int s = 1000, e = 2000, L = 100;

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& x = ch == 0 ? before0 : before1;
        const auto after = framesOf (zone, ch);

        for (int i = 0; i < 10000; ++i)
        {
            double expected = x[(size_t) i];

            // Fades from the old frames to those after the loop start. Frame 1950 is half old
            // frame 1950 and half frame 1050; frame 2000 is entirely frame 1100, which is the new
            // loop start, so the jump back joins without a step.
            if (i >= e - L && i <= e)
            {
                const double t = (double) (i - (e - L)) / L;
                expected = (double) x[(size_t) (s + i - (e - L))] * t + (double) x[(size_t) i] * (1.0 - t);
            }
            else if (i > e && i <= e + L)
            {
                const double t = (double) (i - e) / L;
                expected = (double) x[(size_t) (s + L + (i - e))] * (1.0 - t) + (double) x[(size_t) i] * t;
            }

            // Compared exactly: the blend is computed in double and rounded to float once, at the
            // end.
            if (after[(size_t) i] != (float) expected)
                FAIL_CHECK ("channel " << ch << " frame " << i);
        }

        // Only frames 1900..2100 change.
        for (int i = 0; i < 10000; ++i)
            if (i < 1900 || i > 2100)
                REQUIRE (after[(size_t) i] == x[(size_t) i]);
    }

    CHECK (z.undo());
    CHECK (z.image() == imageBefore);
}

TEST_CASE ("Baking a loop that ends at or near the sample end writes nothing past it", "[editing][wave]")
{
    struct Case { int loopStart, loopEnd; float crossfade; };
    // With 1000 frames, a loop end of 1000 leaves no frames for the blend after the loop, and 995
    // leaves only a few. The loop of 990 to 995 is itself only five frames long.
    const Case cases[] = { { 500, 1000, 1.0f }, { 0, 1000, 0.0f }, { 900, 995, 0.0f }, { 990, 995, 1.0f }, { 995, 1000, 1.0f } };

    for (const auto& c : cases)
    {
        OneZone z;
        auto& zone = z.zone();
        fillFrames (zone, 1, 1000, ramp);
        zone.loop_mode = 5;
        zone.loop_start = c.loopStart;
        zone.loop_end = c.loopEnd;
        zone.loop_crossfade_len = c.crossfade;
        const auto imageBefore = z.image();
        // Read before the run, because baking moves loop_start and changes loop_mode, and the
        // expectation needs the length of the loop as set up.
        const int L = zone.get_loop_crossfade_length();

        INFO ("loop " << c.loopStart << ".." << c.loopEnd);
        REQUIRE (z.run (make<ActionBurnCrosssfade>() (z.processor)));
        CHECK (zone.loop_mode == 1);
        // The new start is limited to the last frame: from 995, any length of 4 or more ends at
        // 999.
        CHECK (zone.loop_start == std::min (c.loopStart + L, 999));

        // The guard samples after the last frame stay zero.
        const float* data = zone.get_channel_data (0);
        for (int i = 1000; i < 1000 + Zone::numGuardSamples; ++i)
            REQUIRE (data[i] == 0.0f);

        // Catches NaN and infinity, which a division by a fade length of 0 would produce.
        for (int i = 0; i < 1000; ++i)
            REQUIRE (std::isfinite (data[i]));

        CHECK (z.undo());
        CHECK (z.image() == imageBefore);
    }
}

TEST_CASE ("Baking in a loop mode other than crossfade changes nothing and is still an edit", "[editing][wave]")
{
    OneZone z;
    fillFrames (z.zone(), 1, 1000, ramp);
    z.zone().loop_mode = 1;
    const auto image = z.image();
    CHECK (z.run (make<ActionBurnCrosssfade>() (z.processor)));
    CHECK (z.image() == image);
    CHECK (z.undo());
    CHECK (z.image() == image);
}

TEST_CASE ("Repeating a fade performs the same fade on the selection of that moment", "[editing][wave]")
{
    OneZone z;
    // At full level the frames after a fade are its gains, so they can be compared with fadeGains
    // directly.
    fillFrames (z.zone(), 1, 1000, [] (int, int) { return 1.0f; });
    selectFrameFractions (z.zone(), 0, 100);
    REQUIRE (z.run (fade (false, 0.3) (z.processor), "fade out selection"));
    CHECK (z.processor.canRepeatLastAction());

    selectFrameFractions (z.zone(), 500, 200);
    z.processor.repeatLastAction();
    CHECK (z.processor.getUndoDescription() == "fade out selection");

    // The repeat must compute the curve for the new region of 200 frames, not reuse the gains of
    // the first 100.
    const auto gains = fadeGains (0.3, 200, false);

    for (int i = 0; i < 200; ++i)
        CHECK (z.zone().get_channel_data (0)[500 + i] == Approx (gains[(size_t) i]).margin (1.0e-6));

    // One undo takes back only the repeat: frame 600 is at full level again, while frame 50 still
    // carries the first fade.
    CHECK (z.undo());
    CHECK (z.zone().get_channel_data (0)[600] == 1.0f);
    CHECK (z.zone().get_channel_data (0)[50] < 1.0f);

    // Only fades repeat.
    REQUIRE (z.run (make<ActionReverse>() (z.processor)));
    CHECK_FALSE (z.processor.canRepeatLastAction());
}

TEST_CASE ("Fades follow their closed-form curves to the last frame, also over long regions and at the steepest shapes", "[editing][wave]")
{
    // Ten seconds at 44.1 kHz of full level: the frames after the fade are its gains.
    constexpr int frames = 441000;

    for (bool in : { true, false })
    {
        // The limits in fadeGains make 0.0 and 0.01 the same curve, and likewise 0.99 and 1.0, so
        // these pairs check the clamping at both ends.
        for (double shape : { 0.0, 0.01, 0.25, 0.5, 0.75, 0.99, 1.0 })
        {
            INFO ((in ? "fade in" : "fade out") << " with shape " << shape);
            OneZone z;
            fillFrames (z.zone(), 1, frames, [] (int, int) { return 1.0f; });
            REQUIRE (z.run (fade (in, shape) (z.processor)));

            const auto gains = framesOf (z.zone(), 0);
            const auto expected = fadeGains (shape, frames, in);
            // Tracks the largest error instead of checking each frame, so a failing curve gives
            // one message naming its worst frame rather than up to 441000 of them.
            float worst = 0.0f;
            int worstFrame = 0;

            for (int i = 0; i < frames; ++i)
            {
                const float error = std::abs (gains[(size_t) i] - expected[(size_t) i]);

                if (error > worst)
                {
                    worst = error;
                    worstFrame = i;
                }
            }

            INFO ("frame " << worstFrame << ": " << gains[(size_t) worstFrame] << ", expected " << expected[(size_t) worstFrame]);
            CHECK (worst <= 1.0e-5f);

            // Full level, or silence, exactly at the end of the region.
            CHECK (gains.back() == (in ? 1.0f : 0.0f));

            // A fade-out with shape s falls as 1 minus a fade-in with shape 1 - s (before the cut to silence).
            if (! in)
            {
                // A third of the way in, even the steepest rise has only reached about 0.914, well
                // before the 0.9995 where fadeGains stops scaling, so both curves are still
                // following the formula here.
                const auto mirrored = fadeGains (1.0 - shape, frames, true);
                CHECK (std::abs (gains[frames / 3] - (1.0f - mirrored[frames / 3])) <= 1.0e-5f);
            }
        }
    }
}

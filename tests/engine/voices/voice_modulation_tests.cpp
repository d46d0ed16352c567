/*
 * Checks envelopes, LFOs, filters, unison and glide at two levels: first as bare objects stepped
 * sample by sample against closed formulas, then inside a voice driven through VoiceHarness. A
 * voice test adds a zone, sets its modulation fields, calls start and reads the samples that
 * render returns; later render calls carry on with the same note. Many voice tests use a constant
 * 0.5 as the sound, so an output sample shows the gain directly, with centreGain() as the factor
 * at centre pan. Bounded loops turn a stage or phase that gets stuck into a failed check rather
 * than a hang.
 */
#include <catch2/catch.hpp>

#include "support/VoiceHarness.h"

#include <thread>

using namespace VoiceTestSignals;

namespace
{
    struct EnvelopeRun
    {
        // Lengths are in calls to step(), thus in samples.
        int attackSteps = -1, decaySteps = -1, releaseSteps = -1, finishingSteps = -1;
    };

    /** Steps an envelope through a whole note: start, until sustain, then release
        until idle. -1 for a stage that never ended within the step limit. */
    EnvelopeRun runEnvelope (Envelope& e, long long limit)
    {
        EnvelopeRun run;
        e.start (0.0f, 0.0f);

        // Counts the steps spent in one stage, including the step that leaves it. A stage that was
        // already over gives 0, so the calls below must follow the order in which the envelope
        // passes through its stages. The limit applies to each stage separately, not to the whole
        // note.
        auto stepsWhile = [&] (int stage)
        {
            long long n = 0;

            while (e.stage == stage && n < limit)
            {
                e.step();
                ++n;
            }

            return e.stage == stage ? -1 : (int) n;
        };

        run.attackSteps = stepsWhile (Envelope::attackStage);
        run.decaySteps = stepsWhile (Envelope::decayStage);
        // Has to stand between the decay and release counts: without it the envelope would rest at
        // its sustain level and the release loop would count 0.
        e.release();
        run.releaseSteps = stepsWhile (Envelope::releaseStage);
        run.finishingSteps = stepsWhile (Envelope::finishingStage);
        return run;
    }

    // Times are in samples, not seconds or control values, so 44100 at a rate of 44100 is one
    // second. Shape 0.5 makes a stage linear.
    Envelope makeEnvelope (float rate, float attack, float attackShape, float decay, float decayShape,
                           float sustain, float release, float releaseShape)
    {
        Envelope e;
        e.setRate (rate);
        e.setAttack (attack, attackShape);
        e.setDecay (decay, decayShape);
        e.setSustain (sustain);
        e.setRelease (release, releaseShape);
        return e;
    }
}

//==============================================================================
TEST_CASE ("Envelope stages last their times", "[voice]")
{
    SECTION ("time controls: 1 ms at 0, 16 s at 1, v^4 in between")
    {
        // The control law is (v^4 * 15.999 + 0.001) seconds. At 0.5 that is 0.0625 * 15.999 +
        // 0.001 = 1.0009375 s, or about 44141 samples at 44.1 kHz.
        CHECK (Envelope::timeInSamples (0.0f, 44100.0f) == Approx (44.1f));
        CHECK (Envelope::timeInSamples (1.0f, 44100.0f) == Approx (16.0f * 44100.0f));
        CHECK (Envelope::timeInSamples (0.5f, 44100.0f) == Approx ((0.0625 * 15.999 + 0.001) * 44100.0));
    }

    SECTION ("attack, decay to the sustain level, release and the 80 ms finish")
    {
        const float second = 44100.0f;
        auto e = makeEnvelope (44100.0f, second, 0.5f, second, 0.5f, 0.5f, second, 0.5f);
        const auto run = runEnvelope (e, 10000000);

        CHECK (run.attackSteps == Approx (second).epsilon (0.01));
        CHECK (run.decaySteps == Approx (second).epsilon (0.01));
        CHECK (run.releaseSteps == Approx (second).epsilon (0.01));
        // The finish has a fixed length, so it is compared exactly: 0.08 s * 44100 = 3528 steps.
        // It comes after the release and must end on a true 0 with the envelope idle.
        CHECK (run.finishingSteps == 3528);
        CHECK (e.lastValue == 0.0f);
        CHECK_FALSE (e.is_working());
    }

    SECTION ("sustain 1 ends the decay at once")
    {
        auto e = makeEnvelope (44100.0f, 100.0f, 0.5f, 44100.0f, 0.5f, 1.0f, 100.0f, 0.5f);
        const auto run = runEnvelope (e, 1000000);
        // The decay time of 44100 samples does not count here: there is no distance to fall from 1
        // to 1, so the first decay step already leaves the stage.
        CHECK (run.decaySteps == 1);
    }

    SECTION ("long linear stages of 705600 samples end with an output of exactly 0")
    {
        // 705600 samples are 16 s at 44.1 kHz, the top of the time control. A linear step is then
        // only about 1.4e-6 per sample, so rounding errors have many steps in which to add up; the
        // exact 0 at the end shows that they do not remain in the output.
        auto e = makeEnvelope (44100.0f, 705600.0f, 0.5f, 705600.0f, 0.5f, 1.0f, 705600.0f, 0.5f);
        const auto run = runEnvelope (e, 2000000);
        CHECK (run.attackSteps == Approx (705600).epsilon (0.01));
        CHECK (run.decaySteps == 1);
        CHECK (run.releaseSteps == Approx (705600).epsilon (0.01));
        CHECK (run.finishingSteps == 3528);
        CHECK (e.lastValue == 0.0f);
    }

    SECTION ("shapes bend the curve: slow-then-fast below 0.5, fast-then-slow above")
    {
        for (auto [shape, below] : { std::pair<float, bool> { 0.025f, true }, { 0.975f, false } })
        {
            auto e = makeEnvelope (44100.0f, 1000.0f, shape, 1.0f, 0.5f, 1.0f, 1.0f, 0.5f);
            e.start (0.0f, 0.0f);

            // Half of the 1000-sample attack, the point where the curves differ clearly: a linear
            // attack would stand at 0.5 here.
            for (int i = 0; i < 500; ++i)
                e.step();

            INFO ("shape " << shape);
            CHECK ((e.lastValue < 0.5f) == below);

            // x(n) = (G^(2n/E) - 1) / (G^2 - 1) with G = (1 - F) / F.
            const double g = (1.0 - shape) / shape;
            // With n = 500 and E = 1000 the exponent 2n/E is 1, and the formula shrinks to 1 / (G
            // + 1), which is the shape itself. Shape 0.025 gives G = 39 and 38 / 1520 = 0.025;
            // shape 0.975 gives 0.975.
            CHECK (e.lastValue == Approx ((std::pow (g, 1.0) - 1.0) / (g * g - 1.0)).epsilon (1e-3));
        }
    }

    SECTION ("the sustain pedal holds a release")
    {
        auto e = makeEnvelope (44100.0f, 10.0f, 0.5f, 10.0f, 0.5f, 0.8f, 1000.0f, 0.5f);
        e.start (0.0f, 0.0f);

        // 100 steps are well past the 10-sample attack and decay, so the envelope rests at its
        // sustain level of 0.8 when the release comes.
        for (int i = 0; i < 100; ++i)
            e.step();

        e.release();

        // The pedal is passed to step() on each call. 5000 held steps are five times the release
        // length, yet the stage must stay in release with the level still at 0.8.
        for (int i = 0; i < 5000; ++i)
            e.step (true);

        CHECK (e.stage == Envelope::releaseStage);
        CHECK (e.lastValue == Approx (0.8f));

        // Once the pedal is up the release runs its full time from the held level: 500 of 1000
        // linear steps take 0.8 down to 0.4.
        for (int i = 0; i < 500; ++i)
            e.step (false);

        CHECK (e.lastValue == Approx (0.4f).margin (0.01));
    }

    SECTION ("fast release from full level ends within about 4 ms")
    {
        for (float rate : { 44100.0f, 192000.0f })
        {
            // One-sample attack and decay with sustain 1, so two steps bring the envelope to full
            // level. The REQUIRE matters because the time measured below is that of a fall from 1.
            auto e = makeEnvelope (rate, 1.0f, 0.5f, 1.0f, 0.5f, 1.0f, 1.0f, 0.5f);
            e.start (0.0f, 0.0f);
            e.step();
            e.step();
            REQUIRE (e.lastValue == 1.0f);

            e.fastRelease();
            int steps = 0;

            while (e.is_working() && steps < 100000)
            {
                e.step();
                ++steps;
            }

            // The time is fixed in milliseconds and so scales with the rate: 176.4 steps at 44.1
            // kHz and 768 at 192 kHz, each within half a millisecond.
            CHECK (steps == Approx (rate * 0.004f).margin (rate * 0.0005f));
            CHECK (e.lastValue == 0.0f);
        }
    }

    SECTION ("release and fast release leave an idle or finishing envelope alone")
    {
        Envelope e;
        // A fresh envelope is idle. A release must not push it into the release stage, where it
        // would count as working without a note.
        e.release();
        CHECK (e.stage == Envelope::idle);

        e.start (0.0f, 0.0f);
        e.finish();
        // The finish is already the last stage, so a fast release must not restart it or move it
        // back.
        e.fastRelease();
        CHECK (e.stage == Envelope::finishingStage);
    }
}

TEST_CASE ("Envelope stages with long curved times still end", "[voice]")
{
    // The stage field picks which of the three times gets the long value; the other two stay at 10
    // samples so that the run reaches the stage quickly.
    struct Case { const char* what; float rate; float seconds; float shape; int stage; };

    // Each of these stalled short of its stage's end when the flush swallowed
    // the per-sample step.
    const Case cases[] = {
        { "attack 3.5 s, shape 0.975, 44.1 kHz", 44100.0f, 3.5f, 0.975f, Envelope::attackStage },
        { "attack 16 s, shape 0.9, 96 kHz", 96000.0f, 16.0f, 0.9f, Envelope::attackStage },
        { "attack 16 s, shape 0.025, 192 kHz", 192000.0f, 16.0f, 0.025f, Envelope::attackStage },
        { "attack 0.6 s, shape 0.4999, 44.1 kHz", 44100.0f, 0.6f, 0.4999f, Envelope::attackStage },
        { "release 16 s, shape 0.025, 96 kHz", 96000.0f, 16.0f, 0.025f, Envelope::releaseStage },
        { "release 16 s, shape 0.025, 192 kHz", 192000.0f, 16.0f, 0.025f, Envelope::releaseStage },
        { "release 16 s, shape 0.975, 192 kHz", 192000.0f, 16.0f, 0.975f, Envelope::releaseStage },
        { "decay 16 s, shape 0.4999, 44.1 kHz", 44100.0f, 16.0f, 0.4999f, Envelope::decayStage },
    };

    for (const auto& c : cases)
    {
        const float samples = c.seconds * c.rate;
        const float shortTime = 10.0f;
        // The same shape goes to all three stages. Sustain 0 means that the release cases start
        // from level 0, so the release is expected to last its set time rather than stop because
        // the level is already down.
        auto e = makeEnvelope (c.rate,
                               c.stage == Envelope::attackStage ? samples : shortTime, c.shape,
                               c.stage == Envelope::decayStage ? samples : shortTime, c.shape,
                               0.0f,
                               c.stage == Envelope::releaseStage ? samples : shortTime, c.shape);

        // The limit leaves half as much again as the nominal time. A stage that stalls just short
        // of its target therefore returns -1 and fails both checks on steps.
        const auto run = runEnvelope (e, (long long) (samples * 1.5f));
        const int steps = c.stage == Envelope::attackStage ? run.attackSteps
                        : c.stage == Envelope::decayStage ? run.decaySteps : run.releaseSteps;

        INFO (c.what);
        CHECK (steps > 0);
        // A wide 10 % tolerance: the point here is that the stage ends near its time, while the
        // exact lengths are checked in the test case above.
        CHECK (steps == Approx (samples).epsilon (0.1));
        CHECK_FALSE (e.is_working());
    }

    SECTION ("a slow curved attack rises gradually instead of jumping")
    {
        auto e = makeEnvelope (192000.0f, 16.0f * 192000.0f, 0.025f, 10.0f, 0.5f, 1.0f, 10.0f, 0.5f);
        e.start (0.0f, 0.0f);
        float previous = 0.0f;
        float largestJump = 0.0f;

        for (int i = 0; i < 16 * 192000; i += 1)
        {
            // The stage is tested after the jump is measured, so the step that completes the
            // attack is included. That is where a curve which lagged behind and then snapped to 1
            // would show.
            e.step();
            largestJump = std::max (largestJump, e.lastValue - previous);
            previous = e.lastValue;

            if (e.stage != Envelope::attackStage)
                break;
        }

        // The ideal curve rises fastest at its end, by about 2 * ln(39) / 3072000 = 2.4e-6 per
        // sample, so 0.01 is passed only by a real jump.
        CHECK (largestJump < 0.01f);
    }
}

//==============================================================================
TEST_CASE ("Voice random sequence is per thread and follows its seed", "[voice]")
{
    // Seeding restarts the sequence of this thread, so the five draws below must come in exactly
    // this order.
    VoiceRandom::seed (1);
    const int expected[] = { 41, 18467, 6334, 26500, 19169 };

    for (int v : expected)
        CHECK (VoiceRandom::next() == v);

    // A thread that never seeded draws as if seeded with 1, whatever this one did.
    int first = -1;
    // This thread has drawn five numbers by now. If the state were shared, the other thread would
    // get the sixth and not 41. The join also has to come before first is read.
    std::thread other ([&] { first = VoiceRandom::next(); });
    other.join();
    CHECK (first == 41);

    CHECK (VoiceRandom::getTimeSeed() == VoiceRandom::getTimeSeed());
}

TEST_CASE ("Voice LFO rates, sync, delay and start phase", "[voice]")
{
    // Runs a saw LFO until its phase has wrapped cycles + 1 times. The phase climbs from -1 to 1,
    // so a value below the previous one marks a wrap. Counting from the first wrap leaves out the
    // partial cycle before it.
    auto cycleLength = [] (VoiceLfo& lfo, int sync, float rateControl, double rate, float tempo, int cycles = 2)
    {
        // Mean samples per cycle between the first wrap of the phase and the last.
        int wraps = 0, first = 0, n = 0;
        float previous = lfo.phase;

        // The cap of 10 million steps must exceed the slowest case: three wraps of 32 s at 44.1
        // kHz are about 4.2 million samples.
        for (; n < 10000000 && wraps < cycles + 1; ++n)
        {
            lfo.step (VoiceLfo::saw, sync, rateControl, 0.0f, rate, tempo);

            if (lfo.phase < previous)
            {
                if (++wraps == 1)
                    first = n;
            }

            previous = lfo.phase;
        }

        // n has already been incremented past the last wrap when the loop ends, hence the - 1.
        return (double) (n - 1 - first) / (double) cycles;
    };

    SECTION ("free rate 1 cycles at 220.5 Hz whatever the rate")
    {
        for (double rate : { 44100.0, 176400.0 })
        {
            VoiceLfo lfo;
            lfo.startNote (0.0f);
            lfo.updateCoefficients (1.0f, 0.0f, 0, rate, 120.0f);
            // 220.5 Hz is 200 samples per cycle at 44.1 kHz and 800 at 176.4 kHz. The mean over
            // 100 cycles evens out wraps that fall between samples.
            CHECK (rate / cycleLength (lfo, 0, 1.0f, rate, 120.0f, 100) == Approx (220.5).epsilon (1e-3));
        }
    }

    SECTION ("synced at 120 bpm: rate 1 one sixteenth note, rate 0 256 of them")
    {
        VoiceLfo lfo;
        lfo.startNote (0.0f);
        lfo.updateCoefficients (1.0f, 0.0f, 1, 44100.0, 120.0f);
        // At 120 bpm a beat lasts 0.5 s and a sixteenth 0.125 s; 256 sixteenths make the 32 s of
        // the slow case below.
        CHECK (cycleLength (lfo, 1, 1.0f, 44100.0, 120.0f, 100) / 44100.0 == Approx (0.125).epsilon (1e-3));

        VoiceLfo slow;
        slow.startNote (0.0f);
        // The phase is single precision: over 32 s its rounding adds up to a few parts per thousand.
        CHECK (cycleLength (slow, 1, 0.0f, 44100.0, 120.0f) / 44100.0 == Approx (32.0).epsilon (0.01));
    }

    SECTION ("a free delay of 0.5 holds the output at 0 for one second")
    {
        VoiceLfo lfo;
        lfo.startNote (0.25f);
        lfo.updateCoefficients (1.0f, 0.5f, 0, 44100.0, 120.0f);
        CHECK (lfo.delayLength == 44100);

        // The delay covers exactly delayLength steps: the outputs of steps 1 to 44100 are 0 and
        // step 44101 is the first to sound. A square suits this check because it stands at -1 or
        // +1, so its first sample cannot be mistaken for more delay.
        for (int i = 0; i < 44100; ++i)
            REQUIRE (lfo.step (VoiceLfo::square, 0, 1.0f, 0.5f, 44100.0, 120.0f) == 0.0f);

        CHECK (lfo.step (VoiceLfo::square, 0, 1.0f, 0.5f, 44100.0, 120.0f) != 0.0f);
    }

    SECTION ("a synced delay of very slow tempo does not overflow")
    {
        VoiceLfo lfo;
        // At 1 bpm a beat takes 60 s, which is 46,080,000 samples at 768 kHz. 47 beats already
        // exceed the range of a 32-bit int, and a wrap to a negative length would fail the check.
        lfo.updateCoefficients (0.5f, 1.0f, 1, 768000.0, 1.0f);
        CHECK (lfo.delayLength > 0);
    }

    SECTION ("start phase 0.25 starts at -0.5; above 0.99725 the phase runs on")
    {
        VoiceLfo lfo;
        // The start control of 0 to 1 maps to a phase of -1 to 1 as 2 * 0.25 - 1 = -0.5.
        lfo.startNote (0.25f);
        CHECK (lfo.phase == -0.5f);

        lfo.updateCoefficients (0.5f, 0.0f, 0, 44100.0, 120.0f);

        // Moves the phase to an arbitrary place, so that the startNote below can be seen to leave
        // it alone instead of setting it to the end of the range.
        for (int i = 0; i < 1234; ++i)
            lfo.step (VoiceLfo::saw, 0, 0.5f, 0.0f, 44100.0, 120.0f);

        const float running = lfo.phase;
        lfo.startNote (1.0f);
        CHECK (lfo.phase == running);
    }

    SECTION ("shapes")
    {
        struct Case { int shape; float phase; float value; };
        const Case cases[] = {
            { VoiceLfo::sine, 0.0f, 1.0f }, { VoiceLfo::sine, -1.0f, -1.0f },
            { VoiceLfo::triangle, 0.0f, -1.0f }, { VoiceLfo::triangle, 0.5f, 0.0f },
            { VoiceLfo::saw, -0.5f, -0.5f }, { VoiceLfo::square, -0.25f, -1.0f }, { VoiceLfo::square, 0.25f, 1.0f },
        };

        for (const auto& c : cases)
        {
            VoiceLfo lfo;
            // Inverts the start phase mapping: phase -0.25 needs the control value 0.375. The
            // phases in the table stay below the point where startNote would keep the old phase.
            lfo.startNote ((c.phase + 1.0f) / 2.0f);
            // The slowest rate hardly moves the phase in one step, so the output is the shape's
            // value at the start phase within the margin.
            lfo.updateCoefficients (0.0f, 0.0f, 0, 44100.0, 120.0f);
            const float v = lfo.step (c.shape, 0, 0.0f, 0.0f, 44100.0, 120.0f);
            INFO ("shape " << c.shape << " at " << c.phase);
            CHECK (v == Approx (c.value).margin (1e-3));
        }
    }
}

//==============================================================================
TEST_CASE ("Voice LFO and envelope modulation reach their destinations", "[voice]")
{
    auto dc = [] (int, int) { return 0.5f; };

    SECTION ("an LFO on Amp with amount 1 swings the level between full and silence")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 44100, dc);
        // The destination control is split into 14 equal slots. Adding 0.5 aims at the middle of a
        // slot, here 1.5 / 14 for slot 1, so that rounding cannot tip it into a neighbour.
        z.mod_lfo1_dest.set_value ((1.0f + 0.5f) / 14.0f);
        z.mod_lfo1_amt = { 1.0f, 0.0f };
        z.mod_lfo1_rat = { 0.8f, 0.0f };
        z.mod_lfo1_phs = { 0.0f, 0.0f };
        h.start (60);
        const auto out = h.render (20000);

        CHECK (peak (out.left, 1000, 20000) == Approx (0.5f * centreGain()).epsilon (1e-3));

        double lowest = 1.0;

        // The constant input is positive, so the smallest sample is the bottom of the swing. The
        // first 1000 samples are skipped here and in the peak check.
        for (int i = 1000; i < 20000; ++i)
            lowest = std::min (lowest, (double) out.left[(size_t) i]);

        CHECK (lowest < 1e-3);
    }

    SECTION ("an envelope routed to Amp changes nothing")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 44100, dc);
        z.mod_env_dest1.set_value ((1.0f + 0.5f) / 14.0f);
        z.mod_env_dest1amt = { 1.0f, 0.0f };
        h.start (60);
        const auto out = h.render (2000);
        CHECK (out.left[1500] == Approx (0.5f * centreGain()));
    }

    SECTION ("an LFO on Pitch moves the pitch by up to two octaves")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 88200, sine (1000.0, 44100.0));
        z.mod_lfo1_dest.set_value ((2.0f + 0.5f) / 14.0f);
        z.mod_lfo1_type = VoiceLfo::square;
        z.mod_lfo1_amt = { 0.75f, 0.0f };       // output +-0.25: one octave
        z.mod_lfo1_rat = { 0.0f, 0.0f };        // very slow: stays on one half
        z.mod_lfo1_phs = { 0.75f, 0.0f };       // phase 0.5: square at +1
        h.start (60);
        const auto out = h.render (8000);
        // An output of +0.25 is half of the largest swing of 0.5, thus one of the two octaves:
        // 1000 Hz becomes 2000 Hz. Playing at double speed uses about 16000 of the zone's 88200
        // frames, so the sound does not run out.
        CHECK (measureFrequency (out.left, 1000, 8000, 44100.0) == Approx (2000.0).epsilon (1e-4));
    }

    SECTION ("a modulation envelope without destinations stays in its attack and adds nothing")
    {
        VoiceHarness h;
        h.addZone (1, 44100, dc);
        h.start (60);
        h.render (1000);
        CHECK (h.voice->getModEnvelope().stage == Envelope::attackStage);
    }

    SECTION ("the modulation envelope on pan moves the sound to one side")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 44100, dc);
        z.mod_env_dest1.set_value ((13.0f + 0.5f) / 14.0f);
        z.mod_env_dest1amt = { 1.0f, 0.0f };    // weight +0.5
        // Sustain at 1 keeps the envelope at its top after the decay, so the pan has its full
        // offset when sample 1500 is read.
        z.mod_env_sus = { 1.0f, 0.0f };
        h.start (60);
        const auto out = h.render (2000);
        CHECK (std::abs (out.left[1500]) < 1e-6f);
        // Fully to one side the right channel carries the plain 0.5, without the centre gain.
        CHECK (out.right[1500] == Approx (0.5f));
    }
}

//==============================================================================
TEST_CASE ("Voice filter responses follow the cutoff and resonance laws", "[voice]")
{
    // Being constexpr, it can be read in the lambdas below although they capture nothing.
    constexpr double rate = 44100.0;

    // Steady-state gain of a filter at a frequency, from a small sine.
    auto gainAt = [] (VoiceFilter f, double frequency)
    {
        f.reset();
        const float amplitude = 0.001f;
        std::vector<float> out;

        for (int i = 0; i < 44100; ++i)
            out.push_back (f.process (amplitude * (float) std::sin (2.0 * pi * frequency * i / rate), 0));

        return amplitudeAt (out, 22050, 44100, frequency, rate) / amplitude;
    };

    auto designed = [] (int type, double cutoff, double resonance, bool compensate, double drive = 0.0)
    {
        VoiceFilter f;
        f.design (type, cutoff, rate, resonance, drive, compensate);
        return f;
    };

    // The cutoff control follows a square law, control^2 * 22030 + 20, so control 1 gives 22050
    // Hz.
    const double fc = 0.5 * 0.5 * 22030.0 + 20.0;    // cutoff control 0.5: 5527.5 Hz

    SECTION ("gain at the cutoff by type")
    {
        struct Case { int type; double resonance; bool compensate; double expected; };
        // Ends of the resonance law Q = r^2 * 63.65 + 0.35, which is also the gain at the cutoff
        // for low and high pass. Resonance 0.5 gives 16.2625. Compensation divides by 1 + (Q -
        // 0.7) / 32, so full resonance drops from 64 to about 21.5.
        const double q0 = 0.35, q1 = 64.0;
        const Case cases[] = {
            { VoiceFilter::lowPass, 0.0, false, q0 },
            { VoiceFilter::lowPass, 1.0, false, q1 },
            { VoiceFilter::lowPass, 1.0, true, q1 / (1.0 + (q1 - 0.7) * 0.03125) },
            { VoiceFilter::highPass, 0.0, false, q0 },
            { VoiceFilter::bandPass1, 0.5, false, 0.25 * 63.65 + 0.35 },
            { VoiceFilter::bandPass1, 0.5, true, 2.0 * (0.25 * 63.65 + 0.35) / (1.0 + (0.25 * 63.65 + 0.35 - 0.7) * 0.03125) },
            { VoiceFilter::bandPass2, 0.5, false, 1.0 },
            { VoiceFilter::peak, 1.0, false, 128.0 },
            { VoiceFilter::peak, 1.0, true, 128.0 / (1.0 + 127.0 * 0.03125) },
        };

        for (const auto& c : cases)
        {
            INFO ("type " << c.type << ", resonance " << c.resonance << ", compensate " << c.compensate);
            CHECK (gainAt (designed (c.type, fc, c.resonance, c.compensate), fc) == Approx (c.expected).epsilon (0.01));
        }

        CHECK (gainAt (designed (VoiceFilter::notch, fc, 0.5, false), fc) < 0.01);
        CHECK (gainAt (designed (VoiceFilter::lowPass, fc, 0.0, false), 100.0) == Approx (1.0).epsilon (0.01));
        CHECK (gainAt (designed (VoiceFilter::highPass, fc, 0.0, false), 20000.0) == Approx (1.0).epsilon (0.02));
    }

    SECTION ("BP2 puts its lower -3 dB edge B/2 octaves below the cutoff")
    {
        // The width B is about 4.06 octaves, which puts the lower edge roughly 2.03 octaves under
        // 5527.5 Hz, near 1355 Hz.
        const double b = 0.25 * 15.925 + 0.075;    // resonance 0.5
        const auto f = designed (VoiceFilter::bandPass2, fc, 0.5, false);
        CHECK (gainAt (f, fc * std::exp2 (-b / 2.0)) == Approx (std::sqrt (0.5)).epsilon (0.01));
    }

    SECTION ("the cutoff is held between 20 Hz and rate / 2.45")
    {
        VoiceFilter f;
        f.design (VoiceFilter::lowPass, 22050.0, 44100.0, 0.0, 0.0, false);
        // 44100 / 2.45 = 18000 Hz is below the requested 22050 Hz and wins. At 88.2 kHz the limit
        // is 36000 Hz and the request passes unchanged. The coefficient g = tan(pi * cutoff /
        // rate) shows which cutoff was really used.
        CHECK (f.g == Approx (std::tan (pi * 18000.0 / 44100.0)));

        f.design (VoiceFilter::lowPass, 22050.0, 88200.0, 0.0, 0.0, false);
        CHECK (f.g == Approx (std::tan (pi * 22050.0 / 88200.0)));

        f.design (VoiceFilter::lowPass, 5.0, 44100.0, 0.0, 0.0, false);
        CHECK (f.g == Approx (std::tan (pi * 20.0 / 44100.0)));
    }

    SECTION ("drive: full scale leaves the drive stage at 4^-drive")
    {
        for (double drive : { 0.25, 1.0 })
        {
            auto f = designed (VoiceFilter::lowPass, 1000.0, 0.0, false, drive);
            float y = 0.0f;

            for (int i = 0; i < 20000; ++i)
                y = f.process (1.0f, 0);

            // A low pass has gain 1 for a constant input, so after settling the output is that of
            // the drive stage alone: about 0.707 for drive 0.25 and 0.25 for drive 1.
            CHECK (y == Approx (std::pow (4.0, -drive)).epsilon (1e-4));
        }

        CHECK (VoiceFilter::driveCurve (0.0) == 0.0);
        CHECK (VoiceFilter::driveCurve (-1000.0) == Approx (-1.0).epsilon (0.01));
    }

    SECTION ("in the voice: key tracking, and two equal filters in parallel equal one")
    {
        auto render = [] (int filter2Type, int mode)
        {
            VoiceHarness h;
            // The input lies at about 2106 Hz and the cutoff at 0.3^2 * 22030 + 20 = 2002.7 Hz,
            // close enough for either filter to change the signal clearly.
            auto& z = h.addZone (1, 44100, [] (int, int frame) { return (float) std::sin (frame * 0.3) * 0.5f; });
            z.flt1_type = VoiceFilter::lowPass;
            z.flt1_cut_frq = { 0.3f, 0.0f };
            z.flt1_res_amt = { 0.6f, 0.0f };
            z.flt2_type = filter2Type;
            z.flt2_cut_frq = z.flt1_cut_frq;
            z.flt2_res_amt = z.flt1_res_amt;
            z.flt2_mode = mode;
            h.start (60);
            return h.render (3000).left;
        };

        // Exact equality of all samples: two equal filters in mode 1 must not change the level or
        // the rounding. The next line shows that filter 2 is heard at all, since a skipped filter
        // 2 would pass this one too.
        CHECK (render (VoiceFilter::lowPass, 1) == render (VoiceFilter::off, 0));
        CHECK (render (VoiceFilter::lowPass, 0) != render (VoiceFilter::off, 0));

        VoiceHarness h;
        auto& z = h.addZone (1, 44100, [] (int, int) { return 0.5f; });
        z.flt1_type = VoiceFilter::lowPass;
        z.flt1_cut_frq = { 0.0f, 0.0f };
        z.flt1_kbd_trk = 1.0f;
        h.start (127);
        h.render (100);
        // Tracking 1 at key 127 opens the control fully: 22050 Hz, held to 18000 Hz.
        CHECK (h.voice->getFilter (0).cutoff == Approx (22050.0));
        CHECK (h.voice->getFilter (0).g == Approx (std::tan (pi * 18000.0 / 44100.0)));
    }
}

//==============================================================================
TEST_CASE ("Voice unison thickens without leaving the line", "[voice]")
{
    SECTION ("two taps around a 1 kHz sine keep the energy near 1 kHz")
    {
        // Fixes this thread's random sequence before the modulator is set up, so that the run can
        // be repeated.
        VoiceRandom::seed (7);
        UnisonModulator u;
        u.prepare (44100.0, 512);
        u.configure (2, 0.25f, 60.0f);
        CHECK (u.getControlInterval() == 129);
        CHECK (u.getGain() == Approx (std::sqrt (0.5f)));
        // 60 cents are 0.05 octaves, a speed ratio of about 1.0353, which comes to a depth of
        // about 778 samples. The gain of 1 / sqrt(taps) keeps the summed power of two taps near
        // that of one.
        CHECK (u.getDepth() == Approx ((std::exp2 (0.05) - 1.0) * 0.125 * 44100.0 / 0.25).epsilon (1e-4));

        std::vector<float> x (88200), y (88200);

        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) std::sin (2.0 * pi * 1000.0 * (double) i / 44100.0);

        // The last block is shorter, 136 samples, because 88200 is not a multiple of 512.
        for (size_t i = 0; i < x.size(); i += 512)
            u.process (x.data() + i, y.data() + i, (int) std::min<size_t> (512, x.size() - i));

        // Share of the energy within 1000 Hz +- 1.5 %: Hann-windowed DFT of one
        // second, 1 Hz bins; the whole spectrum's energy follows from Parseval.
        const int from = 44100, length = 44100;
        double windowedEnergy = 0.0;
        std::vector<double> windowed ((size_t) length);

        for (int i = 0; i < length; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * i / length);
            windowed[(size_t) i] = w * y[(size_t) (from + i)];
            windowedEnergy += windowed[(size_t) i] * windowed[(size_t) i];
        }

        double bandEnergy = 0.0;

        // 985 to 1015 Hz is about 26 cents to either side of 1000 Hz.
        for (int k = 985; k <= 1015; ++k)
        {
            double re = 0.0, im = 0.0;

            for (int i = 0; i < length; ++i)
            {
                const double phase = 2.0 * pi * k * i / length;
                re += windowed[(size_t) i] * std::cos (phase);
                im += windowed[(size_t) i] * std::sin (phase);
            }

            bandEnergy += 2.0 * (re * re + im * im) / length;    // both signs of the frequency
        }

        CHECK (allFinite (y));
        // The energy ratio says nothing about level, so this rules out a nearly silent output.
        CHECK (rms (y, from, from + length) > 0.1);
        CHECK (bandEnergy / windowedEnergy > 0.99);
    }

    SECTION ("a single tap only delays")
    {
        UnisonModulator u;
        u.prepare (44100.0, 256);
        u.configure (1, 0.25f, 10.0f);

        std::vector<float> x (44100, 0.0f), y (44100, 0.0f);

        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) std::sin (2.0 * pi * 200.0 * (double) i / 44100.0);

        // All 44100 samples go in with one call, far more than the 256 given to prepare. A tap
        // gain of sqrt(1 / 1) = 1 must leave the level as it was once the delay has passed.
        u.process (x.data(), y.data(), (int) x.size());
        CHECK (rms (y, 22050, 44100) == Approx (rms (x, 22050, 44100)).epsilon (0.01));
    }

    SECTION ("detunes far beyond the knob's range keep every tap inside the line")
    {
        // By the depth formula above, 5000 cents would ask for a swing of about 374,000 samples,
        // or 8.5 s of delay, so the modulator has to limit the depth to what its line can hold.
        for (float detune : { 200.0f, 700.0f, 1200.0f, 5000.0f })
        {
            UnisonModulator u;
            u.prepare (44100.0, 512);
            u.configure (8, 0.25f, detune);

            std::vector<float> x (44100, 0.25f), y (44100);

            // Ten calls of one second each, with the delays read after each call, so the taps are
            // seen at different points of their movement.
            for (int block = 0; block < 10; ++block)
            {
                u.process (x.data(), y.data(), (int) x.size());

                for (int t = 0; t < 8; ++t)
                {
                    INFO ("detune " << detune << ", tap " << t);
                    REQUIRE (u.getTapDelay (t) >= 1.0f);
                    REQUIRE (u.getTapDelay (t) <= (float) (u.getLineLength() - 2));
                }
            }

            CHECK (allFinite (y));
        }
    }

    SECTION ("in the voice the unison output replaces the signal")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 44100, sine (500.0, 44100.0));
        z.unison_enable = 1;
        z.unison_voices = 2;
        z.unison_detune = 60.0f;
        h.start (60);
        const auto withUnison = h.render (8000);

        VoiceHarness plain;
        plain.addZone (1, 44100, sine (500.0, 44100.0));
        plain.start (60);
        const auto without = plain.render (8000);

        CHECK (withUnison.left != without.left);
        CHECK (measureFrequency (without.left, 1000, 8000, 44100.0) == Approx (500.0).epsilon (1e-5));
        // The first samples are the line's silence, not the dry signal.
        CHECK (withUnison.left[0] == 0.0f);
    }
}

//==============================================================================
TEST_CASE ("Voice glide and smoothing", "[voice]")
{
    SECTION ("glide from the previous key to the new one")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 441000, sine (1000.0, 44100.0));
        z.glide = { 0.5f, 0.0f };
        z.glide_auto = 0;
        // The arguments are the new key, velocity, zone index and previous key.
        h.start (72, 127, 0, 60);
        CHECK (h.render (1).left.size() == 1);
        // Pitch is counted in octaves: key 60 is 5.0 and key 72 is 6.0. One sample into the glide
        // it must still be below 6, and after a second it must rest on exactly 6.0 without
        // overshoot.
        CHECK (h.voice->getGlidePitch() < 72.0f * 100.0f / 1200.0f);

        h.render (44100);
        CHECK (h.voice->getGlidePitch() == 6.0f);
    }

    SECTION ("glide auto glides only legato")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 44100, sine (1000.0, 44100.0));
        z.glide = { 0.5f, 0.0f };
        z.glide_auto = 1;
        // The last argument 0 marks the note as not legato, so the pitch stands on the new key
        // from the first sample although a previous key is given.
        h.start (72, 127, 0, 60, 0);
        h.render (1);
        CHECK (h.voice->getGlidePitch() == Approx (6.0f));
    }

    SECTION ("a tuning change in mid-glide settles on the new target instead of running away")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 441000, sine (1000.0, 44100.0));
        z.loop_mode = 1;    // keeps playing, so the glide keeps moving
        z.glide = { 0.3f, 0.0f };
        z.glide_auto = 0;
        h.start (72, 127, 0, 60);
        // 200 samples leave the glide under way between 5.0 and 6.0. The new target of 0 then
        // reverses its direction: a glide that kept its old sign would move away from the target
        // for good.
        h.render (200);

        h.zone().midi_keycents = 0;     // target pitch 0, below the glide pitch
        const auto out = h.render (200000);
        CHECK (h.voice->getGlidePitch() == 0.0f);
        CHECK (allFinite (out.left));
    }

    SECTION ("a freed voice does not carry its old zone's smoothing into the next note")
    {
        VoiceHarness h;
        auto& a = h.addZone (1, 44100, [] (int, int) { return 0.5f; });
        a.amp_env_amt = { 0.0f, 0.0f };     // silent zone
        h.addZone (1, 44100, [] (int, int) { return 0.5f; });

        h.start (60, 127, 0);
        h.render (100);
        h.voice->rearmSmoothing();
        h.render (10);                      // smoothing under way on zone 0

        h.voice->stop();
        // The 10 samples rendered before the stop are a small part of the 882 that smoothing
        // lasts. Left over, it would still be blending from silent zone 0 at sample 150, where
        // zone 1 must be at full level.
        h.start (60, 127, 1);
        auto out = h.render (200);
        CHECK (out.left[150] == Approx (0.5f * centreGain()));

        // Nor when a controller moved between the start and the first render.
        h.voice->stop();
        h.start (60, 127, 0);
        h.render (10);
        h.voice->rearmSmoothing();
        h.render (10);
        h.voice->stop();
        h.start (60, 127, 1);
        // The voice has rendered nothing of this note yet, so there is no earlier state of its own
        // to smooth from, and zone 0's must not be used instead.
        h.voice->rearmSmoothing();
        out = h.render (200);
        CHECK (out.left[150] == Approx (0.5f * centreGain()));
    }

    SECTION ("smoothing follows a parameter change over 20 ms instead of jumping")
    {
        VoiceHarness h;
        auto& z = h.addZone (1, 44100, [] (int, int) { return 0.5f; });
        z.amp_env_amt = { 1.0f, 0.0f };
        h.start (60);
        h.render (200);

        h.zone().amp_env_amt = { 0.0f, 0.0f };
        h.voice->rearmSmoothing();
        // 882 samples are 20 ms at 44.1 kHz, the whole length of the smoothing. Sample 0 is still
        // near the old level and sample 441, halfway, lies strictly between the old level and 0.
        const auto out = h.render (882);

        CHECK (out.left[0] == Approx (0.5f * centreGain()).epsilon (0.01));
        CHECK (out.left[441] < out.left[0]);
        CHECK (out.left[441] > 0.0f);

        // Once the smoothing ran out the next call takes the live zone.
        const auto later = h.render (10);
        CHECK (later.left[5] == 0.0f);
    }
}

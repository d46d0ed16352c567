#include <catch2/catch.hpp>

#include "support/VoiceHarness.h"

#include <cmath>
#include <cstring>
#include <random>

using namespace VoiceTestSignals;

namespace
{
    struct EnvelopeCase
    {
        float rate, attack, attackShape, decay, decayShape, sustain, release, releaseShape;
        float startLevel;
        bool holdDuringRelease;
    };

    Envelope makeEnvelope (const EnvelopeCase& c)
    {
        Envelope e;
        e.setRate (c.rate);
        e.setAttack (c.attack, c.attackShape);
        e.setDecay (c.decay, c.decayShape);
        e.setSustain (c.sustain);
        e.setRelease (c.release, c.releaseShape);
        e.start (c.startLevel, 0.0f);
        return e;
    }

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof a) == 0;
    }

    /** The difference of two signals relative to the first, in dB. */
    double differenceDb (const std::vector<float>& reference, const std::vector<float>& other, int from)
    {
        double signal = 0.0, error = 0.0;

        for (size_t i = (size_t) from; i < reference.size(); ++i)
        {
            const double d = (double) other[i] - (double) reference[i];
            signal += (double) reference[i] * reference[i];
            error += d * d;
        }

        return 10.0 * std::log10 (std::max (error, 1e-300) / std::max (signal, 1e-300));
    }

    /** The largest step from one sample to the next. */
    double largestStep (const std::vector<float>& x, int from)
    {
        double largest = 0.0;

        for (size_t i = (size_t) from + 1; i < x.size(); ++i)
            largest = std::max (largest, std::abs ((double) x[i] - (double) x[i - 1]));

        return largest;
    }
}

//==============================================================================
TEST_CASE ("Envelope rendered a block at a time gives exactly the steps of its law", "[voice]")
{
    // Straight stages are rendered several steps at a time from guesses that
    // are checked against the law; curved ones step by step. Either way every
    // value must be the one step() gives, bit for bit, whatever the block cuts.
    const EnvelopeCase cases[] =
    {
        // rate     attack   shape  decay    shape  sus   release  shape  start hold
        { 48000.0f, 48.0f,   0.5f,  100.0f,  0.5f,  1.0f, 14400.0f, 0.5f, 0.0f, false },   // the defaults
        { 44100.0f, 9000.0f, 0.5f,  30000.0f, 0.5f, 0.3f, 70000.0f, 0.5f, 0.0f, false },   // long straight stages
        { 96000.0f, 1.0f,    0.5f,  5.0f,    0.5f,  0.7f, 3.0f,     0.5f, 0.2f, false },   // shorter than a block of guesses
        { 44100.0f, 2000.0f, 0.2f,  6000.0f, 0.8f,  0.4f, 9000.0f,  0.1f, 0.0f, false },   // curved
        { 44100.0f, 700.0f,  0.5f,  1500.0f, 0.3f,  0.5f, 5000.0f,  0.5f, 0.6f, false },   // mixed
        { 48000.0f, 480.0f,  0.5f,  900.0f,  0.5f,  0.8f, 20000.0f, 0.5f, 0.0f, true },    // pedal held in the release
        { 44100.0f, 1.0e6f,  0.5f,  1.0e6f,  0.5f,  0.0f, 7.0e5f,   0.5f, 0.0f, false },   // steps far below the flush grid
    };

    std::mt19937 random (7);

    for (const auto& c : cases)
    {
        INFO ("attack " << c.attack << " shape " << c.attackShape << ", decay " << c.decay << " shape " << c.decayShape
              << ", release " << c.release << " shape " << c.releaseShape);

        Envelope stepped = makeEnvelope (c), rendered = makeEnvelope (c);
        std::vector<float> out (4096);
        const int total = 400000;
        const int releaseAt = (int) std::min (c.attack + c.decay, 150000.0f) + 1000;
        bool ok = true;
        int firstWrong = -1;

        for (int done = 0; done < total && ok;)
        {
            int n = 1 + (int) (random() % 700u);
            n = std::min ({ n, total - done, (int) out.size() });

            if (done < releaseAt && done + n > releaseAt)
                n = releaseAt - done;

            const bool hold = c.holdDuringRelease && done >= releaseAt && done < releaseAt + 5000;
            rendered.render (out.data(), n, hold);

            for (int i = 0; i < n && ok; ++i)
            {
                ok = sameBits (out[(size_t) i], stepped.step (hold));

                if (! ok)
                    firstWrong = done + i;
            }

            ok = ok && rendered.stage == stepped.stage && rendered.phase == stepped.phase
                    && sameBits (rendered.lastValue, stepped.lastValue) && rendered.countdown == stepped.countdown;

            if (! ok && firstWrong < 0)
                firstWrong = done + n;

            done += n;

            if (done == releaseAt)
            {
                rendered.release();
                stepped.release();
            }
        }

        INFO ("first difference at step " << firstWrong);
        CHECK (ok);
    }
}

//==============================================================================
TEST_CASE ("Modulated filters designed every few samples stay close to filters designed every sample", "[voice]")
{
    // Two resonant filters swept by an LFO and by the modulation envelope:
    // designs every 16 samples with the coefficients moving in between, against
    // a design for every sample. The sound must stay the same to within a small
    // error, with no step at the design boundaries larger than the signal's own.
    // The error allowed grows with how fast and how far the cutoff moves and
    // how sharp the filters are: a 20 Hz sweep over nearly the whole range at a
    // Q of 23 is the extreme.
    struct Sweep { int factor; int lfoShape; float lfoRate, lfoAmount, resonance; int filter1, filter2, mode; double allowedDb; };
    const Sweep sweeps[] =
    {
        { 1, VoiceLfo::sine,     0.6f,  0.7f,  0.3f, VoiceFilter::lowPass,   VoiceFilter::highPass, 0, -30.0 },
        { 1, VoiceLfo::sine,     0.75f, 0.9f,  0.6f, VoiceFilter::lowPass,   VoiceFilter::highPass, 0, -20.0 },
        { 2, VoiceLfo::triangle, 0.6f,  0.7f,  0.3f, VoiceFilter::bandPass1, VoiceFilter::lowPass,  1, -40.0 },
        { 1, VoiceLfo::saw,      0.5f,  0.7f,  0.2f, VoiceFilter::peak,      VoiceFilter::notch,    0, -40.0 },
        { 4, VoiceLfo::sine,     0.6f,  0.7f,  0.3f, VoiceFilter::bandPass2, VoiceFilter::lowPass,  0, -60.0 },
    };

    for (const auto& s : sweeps)
    {
        INFO ("factor " << s.factor << ", LFO shape " << s.lfoShape << ", filters " << s.filter1 << " and " << s.filter2);

        auto play = [&s] (int hold)
        {
            VoiceHarness h (44100.0, s.factor, 256);
            h.voice->setFilterHold (hold);
            auto& z = h.addZone (2, 44100, [] (int ch, int i)
            {
                // A bright, busy signal: a sawtooth-like sum and a little noise.
                double x = 0.0;

                for (int k = 1; k <= 12; ++k)
                    x += std::sin (0.0213 * k * (i + 37 * ch)) / k;

                return (float) (0.3 * x + 0.02 * std::sin (1.7 * (double) ((i * i) % 1013)));
            });

            z.loop_mode = 1;
            z.loop_start = 1000;
            z.loop_end = 40000;
            z.flt1_type = s.filter1;
            z.flt1_cut_frq = { 0.5f, 0.0f };
            z.flt1_res_amt = { s.resonance, 0.0f };
            z.flt2_type = s.filter2;
            z.flt2_mode = s.mode;
            z.flt2_cut_frq = { 0.7f, 0.0f };
            z.flt2_res_amt = { s.resonance, 0.0f };
            z.mod_lfo1_type = s.lfoShape;
            z.mod_lfo1_dest.set_value ((3.0f + 0.5f) / 14.0f);     // filter 1 cutoff
            z.mod_lfo1_amt = { s.lfoAmount, 0.0f };
            z.mod_lfo1_rat = { s.lfoRate, 0.0f };
            z.mod_env_dest1.set_value ((6.0f + 0.5f) / 14.0f);     // filter 2 cutoff
            z.mod_env_dest1amt = { 0.0f, 0.0f };                   // sweeping down
            z.mod_env_att = { 0.1f, 0.0f };
            z.mod_env_dec = { 0.4f, 0.0f };
            z.mod_env_sus = { 0.3f, 0.0f };
            h.start (60, 110);
            auto out = h.render (30000);
            h.voice->release();
            const auto tail = h.render (8000);
            out.left.insert (out.left.end(), tail.left.begin(), tail.left.end());
            out.right.insert (out.right.end(), tail.right.begin(), tail.right.end());
            return out;
        };

        const auto everySample = play (1);
        const auto held = play (SamplerVoice::defaultFilterHold);

        REQUIRE (peak (everySample.left, 0, (int) everySample.left.size()) > 0.05);
        CHECK (held.left != everySample.left);      // the hold is really in use

        for (auto [reference, other] : { std::pair (&everySample.left, &held.left), std::pair (&everySample.right, &held.right) })
        {
            CHECK (differenceDb (*reference, *other, 0) < s.allowedDb);
            CHECK (largestStep (*other, 0) <= 1.01 * largestStep (*reference, 0));
        }
    }
}

TEST_CASE ("A zone edited between small blocks plays the edit from the next block, as a voice started with it does", "[voice]")
{
    // The voice keeps its block set-up while nothing it comes from changes; an
    // edit of the zone between two blocks must reach the very next block.
    struct Edit { const char* name; std::function<void (Zone&)> apply; };

    const Edit edits[] =
    {
        { "gain",                  [] (Zone& z) { z.set_mp_gain (-6); } },
        { "pan",                   [] (Zone& z) { z.set_mp_pan (60); } },
        { "velocity to amplitude", [] (Zone& z) { z.vel_amp = 0.7f; } },
        { "reverb send level",     [] (Zone& z) { z.efx_rev_lev.value = 0.8f; } }
    };

    for (const auto& edit : edits)
    {
        for (int block : { 32, 64 })
        {
            VoiceHarness edited (44100.0, 1, block), fresh (44100.0, 1, block);

            for (auto* h : { &edited, &fresh })
            {
                h->program.efx_rev = 1;
                auto& z = h->addZone (2, 20000, sine (440.0, 44100.0, 0.5f), 44100);
                z.efx_rev_enable = 1;
                z.efx_rev_lev.value = 0.2f;
            }

            edit.apply (fresh.program.get_zone_unchecked (0));
            edited.start (60, 90);
            fresh.start (60, 90);
            edited.render (10 * block);
            fresh.render (10 * block);

            edit.apply (edited.program.get_zone_unchecked (0));
            const auto a = edited.render (10 * block);
            const auto b = fresh.render (10 * block);

            INFO (edit.name << ", blocks of " << block);
            CHECK (a.left == b.left);
            CHECK (a.right == b.right);
            CHECK (edited.sends == fresh.sends);
        }
    }
}

#include <catch2/catch.hpp>

#include "support/VoiceHarness.h"
#include "engine/voices/VoiceRandom.h"

#include <cmath>
#include <limits>

// Voices whose filters hold still hand their filtering to a batch that runs
// several voices' filters side by side. Every lane does the steps of the voice's
// own filter in the same order, and the voices add into the buses in the same
// order, so the result must be the same to the last bit.

TEST_CASE ("Voices filtered side by side in a batch sound exactly as when each filters alone", "[voice]")
{
    struct Case
    {
        const char* name;
        int factor, quality, numVoices;
        bool nonFinite;
        int block = 128;
        bool sameFilters = false;       // every voice: filter 2 after filter 1, both low-pass
    };

    // Every filter shape, drive (not batched), a modulated cutoff (the per-sample
    // path), no filter, mono and stereo data, unison, an aux bus and the sends,
    // oversampling. More voices than the batch holds at once (which is fewer in
    // long blocks), and more channels of one shape than one run of lanes takes;
    // a few channels among many lanes; blocks whose lengths are not multiples of
    // eight.
    const Case cases[] =
    {
        { "12 voices at 1x",                                1, 0, 12, false },
        { "12 voices at 2x, high quality",                  2, 1, 12, false },
        { "5 voices at 4x",                                 4, 0, 5, false },
        { "a NaN in one voice's sample data",               1, 0, 6, true },
        { "40 voices at 1x, blocks of 100",                 1, 0, 40, false, 100 },
        { "3 voices, blocks of 61",                         1, 0, 3, false, 61 },
        { "37 voices with the same filters, blocks of 77",  1, 0, 37, false, 77, true },
        { "70 voices with the same filters at 2x",          2, 0, 70, false, 128, true },
        { "19 voices with the same filters, a NaN",         1, 0, 19, true, 128, true },
        { "20 voices in long blocks at 2x (fewer held)",   2, 0, 20, false, 4500 },
    };

    for (const auto& c : cases)
    {
        auto play = [&c] (bool batch)
        {
            VoiceRandom::seed (1);
            VoiceHarness h (48000.0, c.factor, c.block);
            h.quality = c.quality;
            h.decimatePerBus = c.factor > 1;
            h.batchFilters = batch;
            h.auxEnabled = { false, true, false, false };
            h.program.efx_chr = h.program.efx_del = h.program.efx_rev = 1;

            for (int v = 0; v < c.numVoices; ++v)
            {
                auto& z = h.addZone (1 + v % 2, 20000, [v, &c] (int ch, int i)
                {
                    if (c.nonFinite && v == 2 && i == 3000)
                        return std::numeric_limits<float>::quiet_NaN();

                    return (float) (0.4 * std::sin (0.011 * (v + 1) * i * (ch + 1)) + 0.3 * std::sin (0.47 * i + v));
                });

                z.loop_mode = 1;
                z.loop_start = 1000;
                z.loop_end = 19000;
                z.mp_pan_position = 0.1f + 0.07f * (float) (v % 12);
                z.efx_chr_lev = { 0.3f, 0.0f };
                z.efx_rev_lev = { 0.4f, 0.0f };
                z.amp_env_rel = { 0.1f, 0.0f };
                z.audio_out = v == 4 ? 2 : 0;
                z.unison_enable = v == 7 ? 1 : 0;

                // Filter 1 and 2 of every kind and combination, one voice each.
                static const int kinds[][4] = {            // type 1, type 2, parallel, drive
                    { 1, 1, 0, 0 }, { 2, 0, 0, 0 }, { 0, 3, 0, 0 }, { 4, 5, 1, 0 }, { 6, 1, 0, 0 },
                    { 1, 0, 0, 1 }, { 0, 0, 0, 0 }, { 3, 2, 1, 0 }, { 0, 6, 1, 0 }, { 5, 4, 0, 0 },
                    { 1, 2, 0, 0 }, { 2, 2, 1, 0 } };
                const auto& k = kinds[c.sameFilters ? 0 : v % 12];
                z.flt1_type = k[0];
                z.flt2_type = k[1];
                z.flt2_mode = k[2];
                z.flt1_drv_amt.value = k[3] != 0 ? 0.4f : 0.0f;
                z.flt1_cut_frq.value = 0.3f + 0.05f * (float) (v % 12) + 0.002f * (float) (v / 12);
                z.flt1_res_amt.value = 0.1f * (float) (v % 8);
                z.flt2_cut_frq.value = 0.7f - 0.03f * (float) (v % 12) - 0.002f * (float) (v / 12);
                z.flt2_res_amt.value = 0.5f;

                // One voice's cutoff follows an LFO: it filters sample by sample.
                z.mod_lfo1_dest.set_value (v == 9 ? 3.5f / 14.0f : 0.0f);
                z.mod_lfo1_amt.value = 0.8f;
            }

            for (int v = 1; v < c.numVoices; ++v)
                h.addVoice();

            std::vector<float> all;

            auto keep = [&] (const VoiceHarness::Output& o)
            {
                all.insert (all.end(), o.left.begin(), o.left.end());
                all.insert (all.end(), o.right.begin(), o.right.end());

                for (const auto* x : { &h.sends[0], &h.sends[1], &h.sends[4], &h.sends[5], &h.aux[2], &h.aux[3] })
                    all.insert (all.end(), x->begin(), x->end());
            };

            for (int v = 0; v < c.numVoices; ++v)
                h.start (40 + (5 * v) % 60, 60 + (5 * v) % 60, v, -1, 0, 0, v);

            keep (h.render (2501));
            h.voiceAt (1).release();
            h.voiceAt (c.numVoices - 1).release();
            keep (h.render (4000));

            // A restart on a sounding voice keeps its filter states.
            h.start (70, 90, 0, -1, 0, 0, 0);
            keep (h.render (3000));
            return all;
        };

        INFO (c.name);
        const auto alone = play (false);

        double energy = 0.0;

        for (float x : alone)
            energy += (double) x * x;

        REQUIRE (std::isfinite (energy));
        REQUIRE (energy > 1.0);

        // The code for each register width this processor has: 512-bit, AVX, the default.
        for (int bits : { 512, 256, 128 })
        {
            INFO ("registers of " << bits << " bits");
            VoiceFilterBatch::limitRegisterWidth (bits);
            const auto batched = play (true);
            VoiceFilterBatch::limitRegisterWidth (512);
            CHECK (batched == alone);
        }
    }
}

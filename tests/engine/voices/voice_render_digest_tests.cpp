/*
 * Turns a seed into a complete random playing situation, renders it with one voice and hashes all
 * the output. A single random sequence supplies the zone, the harness settings, the test signal,
 * the events and the render lengths, in the order the code asks for them. Adding, removing or
 * moving one draw therefore changes everything drawn after it, and the digests of two builds only
 * compare if both contain the same draws. The digest grows with each render and finally takes in
 * the voice's position and envelope stage.
 */
#include <catch2/catch.hpp>

#include "support/RenderDigest.h"
#include "support/VoiceHarness.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

// Renders a few hundred voices of random zones (every loop mode, quality,
// oversampling, filter, route and restart) and prints one digest of the exact
// sample bits per case. Hidden from the normal run: scripts/check_voice_identity.sh
// runs it on two builds and compares the lists, which shows whether a rework of
// the voice changed any sample at all.

namespace
{
    using testdigest::Digest;

    struct VoiceCaseRandom : testdigest::CaseRandom
    {
        using testdigest::CaseRandom::CaseRandom;

        // About three in ten values get a second part, centred on zero; the others have none.
        // Inside a braced list the draws happen from left to right, which keeps their order fixed.
        SensedValue sensed()            { return { unit(), chance (0.3f) ? unit() - 0.5f : 0.0f }; }
    };

    void randomiseZone (Zone& z, VoiceCaseRandom& r, int frames)
    {
        z.loop_mode = r.below (7);
        z.loop_start = r.below (frames);
        // One loop in ten is empty. Otherwise the end is drawn without regard to the start, so it
        // may lie before it, and it can equal the frame count, one past the last frame.
        z.loop_end = r.chance (0.1f) ? z.loop_start : r.below (frames + 1);
        z.loop_crossfade_len = r.unit();
        z.midi_keycents = r.chance (0.8f) ? 100 : r.below (1201);
        z.midi_fine_tune = r.below (101) - 50;
        z.midi_coarse_tune = r.chance (0.7f) ? 0 : r.below (25) - 12;
        z.sys_pit_rng = r.unit() / 6.0f;
        z.vel_mod = r.chance (0.5f) ? 0.0f : r.unit();
        z.vel_amp = r.unit();
        z.mp_gain_linear = 0.25f + r.unit();
        z.mp_pan_position = r.unit();
        z.glide_auto = r.below (2);
        z.glide = r.chance (0.5f) ? SensedValue { 0.0f, 0.0f } : r.sensed();
        // Mostly the main output, otherwise a draw from 0 to 4, which covers the main output and
        // the four aux buses. Some of those are disabled in the harness, which brings in the
        // fallback.
        z.audio_out = r.chance (0.8f) ? 0 : r.below (5);

        if (r.chance (0.15f))
        {
            // One to six cues; a single one acts as a start offset rather than a slice.
            z.num_cues = 1 + r.below (6);

            for (int c = 0; c < z.num_cues; ++c)
                z.cue_pos[c] = r.below (frames);

            // Slices run from one cue to the next, so the positions have to ascend. Equal ones are
            // possible and make an empty slice.
            std::sort (z.cue_pos, z.cue_pos + z.num_cues);
            z.cue_stop = r.below (2);
            z.cue_white = r.below (2);
        }

        if (r.chance (0.1f))
        {
            z.mp_synchro = 1;
            z.mp_num_ticks = 1 + r.below (64);
        }

        auto filter = [&r] (int& type, SensedValue& cut, SensedValue& res, SensedValue& drv,
                            float& kbd, float& vel, int& boost)
        {
            // Type 0 comes up in nearly half the cases, 0.4 directly and another seventh of the
            // remaining 0.6.
            type = r.chance (0.4f) ? 0 : r.below (7);
            cut = r.sensed();
            res = r.sensed();
            drv = r.chance (0.5f) ? SensedValue { 0.0f, 0.0f } : r.sensed();
            kbd = r.chance (0.5f) ? 0.0f : r.unit();
            vel = r.chance (0.5f) ? 0.0f : r.unit();
            boost = r.below (2);
        };

        filter (z.flt1_type, z.flt1_cut_frq, z.flt1_res_amt, z.flt1_drv_amt, z.flt1_kbd_trk, z.flt1_vel_trk, z.flt1_boost);
        filter (z.flt2_type, z.flt2_cut_frq, z.flt2_res_amt, z.flt2_drv_amt, z.flt2_kbd_trk, z.flt2_vel_trk, z.flt2_boost);
        z.flt2_mode = r.below (2);

        auto envelope = [&r] (SensedValue* stages)
        {
            // Stages 0, 2 and 4 are halved, which the assignments below use for attack, decay and
            // sustain. Release, the shapes and the amount keep their full range.
            for (int s = 0; s < 8; ++s)
                stages[s] = { r.unit() * (s % 2 == 0 && s < 6 ? 0.5f : 1.0f), r.chance (0.2f) ? r.unit() - 0.5f : 0.0f };
        };

        SensedValue amp[8], mod[8];
        envelope (amp);
        envelope (mod);
        z.amp_env_att = amp[0]; z.amp_env_att_shp = amp[1]; z.amp_env_dec = amp[2]; z.amp_env_dec_shp = amp[3];
        z.amp_env_sus = amp[4]; z.amp_env_rel = amp[5]; z.amp_env_rel_shp = amp[6];
        z.amp_env_amt = r.chance (0.5f) ? SensedValue { 1.0f, 0.0f } : amp[7];
        z.mod_env_att = mod[0]; z.mod_env_att_shp = mod[1]; z.mod_env_dec = mod[2]; z.mod_env_dec_shp = mod[3];
        z.mod_env_sus = mod[4]; z.mod_env_rel = mod[5]; z.mod_env_rel_shp = mod[6]; z.mod_env_amt = mod[7];

        // Routes: mostly closed, so that the steady path gets its share.
        auto route = [&r] (ModDestination& d)
        {
            // An open route picks one of 14 equal slots and aims at its middle, so rounding cannot
            // push it into a neighbour: slot 2 becomes 2.5 / 14.
            d.set_value (r.chance (0.6f) ? 0.0f : ((float) r.below (14) + 0.5f) / 14.0f);
        };

        route (z.amp_env_dest1); route (z.amp_env_dest2);
        route (z.mod_env_dest1); route (z.mod_env_dest2);
        route (z.mod_lfo1_dest); route (z.mod_lfo2_dest);
        z.amp_env_dest1amt = r.sensed(); z.amp_env_dest2amt = r.sensed();
        z.mod_env_dest1amt = r.sensed(); z.mod_env_dest2amt = r.sensed();

        z.mod_lfo1_type = r.below (5); z.mod_lfo1_syn = r.below (2);
        z.mod_lfo1_del = r.chance (0.5f) ? SensedValue { 0.0f, 0.0f } : r.sensed();
        z.mod_lfo1_phs = r.sensed(); z.mod_lfo1_rat = r.sensed(); z.mod_lfo1_amt = r.sensed();
        z.mod_lfo2_type = r.below (5); z.mod_lfo2_syn = r.below (2);
        z.mod_lfo2_del = r.chance (0.5f) ? SensedValue { 0.0f, 0.0f } : r.sensed();
        z.mod_lfo2_phs = r.sensed(); z.mod_lfo2_rat = r.sensed(); z.mod_lfo2_amt = r.sensed();

        // A start phase near 1 continues from a seed taken from the clock, which
        // differs from run to run.
        for (auto* phase : { &z.mod_lfo1_phs, &z.mod_lfo2_phs })
            *phase = { std::min (phase->value, 0.99f), 0.0f };

        z.unison_enable = r.chance (0.2f) ? 1 : 0;
        z.unison_voices = 2 + r.below (7);
        z.unison_detune = 10.0f + 190.0f * r.unit();
        z.efx_chr_enable = r.below (2); z.efx_chr_lev = r.sensed();
        z.efx_del_enable = r.below (2); z.efx_del_lev = r.sensed();
        z.efx_rev_enable = r.below (2); z.efx_rev_lev = r.sensed();
    }

    std::uint64_t renderVoiceCase (unsigned seed)
    {
        VoiceCaseRandom r (seed);
        const int factors[] = { 1, 2, 4 };
        const int factor = factors[r.below (3)];
        // Half the cases use 128 samples, the rest anything from 33 to 332, so that block
        // boundaries fall at odd places.
        const int block = r.chance (0.5f) ? 128 : 33 + r.below (300);
        const double rate = r.chance (0.5f) ? 44100.0 : 48000.0;

        VoiceHarness h (rate, factor, block);
        h.quality = r.chance (0.1f) ? SamplerVoice::extreme : r.below (2);
        h.auxEnabled = { r.chance (0.5f), r.chance (0.5f), r.chance (0.5f), r.chance (0.5f) };
        h.program.ply_mode = r.below (3);
        h.program.efx_chr = r.below (2);
        h.program.efx_del = r.below (2);
        h.program.efx_rev = r.below (2);
        h.tempo = r.chance (0.5f) ? 120.0f : 40.0f + 200.0f * r.unit();

        const int channels = r.chance (0.5f) ? 1 : 2;
        const int frames = 200 + r.below (6000);
        const double f1 = 0.002 + 0.2 * r.unit(), f2 = 0.002 + 0.4 * r.unit();
        // About three cases in a hundred carry a single NaN in the middle of the data, so the
        // handling of non-finite samples is covered by the digests too.
        const bool broken = r.chance (0.03f);

        h.addZone (channels, frames, [=] (int ch, int i)
        {
            if (broken && i == frames / 2)
                return std::numeric_limits<float>::quiet_NaN();

            return (float) (0.5 * std::sin (f1 * i * (ch + 1)) + 0.3 * std::sin (f2 * i));
        }, r.chance (0.7f) ? 44100 : 22050 + r.below (70000));

        auto& z = h.zone();
        // Comes after the zone is filled and gets its frame count, so loop points and cues are
        // drawn within the data.
        randomiseZone (z, r, frames);

        Digest d;
        // Called after each render, before the next one replaces the buffers. All sends and aux
        // buses are hashed, silent ones included, so sound turning up on a wrong bus changes the
        // digest.
        auto take = [&d, &h] (const VoiceHarness::Output& o)
        {
            d.add (o.left);
            d.add (o.right);

            for (const auto& s : h.sends)
                d.add (s);

            for (const auto& a : h.aux)
                d.add (a);
        };

        const int key = 36 + r.below (60);
        h.modWheel = r.chance (0.5f) ? 0.0f : r.unit();
        h.bend = r.chance (0.5f) ? 0.0f : 2.0f * r.unit() - 1.0f;
        // The fourth argument is another key, up to an octave above or below the one played.
        h.start (key, 1 + r.below (127), 0, key + r.below (25) - 12);
        take (h.render (1 + r.below (3000)));

        // Some events in between: smoothing towards changed controls, a restart
        // on the sounding voice, the sustain pedal, bend and wheel moves.
        const int events = r.below (4);

        for (int e = 0; e < events; ++e)
        {
            switch (r.below (4))
            {
                case 0:
                    z.flt1_cut_frq.value = r.unit();
                    z.mod_lfo1_amt.value = r.unit();
                    z.amp_env_amt.value = r.unit();
                    // The zone is edited directly under the sounding voice, so the voice is told
                    // to smooth towards the new values.
                    h.voice->rearmSmoothing();
                    break;
                case 1:
                    // Starts on the voice that is still sounding; the last draw decides whether
                    // the restart is legato.
                    h.start (36 + r.below (60), 1 + r.below (127), 0, key, r.below (2));
                    break;
                case 2:
                    h.sustain = ! h.sustain;
                    break;
                default:
                    h.bend = 2.0f * r.unit() - 1.0f;
                    h.modWheel = r.unit();
                    break;
            }

            take (h.render (1 + r.below (1500)));
        }

        if (r.chance (0.2f))
            h.voice->fastRelease();
        else
            h.voice->release();

        // Up to 6000 samples: some cases end in the middle of the release, others well after it.
        // If an event left the pedal down, the note may still be held.
        take (h.render (1 + r.below (6000)));

        const double position = h.voice->getPosition();
        // The digest takes floats, so the double position goes in as its nearest float plus the
        // remainder: 1234.1 becomes about 1234.09998 and 0.0000244. A tiny drift in position thus
        // shows even before it changes a sample.
        std::vector<float> state { (float) position, (float) (position - (double) (float) position),
                                   (float) h.voice->getAmpStage() };
        d.add (state);
        return d.h;
    }
}

TEST_CASE ("Voice render digests for comparing two builds", "[.voice-digest]")
{
    const char* path = std::getenv ("ZORNA_VOICE_DIGEST_FILE");
    // Without the variable the list goes to standard output; a path that cannot be opened fails
    // the test before anything is rendered.
    std::FILE* out = path != nullptr ? std::fopen (path, "w") : stdout;
    REQUIRE (out != nullptr);

    // Fixed seeds in a fixed order and digests padded to 16 digits let two lists be compared line
    // by line, and a differing line names the seed to run again.
    for (unsigned seed = 1; seed <= 600; ++seed)
        std::fprintf (out, "case %u %016llx\n", seed, (unsigned long long) renderVoiceCase (seed));

    // Standard output belongs to the process and is still needed after the test, so only a file
    // opened here is closed.
    if (out != stdout)
        std::fclose (out);
}

/*
 * Renders 400 seeded cases through a MasterEffectsState and writes one line with the seed and hash
 * of each, so two builds can be compared as text. Each case gets a new chain, Program and
 * CaseRandom, so it does not depend on the cases before it. Settings, block lengths, input and
 * disturbances are all drawn from that one generator, so the order and number of draws are part of
 * the result: adding or moving a draw changes the digests. Within a piece, clearSends comes first,
 * then the sends are filled, then process runs.
 */
#include <catch2/catch.hpp>

#include "engine/effects/MasterChain.h"
#include "support/RenderDigest.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

// Runs the whole master chain over a few hundred random programs (every stage,
// "Pre" and "Post", settings moving between pieces, pieces of any length, the
// odd non-finite input sample) and prints one digest of the exact sample bits
// per case. Hidden from the normal run: scripts/check_voice_identity.sh runs it
// on two builds and compares the lists, which shows whether a rework of the
// effects changed any sample at all.

namespace
{
    using testdigest::Digest;
    using testdigest::CaseRandom;

    void randomiseProgram (Program& p, CaseRandom& r)
    {
        auto onOff = [&r] { return r.chance (0.6f) ? 1 : 0; };

        p.efx_chr = onOff();
        p.efx_del = onOff();
        p.efx_rev = onOff();
        p.efx_dft = onOff();
        p.efx_softsat = onOff();
        p.efx_bitsreducer = onOff();
        p.efx_rck = onOff();
        p.efx_softclip = onOff();
        p.efx_dft_pre = r.below (2);
        p.efx_softsat_pre = r.below (2);
        p.efx_bitsreducer_pre = r.below (2);
        // Exactly 0 about half the time, so the unrotated case is covered too; otherwise between
        // -90 and 90, where a unit() of 0.75 gives 45.
        p.efx_stereo_rotation = r.chance (0.5f) ? 0.0f : 180.0f * r.unit() - 90.0f;

        for (float* v : { &p.efx_chr_del, &p.efx_chr_rat, &p.efx_chr_dep, &p.efx_chr_fdb, &p.efx_chr_pha,
                          &p.efx_del_del_l, &p.efx_del_del_r, &p.efx_del_fdb_l, &p.efx_del_fdb_r,
                          &p.efx_del_frq, &p.efx_del_res,
                          &p.efx_rev_dam, &p.efx_rev_den, &p.efx_rev_frq, &p.efx_rev_dec, &p.efx_rev_pre,
                          &p.efx_rev_siz, &p.efx_rev_ear, &p.efx_dft_frq, &p.efx_softsat_drv, &p.efx_bitsreducer_bits })
            *v = r.unit();

        p.efx_del_syn_l = r.below (2);
        p.efx_del_syn_r = r.below (2);
        p.efx_del_cro = r.below (2);
    }

    std::uint64_t renderEffectsCase (unsigned seed)
    {
        CaseRandom r (seed);
        auto chain = std::make_unique<MasterEffectsState>();
        auto program = std::make_unique<Program>();
        const double rate = r.chance (0.6f) ? 48000.0 : 22050.0 + r.below (170000);
        chain->prepare (rate);
        randomiseProgram (*program, r);

        constexpr int maxPiece = 1100;
        std::vector<float> left (maxPiece), right (maxPiece);
        std::vector<std::vector<float>> sends (MasterEffectsState::numSendChannels, std::vector<float> (maxPiece));
        float* sendPointers[MasterEffectsState::numSendChannels];

        for (int c = 0; c < MasterEffectsState::numSendChannels; ++c)
            sendPointers[c] = sends[(size_t) c].data();

        Digest d;
        const int pieces = 4 + r.below (30);
        // About one case in five runs at level 4, far above full scale, to drive the limiting
        // stages hard.
        const float level = r.chance (0.2f) ? 4.0f : r.unit();
        double phase = 0.0;

        for (int piece = 0; piece < pieces; ++piece)
        {
            // About one piece in ten draws its length from below (3), which gives empty and very
            // short blocks. No length may exceed maxPiece, the size of every buffer here.
            const int n = r.chance (0.1f) ? r.below (3) : 1 + r.below (maxPiece);
            // The input loop adds to the sends with +=, so whatever they hold after this call
            // becomes part of the input.
            chain->clearSends (*program, sendPointers, n);

            for (int i = 0; i < n; ++i)
            {
                // A tone with some noise, half of it sent to each send effect.
                phase += 0.031 + 0.0001 * (double) piece;
                const float noise = 0.2f * (r.unit() - 0.5f);
                left[(size_t) i] = level * ((float) std::sin (phase) + noise);
                right[(size_t) i] = level * ((float) std::sin (1.3 * phase) - noise);

                for (int c = 0; c < MasterEffectsState::numSendChannels; ++c)
                    sends[(size_t) c][(size_t) i] += 0.5f * ((c & 1) == 0 ? left[(size_t) i] : right[(size_t) i]);
            }

            if (n > 0 && r.chance (0.03f))
            {
                const float bad = r.chance (0.5f) ? std::numeric_limits<float>::quiet_NaN()
                                                  : std::numeric_limits<float>::infinity();
                (r.chance (0.5f) ? left : right)[(size_t) r.below (n)] = bad;
            }

            // The settings change between clearSends and process, so the chain also meets a
            // program that differs from the one its sends were cleared for.
            if (r.chance (0.3f))
                randomiseProgram (*program, r);

            if (r.chance (0.05f))
                chain->reset();

            chain->process (*program, left.data(), right.data(), sendPointers, n, (float) rate, 60.0f + 120.0f * r.unit());
            d.add (left.data(), n);
            d.add (right.data(), n);

            // The sends are hashed as well, so a change in what the chain leaves in them shows up
            // even if the main output is the same.
            for (auto& s : sends)
                d.add (s.data(), n);
        }

        return d.h;
    }
}

TEST_CASE ("Master chain digests for comparing two builds", "[.effects-digest]")
{
    const char* path = std::getenv ("ZORNA_EFFECTS_DIGEST_FILE");
    std::FILE* out = path != nullptr ? std::fopen (path, "w") : stdout;
    REQUIRE (out != nullptr);

    for (unsigned seed = 1; seed <= 400; ++seed)
        std::fprintf (out, "case %u %016llx\n", seed, (unsigned long long) renderEffectsCase (seed));

    if (out != stdout)
        std::fclose (out);
}

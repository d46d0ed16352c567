/*
 * Checks the numbers ZoneSettingsWatch gives to zones, first on the watch alone and then through
 * voices that render. The first two cases open a piece with beginPiece() and then ask
 * generationOf() for a zone's number, because a zone's settings are compared at most once per
 * piece. The last case plays two voices on one edited zone and compares them with voices whose
 * zone had the edit from the start.
 */
#include <catch2/catch.hpp>

#include "support/VoiceHarness.h"
#include "engine/voices/ZoneSettingsWatch.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using namespace VoiceTestSignals;

TEST_CASE ("The zone watch keeps a zone's number while its settings stay and gives a new one after an edit a voice reads", "[voice]")
{
    // voiceReadsIt is the expected answer: true where the edit must give a new number, false where
    // the number must stay, as for the zone's name.
    struct Edit { const char* name; std::function<void (Zone&)> apply; bool voiceReadsIt; };

    const Edit edits[] =
    {
        { "gain",                 [] (Zone& z) { z.set_mp_gain (-6); },               true },
        { "loop start",           [] (Zone& z) { z.loop_start = 17; },                true },
        { "root key",             [] (Zone& z) { z.midi_root_key = 71; },             true },
        { "slice count",          [] (Zone& z) { z.num_cues = 3; },                   true },
        { "filter cutoff",        [] (Zone& z) { z.flt1_cut_frq.value = 0.25f; },     true },
        { "reverb send level",    [] (Zone& z) { z.efx_rev_lev.value = 0.8f; },       true },
        { "LFO destination",      [] (Zone& z) { z.mod_lfo1_dest.set_value (0.5f); }, true },
        { "name",                 [] (Zone& z) { z.set_name ("renamed"); },           false },
        { "view",                 [] (Zone& z) { z.view_offset = 1000.0; },           false },
        { "MIDI key limit",       [] (Zone& z) { z.lo_input_range.midi_key = 30; },   false }
    };

    for (const auto& edit : edits)
    {
        INFO (edit.name);
        Program program;
        auto& zone = program.add_zone();
        ZoneSettingsWatch watch;

        watch.beginPiece();
        const auto first = watch.generationOf (zone);
        CHECK (first != 0);
        CHECK (watch.generationOf (zone) == first);

        watch.beginPiece();
        CHECK (watch.generationOf (zone) == first);

        // Within a piece the zone is looked at once: the edit shows from the next.
        edit.apply (zone);
        CHECK (watch.generationOf (zone) == first);

        watch.beginPiece();
        const auto second = watch.generationOf (zone);
        CHECK ((second != first) == edit.voiceReadsIt);

        // An edit taken back is still a change: the number is never used again.
        if (edit.voiceReadsIt)
        {
            Zone fresh;
            // Copying the bytes of the whole ZoneSettings base takes the edit back without having
            // to know which member it touched.
            std::memcpy (static_cast<ZoneSettings*> (&zone), static_cast<const ZoneSettings*> (&fresh), sizeof (ZoneSettings));
            watch.beginPiece();
            const auto third = watch.generationOf (zone);
            CHECK (third != first);
            CHECK (third != second);
        }
    }
}

TEST_CASE ("The zone watch tells zones apart and has room for every voice's zone in one piece", "[voice]")
{
    Program program;

    for (int i = 0; i < 128; ++i)
        program.add_zone();

    ZoneSettingsWatch watch;
    watch.beginPiece();
    std::vector<juce::uint64> numbers;

    for (int i = 0; i < 128; ++i)
    {
        numbers.push_back (watch.generationOf (program.get_zone_unchecked (i)));
        CHECK (numbers.back() != 0);
    }

    // Sorting puts equal numbers side by side, so one look at neighbours finds a number given to
    // two zones. The search further down needs the sorted order as well.
    std::sort (numbers.begin(), numbers.end());
    CHECK (std::adjacent_find (numbers.begin(), numbers.end()) == numbers.end());

    // Unchanged zones keep their numbers in the next piece.
    watch.beginPiece();

    for (int i = 0; i < 128; ++i)
        CHECK (std::binary_search (numbers.begin(), numbers.end(), watch.generationOf (program.get_zone_unchecked (i))));
}

TEST_CASE ("Voices on one zone edited between small blocks all play the edit from the next block", "[voice]")
{
    // The zone is looked at once per block for all its voices: the second voice
    // must not keep the set-up the first one's look found unchanged before the edit.
    for (int block : { 32, 64 })
    {
        VoiceHarness edited (44100.0, 1, block), fresh (44100.0, 1, block);

        for (auto* h : { &edited, &fresh })
        {
            h->addZone (1, 20000, sine (440.0, 44100.0, 0.5f), 44100);
            h->addVoice();
            h->start (60, 90, 0, -1, 0, 0, 0);
            h->start (67, 70, 0, -1, 0, 0, 1);
        }

        // This zone has the edit before its first block, the other only after eight blocks. Exact
        // equality afterwards means that nothing of the old gain or pan may reach the next block,
        // for either voice.
        fresh.zone().set_mp_gain (-9);
        fresh.zone().set_mp_pan (-40);
        // The output of these blocks is dropped, since it differs by design. They bring both
        // harnesses to the same place in the sample before the comparison.
        edited.render (8 * block);
        fresh.render (8 * block);

        edited.zone().set_mp_gain (-9);
        edited.zone().set_mp_pan (-40);
        const auto a = edited.render (8 * block);
        const auto b = fresh.render (8 * block);

        INFO ("blocks of " << block);
        CHECK (a.left == b.left);
        CHECK (a.right == b.right);
    }
}

/*
    Self-check cases of the storage records and two DSP classes.

    Besides the operations themselves they pin down what the rest of the
    instrument relies on: empty records hold no arrays, out-of-range look-ups
    give null, copies are deep, moves leave the source at its defaults, and an
    envelope ends at exactly 0.
*/

#include "selfcheck/cases/ZornaUnitTesting.h"
#include "selfcheck/framework/CheckMacros.h"

#include "engine/records/Program.h"
#include "engine/voices/SamplerVoice.h"
#include "engine/voices/VoiceEnvelope.h"

#include <cstring>
#include <memory>

namespace
{

// A case function and, for the report, the line where it starts.
#define ZORNA_CHECK_CASE(function)  constexpr int function##Line = __LINE__; void function()

/** True when a record's fixed name field holds exactly text, reading no further
    than the field's size and the text's terminator. */
template <size_t size>
bool nameHolds (const char (&field)[size], const char* text)
{
    // A name that fills its whole field may have no terminator, so the search stops at the field's
    // size.
    const size_t length = strnlen (field, size);
    // Comparing lengths first rejects mere prefixes and keeps memcmp inside both texts.
    return length == std::strlen (text) && std::memcmp (field, text, length) == 0;
}

//==============================================================================
ZORNA_CHECK_CASE (checkMacro)
{
    Macro macro1, macro2;
    macro1.init (0);
    macro2.init (0);
    macro1.set_name ("macro 1");

    REQUIRE (nameHolds (macro1.name, "macro 1"));
    REQUIRE (macro1.get_num_links() == 0);
    REQUIRE (macro1.get_link (0) == nullptr);

    macro1.add_link();

    REQUIRE (macro1.get_num_links() == 1);
    REQUIRE (macro1.get_link (0) != nullptr);
    // The checked and the unchecked look-up must reach the same element, not a copy.
    REQUIRE (macro1.get_link (0) == &macro1.get_link_unchecked (0));
    // With one link, index 1 is the first one out of range.
    REQUIRE (macro1.get_link (1) == nullptr);

    MacroLink* link = macro1.get_link (0);
    const float minx = 0.0f;
    link->min_value = minx;
    REQUIRE (link->min_value == minx);

    const float maxx = 0.5f;
    link->max_value = maxx;
    REQUIRE (link->max_value == maxx);

    link->parameter_index = 0;
    REQUIRE (link->parameter_index == 0);

    link->zone_index = -1;
    REQUIRE (link->zone_index == -1);

    const float forx = 0.5f;
    const float value = link->mapped_value (forx);
    // Compared without a tolerance: 0 + (0.5 - 0) * 0.5 is 0.25, and all these numbers are exact
    // in binary.
    REQUIRE (value == (minx + (maxx - minx) * forx));
}

//==============================================================================
ZORNA_CHECK_CASE (checkZone)
{
    Zone zone1, zone2;
    zone1.init();
    zone2.init();
    zone1.set_name ("test 1");

    REQUIRE (nameHolds (zone1.name, "test 1"));
    REQUIRE (zone1.num_channels == 0);
    REQUIRE (zone1.num_samples == 0);
    REQUIRE (zone1.get_channel_data (0) == nullptr);

    zone2.set_name ("test 2");

    REQUIRE (nameHolds (zone2.name, "test 2"));
    REQUIRE (zone2.num_channels == 0);
    REQUIRE (zone2.num_samples == 0);
    REQUIRE (zone2.get_channel_data (0) == nullptr);

    zone1.allocate_samples (2, 1024, true);

    REQUIRE (zone1.num_channels == 2);
    REQUIRE (zone1.num_samples == 1024);
    REQUIRE (zone1.get_channel_data (0) != nullptr);

    // Moves the name as well as the samples: zone2's own "test 2" is replaced by "test 1", and
    // zone1 must look as if it had just been set up.
    zone2.move_from (zone1);

    REQUIRE (zone1.num_channels == 0);
    REQUIRE (zone1.num_samples == 0);
    REQUIRE (zone1.get_channel_data (0) == nullptr);
    REQUIRE (nameHolds (zone1.name, "test 1") == false);
    REQUIRE (nameHolds (zone2.name, "test 1"));
    REQUIRE (zone2.num_channels == 2);
    REQUIRE (zone2.num_samples == 1024);
    REQUIRE (zone2.get_channel_data (0) != nullptr);

    // Moving back shows that an emptied zone can be filled again and that the second move empties
    // its source too.
    zone1.move_from (zone2);

    REQUIRE (nameHolds (zone1.name, "test 1"));
    REQUIRE (nameHolds (zone2.name, "test 1") == false);
    REQUIRE (zone1.num_channels == 2);
    REQUIRE (zone1.num_samples == 1024);
    REQUIRE (zone1.get_channel_data (0) != nullptr);

    // zone2 was emptied by the move before, so whatever it holds now comes from this copy.
    zone2.copy_samples (zone1);

    REQUIRE (zone1.num_channels == 2);
    REQUIRE (zone1.num_samples == 1024);
    REQUIRE (zone1.get_channel_data (0) != nullptr);
    REQUIRE (zone2.num_channels == 2);
    REQUIRE (zone2.num_samples == 1024);
    REQUIRE (zone2.get_channel_data (0) != nullptr);
    // Different addresses show that the copy has its own array; equal sizes alone would not tell
    // it from a shared one.
    REQUIRE (zone2.get_channel_data (0) != zone1.get_channel_data (0));

    // From here only zone2 holds samples, so zone1 can get them back only through the next call.
    zone1.clear();

    REQUIRE (zone1.num_channels == 0);
    REQUIRE (zone1.num_samples == 0);
    REQUIRE (zone1.get_channel_data (0) == nullptr);

    // Unlike copy_samples, this hands the array over, so the source must return null afterwards.
    zone1.take_samples (zone2);

    REQUIRE (zone1.num_channels == 2);
    REQUIRE (zone1.num_samples == 1024);
    REQUIRE (zone1.get_channel_data (0) != nullptr);
    REQUIRE (zone2.get_channel_data (0) == nullptr);
}

//==============================================================================
ZORNA_CHECK_CASE (checkPrograms)
{
    // Unlike the macros and zones above, the programs get no init call: construction alone must
    // leave them without zones.
    Program prg1, prg2;
    prg1.set_name ("test 1");

    REQUIRE (nameHolds (prg1.name, "test 1"));
    REQUIRE (prg1.get_num_zones() == 0);
    REQUIRE (prg1.get_zone (0) == nullptr);

    prg2.set_name ("test 2");

    REQUIRE (nameHolds (prg2.name, "test 2"));
    REQUIRE (prg2.get_num_zones() == 0);
    REQUIRE (prg2.get_zone (0) == nullptr);

    // pz1 is used only until the second add_zone, so the check does not depend on where the zones
    // lie once the list grows.
    Zone* pz1 = &prg1.add_zone();

    REQUIRE (prg1.get_num_zones() == 1);
    REQUIRE (prg1.get_zone (0) != nullptr);
    REQUIRE (&prg1.get_zone_unchecked (0) == pz1);
    REQUIRE (&prg1.get_zone_unchecked (0) == prg1.get_zone (0));
    REQUIRE (prg1.get_zone (1) == nullptr);

    prg1.add_zone();
    // The static helpers differ in argument order: copy_to and move_to name the source first,
    // copy_from the target first.
    Program::copy_to (prg1, prg2);

    REQUIRE (prg1.get_num_zones() == 2);
    REQUIRE (prg1.get_num_zones() == prg2.get_num_zones());

    prg2.delete_zone (0);
    REQUIRE (prg2.get_num_zones() == 1);

    // One zone is left, at index 0, so index 1 is out of range and the call must change nothing.
    prg2.delete_zone (1);
    REQUIRE (prg2.get_num_zones() == 1);

    prg2.delete_all_zones();
    REQUIRE (prg2.get_num_zones() == 0);

    // prg2 is empty at this point, so its two zones must come from prg1, which has to keep its
    // own.
    Program::copy_from (prg2, prg1);

    REQUIRE (prg2.get_num_zones() == 2);
    REQUIRE (prg1.get_num_zones() == prg2.get_num_zones());

    // prg2 already holds two zones, so a count of 2 and not 4 afterwards shows that a move
    // replaces the target's zones.
    Program::move_to (prg1, prg2);

    REQUIRE (prg1.get_num_zones() == 0);
    REQUIRE (prg2.get_num_zones() == 2);

    prg1.move_from (prg2);

    REQUIRE (prg1.get_num_zones() == 2);
    REQUIRE (prg2.get_num_zones() == 0);

    // prg2 takes over prg1's zones, and prg1 is left with none.
    prg2.delete_all_zones();
    // prg2 has no zones before this, so its final 2 come from prg1, and deleting prg1's zones must
    // not take them away.
    prg2.append_zones (prg1);
    prg1.delete_all_zones();

    REQUIRE (prg1.get_num_zones() == 0);
    REQUIRE (prg2.get_num_zones() == 2);
}

//==============================================================================
ZORNA_CHECK_CASE (checkVoice)
{
    // On the heap: a voice is too large for a small thread stack.
    auto voice = std::make_unique<SamplerVoice>();
    auto program = std::make_unique<Program>();
    program->ply_mode = 2;
    // Gives the program its only zone, index 0, with samples in it before the voice starts.
    program->add_zone().allocate_samples (2, 1024, true);

    voice->set_sample_rate (44100.0, 256, 1);
    // The voice gets a plain pointer; the program stays owned by this function. The checks below
    // expect zone 0 and key 60 back, and an amplitude envelope that runs without any audio having
    // been rendered.
    voice->start (program.get(), 0, 60, 127, 60, 127, 0, 0, 0);

    REQUIRE (voice->getZoneIndex() == 0);
    REQUIRE (voice->getKey() == 60);
    REQUIRE (voice->getAmpEnvelope().is_working());
}

//==============================================================================
ZORNA_CHECK_CASE (checkEnvelope)
{
    // Each stage lasts 16 seconds at 44.1 kHz; a broken envelope that never
    // reaches its stage fails the case instead of running forever.
    constexpr float stageLength = 705600.0f;
    // Ten stage lengths, 7056000 steps, for each loop, while every stage is set to last just one.
    constexpr int maxSteps = 10 * (int) stageLength;

    Envelope env;
    env.setRate (44100.0f);
    env.setAttack (stageLength, 0.5f);
    env.setDecay (stageLength, 0.5f);
    env.setRelease (stageLength, 0.5f);
    // A sustain level above 0 leaves the release something to fall from, so a final 0 has to come
    // from the release itself.
    env.setSustain (1.0f);
    env.start (0.0f, 0.0f);

    float lastValue = 0.0f;

    // The loop can end by reaching the stage or by running out of steps; the check after it tells
    // which.
    for (int i = 0; i < maxSteps && env.getStage() != Envelope::sustainStage; ++i)
        lastValue = env.step();

    REQUIRE (env.getStage() == Envelope::sustainStage);

    env.release();

    // lastValue keeps the output of the step that stopped the envelope. If release ended it at
    // once, the loop would not run and the sustain output would remain and fail the check.
    for (int i = 0; i < maxSteps && env.is_working(); ++i)
        lastValue = env.step();

    // Exact on purpose: a tiny remainder at the end of the release counts as a failure.
    REQUIRE (lastValue == 0.0f);
    REQUIRE_FALSE (env.is_working());
}

#undef ZORNA_CHECK_CASE

} // namespace

//==============================================================================
std::vector<selfcheck::CheckCase> getZornaUnitTestingCases()
{
    // The ...Line constants come from ZORNA_CHECK_CASE, so a new case needs that macro and an
    // entry here. The registry appends the cases in this order.
    return {
        { "STORAGE Classes: Macro",    "[Zorna]", __FILE__, checkMacroLine,    checkMacro },
        { "STORAGE Classes: Zone",     "[Zorna]", __FILE__, checkZoneLine,     checkZone },
        { "STORAGE Classes: Programs", "[Zorna]", __FILE__, checkProgramsLine, checkPrograms },
        { "DSP Classes: Voice",        "[Zorna]", __FILE__, checkVoiceLine,    checkVoice },
        { "DSP Classes: Envelope",     "[Zorna]", __FILE__, checkEnvelopeLine, checkEnvelope },
    };
}

// Parameter value texts and parsing, the 60 host parameters with their macros,
// the 137 zone parameters, and what a host sees of them through the built plug-ins.
#include <catch2/catch.hpp>
#include "processor/Zorna.h"
#include "engine/log/ActivityLog.h"
#include "processor/HostParameter.h"
#include "engine/parameters/HostParameterInfo.h"
#include "engine/parameters/ParameterTexts.h"
#include "support/TestHost.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace
{
    /** Runs the body in the C locale and, when it is installed, in a German one,
        whose decimal comma must not reach any text. */
    void forEachLocale (const std::function<void (const char*)>& body)
    {
        // The name is copied because the buffer setlocale returns can be overwritten by the calls
        // below. Passing nullptr only queries the locale and changes nothing.
        const std::string previous = std::setlocale (LC_ALL, nullptr);
        body ("C");

        // A null result means the locale could not be set, and the one in force is left alone.
        // This makes the call both the switch and the test for whether it is installed.
        if (std::setlocale (LC_ALL, "de_DE.UTF-8") != nullptr)
        {
            // Without this probe a locale that was accepted but kept the decimal point would let
            // the German run pass without testing the comma. "%.1f" follows the C locale, so 0.5
            // has to come out as "0,5".
            char probe[16];
            std::snprintf (probe, sizeof (probe), "%.1f", 0.5);
            CHECK (std::string (probe) == "0,5");     // the locale really is in force
            body ("de_DE.UTF-8");
        }
        else
        {
            // WARN reports a message without failing, so machines without the German locale still
            // pass, with the gap visible in the output.
            WARN ("de_DE.UTF-8 is not installed: texts were checked in the C locale only");
        }

        // The locale belongs to the whole process, so it is put back for the test cases that run
        // afterwards.
        std::setlocale (LC_ALL, previous.c_str());
    }

    // Keeps the notifications in arrival order so a test can check how many came, for which index
    // and with what value. It has to be registered with addView and taken out again with
    // removeView before it goes out of scope.
    struct RecordingView final : Zorna::Listener
    {
        struct ZoneChange { int program, zone, index; float value; };

        void globalParameterChanged (int index, float value) override   { global.push_back ({ index, value }); }
        void zoneParameterChanged (int program, int zone, int index, float value) override
        {
            zoneChanges.push_back ({ program, zone, index, value });
        }

        std::vector<std::pair<int, float>> global;
        std::vector<ZoneChange> zoneChanges;
    };

    // Plays the part of the host: it is added with addListener and records each parameter change
    // the processor announces. Changes to other details are ignored.
    struct HostListener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            changes.push_back ({ index, value });
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::vector<std::pair<int, float>> changes;
    };

    // Values a host could hand over that an ordinary range check may miss: comparisons with NaN
    // are false, so a limit written as two comparisons can let it through.
    constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
}

//==============================================================================
TEST_CASE ("Value texts read the same in every locale", "[parameters]")
{
    // Two destinations of different polarity for the amount texts below. The 14 entries share 0..1
    // equally and 2.5 / 14 is the middle of slot 2, so rounding cannot tip it into a neighbour.
    // The default-constructed one prints its amount as 0..100%, pitch as -100..100%.
    ModDestination none, pitch;
    pitch.set_value (2.5f / 14.0f);
    REQUIRE (pitch.index == 2);

    forEachLocale ([&] (const char* locale)
    {
        INFO ("locale " << locale);

        // The rate texts fit 220.5 * 2^(14 * (x - 1)): 0.4 gives 2^-8.4, about 0.00296, and so
        // 0.6528 Hz. Cutoff is 22050 * x * x, so 0.5 gives 5512.5, shown as 5512. Gain is 20 *
        // log10 (x), with values above 1 and NaN brought into range first. Notes use floor
        // division by 12, which is why -1 is the B of octave -1.
        const std::vector<std::pair<juce::String, juce::String>> cases {
            { gainToText (1.0f), "0.00 dB" },        { gainToText (0.5f), "-6.02 dB" },
            { gainToText (0.05f), "-26.0 dB" },      { gainToText (0.000001f), "-120 dB" },
            { gainToText (0.0f), "-oo dB" },         { gainToText (quietNaN), "-oo dB" },
            { gainToText (2.0f), "0.00 dB" },
            { panToText (0.5f), "C" },               { panToText (0.25f), "25.000 L" },
            { panToText (1.0f), "50.000 R" },
            { rateToText (1.0f), "220.50 Hz" },      { rateToText (0.4f), "0.6528 Hz" },
            { rateToText (0.0f), "0.0135 Hz" },      { rateToText (0.8f), "31.661 Hz" },
            { envelopeTimeToText (1.0f), "16.000 s" }, { envelopeTimeToText (0.5f), "1.001 s" },
            { envelopeTimeToText (0.0f), "Instant" },  { envelopeTimeToText (-1.0f), "Instant" },
            { lfoDelayToText (0.5f), "1.000 s" },    { lfoDelayToText (0.0f), "Instant" },
            { lfoPhaseToText (0.5f), "180 Degrees" }, { lfoPhaseToText (1.0f), "Free Run" },
            { lfoPhaseToText (0.99725f), "359 Degrees" },
            { modAmountToText (none, 0.5f), "50%" }, { modAmountToText (pitch, 0.5f), "0%" },
            { modAmountToText (pitch, 0.0f), "-100%" },
            { noteToText (60), "C-5" },              { noteToText (61), "C#5" },
            { noteToText (0), "C-0" },               { noteToText (119), "B-9" },
            { noteToText (-1), "B--1" },
            { cutoffToText (1.0f), "22050 Hz" },     { cutoffToText (0.5f), "5512 Hz" },
            { percentToText (0.7f), "70%" },         { percentToText (quietNaN), "0%" },
        };

        for (auto& [text, expected] : cases)
            CHECK (text == expected);
    });
}

TEST_CASE ("Typed texts give their values", "[parameters]")
{
    forEachLocale ([] (const char* locale)
    {
        INFO ("locale " << locale);

        // The parsed value is computed while the table is built, so a failed check would show just
        // two floats. The third member carries the typed text into the message.
        struct Case { float value, expected; const char* what; };
        // Many parsers limit the number first and then undo the printing curve. Bits run from 1 to
        // 16, so 12 gives 11 / 15. Detune runs from 10 to 200 cents, so 105 gives 95 / 190 = 0.5
        // and 5 is raised to 10. The lowest rate is about 0.013458 Hz but prints as 0.0135, so
        // typing that text lands slightly above 0, at 0.00031917.
        const std::vector<Case> cases {
            { textToGain ("-oo dB"), 0.0f, "-oo dB" },   { textToGain ("-6"), 0.5011872f, "-6 dB" },
            { textToGain ("3"), 1.0f, "+3 dB" },         { textToGain ("-100"), 0.0f, "-100 dB" },
            { textToGain ("nan"), 1.0f, "nan dB reads as 0 dB" },
            { textToPan ("25 L"), 0.25f, "25 L" },       { textToPan ("25 R"), 0.75f, "25 R" },
            { textToPan ("C"), 0.5f, "C" },              { textToPan ("25"), 0.5f, "25" },
            { textToPan ("80 L"), 0.0f, "80 L stays on the left" },
            { textToPercent ("50"), 0.5f, "50 %" },      { textToPercent ("150"), 1.0f, "150 %" },
            { textToPercent ("-3"), 0.0f, "-3 %" },      { textToPercent ("inf"), 0.0f, "inf %" },
            { textToPercent ("0,5"), 0.0f, "a decimal comma ends the number" },
            { textToEnvelopeTime ("Instant"), 0.0f, "Instant" }, { textToEnvelopeTime ("16"), 1.0f, "16 s" },
            { textToEnvelopeTime ("1.001 s"), 0.5000078f, "1.001 s" },
            { textToLfoDelay ("1"), 0.5f, "1 s delay" }, { textToLfoDelay ("99"), 1.0f, "99 s delay" },
            { textToLfoPhase ("Free Run"), 1.0f, "Free" }, { textToLfoPhase ("180"), 0.5f, "180 degrees" },
            { textToCents ("1200"), 0.5f, "1200 cents" }, { textToDetune ("105"), 0.5f, "105 cents" },
            { textToDetune ("5"), 0.0f, "5 cents" },     { textToCutoff ("5512.5"), 0.5f, "5512.5 Hz" },
            { textToSense ("0.5"), 0.75f, "sense" },     { textToChorusDelay ("25"), 0.5f, "25 ms" },
            { textToChorusDelay ("-1"), 0.0f, "-1 ms" }, { textToDelayTime ("500"), 0.5f, "500 ms" },
            { textToBits ("12"), 11.0f / 15.0f, "12 bits" }, { textToBits ("0"), 0.0f, "0 bits" },
            { textToPolyphony ("100"), 1.0f, "100 voices" }, { textToPolyphony ("0"), 0.0f, "0 voices" },
            { textToRotation ("45"), 0.75f, "45 degrees" },
            { textToRate ("Instant"), 0.0f, "Instant" }, { textToRate ("220.5 Hz"), 1.0f, "top rate" },
            { textToRate ("1000"), 1.0f, "above the top" }, { textToRate ("-4"), 0.0f, "negative rate" },
            { textToRate ("0.0135 Hz"), 0.00031917f, "bottom rate" },
        };

        for (auto& c : cases)
        {
            INFO (c.what);
            // Approx on its own allows an error relative to the expected value, which is no
            // allowance at all when 0 is expected. The margin adds an absolute one.
            CHECK (c.value == Approx (c.expected).margin (2e-6));
        }
    });
}

TEST_CASE ("Typing a shown rate or cutoff gives that text back", "[parameters]")
{
    // Printing rounds the rate, so the value that comes back may differ a little from v. The text
    // has to be stable all the same: printing the parsed value must give the identical string, or
    // confirming an unchanged edit box would alter what is shown.
    for (int i = 0; i <= 100; ++i)
    {
        const float v = (float) i / 100.0f;
        const auto shown = rateToText (v);
        INFO ("v = " << v << ", shown " << shown);
        CHECK (rateToText (textToRate (shown)) == shown);
        // The margin covers the rounding of the text. Near the bottom half a unit of the fourth
        // decimal is about 0.4% of 0.0135 Hz, which moves the value by roughly 0.0004.
        CHECK (textToRate (shown) == Approx (v).margin (2e-3));
    }

    // Cutoff texts hold whole hertz, so the fraction is lost: 0.5 is 5512.5 Hz, shown as 5512, and
    // parsing that gives slightly less than 0.5. The second text may therefore be one hertz off.
    // getIntValue reads the leading digits and stops at the unit.
    for (int i = 10; i <= 100; ++i)
    {
        const float v = (float) i / 100.0f;
        const auto shown = cutoffToText (v);
        INFO ("v = " << v << ", shown " << shown);
        CHECK (std::abs (cutoffToText (textToCutoff (shown)).getIntValue() - shown.getIntValue()) <= 1);
    }
}

TEST_CASE ("Name lists parse either name and fall back to the first entry", "[parameters]")
{
    using namespace ParameterNameLists;

    // A parsed name gives the middle of its slot, (index + 0.5) / size, so turning the value back
    // into an index cannot slip to a neighbour. The low-pass is entry 1 of 7, hence 1.5 / 7. Case
    // and surrounding blanks are ignored.
    CHECK (filterTypes.parse ("lowpass") == Approx (1.5f / 7.0f));
    CHECK (filterTypes.parse ("  LPF ") == Approx (1.5f / 7.0f));
    // An unknown name acts as index -1 in the same formula, (-1 + 0.5) / 7, and gives a negative
    // value. indexForValue limits that to 0. Code that passes a parsed value on to a host has to
    // bring it into 0..1 first.
    CHECK (filterTypes.parse ("nothing") == Approx (-0.5f / 7.0f));
    CHECK (filterTypes.indexForValue (filterTypes.parse ("nothing")) == 0);
    CHECK (lfoShapes.parse ("sine") == Approx (0.1f));
    CHECK (destinations.parse ("Lfo 2 Rate") == Approx (10.5f / 14.0f));
    // An index beyond the list still yields a name.
    CHECK (loopModes.getName (9) == "OneShot");
    // 1.0 * 7 would be index 7, one past the end, so the result is limited to 6. Without that
    // limit the top of a host's slider would read outside the list.
    CHECK (loopModes.indexForValue (1.0f) == 6);
    CHECK (loopModes.indexForValue (quietNaN) == 0);
    CHECK (loopModes.indexForValue (-2.0f) == 0);
}

//==============================================================================
TEST_CASE ("The 60 host parameters have their names", "[parameters]")
{
    Zorna processor;

    // The position in this list is the parameter index that a host uses, so inserting, removing or
    // reordering an entry would move the automation of the ones after it. The reserved entries
    // keep the later indices in place.
    const juce::StringArray expected {
        "Mst Vol", "Mst Pan", "Pitch Wheel", "Mod Wheel", "Max Poly", "Reserved", "Reserved", "Reserved",
        "Macro 1", "Macro 2", "Macro 3", "Macro 4", "Macro 5", "Macro 6", "Macro 7", "Macro 8",
        "Reserved", "Reserved", "Reserved", "Reserved", "Reserved", "Reserved", "Reserved", "Reserved",
        "Play Mode", "Efx Cho", "Efx Cho Dly", "Efx Cho Fdb", "Efx Cho Rat", "Efx Cho Dpt", "Efx Cho Pha",
        "Efx Dly", "Efx Dly Tim L", "Efx Dly Tim R", "Efx Dly Fdb L", "Efx Dly Fdb R", "Efx Dly Frq",
        "Efx Dly Res", "Efx Dly Syc L", "Efx Dly Syc R", "Efx Rev", "Efx Rev Dam", "Efx Rev Den",
        "Efx Rev Frq", "Efx Rev Dec", "Efx Rev Pre", "Efx Rev Siz", "Efx Rev Ear", "Efx Dft", "Efx Dft Pre",
        "Efx Dft Rat", "Efx Sat", "Efx Sat Pre", "Efx Sat Amt", "Efx Bit", "Efx Bit Pre", "Efx Bit Amt",
        "Efx Str Rot", "Efx Rck", "Efx Sft Clp"
    };

    // REQUIRE ends the test here if the table has the wrong length. Otherwise the loop would
    // compare against the empty strings that StringArray returns for positions past its end.
    REQUIRE (expected.size() == 60);
    CHECK (processor.getNumParameters() == 60);

    for (int i = 0; i < 60; ++i)
    {
        INFO ("index " << i);
        CHECK (processor.getParameterName (i) == expected[i]);
        // The default is compared with what the parameter object shows, not with getParameter,
        // which can still answer 0 on a fresh processor.
        CHECK (processor.getParameterDefaultValue (i) == processor.getParameters()[i]->getValue());
    }

    // Indices on either side of the table get a placeholder name and text, so a caller need not
    // check the range before asking.
    CHECK (processor.getParameterName (60) == "Reserved");
    CHECK (processor.getParameterName (-1) == "Reserved");
    CHECK (processor.getParameterText (60) == "-");
    CHECK (processor.getParameterText (33333) == "-");

    // Catch2 runs the test case from the top again for a section, so the processor here is a new
    // one without edits from elsewhere.
    SECTION ("macro names follow the current program")
    {
        // Macro m is parameter 8 + m, so macros[1] answers at index 9. The name is stored in
        // program 3 and shows while that program is current. Program 0 still has the built-in
        // "Macro 2".
        processor.getProgramRecord (3)->macros[1].set_name ("Drive");
        processor.setCurrentProgram (3);
        CHECK (processor.getParameterName (9) == "Drive");
        CHECK (processor.getParameterName (8) == "Macro 1");
        processor.setCurrentProgram (0);
        CHECK (processor.getParameterName (9) == "Macro 2");
    }
}

TEST_CASE ("Host parameters set, read and print their fields", "[parameters]")
{
    Zorna processor;
    auto& program = *processor.getCurrentProgramRecord();

    struct Case { int index; float x; const char* text; };
    // The order matters. Index 32 reads in ticks only while its sync switch is on, and the cases
    // for 38 end with 1.0, so the second locale starts with sync on again. Lists take floor (x *
    // size): Play Mode at 0.999 is 2.997, entry 2. Bits are 1 + x * 15, so 0.75 gives 12.25 and
    // shows 12. The pitch wheel is x * 16384 - 8192, and 63.5 on the mod wheel rounds up to 64.
    const std::vector<Case> cases {
        { 0, 0.5f, "-6.02 dB" },   { 0, 1.0f, "0.00 dB" },    { 0, 0.0f, "-oo dB" },
        { 1, 0.5f, "C" },          { 1, 0.25f, "25.000 L" },  { 1, 1.0f, "50.000 R" },
        { 2, 0.0f, "-8192" },      { 2, 1.0f, "8192" },       { 2, 0.5f, "0" },
        { 3, 1.0f, "127" },        { 3, 0.5f, "64" },
        { 4, 1.0f, "64" },         { 4, 0.0f, "1" },
        { 5, 0.3f, "-" },          { 16, 0.3f, "-" },
        { 8, 0.5f, "50%" },        { 15, 1.0f, "100%" },
        { 24, 0.5f, "Legato" },    { 24, 0.999f, "Poly" },    { 24, 0.0f, "Mono" },
        { 25, 1.0f, "On" },        { 25, 0.4f, "Off" },
        { 26, 0.18f, "3.2 Ms" },   { 26, 1.0f, "100.0 Ms" },
        { 27, 0.5f, "50%" },
        { 28, 0.05f, "0.0219 Hz" }, { 28, 1.0f, "220.50 Hz" },
        { 32, 0.5f, "2.00 Ticks" },
        { 38, 0.0f, "Free" },      { 38, 1.0f, "Sync" },
        { 49, 0.0f, "Pre" },       { 49, 1.0f, "Post" },
        { 50, 0.4f, "0.6528 Hz" },
        { 56, 0.75f, "12 bits" },  { 56, 0.0f, "1 bits" },
        { 57, 1.0f, "90.00\xc2\xb0" }, { 57, 0.5f, "0.00\xc2\xb0" }, { 57, 0.0f, "-90.00\xc2\xb0" },
        { 59, 1.0f, "On" },
    };

    forEachLocale ([&] (const char* locale)
    {
        for (auto& c : cases)
        {
            INFO ("locale " << locale << ", index " << c.index << " at " << c.x);
            processor.setParameter (c.index, c.x);
            // The degree sign is two bytes in UTF-8, so the expected text needs fromUTF8. A plain
            // const char* conversion is meant for ASCII.
            CHECK (processor.getParameterText (c.index) == juce::String::fromUTF8 (c.text));
            // Hosts may ask for the text of a value as well as for the current text. Both routes
            // have to give the same string for the same value.
            CHECK (processor.getParameterTextForValue (c.index, c.x) == juce::String::fromUTF8 (c.text));
        }
    });

    SECTION ("fields")
    {
        processor.setParameter (0, 1.0f);
        processor.setParameter (1, 0.5f);
        // The left gain combines volume and pan, so both are set first. With the volume at 1 the
        // centre gives cos (45 degrees) = 0.7071, where the two channels together keep constant
        // power.
        CHECK (processor.getLeftGain() == Approx (0.70710677f));
        processor.setParameter (2, 1.0f);
        CHECK (processor.getLiveInput().pitch_bend == 8192);
        processor.setParameter (2, 0.0f);
        CHECK (processor.getLiveInput().pitch_bend == -8192);
        processor.setParameter (24, 0.5f);
        CHECK (program.ply_mode == 1);
        processor.setParameter (27, 0.25f);
        // 0.25 has an exact float representation and the field takes the value unscaled, so plain
        // equality is enough here.
        CHECK (program.efx_chr_fdb == 0.25f);
        CHECK (processor.getParameter (27) == 0.25f);
        processor.setParameter (57, 0.25f);
        // The record holds degrees, x * 180 - 90, so 0.25 becomes -45. Reading goes the other way,
        // (-45 + 90) / 180 = 0.25.
        CHECK (program.efx_stereo_rotation == Approx (-45.0f));
        CHECK (processor.getParameter (57) == Approx (0.25f));
        // The two values straddle the threshold: a switch turns on at exactly 0.5, and 0.49 still
        // counts as off.
        processor.setParameter (31, 0.49f);
        CHECK (program.efx_del == 0);
        processor.setParameter (31, 0.5f);
        CHECK (program.efx_del == 1);
    }

    SECTION ("the delay time reads in milliseconds when free running")
    {
        // The sync field is written directly in the record. The text is chosen from that field
        // when it is asked for, so the same 0.5 that read as 2.00 ticks now reads as 500 ms.
        program.efx_del_syn_l = 0;
        processor.setParameter (32, 0.5f);
        CHECK (processor.getParameterText (32) == "500.0 Ms");
    }

    SECTION ("values outside 0..1 never reach a field")
    {
        // Each bad value goes to one parameter of each kind: switch, list, plain value and master
        // volume. What it turns into is left open. The rule is that the field stays within its
        // range, because an index out of range would be used to look up names.
        for (float x : { -1.0f, 2.0f, quietNaN, infinity, -infinity })
        {
            INFO ("x = " << x);
            processor.setParameter (25, x);
            // The second pair of parentheses is needed: Catch2 takes a CHECK expression apart at
            // its operators and does not accept || or && at the top level.
            CHECK ((program.efx_chr == 0 || program.efx_chr == 1));
            processor.setParameter (24, x);
            CHECK (juce::isPositiveAndBelow (program.ply_mode, 3));
            processor.setParameter (27, x);
            CHECK ((program.efx_chr_fdb >= 0.0f && program.efx_chr_fdb <= 1.0f));
            processor.setParameter (0, x);
            CHECK ((processor.getMasterGain() >= 0.0f && processor.getMasterGain() <= 1.0f));
        }
    }
}

TEST_CASE ("Stored parameters answer the value they were given", "[parameters]")
{
    Zorna processor;
    RecordingView view;
    // The view is declared after the processor and so is destroyed before it. The removeView at
    // the end keeps the processor from holding a pointer to a dead listener.
    processor.addView (&view);

    // A fresh processor answers 0 for the chorus switch although the chorus is on.
    CHECK (processor.getCurrentProgramRecord()->efx_chr == 1);
    CHECK (processor.getParameter (25) == 0.0f);
    // The text comes from the program's field while getParameter answers the stored value, which
    // is how one fresh parameter can answer 0 and "On" together.
    CHECK (processor.getParameterText (25) == "On");

    processor.setParameter (25, 1.0f);
    CHECK (processor.getParameter (25) == 1.0f);
    processor.setParameter (4, 0.5f);
    // The value given is returned as it was, not worked out again from the number of voices. A
    // host that reads back its automation sees what it wrote.
    CHECK (processor.getParameter (4) == 0.5f);

    SECTION ("indices outside the 60 change nothing and are not kept, but the views hear of them")
    {
        // The two sets above have already been recorded, so they are dropped to leave just the
        // calls of this section.
        view.global.clear();
        processor.setParameter (70, 0.3f);
        processor.setParameter (-4, 0.3f);
        CHECK (processor.getParameter (70) == 0.0f);
        // Both notifications carry the index as it was given, in call order. A view therefore has
        // to check the index itself before using it.
        CHECK (view.global == std::vector<std::pair<int, float>> { { 70, 0.3f }, { -4, 0.3f } });
    }

    processor.removeView (&view);
}

TEST_CASE ("Typed host parameter texts", "[parameters]")
{
    Zorna processor;
    auto& program = *processor.getCurrentProgramRecord();

    struct Case { int index; const char* text; float expected; };
    // Pan needs a side: "12.000 L" is 0.5 - 12 / 100 = 0.38, and a bare 12 gives the centre. The
    // chorus delay is 100 * x * x ms, so 3.2 gives sqrt (0.032) = 0.1789. Index 32 takes its
    // number as milliseconds although it is synced on a fresh processor and would print ticks.
    const std::vector<Case> cases {
        { 0, "-oo dB", 0.0f }, { 0, "-6", 0.5011872f }, { 0, "3", 1.0f }, { 0, "-120", 0.0f },
        { 1, "12.000 L", 0.38f }, { 1, "12.000 R", 0.62f }, { 1, "c", 0.5f }, { 1, "12", 0.5f },
        { 8, "25", 0.25f },
        { 26, "3.2", 0.17888544f },
        { 27, "50", 0.5f }, { 27, "nan", 0.0f }, { 27, "inf", 0.0f },
        { 28, "0.0219 Hz", 0.05f }, { 50, "0.6528 Hz", 0.4f },
        { 32, "500", 0.5f }, { 56, "12", 11.0f / 15.0f }, { 57, "45", 0.75f },
    };

    forEachLocale ([&] (const char* locale)
    {
        for (auto& c : cases)
        {
            INFO ("locale " << locale << ", index " << c.index << ", text " << c.text);
            CHECK (processor.setParameterText (c.index, c.text));
            // The margin is wide because some typed texts are rounded. "0.0219 Hz" stands for
            // about 0.02186 Hz, so it does not give back exactly 0.05.
            CHECK (processor.getParameter (c.index) == Approx (c.expected).margin (2e-3));
        }
    });

    SECTION ("lists and switches")
    {
        // Typed voice counts are limited to 1..64: 100 becomes 64, and 0 becomes 1, so at least
        // one voice remains.
        processor.setParameterText (4, "100");
        CHECK (processor.getMaxPolyphony() == 64);
        processor.setParameterText (4, "0");
        CHECK (processor.getMaxPolyphony() == 1);

        // Typed names are trimmed and compared without regard to case, as in the name lists
        // themselves.
        processor.setParameterText (24, " legato ");
        CHECK (program.ply_mode == 1);
        processor.setParameterText (24, "POLY");
        CHECK (program.ply_mode == 2);

        processor.setParameterText (38, "on");
        CHECK (program.efx_del_syn_l == 1);
        processor.setParameterText (38, "Sync");     // not a switch name: back to free running
        CHECK (program.efx_del_syn_l == 0);
    }

    SECTION ("an unknown list name selects the first entry and tells the host 0")
    {
        // The listener is added after the processor is built, so it records just the two edits
        // below.
        HostListener host;
        processor.addListener (&host);

        processor.setParameterText (24, "Bogus");
        CHECK (program.ply_mode == 0);
        processor.setParameterText (25, "maybe");
        CHECK (program.efx_chr == 0);

        // One edit gives one announcement. REQUIRE also guards the two element accesses that
        // follow, which would be undefined on a shorter vector.
        REQUIRE (host.changes.size() == 2);
        // The unknown name parses to a negative value, here -0.5 / 3, but the host is told 0. A
        // host expects normalised values, so the limit is applied before the announcement.
        CHECK (host.changes[0] == std::pair<int, float> { 24, 0.0f });
        CHECK (host.changes[1] == std::pair<int, float> { 25, 0.0f });
        processor.removeListener (&host);
    }

    SECTION ("typing the shown rate keeps the rate")
    {
        // 0.4 is shown as 0.6528 Hz, which is already rounded. Typing that may move the stored
        // value a little, but the text must stay the same.
        processor.setParameter (28, 0.4f);
        const auto shown = processor.getParameterText (28);
        processor.setParameterText (28, shown);
        CHECK (processor.getParameterText (28) == shown);
    }
}

TEST_CASE ("Hosts see 60 parameter objects that forward to the processor", "[parameters]")
{
    Zorna processor;
    const auto& parameters = processor.getParameters();
    REQUIRE (parameters.size() == 60);

    for (int i = 0; i < 60; ++i)
    {
        // The failed cast of an object of another class gives nullptr, and REQUIRE stops before it
        // is used. The index is checked twice, once as this class keeps it and once as JUCE
        // assigned it, because forwarding to the wrong index would edit a different parameter.
        auto* p = dynamic_cast<HostParameter*> (parameters[i]);
        REQUIRE (p != nullptr);
        CHECK (p->getParameterIndex() == i);
        CHECK (p->getIndex() == i);
        // 100 characters is more than the names need, so nothing is cut off and the two can be
        // compared whole.
        CHECK (p->getName (100) == processor.getParameterName (i));
        CHECK (p->getCurrentValueAsText() == processor.getParameterText (i));
    }

    // Hosts skip a set to the value they were shown, so the objects show the real
    // state where the stored value (0 on a fresh processor) would hide it.
    auto* chorus = parameters[25];
    CHECK (processor.getParameter (25) == 0.0f);
    CHECK (chorus->getValue() == 1.0f);
    CHECK (chorus->getCurrentValueAsText() == "On");
    CHECK (parameters[4]->getValue() == 1.0f);
    CHECK (parameters[2]->getValue() == 0.5f);
    // A fresh processor plays in Poly, entry 2 of 3. With no stored value that matches, the object
    // shows the middle of that slot, 2.5 / 3.
    CHECK (parameters[24]->getValue() == Approx (2.5f / 3.0f));
    // 0.9 * 3 = 2.7 selects Poly again, so the field does not change. The object must still answer
    // 0.9 and not 2.5 / 3, or the host would see its own value move.
    parameters[24]->setValueNotifyingHost (0.9f);
    CHECK (parameters[24]->getValue() == 0.9f);              // the stored value once it is current
    CHECK (chorus->getText (0.2f, 100) == "Off");          // what another value would give
    // "on" is entry 1 of 2 and gives the middle of its slot, 1.5 / 2. An unknown name gives 0 here
    // and not the negative value of the bare list parser.
    CHECK (chorus->getValueForText ("on") == 0.75f);
    CHECK (parameters[24]->getValueForText ("nothing") == 0.0f);

    HostListener host;
    processor.addListener (&host);
    // Setting through the object has to do two things: write the program's field and tell the
    // listener once. A second entry in the list would mean that forwarding announces the change
    // again.
    parameters[27]->setValueNotifyingHost (0.5f);
    CHECK (processor.getCurrentProgramRecord()->efx_chr_fdb == 0.5f);
    CHECK (host.changes == std::vector<std::pair<int, float>> { { 27, 0.5f } });
    processor.removeListener (&host);

    processor.getCurrentProgramRecord()->macros[0].set_name ("Cutoff");
    // The argument is the longest name the host can show, so "Cutoff" is cut to its first three
    // characters.
    CHECK (parameters[8]->getName (3) == "Cut");
}

namespace
{
    /** The indices of the switches; Play Mode and Max Poly are the lists. */
    const std::set<int> switchParameters { 25, 31, 38, 39, 40, 48, 49, 51, 52, 54, 55, 58, 59 };
    constexpr int playModeIndex = 24, maxPolyIndex = 4;

    // The two gaps in the table, 5 to 7 and 16 to 23. The table's own marks are checked against
    // this separate list, so moving a reserved slot means changing both.
    bool isReservedIndex (int i)    { return (i >= 5 && i < 8) || (i >= 16 && i < 24); }
}

TEST_CASE ("Host parameters report their fresh value as default, switches as two-state, lists with their steps", "[parameters]")
{
    Zorna processor;
    const auto& parameters = processor.getParameters();
    REQUIRE (parameters.size() == 60);

    for (int i = 0; i < 60; ++i)
    {
        INFO ("index " << i);
        auto* p = parameters[i];
        // Three sources have to agree: the default the object reports, the value it shows when
        // fresh, and the table. If they differed, a host's reset to default would change the sound
        // of an untouched instance.
        CHECK (p->getDefaultValue() == p->getValue());
        CHECK (p->getDefaultValue() == HostParameters::defaultValue (i));

        const bool isSwitch = switchParameters.count (i) > 0;
        const bool isList = i == playModeIndex || i == maxPolyIndex;
        CHECK (p->isBoolean() == isSwitch);
        // Discrete covers switches and lists. A continuous parameter reports JUCE's default step
        // count, which hosts take to mean no steps.
        CHECK (p->isDiscrete() == (isSwitch || isList));

        if (isSwitch)
            CHECK (p->getNumSteps() == 2);
        else if (! isList)
            CHECK (p->getNumSteps() == juce::AudioProcessor::getDefaultNumParameterSteps());
    }

    CHECK (parameters[playModeIndex]->getNumSteps() == 3);
    CHECK (parameters[maxPolyIndex]->getNumSteps() == 64);

    // The defaults a host resets to are the instrument's initial sound, not 0.
    const ProgramSettings fresh;
    // Volume is full, pan and pitch wheel are centred and Max Poly is at its top of 64 voices.
    // Stereo rotation at 0.5 is 0 degrees.
    CHECK (parameters[0]->getDefaultValue() == 1.0f);
    CHECK (parameters[1]->getDefaultValue() == 0.5f);
    CHECK (parameters[2]->getDefaultValue() == 0.5f);
    CHECK (parameters[maxPolyIndex]->getDefaultValue() == 1.0f);
    CHECK (parameters[25]->getDefaultValue() == 1.0f);
    CHECK (parameters[26]->getDefaultValue() == fresh.efx_chr_del);
    CHECK (parameters[57]->getDefaultValue() == 0.5f);

    SECTION ("the table's rows agree with the program record and the name lists")
    {
        for (int i = 0; i < 60; ++i)
        {
            INFO ("index " << i);
            const auto& info = HostParameters::get (i);
            CHECK ((info.kind == HostParameterKind::reserved) == isReservedIndex (i));

            // A host divides 0..1 by the step count while the text comes from the name list. With
            // different sizes the host's steps would no longer line up with the names.
            if (info.names != nullptr)
                CHECK (info.numSteps == info.names->size);

            // floatField is a pointer to a member, so the row names a field and fresh.* reads it
            // from this record. Only rows stored unscaled can be compared like this: stereo
            // rotation has 0.5 as its default but 0 degrees in its field.
            if (info.floatField != nullptr && info.target == HostParameterTarget::programValue)
                CHECK (HostParameters::defaultValue (i) == fresh.*(info.floatField));

            // Switches are stored as int 0 or 1, so the cast gives the normalised value directly.
            if (info.target == HostParameterTarget::programSwitch)
                CHECK (HostParameters::defaultValue (i) == (float) (fresh.*(info.intField)));
        }
    }

    SECTION ("reserved slots hold 0 whatever they are given")
    {
        for (int i = 0; i < 60; ++i)
        {
            if (! isReservedIndex (i))
                continue;

            INFO ("index " << i);
            // 0.7 would count as on for a switch, so a reserved slot wrongly given a kind would
            // show up here as something other than 0.
            parameters[i]->setValueNotifyingHost (0.7f);
            CHECK (parameters[i]->getValue() == 0.0f);
            CHECK (processor.getParameter (i) == 0.0f);
        }
    }

    SECTION ("setting every parameter to its default changes nothing on a fresh instance")
    {
        const auto* program = processor.getCurrentProgramRecord();
        char before[sizeof (ProgramSettings)];
        // The cast picks out the ProgramSettings part of the record, so sizeof and the copied
        // bytes cover the same object. Comparing bytes catches fields without a parameter too, and
        // padding does no harm because both images come from the same object. This needs
        // ProgramSettings to stay trivially copyable.
        std::memcpy (before, static_cast<const ProgramSettings*> (program), sizeof (before));

        for (auto* p : parameters)
            p->setValueNotifyingHost (p->getDefaultValue());

        CHECK (std::memcmp (before, static_cast<const ProgramSettings*> (program), sizeof (before)) == 0);
        // Master volume, pan, voice count and live controllers are kept by the processor, outside
        // the compared bytes, so they are checked one by one. The pitch wheel default 0.5 gives
        // 0.5 * 16384 - 8192 = 0.
        CHECK (processor.getMasterGain() == 1.0f);
        CHECK (processor.getMasterPan() == 0.5f);
        CHECK (processor.getMaxPolyphony() == 64);
        CHECK (processor.getLiveInput().pitch_bend == 0);
        CHECK (processor.getLiveInput().controllers[1] == 0);

        for (int m = 0; m < Program::numMacros; ++m)
            CHECK (program->macros[m].value == 0.0f);

        // After the sets the objects may answer from stored values instead of from the fields.
        // Neither source may show anything but the default.
        for (int i = 0; i < 60; ++i)
            CHECK (parameters[i]->getValue() == parameters[i]->getDefaultValue());
    }
}

//==============================================================================
TEST_CASE ("Macros drive their links", "[parameters]")
{
    Zorna processor;
    auto& program = *processor.getCurrentProgramRecord();

    for (int i = 0; i < 3; ++i)
        program.add_zone();

    auto& link = program.macros[0].add_link();
    // The members are the zone, the zone parameter and the values at the two ends of the macro.
    // Zone -1 means all zones and 19 is the first filter's cutoff. The macro at 0.5 gives 0.2 +
    // 0.5 * 0.6 = 0.5.
    link = { -1, 19, 0.2f, 0.8f };

    // A link decides by itself which zones it reaches, so the edit mode must make no difference to
    // the result.
    for (bool globalEdit : { false, true })
    {
        processor.setGlobalEditMode (globalEdit);
        INFO ("global edit mode " << globalEdit);

        processor.setParameter (8, 0.5f);
        CHECK (program.macros[0].value == 0.5f);
        CHECK (processor.getParameter (8) == 0.5f);

        for (int i = 0; i < 3; ++i)
            CHECK (program.get_zone (i)->flt1_cut_frq.value == Approx (0.5f));
    }

    // Switched off before the sections, because the single-zone link below would otherwise be
    // tested under a mode that spreads edits to other zones.
    processor.setGlobalEditMode (false);

    SECTION ("a link to one zone, running backwards")
    {
        // The start lies above the end, so the value falls as the macro rises: 0.8 + 0.25 * (0.2 -
        // 0.8) = 0.65. Zone 0 keeps the 0.5 it got in the loop, which shows that the link reached
        // zone 1 alone.
        link = { 1, 19, 0.8f, 0.2f };
        processor.setMacroValue (0, 0, 0.25f);
        CHECK (program.get_zone (1)->flt1_cut_frq.value == Approx (0.65f));
        CHECK (program.get_zone (0)->flt1_cut_frq.value == Approx (0.5f));
    }

    SECTION ("results are limited to 0..1")
    {
        // The ends lie outside the range so that the result leaves it on both sides: -1 + 0.9 * 4
        // = 2.6 is limited to 1, and -1 + 0.1 * 4 = -0.6 to 0.
        link = { -1, 5, -1.0f, 3.0f };
        processor.setMacroValue (0, 0, 0.9f);
        CHECK (program.get_zone (2)->vel_amp == 1.0f);
        processor.setMacroValue (0, 0, 0.1f);
        CHECK (program.get_zone (2)->vel_amp == 0.0f);
    }

    SECTION ("invalid programs and macros are ignored")
    {
        // One step past the last program, one past the last macro, and one below the first. The
        // macro keeps the 0.5 from the loop above.
        processor.setMacroValue (128, 0, 0.3f);
        processor.setMacroValue (0, 8, 0.3f);
        processor.setMacroValue (0, -1, 0.3f);
        CHECK (program.macros[0].value == 0.5f);
    }
}

//==============================================================================
TEST_CASE ("Zone parameters are named", "[parameters]")
{
    // A sample of names at the edges of each block, where a shifted table would show first. 137
    // and -1 lie just outside the table and have to answer like a reserved slot.
    const std::vector<std::pair<int, const char*>> names {
        { 0, "Loop Mode" }, { 1, "Loop Start" }, { 2, "Loop End" }, { 3, "Offset Start" }, { 4, "Sys Pit Rng" },
        { 5, "Vel Amp" }, { 6, "Vel Mod" }, { 7, "Gli Aut" }, { 8, "Gli Amt" }, { 9, "Gli Amt Sen" },
        { 10, "Uni Enable" }, { 11, "Uni Detune" }, { 12, "Uni Voices" }, { 13, "Audio Out" }, { 14, "Reserved" },
        { 16, "Flt1 Type" }, { 17, "Flt1 Cut Kbd Trk" }, { 18, "Flt1 Cut Vel Trk" }, { 19, "Flt1 Cut" },
        { 20, "Flt1 Cut Sen" }, { 21, "Flt1 Res" }, { 24, "Flt1 Drv Sen" }, { 25, "Flt1 Boost" }, { 26, "Reserved" },
        { 32, "Flt2 Mode" }, { 33, "Flt2 Type" }, { 34, "Flt2 Cut Kbd Trk" }, { 36, "Flt2 Cut" }, { 42, "Flt2 Boost" },
        { 43, "Reserved" }, { 48, "Amp Env Att" }, { 49, "Amp Env Att Sen" }, { 50, "Amp Env Att Shp" },
        { 51, "Amp Env Att Shp Sen" }, { 56, "Amp Env Sus" }, { 62, "Amp Env Amt" }, { 64, "Amp Env Dst1" },
        { 65, "Amp Env Dst1 Amt" }, { 66, "Amp Env Dst1 Amt Sen" }, { 69, "Amp Env Dst2 Amt Sen" }, { 70, "Reserved" },
        { 76, "Mod Env Att" }, { 97, "Mod Env Dst2 Amt Sen" }, { 98, "Reserved" },
        { 104, "Mod Lfo1 Type" }, { 105, "Mod Lfo1 Dest" }, { 106, "Mod Lfo1 Sync" }, { 107, "Mod Lfo1 Phs" },
        { 108, "Mod Lfo1 Phs Sen" }, { 109, "Mod Lfo1 Rat" }, { 111, "Mod Lfo1 Amt" }, { 113, "Mod Lfo1 Del" },
        { 114, "Mod Lfo1 Del Sen" }, { 115, "Reserved" }, { 116, "Mod Lfo2 Type" }, { 126, "Mod Lfo2 Del Sen" },
        { 127, "Reserved" }, { 128, "Efx Cho Lev" }, { 133, "Efx Rev Lev Sen" }, { 134, "Efx Cho" },
        { 136, "Efx Rev" }, { 137, "Reserved" }, { -1, "Reserved" },
    };

    for (auto& [index, name] : names)
    {
        INFO ("index " << index);
        CHECK (Zorna::getZoneParameterName (index) == name);
    }

    // The list above is not complete, so the count covers the rest: of the 137 slots 110 are named
    // and 27 reserved. Giving a reserved slot a name means raising this number.
    int named = 0;
    for (int i = 0; i < Zorna::numZoneParameters; ++i)
        if (Zorna::getZoneParameterName (i) != "Reserved")
            ++named;

    CHECK (named == 110);
}

TEST_CASE ("Zone parameters set, read, print and parse zone fields", "[parameters]")
{
    // The functions below take the zone as an argument and need no processor, so a zone that
    // belongs to no program is enough.
    Zone zone;

    SECTION ("set and get")
    {
        // The return value is the index of a second parameter that changed along with this one, or
        // -1 when there is none. 1.0 * 7 would be entry 7 and is limited to 6.
        CHECK (Zorna::setZoneParameterValue (zone, 0, 1.0f) == -1);
        CHECK (zone.loop_mode == 6);
        // 0.5 * 7 = 3.5 selects entry 3, and reading gives the middle of that slot, 3.5 / 7. Other
        // values in the slot read back as 0.5 too, because the zone stores the entry and not the
        // value.
        Zorna::setZoneParameterValue (zone, 0, 0.5f);
        CHECK (zone.loop_mode == 3);
        CHECK (Zorna::getZoneParameterValue (zone, 0) == 0.5f);

        // The voices run from 2 to 8, so the lowest value still gives two. Typed text is refused
        // for this parameter: the parser returns false and leaves the field alone.
        Zorna::setZoneParameterValue (zone, 12, 1.0f);
        CHECK (zone.unison_voices == 8);
        Zorna::setZoneParameterValue (zone, 12, 0.0f);
        CHECK (zone.unison_voices == 2);
        CHECK (! Zorna::parseZoneParameterText (zone, 12, "6"));
        CHECK (zone.unison_voices == 2);

        // The field holds cents from 10 to 200. A typed 5 is raised to 10, which then reads as 0.
        Zorna::setZoneParameterValue (zone, 11, 1.0f);
        CHECK (zone.unison_detune == 200.0f);
        CHECK (Zorna::parseZoneParameterText (zone, 11, "5"));
        CHECK (zone.unison_detune == 10.0f);
        CHECK (Zorna::getZoneParameterValue (zone, 11) == 0.0f);

        // A sense is stored as -1..1, so 0.75 becomes 0.75 * 2 - 1 = 0.5, and reading undoes it.
        Zorna::setZoneParameterValue (zone, 20, 0.75f);
        CHECK (zone.flt1_cut_frq.sense == 0.5f);
        CHECK (Zorna::getZoneParameterValue (zone, 20) == 0.75f);

        // Reserved slots store nothing and read 0.
        CHECK (Zorna::setZoneParameterValue (zone, 14, 1.0f) == -1);
        CHECK (Zorna::getZoneParameterValue (zone, 14) == 0.0f);
        CHECK (Zorna::getZoneParameterText (&zone, 14) == "-");
        // The text is accepted although nothing is stored. That differs from the unison voices,
        // where false tells the caller that typing is not supported.
        CHECK (Zorna::parseZoneParameterText (zone, 14, "50"));
        CHECK (Zorna::getZoneParameterText (nullptr, 5) == "-");

        // Out-of-range values select entries inside the lists.
        for (float x : { -1.0f, 3.0f, quietNaN })
        {
            Zorna::setZoneParameterValue (zone, 16, x);
            CHECK (juce::isPositiveAndBelow (zone.flt1_type, 7));
            Zorna::setZoneParameterValue (zone, 64, x);
            CHECK (juce::isPositiveAndBelow (zone.amp_env_dest1.index, 14));
        }
    }

    SECTION ("frame positions, with and without sample data")
    {
        // Positions are stored as frames and shown as a share of the sample length. Without sample
        // data there is no length to divide by, so they read 0 and "-".
        for (int i : { 1, 2, 3 })
        {
            CHECK (Zorna::getZoneParameterText (&zone, i) == "-");
            CHECK (Zorna::getZoneParameterValue (zone, i) == 0.0f);
        }

        // With 1000 frames 0.25 is frame 250 and 0.5 is frame 500. Typed text is a percentage of
        // the length, so "75" gives frame 750, while the printed text is the frame number.
        REQUIRE (zone.allocate_samples (1, 1000, true));
        Zorna::setZoneParameterValue (zone, 1, 0.25f);
        Zorna::setZoneParameterValue (zone, 3, 0.5f);
        CHECK (zone.loop_start == 250);
        CHECK (zone.cue_pos[0] == 500);
        CHECK (Zorna::getZoneParameterText (&zone, 1) == "250");
        CHECK (Zorna::getZoneParameterValue (zone, 3) == 0.5f);
        Zorna::parseZoneParameterText (zone, 2, "75");
        CHECK (zone.loop_end == 750);
    }

    SECTION ("a destination change carries its amount across polarities")
    {
        const float amp = 1.5f / 14.0f, pitch = 2.5f / 14.0f, filter = 3.5f / 14.0f;

        Zorna::setZoneParameterValue (zone, 64, amp);
        // Written after the destination, because setting the destination can itself convert the
        // amount.
        zone.amp_env_dest1amt.value = 0.6f;
        // Amp uses 0..1 and pitch is centred on 0.5, so the amount is converted to keep its
        // strength: 0.5 + 0.6 / 2 = 0.8, and back (0.8 - 0.5) * 2 = 0.6. The returned 65 tells the
        // caller which parameter has to be shown anew.
        CHECK (Zorna::setZoneParameterValue (zone, 64, pitch) == 65);
        CHECK (zone.amp_env_dest1amt.value == Approx (0.8f));
        CHECK (Zorna::setZoneParameterValue (zone, 64, amp) == 65);
        CHECK (zone.amp_env_dest1amt.value == Approx (0.6f));

        // Going from amp to pitch makes the 0.6 into 0.8 once more. Pitch and filter share a
        // polarity, so the next change leaves the amount alone and reports -1.
        Zorna::setZoneParameterValue (zone, 64, pitch);
        CHECK (Zorna::setZoneParameterValue (zone, 64, filter) == -1);
        CHECK (zone.amp_env_dest1amt.value == Approx (0.8f));

        // The other destinations report their own amounts. The distance is not the same
        // throughout: an LFO's amount is six slots after its destination, an envelope's is the
        // next one.
        CHECK (Zorna::setZoneParameterValue (zone, 105, pitch) == 111);
        CHECK (Zorna::setZoneParameterValue (zone, 117, pitch) == 123);
        CHECK (Zorna::setZoneParameterValue (zone, 95, pitch) == 96);
    }

    SECTION ("texts")
    {
        // An LFO prints its rate in hertz when free and in ticks when synced. The two are set
        // differently so that the table covers both kinds of text.
        zone.mod_lfo1_syn = 0;
        zone.mod_lfo2_syn = 1;

        struct Case { int index; float x; const char* text; };
        // Some cases depend on the one before. Pan at 64 makes the next amount bipolar, so 0.75
        // reads (0.75 - 0.5) * 2 = 50%, while None at 92 keeps the following 0.25 at 25%. A synced
        // rate runs backwards in ticks, from 256 at 0 down to 1 at 1, because a shorter period is
        // a faster rate. The synced delay at 125 grows upwards.
        const std::vector<Case> cases {
            { 0, 1.0f, "Static" }, { 4, 0.5f, "1200 Cents" }, { 5, 0.25f, "25%" }, { 7, 1.0f, "Auto" },
            { 9, 0.5f, "0.000000" }, { 10, 1.0f, "On" }, { 11, 0.5f, "105 Cents" }, { 12, 0.5f, "5" },
            { 13, 0.5f, "Out B" }, { 16, 1.0f, "PKF" }, { 19, 1.0f, "22050 Hz" }, { 19, 0.5f, "5512 Hz" },
            { 20, 0.75f, "0.500000" }, { 32, 1.0f, "Par" }, { 48, 0.5f, "1.001 s" }, { 48, 0.0f, "Instant" },
            { 64, 1.0f, "Pan" }, { 65, 0.75f, "50%" }, { 104, 0.7f, "Squ" }, { 106, 0.0f, "Free" },
            { 107, 0.5f, "180 Degrees" }, { 109, 0.4f, "0.6528 Hz" }, { 113, 0.5f, "1.000 s" },
            { 121, 0.0f, "256 Tick(s)" }, { 121, 1.0f, "1 Tick(s)" }, { 125, 1.0f, "256 Tick(s)" },
            { 128, 0.5f, "-6.02 dB" }, { 134, 0.0f, "Off" }, { 92, 0.0f, "None" }, { 93, 0.25f, "25%" },
        };

        forEachLocale ([&] (const char* locale)
        {
            for (auto& c : cases)
            {
                INFO ("locale " << locale << ", index " << c.index << " at " << c.x);
                Zorna::setZoneParameterValue (zone, c.index, c.x);
                CHECK (Zorna::getZoneParameterText (&zone, c.index) == c.text);
            }
        });

        // The cases end with LFO 1 free, so the other name of the switch is checked here on its
        // own.
        Zorna::setZoneParameterValue (zone, 106, 1.0f);
        CHECK (Zorna::getZoneParameterText (&zone, 106) == "Sync");

        // An LFO 2 rate after its sync was switched off reads in hertz again.
        zone.mod_lfo2_syn = 0;
        Zorna::setZoneParameterValue (zone, 121, 1.0f);
        CHECK (Zorna::getZoneParameterText (&zone, 121) == "220.50 Hz");
    }

    SECTION ("parsing")
    {
        struct Case { int index; const char* text; float expected; };
        // Values are read back from the zone, so names show the middle of the entry that was
        // stored. "wobble" is unknown and selects entry 0, which reads 0.5 / 7. "Sync" is what the
        // switch shows but not a name it parses, so it gives off, 0.25, while "on" gives 0.75. The
        // long and short names of a destination both give 3.5 / 14.
        const std::vector<Case> cases {
            { 0, "backward", 0.5f }, { 4, "1200", 0.5f }, { 11, "105", 0.5f }, { 13, "out c", 0.7f },
            { 16, "lowpass", 1.5f / 7.0f }, { 16, "LPF", 1.5f / 7.0f }, { 16, "Notch", 5.5f / 7.0f },
            { 16, "wobble", 0.5f / 7.0f }, { 19, "5512.5", 0.5f }, { 20, "0.5", 0.75f },
            { 9, "50", 0.5f }, { 48, "1.001", 0.5000078f }, { 64, "Filter 1 Frequency", 0.25f },
            { 64, "f1 fq", 0.25f }, { 104, "sine", 0.1f }, { 104, "square", 0.7f },
            { 106, "Sync", 0.25f }, { 106, "on", 0.75f }, { 107, "Free", 1.0f }, { 109, "0.6528 Hz", 0.4f },
            { 113, "1", 0.5f }, { 128, "-6", 0.5011872f }, { 32, "parallel", 0.75f },
        };

        forEachLocale ([&] (const char* locale)
        {
            for (auto& c : cases)
            {
                INFO ("locale " << locale << ", index " << c.index << ", text " << c.text);
                CHECK (Zorna::parseZoneParameterText (zone, c.index, c.text));
                CHECK (Zorna::getZoneParameterValue (zone, c.index) == Approx (c.expected).margin (1e-4));
            }
        });

        // "Gli Amt Sen" reads its text as a percentage: 50 is a sense of 0.
        CHECK (zone.glide.sense == 0.0f);
    }
}

TEST_CASE ("Zone parameter edits reach one zone or all and tell the views", "[parameters]")
{
    Zorna processor;
    auto& program = *processor.getCurrentProgramRecord();

    for (int i = 0; i < 4; ++i)
        program.add_zone();

    RecordingView view;
    processor.addView (&view);

    // Reads the zones anew on each call, so one helper serves before and after an edit.
    auto cutoffs = [&]
    {
        std::vector<float> values;
        for (int i = 0; i < 4; ++i)
            values.push_back (program.get_zone (i)->flt1_cut_frq.value);
        return values;
    };

    SECTION ("one zone")
    {
        // The last argument limits the edit to the given zone even in global edit mode. It is
        // false here, and the mode is off, so the edit still stays in zone 2. The other zones keep
        // the initial cutoff of 1.
        processor.setZoneParameter (0, 2, 19, 0.5f, false);
        CHECK (cutoffs() == std::vector<float> { 1.0f, 1.0f, 0.5f, 1.0f });
        REQUIRE (view.zoneChanges.size() == 1);
        CHECK (view.zoneChanges[0].zone == 2);
    }

    SECTION ("global edit mode: every zone, one notification for the given zone")
    {
        processor.setGlobalEditMode (true);
        processor.setZoneParameter (0, 2, 19, 0.5f, false);
        // All four zones change but the views hear once, with the zone that was edited. A view
        // that shows another zone has to take the edit mode into account itself.
        CHECK (cutoffs() == std::vector<float> { 0.5f, 0.5f, 0.5f, 0.5f });
        REQUIRE (view.zoneChanges.size() == 1);
        CHECK (view.zoneChanges[0].zone == 2);

        // With the last argument true the same call reaches zone 2 alone although the mode is
        // still on.
        processor.setZoneParameter (0, 2, 19, 0.25f, true);
        CHECK (cutoffs() == std::vector<float> { 0.5f, 0.5f, 0.25f, 0.5f });
        processor.setGlobalEditMode (false);
    }

    SECTION ("zone -1: every zone, and a destination change announces its amount with 0")
    {
        // One zone starts from a different destination than the others, so the edit has to work on
        // zones that are not alike.
        program.get_zone (1)->amp_env_dest1.set_value (1.5f / 14.0f);
        processor.setZoneParameter (0, -1, 64, 2.5f / 14.0f, false);

        for (int i = 0; i < 4; ++i)
            CHECK (program.get_zone (i)->amp_env_dest1.index == 2);

        // The destination comes first and its amount second, so a view already knows the new
        // polarity when it redraws the amount. The zones may hold different amounts, so no single
        // value could be right for zone -1 and 0 is sent.
        REQUIRE (view.zoneChanges.size() == 2);
        CHECK (view.zoneChanges[0].index == 64);
        CHECK (view.zoneChanges[1].index == 65);
        CHECK (view.zoneChanges[1].zone == -1);
        CHECK (view.zoneChanges[1].value == 0.0f);
    }

    SECTION ("a destination change on one zone announces the new amount")
    {
        // With one zone there is a definite amount to send. An amount of 0 becomes 0.5 + 0 / 2 =
        // 0.5, which is the zero point of the bipolar range.
        processor.setZoneParameter (0, 1, 64, 2.5f / 14.0f, true);
        REQUIRE (view.zoneChanges.size() == 2);
        CHECK (view.zoneChanges[1].index == 65);
        CHECK (view.zoneChanges[1].value == Approx (0.5f));
    }

    SECTION ("typed text goes to one existing zone only")
    {
        CHECK (processor.setZoneParameterText (0, 3, 19, "5512.5"));
        CHECK (cutoffs()[3] == Approx (0.5f));
        REQUIRE (view.zoneChanges.size() == 1);
        // The views are given the parsed value, not the text, so they need no parser of their own.
        CHECK (view.zoneChanges[0].value == Approx (0.5f));

        // Zone 4 is one past the last of the four, and index 12 does not take typed text. Both
        // answer false, and the unchanged count below shows that a refused edit is not announced.
        CHECK (! processor.setZoneParameterText (0, 4, 19, "100"));
        CHECK (! processor.setZoneParameterText (0, 1, 12, "4"));
        CHECK (view.zoneChanges.size() == 1);

        CHECK (processor.getZoneParameterTextAt (0, 3, 19) == "5512 Hz");
        CHECK (processor.getZoneParameterTextAt (0, 4, 19) == "-");
        CHECK (processor.getZoneParameterTextAt (200, 0, 19) == "-");
    }

    SECTION ("cutoff texts do not depend on the host rate")
    {
        // In JUCE this call sets the rate that getSampleRate answers, and prepareToPlay does not
        // do so by itself. Without it the test would not really run at 96 kHz. If the text
        // followed the rate, the top would be half of that, 48000 Hz.
        processor.setRateAndBufferSizeDetails (96000.0, 256);
        processor.prepareToPlay (96000.0, 256);
        CHECK (processor.getZoneParameterTextAt (0, 0, 19) == "22050 Hz");
        processor.releaseResources();
    }

    processor.removeView (&view);
}

//==============================================================================
TEST_CASE ("A host sees the 60 parameters with their names and texts", "[parameters][plugin]")
{
    struct Format { const char* name; juce::File file; };
    const Format formats[] { { "VST3", TestHost::getVst3File() }, { "VST2", TestHost::getVst2File() } };

    // The state after the settings below have been applied; parameters not set there show their
    // fresh values. The position is the parameter index, as in the name table above.
    const std::vector<std::pair<const char*, const char*>> expected {
        { "Mst Vol", "-6.02 dB" }, { "Mst Pan", "C" }, { "Pitch Wheel", "0" }, { "Mod Wheel", "0" },
        { "Max Poly", "1" }, { "Reserved", "-" }, { "Reserved", "-" }, { "Reserved", "-" },
        { "Macro 1", "25%" }, { "Macro 2", "0%" }, { "Macro 3", "0%" }, { "Macro 4", "0%" },
        { "Macro 5", "0%" }, { "Macro 6", "0%" }, { "Macro 7", "0%" }, { "Macro 8", "0%" },
        { "Reserved", "-" }, { "Reserved", "-" }, { "Reserved", "-" }, { "Reserved", "-" },
        { "Reserved", "-" }, { "Reserved", "-" }, { "Reserved", "-" }, { "Reserved", "-" },
        { "Play Mode", "Legato" }, { "Efx Cho", "On" }, { "Efx Cho Dly", "3.2 Ms" }, { "Efx Cho Fdb", "70%" },
        { "Efx Cho Rat", "0.0219 Hz" }, { "Efx Cho Dpt", "100%" }, { "Efx Cho Pha", "0%" },
        { "Efx Dly", "Off" }, { "Efx Dly Tim L", "3.00 Ticks" }, { "Efx Dly Tim R", "3.00 Ticks" },
        { "Efx Dly Fdb L", "50%" }, { "Efx Dly Fdb R", "50%" }, { "Efx Dly Frq", "100%" },
        { "Efx Dly Res", "0%" }, { "Efx Dly Syc L", "Sync" }, { "Efx Dly Syc R", "Sync" },
        { "Efx Rev", "On" }, { "Efx Rev Dam", "0%" }, { "Efx Rev Den", "100%" }, { "Efx Rev Frq", "100%" },
        { "Efx Rev Dec", "50%" }, { "Efx Rev Pre", "0%" }, { "Efx Rev Siz", "100%" }, { "Efx Rev Ear", "50%" },
        { "Efx Dft", "Off" }, { "Efx Dft Pre", "Pre" }, { "Efx Dft Rat", "0.6528 Hz" }, { "Efx Sat", "Off" },
        { "Efx Sat Pre", "Pre" }, { "Efx Sat Amt", "25%" }, { "Efx Bit", "Off" }, { "Efx Bit Pre", "Pre" },
        { "Efx Bit Amt", "12 bits" }, { "Efx Str Rot", "90.00\xc2\xb0" }, { "Efx Rck", "Off" },
        { "Efx Sft Clp", "Off" },
    };

    // Max Poly and the delay switch go to 0, which a host skips unless it was shown
    // the real state.
    const juce::StringArray settings { "0=0.5", "4=0", "8=0.25", "24=0.5", "28=0.05", "31=0", "57=1" };

    for (auto& format : formats)
    {
        // The plug-in is loaded by a separate host process, so the locale is passed in its
        // environment. A setlocale call in this process would not reach it.
        for (const char* locale : { "C", "de_DE.UTF-8" })
        {
            INFO (format.name << " under LC_ALL=" << locale);

            // The plug-in's path comes first, then one --param pair for each setting, and --params
            // last to list the result. A setting is written as index=value.
            juce::StringArray arguments { format.file.getFullPathName() };
            for (auto& s : settings)
                arguments.addArray ({ "--param", s });
            arguments.add ("--params");

            TestHost::RunOptions options;
            options.environment.set ("LC_ALL", locale);
            const auto result = TestHost::run (arguments, options);
            INFO (result.describe());
            // The description is attached before this check, so a host that fails to run shows its
            // details and not just a false condition.
            REQUIRE (result.succeeded());

            const auto lines = result.linesStartingWith ("param: ");
            // A format's wrapper may list further parameters, so more than 60 lines are accepted.
            // Fewer would make the loop read past the end.
            REQUIRE (lines.size() >= 60);

            for (int i = 0; i < 60; ++i)
            {
                const auto& line = lines[i];
                INFO (line);
                CHECK (line.startsWith ("param: " + juce::String (i) + " "));
                CHECK (TestHost::getField (line, "name") == expected[(size_t) i].first);
                CHECK (TestHost::getField (line, "text") == juce::String::fromUTF8 (expected[(size_t) i].second));
            }
        }
    }
}

TEST_CASE ("A host sees each parameter's default, kind and steps", "[parameters][plugin]")
{
    struct Format { const char* name; juce::File file; };
    const Format formats[] { { "VST3", TestHost::getVst3File() }, { "VST2", TestHost::getVst2File() } };

    for (auto& format : formats)
    {
        INFO (format.name);
        // No --param is given, so the listed values are those of an untouched instance and can be
        // compared with the defaults.
        const auto result = TestHost::run ({ format.file.getFullPathName(), "--params" });
        INFO (result.describe());
        REQUIRE (result.succeeded());

        const auto lines = result.linesStartingWith ("param: ");
        REQUIRE (lines.size() >= 60);

        for (int i = 0; i < 60; ++i)
        {
            const auto& line = lines[i];
            INFO (line);
            const bool isSwitch = switchParameters.count (i) > 0;
            const bool isList = i == playModeIndex || i == maxPolyIndex;

            // A fresh instance holds its defaults.
            CHECK (TestHost::getField (line, "default").getFloatValue()
                   == Approx (TestHost::getField (line, "value").getFloatValue()).margin (1.0e-6));
            // The value passes through the plug-in format and is printed and parsed as text, so it
            // is compared with a margin and not for equality.
            CHECK (TestHost::getField (line, "default").getFloatValue()
                   == Approx (HostParameters::defaultValue (i)).margin (1.0e-6));
            CHECK (TestHost::getField (line, "discrete") == (isSwitch || isList ? "yes" : "no"));

            // VST3 knows two-state parameters only by their steps; VST2 hosts are told
            // which are "Off"/"On" switches.
            const bool offOnSwitch = isSwitch && HostParameters::get (i).names == &ParameterNameLists::switches;
            // Being a switch is not enough: those with other names, such as Free and Sync, do not
            // use this list and have to report "no" even in VST2.
            CHECK (TestHost::getField (line, "boolean") == (juce::String (format.name) == "VST2" && offOnSwitch ? "yes" : "no"));

            // Step counts are compared for switches here and for the two lists below. Those of
            // continuous parameters are left open.
            if (isSwitch)
                CHECK (TestHost::getField (line, "steps") == "2");
        }

        CHECK (TestHost::getField (lines[playModeIndex], "steps") == "3");
        CHECK (TestHost::getField (lines[maxPolyIndex], "steps") == "64");
        // Volume and chorus are two defaults that differ from 0, so a wrapper that reports 0 for a
        // default would be noticed here even if the table were wrong too.
        CHECK (TestHost::getField (lines[0], "default") == "1");
        CHECK (TestHost::getField (lines[25], "default") == "1");
    }
}

// The tables of zone and program fields against the records, the XML reader and
// the sanitising pass, and a zone's round trip through the host state.
#include <catch2/catch.hpp>

#include "processor/Zorna.h"
#include "engine/records/ProgramFields.h"
#include "engine/records/ZoneFields.h"
#include "files/ProgramXml.h"
#include "files/ZoneXml.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    /** The field's value as a number (text, ranges and slices have none). */
    double numberOf (const ZoneFields::Field& f, const ZoneSettings& z)
    {
        using Kind = ZoneFields::Kind;

        // Gain and pan rows are stored through intMember too, so three kinds share one read. Text,
        // ranges and cue positions give 0 for any zone, so comparing two zones with this function
        // passes trivially for those rows; a caller that cares about them needs a further check.
        switch (f.kind)
        {
            case Kind::integer:
            case Kind::gain:
            case Kind::pan:         return z.*(f.intMember);
            case Kind::real:        return z.*(f.floatMember);
            case Kind::real64:      return z.*(f.doubleMember);
            // Only the value half is read; the sense part of the pair has to be checked
            // separately.
            case Kind::sensed:      return (z.*(f.sensedMember)).value;
            case Kind::destination: return (z.*(f.destinationMember)).value;
            case Kind::text:
            case Kind::inputRange:
            case Kind::cuePositions:
            default:                return 0.0;
        }
    }

    // Writes the bare member without going through a setter or a clamp, so a test can plant
    // out-of-range values. Whatever the zone keeps derived from the field is left stale. For the
    // integer kinds v must fit in an int and not be NaN, since the cast is undefined otherwise;
    // fractions are cut towards zero.
    void setNumber (const ZoneFields::Field& f, ZoneSettings& z, double v)
    {
        using Kind = ZoneFields::Kind;

        switch (f.kind)
        {
            case Kind::integer:
            case Kind::gain:
            case Kind::pan:         z.*(f.intMember) = (int) v; break;
            case Kind::real:        z.*(f.floatMember) = (float) v; break;
            case Kind::real64:      z.*(f.doubleMember) = v; break;
            case Kind::sensed:      (z.*(f.sensedMember)).value = (float) v; break;
            case Kind::destination: (z.*(f.destinationMember)).value = (float) v; break;
            case Kind::text:
            case Kind::inputRange:
            case Kind::cuePositions:
            default:                break;
        }
    }

    /** Checks every field of the zone against one of the two default columns. */
    void checkDefaults (const Zone& zone, bool asRead)
    {
        using Kind = ZoneFields::Kind;
        // The mutable reference is handed to the row's textMember accessor; the other uses below
        // only read, and nothing is assigned through it.
        auto& z = const_cast<Zone&> (zone);

        for (const auto& f : ZoneFields::all())
        {
            INFO (f.key);
            const double expected = asRead ? f.readerDefault : f.newDefault;

            switch (f.kind)
            {
                case Kind::text:
                    // Both sides become juce::String so that the characters are compared, not the
                    // addresses.
                    CHECK (juce::String::fromUTF8 (f.textMember (z)) == juce::String::fromUTF8 (f.textDefault));
                    break;

                case Kind::integer:
                case Kind::gain:
                case Kind::pan:
                case Kind::real:
                case Kind::real64:
                case Kind::destination:
                    // Float members hold the default rounded to float, so the expected value takes
                    // the same rounding. A default of 0.1, for example, is stored as
                    // 0.100000001..., which does not equal the double 0.1. Integer and real64 rows
                    // are compared unrounded.
                    CHECK (numberOf (f, z) == (f.kind == Kind::real || f.kind == Kind::destination
                                                   ? (double) (float) expected : expected));
                    break;

                case Kind::sensed:
                    // The row's default covers the value alone. The sense has no column of its own
                    // and must be 0 in a new zone and a read one alike.
                    CHECK ((z.*(f.sensedMember)).value == (float) expected);
                    CHECK ((z.*(f.sensedMember)).sense == 0.0f);
                    break;

                case Kind::inputRange:
                {
                    // The two ends of the input range are separate rows. The lowerRange flag tells
                    // which end this row describes, and so which default column of the nested
                    // InputStateFields table applies.
                    const auto& range = z.*(f.rangeMember);

                    for (const auto& r : InputStateFields::all())
                        CHECK (range.*(r.member) == (f.lowerRange ? r.lowerDefault : r.upperDefault));

                    // The controller values form an array that is checked apart from the nested
                    // table: a lower end must sit at the minimum for every controller and an upper
                    // end at the maximum, so the range is fully open.
                    for (int cc : range.midi_cc)
                        CHECK (cc == (f.lowerRange ? InputStateFields::controllerMinimum : InputStateFields::controllerMaximum));
                    break;
                }

                case Kind::cuePositions:
                    for (int pos : z.cue_pos)
                        CHECK (pos == 0);
                    break;
            }
        }

        // These hold for both columns. The index in particular escapes the loop above, because
        // numberOf reads only the value of a destination.
        CHECK (z.mp_gain_linear == 1.0f);
        CHECK (z.mp_pan_position == 0.5f);
        CHECK (z.amp_env_dest1.index == 0);
    }

    // Tells whether the row's minimum and maximum can be tested as they stand. Rows under the
    // fromBuffers and samplePoint rules are left out, and so are the kinds that setNumber cannot
    // write.
    bool hasRange (const ZoneFields::Field& f)
    {
        using Kind = ZoneFields::Kind;
        return f.rule != ZoneFields::Rule::fromBuffers && f.rule != ZoneFields::Rule::samplePoint
            && (f.kind == Kind::integer || f.kind == Kind::gain || f.kind == Kind::pan || f.kind == Kind::real
                || f.kind == Kind::real64 || f.kind == Kind::sensed || f.kind == Kind::destination);
    }
}

TEST_CASE ("Each zone field row holds a new zone's value, the reader default and the range the sanitising pass keeps", "[records]")
{
    SECTION ("a new zone holds the new defaults")
    {
        Zone zone;
        checkDefaults (zone, false);
        CHECK (zone.get_description() == "Untitled | C-4 | 000 127");
    }

    SECTION ("an empty zone element reads as the reader defaults")
    {
        Zone zone;
        // The zone starts with values that differ from the expected ones, so a reader that skipped
        // missing keys would leave "Something" and 99 behind and fail.
        zone.set_name ("Something");
        zone.mp_num_ticks = 99;
        valueTreeToZone (juce::ValueTree ("zone"), zone);
        checkDefaults (zone, true);

        // Files without these keys keep their old sound.
        CHECK (zone.mp_num_ticks == 4);
        // Written out as literals because checkDefaults takes its expectation from the table. If a
        // row's readerDefault were changed and the reader followed it, the check there would still
        // pass, but this one would not.
        CHECK (zone.vel_mod == 1.0f);
        CHECK (zone.glide_auto == 0);
    }

    SECTION ("the writer emits the rows in order and the reader takes back every value")
    {
        Zone source;
        int step = 0;

        // A value inside each range and away from both defaults.
        for (const auto& f : ZoneFields::all())
        {
            if (! hasRange (f))
                continue;

            const double span = f.maximum - f.minimum;
            // The fraction runs from 0.25 to 0.44 and repeats after 20 rows, so neighbouring rows
            // get different fractions. With a range of 0 to 127, the first step gives 31.75 and
            // the next 33.02, which integer rows floor to 31 and 33. The clamp to a million keeps
            // very wide ranges within what setNumber can cast to int.
            double v = f.minimum + span * (0.25 + 0.01 * (step++ % 20));

            if (f.kind == ZoneFields::Kind::integer || f.kind == ZoneFields::Kind::gain || f.kind == ZoneFields::Kind::pan)
                v = std::floor (juce::jlimit (-1.0e6, 1.0e6, v));

            setNumber (f, source, v);
        }

        // setNumber changed only the bare members. Passing each value back through its setter
        // refreshes what is kept beside it, such as the linear gain, the pan position and the
        // destination index; otherwise stale leftovers could differ from what the reader works
        // out, and the byte comparison below would fail.
        source.set_mp_gain (source.mp_gain);
        source.set_mp_pan (source.mp_pan);
        for (auto* d : { &source.amp_env_dest1, &source.amp_env_dest2, &source.mod_env_dest1,
                         &source.mod_env_dest2, &source.mod_lfo1_dest, &source.mod_lfo2_dest })
            d->set_value (d->value);

        const auto tree = zoneToValueTree ("zone", source);
        // Each row must yield exactly one property or one child. The test stops here if the totals
        // differ, as the walk below relies on them.
        REQUIRE (tree.getNumProperties() + tree.getNumChildren() == (int) ZoneFields::all().size());

        // A ValueTree keeps properties and children in separate lists, so each list has its own
        // counter, and order is checked within each list.
        int property = 0, child = 0;

        for (const auto& f : ZoneFields::all())
        {
            INFO (f.key);
            const bool isChild = f.kind == ZoneFields::Kind::sensed || f.kind == ZoneFields::Kind::inputRange
                              || f.kind == ZoneFields::Kind::cuePositions;

            if (isChild)
                CHECK (tree.getChild (child++).getType().toString() == f.key);
            else
                CHECK (tree.getPropertyName (property++).toString() == f.key);
        }

        Zone read;
        valueTreeToZone (tree, read);

        for (const auto& f : ZoneFields::all())
        {
            INFO (f.key);
            CHECK (numberOf (f, read) == numberOf (f, source));
        }

        // Covers what numberOf reports as 0 or leaves out, such as the sense values. It compares
        // raw bytes, so 0.0 and -0.0 count as different and padding counts too. The casts limit it
        // to the ZoneSettings part of each zone.
        CHECK (std::memcmp (static_cast<const ZoneSettings*> (&read), static_cast<const ZoneSettings*> (&source),
                            sizeof (ZoneSettings)) == 0);
    }

    SECTION ("the sanitising pass keeps each field in its row's range")
    {
        for (const auto& f : ZoneFields::all())
        {
            if (! hasRange (f))
                continue;

            INFO (f.key);
            // A new zone for each row keeps one row's planted value from influencing the next,
            // since sanitise works on the whole zone.
            Zone zone;
            const bool isReal = f.kind == ZoneFields::Kind::real || f.kind == ZoneFields::Kind::real64
                             || f.kind == ZoneFields::Kind::sensed || f.kind == ZoneFields::Kind::destination;

            // Rows with a huge maximum skip the upper test: if an integer row reached the top of
            // int, adding 1000 would no longer fit and the cast in setNumber would be undefined.
            if (f.maximum < 1.0e9)
            {
                setNumber (f, zone, f.maximum + 1000.0);
                zone.sanitise();
                CHECK (numberOf (f, zone) == Approx (f.maximum));
            }

            setNumber (f, zone, f.minimum - 1000.0);
            zone.sanitise();
            // Under the positive rule a value that is too low falls back to the new zone's default
            // instead of being raised to the minimum. Approx allows for float members holding a
            // rounded limit.
            CHECK (numberOf (f, zone) == Approx (f.rule == ZoneFields::Rule::positive ? f.newDefault : f.minimum));

            // Only floating-point rows can hold NaN. It compares false with both limits, so a
            // plain clamp may let it through; the pass must replace it, with 0 for a destination
            // and the new default for the rest.
            if (isReal)
            {
                setNumber (f, zone, std::numeric_limits<double>::quiet_NaN());
                zone.sanitise();
                CHECK (numberOf (f, zone) == Approx (f.kind == ZoneFields::Kind::destination ? 0.0 : f.newDefault));
            }
        }
    }
}

TEST_CASE ("Zone parameters spread over the ranges of their fields", "[records][parameters]")
{
    using Z = ZoneSettings;
    // Pairs the index that setZoneParameterValue takes with the member it must change. Renumbering
    // a parameter, or pointing it at another field, fails here.
    const std::pair<int, int Z::*> intSlots[] {
        { 0, &Z::loop_mode }, { 7, &Z::glide_auto }, { 10, &Z::unison_enable }, { 12, &Z::unison_voices },
        { 13, &Z::audio_out }, { 16, &Z::flt1_type }, { 25, &Z::flt1_boost }, { 32, &Z::flt2_mode },
        { 33, &Z::flt2_type }, { 42, &Z::flt2_boost }, { 104, &Z::mod_lfo1_type }, { 106, &Z::mod_lfo1_syn },
        { 116, &Z::mod_lfo2_type }, { 118, &Z::mod_lfo2_syn }, { 134, &Z::efx_chr_enable },
        { 135, &Z::efx_del_enable }, { 136, &Z::efx_rev_enable },
    };

    for (const auto& [index, member] : intSlots)
    {
        INFO ("zone parameter " << index << " " << Zorna::getZoneParameterName (index));
        const auto* row = ZoneFields::find (member);
        REQUIRE (row != nullptr);

        Zone zone;
        // The top is set before the bottom, so the second call must really move the value. Setting
        // 0 alone would also pass for a zone that already started at its minimum.
        Zorna::setZoneParameterValue (zone, index, 1.0f);
        CHECK (zone.*member == (int) row->maximum);
        Zorna::setZoneParameterValue (zone, index, 0.0f);
        CHECK (zone.*member == (int) row->minimum);
    }

    // The detune is a float and cannot sit in the table of int members, so the same two ends are
    // checked by hand.
    const auto* detune = ZoneFields::find (&Z::unison_detune);
    REQUIRE (detune != nullptr);
    Zone zone;
    Zorna::setZoneParameterValue (zone, 11, 1.0f);
    CHECK (zone.unison_detune == (float) detune->maximum);
    Zorna::setZoneParameterValue (zone, 11, 0.0f);
    CHECK (zone.unison_detune == (float) detune->minimum);
}

TEST_CASE ("A zone saved with the host state and restored is the zone that was saved", "[records][files]")
{
    // Both outlive the block below. The source processor is destroyed before the restored one is
    // built, so the result can come only from the saved bytes.
    juce::MemoryBlock state;
    Zone original;

    {
        Zorna source;
        auto& zone = source.getProgramRecord (0)->add_zone();
        REQUIRE (zone.allocate_samples (1, 2000, true));

        // Rounding to steps of 1/32768 lets the samples survive 16-bit storage exactly, which the
        // byte comparison at the end needs. For i = 1, the sine times 16384 is about 818.86,
        // rounds to 819 and becomes 819/32768.
        for (int i = 0; i < 2000; ++i)
            zone.get_channel_data (0)[i] = (float) std::round (std::sin (0.05 * i) * 16384.0) / 32768.0f;   // 16-bit values

        // A new zone's loop end of 0 (no loop set) must come back as 0, not 1.
        zone.set_name ("Sine");
        zone.midi_root_key = 60;
        REQUIRE (zone.loop_end == 0);
        zone.sanitise();
        CHECK (zone.loop_end == 0);

        // Copied after sanitising and before saving, so it holds the same settings and samples
        // that go into the state.
        original.copy_from (zone);
        source.getStateInformation (state);
    }

    Zorna restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    const auto* zone = restored.getProgramRecord (0)->get_zone (0);
    REQUIRE (zone != nullptr);

    for (const auto& f : ZoneFields::all())
    {
        INFO (f.key);
        CHECK (numberOf (f, *zone) == numberOf (f, original));
    }

    CHECK (zone->loop_end == 0);
    CHECK (std::memcmp (static_cast<const ZoneSettings*> (zone), static_cast<const ZoneSettings*> (&original),
                        sizeof (ZoneSettings)) == 0);
    // The length must be right before the comparison below reads 2000 floats from both zones.
    REQUIRE (zone->get_num_samples() == 2000);
    CHECK (std::memcmp (zone->get_channel_data (0), original.get_channel_data (0), 2000 * sizeof (float)) == 0);

    SECTION ("a loop that was set is still kept inside the sample")
    {
        // With 500 samples the last valid index is 499. A start of 900 and an end of 100 come out
        // as 100 and 499: the start is held to 499, and the two are put in ascending order.
        Zone z;
        REQUIRE (z.allocate_samples (1, 500, true));
        z.loop_start = 900;
        z.loop_end = 100;
        z.sanitise();
        CHECK (z.loop_start == 100);
        CHECK (z.loop_end == 499);

        // An end of 0 means no loop, so it stays 0 and the pair is not reordered; the start is
        // still held to 499.
        z.loop_start = 700;
        z.loop_end = 0;
        z.sanitise();
        CHECK (z.loop_start == 499);
        CHECK (z.loop_end == 0);
    }
}

//==============================================================================
namespace
{
    // A program row is read through whichever member pointer is set. The zone count has no member
    // and comes from the program itself, and a text row gives 0.
    double numberOf (const ProgramFields::Field& f, const Program& p)
    {
        if (f.intMember != nullptr)     return p.*(f.intMember);
        if (f.floatMember != nullptr)   return p.*(f.floatMember);
        if (f.kind == ProgramFields::Kind::zoneCount) return p.get_num_zones();
        return 0.0;
    }
}

TEST_CASE ("Each program field row holds a new program's value, the reader default and the range the sanitising pass keeps", "[records]")
{
    SECTION ("a new program holds the new defaults, an empty element reads as the reader defaults")
    {
        Program fresh;
        Program read;
        // A name of its own makes the text check below fail if the reader leaves a missing name
        // untouched.
        read.set_name ("Something");
        read.efx_chr = 0;
        filelimits::LoadBudget budget;
        REQUIRE (valueTreeToProgram (juce::ValueTree ("program"), read, budget).wasOk());

        for (const auto& f : ProgramFields::all())
        {
            INFO (f.key);

            if (f.kind == ProgramFields::Kind::text)
            {
                CHECK (fresh.get_name() == f.textDefault);
                CHECK (read.get_name() == f.textDefault);
                continue;
            }

            // Every row is rounded through float, integer rows included. That does them no harm,
            // since float holds whole numbers exactly up to 16777216.
            CHECK (numberOf (f, fresh) == (double) (float) f.newDefault);
            CHECK (numberOf (f, read) == (double) (float) f.readerDefault);
        }

        CHECK (fresh.version == ProgramSettings::currentVersion);
        // An element with no version reads as 0, not as the current version, which keeps such data
        // distinct from a newly made program.
        CHECK (read.version == 0);
    }

    SECTION ("the writer emits the rows in order, and a round trip keeps every value")
    {
        Program source;
        source.set_name ("Round trip");
        // Two zones give the zone count row a value other than 0, so the reader must rebuild both
        // for the counts to match.
        source.add_zone();
        source.add_zone();
        int step = 0;

        for (const auto& f : ProgramFields::all())
        {
            if (f.rule != ProgramFields::Rule::limit)
                continue;

            // Integer rows are rounded up, so a 0 to 1 switch at 0.3 becomes 1 and not 0. The
            // fraction grows by 0.01 per row without wrapping, and would pass the maximum after 70
            // rows.
            const double v = f.minimum + (f.maximum - f.minimum) * (0.3 + 0.01 * step++);

            if (f.intMember != nullptr)
                source.*(f.intMember) = (int) std::ceil (v);
            else
                source.*(f.floatMember) = (float) v;
        }

        // Set after the loop so that it cannot overwrite them. 0.375 is three eighths, which a
        // float holds exactly.
        source.solo_zone = 1;
        source.zone_selection = 0.375f;

        const auto tree = programToValueTree ("program", source);
        // Program rows are all written as properties, so a single index can match the tree against
        // the table in order.
        REQUIRE (tree.getNumProperties() == (int) ProgramFields::all().size());

        for (int i = 0; i < tree.getNumProperties(); ++i)
            CHECK (tree.getPropertyName (i).toString() == ProgramFields::all()[(size_t) i].key);

        Program read;
        filelimits::LoadBudget budget;
        REQUIRE (valueTreeToProgram (tree, read, budget).wasOk());

        for (const auto& f : ProgramFields::all())
        {
            INFO (f.key);
            CHECK (numberOf (f, read) == numberOf (f, source));
        }

        CHECK (std::memcmp (static_cast<const ProgramSettings*> (&read), static_cast<const ProgramSettings*> (&source),
                            sizeof (ProgramSettings)) == 0);
    }

    SECTION ("the sanitising pass keeps each field in its row's range")
    {
        for (const auto& f : ProgramFields::all())
        {
            if (f.rule != ProgramFields::Rule::limit)
                continue;

            INFO (f.key);
            Program p;

            if (f.intMember != nullptr)
            {
                // The 5 is added after the cast, in int arithmetic, so a limit row's maximum must
                // stay clear of the top of int. Whole numbers need no tolerance, hence the exact
                // comparisons.
                p.*(f.intMember) = (int) f.maximum + 5;
                p.sanitise();
                CHECK (p.*(f.intMember) == (int) f.maximum);
                p.*(f.intMember) = (int) f.minimum - 5;
                p.sanitise();
                CHECK (p.*(f.intMember) == (int) f.minimum);
            }
            else
            {
                p.*(f.floatMember) = (float) f.maximum + 5.0f;
                p.sanitise();
                CHECK (p.*(f.floatMember) == (float) f.maximum);
                // The first pass has already brought p back into range, so it can be reused. NaN
                // must turn into the new default, not into either end of the range.
                p.*(f.floatMember) = std::numeric_limits<float>::quiet_NaN();
                p.sanitise();
                CHECK (p.*(f.floatMember) == (float) f.newDefault);
            }
        }
    }
}

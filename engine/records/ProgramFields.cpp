/*
 * Keeps the settings of a program in one table and walks it for two jobs: filling a record with
 * the values of a new program and forcing a single field into its range. The ProgramSettings
 * constructor zeroes its bytes and then runs applyDefaults, which visits the rows and writes
 * through the member pointer each row carries. sanitise handles one row at a time, so walking the
 * table is left to its caller, who also supplies the zone count. The table is built on the first
 * call of all() and shared from then on, and find searches the same rows by member pointer.
 */
#include "engine/records/ProgramFields.h"
#include "engine/records/FieldTable.h"

#include <cmath>
#include <cstring>

namespace ProgramFields
{
    namespace
    {
        using P = ProgramSettings;

        // The bounds and defaults travel as doubles, which hold a 32-bit int exactly, so the casts
        // back in applyDefaults and sanitise lose nothing.
        Field integer (const char* key, int P::* member, int newDefault, int readerDefault, int lo, int hi,
                       Rule rule = Rule::limit)
        {
            // The braces fill the struct by position: key, kind, rule, the two defaults, then the
            // bounds. Reordering the doubles in Field would shift these values without a compile
            // error.
            Field f { key, Kind::integer, rule, (double) newDefault, (double) readerDefault, (double) lo, (double) hi };
            f.intMember = member;
            return f;
        }

        /** An on/off switch of an effect. */
        Field flag (const char* key, int P::* member, int newDefault, int readerDefault)
        {
            return integer (key, member, newDefault, readerDefault, 0, 1);
        }

        /** A normalised effect setting, 0..1. */
        Field amount (const char* key, float P::* member, float newDefault, float readerDefault,
                      double lo = 0.0, double hi = 1.0)
        {
            // The float default widens to double without loss and applyDefaults narrows it back,
            // so 0.18f reaches the record with the same bits.
            Field f { key, Kind::real, Rule::limit, (double) newDefault, (double) readerDefault, lo, hi };
            f.floatMember = member;
            return f;
        }

        // In flag and amount rows the first number is for a new program and the second for a file
        // lacking the attribute: efx_chr_del starts at 0.18 in a new program but falls back to 0.1
        // for such a file.
        std::vector<Field> makeTable()
        {
            // The numeric columns of this row are unused. Both member pointers stay null, because
            // the passes below reach the name directly as p.name.
            Field name { "name", Kind::text, Rule::derived, 0.0, 0.0, 0.0, 0.0 };
            name.textDefault = "---";

            // Bounded by the zones the program has, not by the row.
            auto selection = amount ("zone_selection", &P::zone_selection, 0.0f, 0.0f, 0.0, 0.0);
            // The 0..0 bounds given above must not reach the limit branch, which would pin the
            // selection to 0. This rule sends sanitise to the check against numZones instead.
            selection.rule = Rule::zoneRange;

            // The 0..0 bounds of the version are not applied either: Rule::keep makes sanitise
            // leave the number as it was read. The num_zones row has no member pointer, so nothing
            // may follow one for it.
            return {
                integer ("version",  &P::version, P::currentVersion, 0, 0, 0, Rule::keep),
                name,
                integer ("solo_zone", &P::solo_zone, -1, -1, -1, Program::maxZones - 1, Rule::zoneIndex),
                { "num_zones", Kind::zoneCount, Rule::derived, 0.0, 0.0, 0.0, (double) Program::maxZones },
                integer ("ply_mode", &P::ply_mode, 2, 2, 0, Program::numPlayModes - 1),
                selection,
                flag   ("efx_dft",              &P::efx_dft, 0, 0),
                flag   ("efx_dft_pre",          &P::efx_dft_pre, 0, 0),
                amount ("efx_dft_frq",          &P::efx_dft_frq, 0.4f, 0.4f),
                flag   ("efx_chr",              &P::efx_chr, 1, 1),
                amount ("efx_chr_del",          &P::efx_chr_del, 0.18f, 0.1f),
                amount ("efx_chr_fdb",          &P::efx_chr_fdb, 0.7f, 0.5f),
                amount ("efx_chr_rat",          &P::efx_chr_rat, 0.05f, 0.1f),
                amount ("efx_chr_dep",          &P::efx_chr_dep, 1.0f, 1.0f),
                amount ("efx_chr_pha",          &P::efx_chr_pha, 0.0f, 0.0f),
                flag   ("efx_del",              &P::efx_del, 1, 1),
                amount ("efx_del_del_l",        &P::efx_del_del_l, 0.75f, 0.5f),
                amount ("efx_del_del_r",        &P::efx_del_del_r, 0.75f, 0.5f),
                amount ("efx_del_fdb_l",        &P::efx_del_fdb_l, 0.5f, 0.5f),
                amount ("efx_del_fdb_r",        &P::efx_del_fdb_r, 0.5f, 0.5f),
                amount ("efx_del_frq",          &P::efx_del_frq, 1.0f, 1.0f),
                amount ("efx_del_res",          &P::efx_del_res, 0.0f, 0.0f),
                flag   ("efx_del_syn_l",        &P::efx_del_syn_l, 1, 0),
                flag   ("efx_del_syn_r",        &P::efx_del_syn_r, 1, 0),
                flag   ("efx_del_cro",          &P::efx_del_cro, 0, 0),
                flag   ("efx_rev",              &P::efx_rev, 1, 1),
                amount ("efx_rev_dam",          &P::efx_rev_dam, 0.0f, 0.0f),
                amount ("efx_rev_dec",          &P::efx_rev_dec, 0.5f, 0.5f),
                amount ("efx_rev_den",          &P::efx_rev_den, 1.0f, 1.0f),
                amount ("efx_rev_ear",          &P::efx_rev_ear, 0.5f, 0.5f),
                amount ("efx_rev_frq",          &P::efx_rev_frq, 1.0f, 1.0f),
                amount ("efx_rev_pre",          &P::efx_rev_pre, 0.0f, 0.0f),
                amount ("efx_rev_siz",          &P::efx_rev_siz, 1.0f, 1.0f),
                flag   ("efx_softsat",          &P::efx_softsat, 0, 0),
                flag   ("efx_softsat_pre",      &P::efx_softsat_pre, 0, 0),
                amount ("efx_softsat_drv",      &P::efx_softsat_drv, 0.25f, 0.25f),
                flag   ("efx_bitsreducer",      &P::efx_bitsreducer, 0, 0),
                flag   ("efx_bitsreducer_pre",  &P::efx_bitsreducer_pre, 0, 0),
                amount ("efx_bitsreducer_bits", &P::efx_bitsreducer_bits, 0.75f, 1.0f),
                amount ("efx_stereo_rotation",  &P::efx_stereo_rotation, 0.0f, 0.0f, -90.0, 90.0),   // degrees
                flag   ("efx_rck",              &P::efx_rck, 0, 0),
                flag   ("efx_softclip",         &P::efx_softclip, 0, 0),
            };
        }
    }

    //==============================================================================
    const std::vector<Field>& all()
    {
        // A function-local static is built once, and C++ makes concurrent first calls wait for it.
        // The vector is const, so row pointers into it stay valid while the program runs.
        static const auto table = fieldtable::withIdentifiers (makeTable());
        return table;
    }

    // The argument's type picks the overload, and each searches its own pointer column. Rows of
    // another kind hold null there, which never equals the pointer to a real member.
    const Field* find (int ProgramSettings::* member)      { return fieldtable::findRow (all(), &Field::intMember, member); }
    const Field* find (float ProgramSettings::* member)    { return fieldtable::findRow (all(), &Field::floatMember, member); }

    // Called from the ProgramSettings constructor, so neither this function nor makeTable may
    // create a ProgramSettings: that would lead straight back here.
    void applyDefaults (ProgramSettings& p) noexcept
    {
        for (const auto& f : all())
        {
            // The kind decides which member pointer is set. Following the other one would go
            // through a null member pointer.
            switch (f.kind)
            {
                case Kind::text:      copyUTF8ToField (p.name, sizeof (p.name), f.textDefault); break;
                case Kind::integer:   p.*(f.intMember) = (int) f.newDefault; break;
                case Kind::real:      p.*(f.floatMember) = (float) f.newDefault; break;
                case Kind::zoneCount:
                default:              break;
            }
        }
    }

    // The kind selects the member and the rule selects the check. The old value is kept for
    // comparison, so a number already in range reports false.
    bool sanitise (const Field& f, ProgramSettings& p, int numZones) noexcept
    {
        switch (f.kind)
        {
            case Kind::text:
                sanitiseTextField (p.name);
                return false;

            case Kind::integer:
            {
                auto& v = p.*(f.intMember);
                const int before = v;

                // A zone index is reset, not limited: with 3 zones a solo_zone of 5 becomes -1,
                // since limiting it to 2 would solo a different zone.
                if (f.rule == Rule::limit)
                    v = juce::jlimit ((int) f.minimum, (int) f.maximum, v);
                else if (f.rule == Rule::zoneIndex && (v < -1 || v >= numZones))
                    v = (int) f.newDefault;

                return v != before;
            }

            case Kind::real:
            {
                // Comparisons with a NaN are false, so jlimit alone would pass one through; hence
                // the separate test below. Infinities are limited as usual, +inf in a 0..1 row
                // giving 1.
                auto& v = p.*(f.floatMember);
                const float before = v;

                // jmax keeps the upper bound at 0 for a program without zones, so 0 stays
                // acceptable there. With 4 zones 3.0 is kept, while 3.5 goes back to the default
                // 0.
                if (f.rule == Rule::zoneRange)
                    v = std::isfinite (v) && v >= 0.0f && v <= (float) juce::jmax (0, numZones - 1) ? v : (float) f.newDefault;
                else
                    v = std::isnan (v) ? (float) f.newDefault : juce::jlimit ((float) f.minimum, (float) f.maximum, v);

                // By the bits: a NaN that became the default is a change.
                return std::memcmp (&v, &before, sizeof (v)) != 0;
            }

            case Kind::zoneCount:
            default:
                return false;
        }
    }
}

//==============================================================================
ProgramSettings::ProgramSettings() noexcept
{
    // Padding too, so that equal settings are equal bytes.
    std::memset (static_cast<void*> (this), 0, sizeof (ProgramSettings));
    // Has to follow the memset, which would wipe the defaults if it came later. A member without a
    // row in the table keeps its zero bytes.
    ProgramFields::applyDefaults (*this);
}

/*
 * Describes a zone's settings as table rows and fills or repairs a ZoneSettings by walking them,
 * so a field's default and range are stated once. Small builder functions make the rows, and the
 * table is built on the first call to all() and shared from then on. Constructing a ZoneSettings
 * zeroes its bytes and then runs applyDefaults over the whole table, while sanitise handles one
 * row per call and leaves the loop to its caller. In both, a row's kind selects which member
 * pointer is used, so a row must fill the pointer that its kind reads. A second, smaller table
 * does the same descriptive job for the plain MIDI limits of an InputState.
 */
#include "engine/records/ZoneFields.h"
#include "engine/records/FieldTable.h"

#include <climits>
#include <cstring>
#include <cmath>
#include <limits>

namespace ZoneFields
{
    namespace
    {
        using Z = ZoneSettings;
        // A double holds every 32-bit int and every float exactly, so these bounds survive the
        // trip into a row and the cast back in sanitise.
        constexpr double intMax = (double) INT_MAX;
        constexpr double floatMax = (double) std::numeric_limits<float>::max();

        // Gain and pan rows come through here too: they differ only in kind, and because they
        // still fill intMember, find() can look them up like plain integers. Call sites are told
        // apart by how many numbers they pass: four mean new default, reader default, low, high;
        // three mean one shared default, low, high. Dropping or adding a number therefore still
        // compiles but shifts the meaning of the rest.
        Field integer (const char* key, int Z::* member, int newDefault, int readerDefault, int lo, int hi,
                       Rule rule = Rule::limit, Kind kind = Kind::integer)
        {
            // Positional initialisation, so the order must match the first seven members of Field.
            // The members left out keep their initialisers, which leaves the other member pointers
            // null.
            Field f { key, kind, rule, (double) newDefault, (double) readerDefault, (double) lo, (double) hi };
            f.intMember = member;
            return f;
        }

        /** An int field whose two defaults agree. */
        Field integer (const char* key, int Z::* member, int value, int lo, int hi)
        {
            // Passing the value twice gives six arguments, which selects the longer overload
            // rather than calling this one again.
            return integer (key, member, value, value, lo, hi);
        }

        // The defaults are floats widened to double, so narrowing them again in applyDefaults
        // gives back the identical float, even for a value such as 1/12 that has no exact binary
        // form.
        Field real (const char* key, float Z::* member, float newDefault, float readerDefault, double lo, double hi,
                    Rule rule = Rule::limit)
        {
            Field f { key, Kind::real, rule, (double) newDefault, (double) readerDefault, lo, hi };
            f.floatMember = member;
            return f;
        }

        // Nothing passes through float here, so the view and selection fractions keep full double
        // precision.
        Field real64 (const char* key, double Z::* member, double value, double lo, double hi)
        {
            Field f { key, Kind::real64, Rule::limit, value, value, lo, hi };
            f.doubleMember = member;
            return f;
        }

        /** A normalised value with its sense; both defaults agree. */
        Field sensed (const char* key, SensedValue Z::* member, float value)
        {
            Field f { key, Kind::sensed, Rule::limit, (double) value, (double) value, 0.0, 1.0 };
            f.sensedMember = member;
            return f;
        }

        /** A destination starts (and reads) as "none": value 1/28, index 0. */
        Field destination (const char* key, ModDestination Z::* member)
        {
            // Divided in float and then widened, so the later cast to float returns exactly this
            // quotient.
            const double none = (double) (1.0f / 28.0f);
            Field f { key, Kind::destination, Rule::derived, none, none, 0.0, 1.0 };
            f.destinationMember = member;
            return f;
        }

        // The four zeros are placeholders: defaults come from InputState::lower() or upper(),
        // chosen by the flag, and limiting is done by InputState::sanitise().
        Field range (const char* key, InputState Z::* member, bool lower)
        {
            Field f { key, Kind::inputRange, Rule::derived, 0.0, 0.0, 0.0, 0.0 };
            f.rangeMember = member;
            f.lowerRange = lower;
            return f;
        }

        // The field is reached through a function because an array's length is part of a member
        // pointer's type, so one pointer type could not serve arrays of different lengths. The
        // lambdas in the table capture nothing, which is what lets them convert to this plain
        // function pointer.
        Field text (const char* key, char* (*member) (Z&), size_t size, const char* value)
        {
            Field f { key, Kind::text, Rule::derived, 0.0, 0.0, 0.0, 0.0 };
            f.textMember = member;
            f.textSize = size;
            f.textDefault = value;
            return f;
        }

        // Rows leave here with empty ids; all() passes them through fieldtable::withIdentifiers
        // before anyone sees them.
        std::vector<Field> makeTable()
        {
            // Reading a row: mp_num_ticks has 0, 4, 0, INT_MAX, so a new zone gets 0, a file
            // without the key gives 4, and negatives are raised to 0. midi_root_key has 48, 0,
            // 119, so both defaults are 48. Equal bounds pin a field, as with pitch_mode, where
            // any value ends at 0. The cue_pos row is written out by hand and has no member
            // pointer, since applyDefaults reaches that array by name.
            return {
                text ("name", [] (Z& z) { return z.name; }, sizeof (Z::name), "Untitled"),
                text ("path", [] (Z& z) { return z.path; }, sizeof (Z::path), ""),
                integer ("num_channels",      &Z::num_channels, 0, 0, 0, Zone::maxChannels, Rule::fromBuffers),
                integer ("num_samples",       &Z::num_samples, 0, 0, 0, Zone::maxFrames, Rule::fromBuffers),
                integer ("sample_rate",       &Z::sample_rate, 44100, 44100, 1, 1536000, Rule::positive),
                integer ("mp_num_ticks",      &Z::mp_num_ticks, 0, 4, 0, INT_MAX),
                integer ("mp_synchro",        &Z::mp_synchro, 0, 0, 1),
                integer ("mp_gain",           &Z::mp_gain, 0, 0, -96, 96, Rule::limit, Kind::gain),
                integer ("mp_pan",            &Z::mp_pan, 0, 0, -100, 100, Rule::limit, Kind::pan),
                integer ("loop_mode",         &Z::loop_mode, 0, 0, Zone::numLoopModes - 1),
                integer ("loop_start",        &Z::loop_start, 0, 0, 0, INT_MAX, Rule::samplePoint),
                integer ("loop_end",          &Z::loop_end, 0, 0, 0, INT_MAX, Rule::samplePoint),
                real    ("loop_crossfade_len", &Z::loop_crossfade_len, 1.0f, 1.0f, 0.0, 1.0),
                range   ("lo_input_range",    &Z::lo_input_range, true),
                range   ("hi_input_range",    &Z::hi_input_range, false),
                integer ("midi_trigger",      &Z::midi_trigger, 0, 0, 1),
                integer ("midi_root_key",     &Z::midi_root_key, 48, 0, 119),
                integer ("midi_fine_tune",    &Z::midi_fine_tune, 0, -50, 50),
                integer ("midi_coarse_tune",  &Z::midi_coarse_tune, 0, -36, 36),
                integer ("midi_keycents",     &Z::midi_keycents, 100, 0, 1200),
                integer ("audio_out",         &Z::audio_out, 0, 0, Zone::numOutputs - 1),
                integer ("cue_stop",          &Z::cue_stop, 1, 0, 1),
                integer ("cue_white",         &Z::cue_white, 0, 0, 1),
                { "cue_pos", Kind::cuePositions, Rule::samplePoint, 0.0, 0.0, 0.0, intMax },
                integer ("num_cues",          &Z::num_cues, 0, 0, Zone::maxCues),
                integer ("res_group",         &Z::res_group, 0, 0, 999),
                integer ("res_offby",         &Z::res_offby, 0, 0, 999),
                real64  ("view_offset",       &Z::view_offset, 0.0, 0.0, 1.0),
                real64  ("view_length",       &Z::view_length, 1.0, 0.0, 1.0),
                real64  ("select_offset",     &Z::select_offset, 0.0, 0.0, 1.0),
                real64  ("select_length",     &Z::select_length, 0.0, 0.0, 1.0),
                integer ("select_mode",       &Z::select_mode, 0, 0, 2),
                // Only pitch mode 0 is defined; the voice has no playback for any other.
                integer ("pitch_mode",        &Z::pitch_mode, 0, 0, 0),
                real    ("sys_pit_rng",       &Z::sys_pit_rng, 1.0f / 12.0f, 1.0f / 12.0f, 0.0, 1.0),
                real    ("stretch_factor",    &Z::stretch_factor, 1.0f, 1.0f, 0.0, floatMax, Rule::positive),
                real    ("vel_mod",           &Z::vel_mod, 0.0f, 1.0f, 0.0, 1.0),
                real    ("vel_amp",           &Z::vel_amp, 1.0f, 1.0f, 0.0, 1.0),
                integer ("glide_auto",        &Z::glide_auto, 1, 0, 0, 1),
                sensed  ("glide",             &Z::glide, 0.0f),
                integer ("unison_enable",     &Z::unison_enable, 0, 0, 1),
                integer ("unison_voices",     &Z::unison_voices, 4, 2, 8),
                real    ("unison_detune",     &Z::unison_detune, 60.0f, 60.0f, 10.0, 200.0),
                integer ("flt1_type",         &Z::flt1_type, 0, 0, 6),
                real    ("flt1_kbd_trk",      &Z::flt1_kbd_trk, 0.0f, 0.0f, 0.0, 1.0),
                real    ("flt1_vel_trk",      &Z::flt1_vel_trk, 0.0f, 0.0f, 0.0, 1.0),
                sensed  ("flt1_cut_frq",      &Z::flt1_cut_frq, 1.0f),
                sensed  ("flt1_res_amt",      &Z::flt1_res_amt, 0.0f),
                sensed  ("flt1_drv_amt",      &Z::flt1_drv_amt, 0.0f),
                integer ("flt1_boost",        &Z::flt1_boost, 1, 0, 1),
                integer ("flt2_mode",         &Z::flt2_mode, 0, 0, 1),
                integer ("flt2_type",         &Z::flt2_type, 0, 0, 6),
                real    ("flt2_kbd_trk",      &Z::flt2_kbd_trk, 0.0f, 0.0f, 0.0, 1.0),
                real    ("flt2_vel_trk",      &Z::flt2_vel_trk, 0.0f, 0.0f, 0.0, 1.0),
                sensed  ("flt2_cut_frq",      &Z::flt2_cut_frq, 1.0f),
                sensed  ("flt2_res_amt",      &Z::flt2_res_amt, 0.0f),
                sensed  ("flt2_drv_amt",      &Z::flt2_drv_amt, 0.0f),
                integer ("flt2_boost",        &Z::flt2_boost, 1, 0, 1),
                sensed  ("amp_env_att",       &Z::amp_env_att, 0.0f),
                sensed  ("amp_env_att_shp",   &Z::amp_env_att_shp, 0.5f),
                sensed  ("amp_env_dec",       &Z::amp_env_dec, 0.5f),
                sensed  ("amp_env_dec_shp",   &Z::amp_env_dec_shp, 0.5f),
                sensed  ("amp_env_sus",       &Z::amp_env_sus, 1.0f),
                sensed  ("amp_env_rel",       &Z::amp_env_rel, 0.2f),
                sensed  ("amp_env_rel_shp",   &Z::amp_env_rel_shp, 0.5f),
                sensed  ("amp_env_amt",       &Z::amp_env_amt, 1.0f),
                destination ("amp_env_dest1", &Z::amp_env_dest1),
                sensed  ("amp_env_dest1amt",  &Z::amp_env_dest1amt, 0.0f),
                destination ("amp_env_dest2", &Z::amp_env_dest2),
                sensed  ("amp_env_dest2amt",  &Z::amp_env_dest2amt, 0.0f),
                sensed  ("mod_env_att",       &Z::mod_env_att, 0.0f),
                sensed  ("mod_env_att_shp",   &Z::mod_env_att_shp, 0.5f),
                sensed  ("mod_env_dec",       &Z::mod_env_dec, 0.5f),
                sensed  ("mod_env_dec_shp",   &Z::mod_env_dec_shp, 0.5f),
                sensed  ("mod_env_sus",       &Z::mod_env_sus, 0.5f),
                sensed  ("mod_env_rel",       &Z::mod_env_rel, 0.1f),
                sensed  ("mod_env_rel_shp",   &Z::mod_env_rel_shp, 0.5f),
                sensed  ("mod_env_amt",       &Z::mod_env_amt, 1.0f),
                destination ("mod_env_dest1", &Z::mod_env_dest1),
                sensed  ("mod_env_dest1amt",  &Z::mod_env_dest1amt, 0.0f),
                destination ("mod_env_dest2", &Z::mod_env_dest2),
                sensed  ("mod_env_dest2amt",  &Z::mod_env_dest2amt, 0.0f),
                integer ("mod_lfo1_type",     &Z::mod_lfo1_type, 0, 0, 4),
                destination ("mod_lfo1_dest", &Z::mod_lfo1_dest),
                integer ("mod_lfo1_syn",      &Z::mod_lfo1_syn, 0, 0, 1),
                sensed  ("mod_lfo1_del",      &Z::mod_lfo1_del, 0.0f),
                sensed  ("mod_lfo1_phs",      &Z::mod_lfo1_phs, 1.0f),
                sensed  ("mod_lfo1_rat",      &Z::mod_lfo1_rat, 0.7f),
                sensed  ("mod_lfo1_amt",      &Z::mod_lfo1_amt, 0.0f),
                integer ("mod_lfo2_type",     &Z::mod_lfo2_type, 0, 0, 4),
                destination ("mod_lfo2_dest", &Z::mod_lfo2_dest),
                integer ("mod_lfo2_syn",      &Z::mod_lfo2_syn, 0, 0, 1),
                sensed  ("mod_lfo2_del",      &Z::mod_lfo2_del, 0.0f),
                sensed  ("mod_lfo2_phs",      &Z::mod_lfo2_phs, 1.0f),
                sensed  ("mod_lfo2_rat",      &Z::mod_lfo2_rat, 0.7f),
                sensed  ("mod_lfo2_amt",      &Z::mod_lfo2_amt, 0.0f),
                sensed  ("efx_chr_lev",       &Z::efx_chr_lev, 0.0f),
                sensed  ("efx_del_lev",       &Z::efx_del_lev, 0.0f),
                sensed  ("efx_rev_lev",       &Z::efx_rev_lev, 0.0f),
                integer ("efx_chr_enable",    &Z::efx_chr_enable, 1, 0, 1),
                integer ("efx_del_enable",    &Z::efx_del_enable, 1, 0, 1),
                integer ("efx_rev_enable",    &Z::efx_rev_enable, 1, 0, 1),
            };
        }

        // Shared by the float and double rows. The invalid cases must be replaced before the final
        // limiting, which cannot catch them all.
        template <typename Float>
        void limitReal (Float& v, const Field& f) noexcept
        {
            // Needed because the minimum of such a row can be 0, which limiting alone would let
            // through. With stretch_factor, 0, -2, NaN and infinity all become 1, while 0.5 is
            // kept.
            if (f.rule == Rule::positive)
            {
                if (! std::isfinite (v) || v <= (Float) 0)
                    v = (Float) f.newDefault;
            }
            else if (std::isnan (v))
            {
                // A NaN fails every comparison, so jlimit would hand it back unchanged.
                v = (Float) f.newDefault;
            }

            // Under Rule::limit an infinity is caught here and lands on a bound, not on the
            // default: vel_mod at +infinity becomes 1, although its new default is 0.
            v = juce::jlimit ((Float) f.minimum, (Float) f.maximum, v);
        }
    }

    //==============================================================================
    const std::vector<Field>& all()
    {
        // A function-local static is built on first use, with thread-safe initialisation, so code
        // running during static start-up can call this too. The vector is const and never rebuilt,
        // so pointers to its rows stay valid.
        static const auto table = fieldtable::withIdentifiers (makeTable());
        return table;
    }

    // Only int and float members can be looked up; sensed, destination, double and text rows are
    // reached by walking all().
    const Field* find (int ZoneSettings::* member)      { return fieldtable::findRow (all(), &Field::intMember, member); }
    const Field* find (float ZoneSettings::* member)    { return fieldtable::findRow (all(), &Field::floatMember, member); }

    // Writes only members that have a row, plus whatever the setters update alongside. A member
    // without a row keeps its previous contents, which in the constructor means zero bytes.
    void applyDefaults (ZoneSettings& z) noexcept
    {
        for (const auto& f : all())
        {
            // There is no default label, so a compiler can warn when a new Kind is added without a
            // case here.
            switch (f.kind)
            {
                case Kind::text:         copyUTF8ToField (f.textMember (z), f.textSize, f.textDefault); break;
                case Kind::integer:      z.*(f.intMember) = (int) f.newDefault; break;
                // Assigning mp_gain directly would leave the linear gain derived from it stale.
                case Kind::gain:         z.set_mp_gain ((int) f.newDefault); break;
                case Kind::pan:          z.set_mp_pan ((int) f.newDefault); break;
                case Kind::real:         z.*(f.floatMember) = (float) f.newDefault; break;
                case Kind::real64:       z.*(f.doubleMember) = f.newDefault; break;
                case Kind::sensed:       z.*(f.sensedMember) = { (float) f.newDefault, 0.0f }; break;
                case Kind::destination:  (z.*(f.destinationMember)).set_value ((float) f.newDefault); break;
                case Kind::inputRange:   z.*(f.rangeMember) = f.lowerRange ? InputState::lower() : InputState::upper(); break;
                case Kind::cuePositions: std::fill (std::begin (z.cue_pos), std::end (z.cue_pos), (int) f.newDefault); break;
            }
        }
    }

    bool sanitise (const Field& f, ZoneSettings& z) noexcept
    {
        // For these rows false means "not examined", not "in range": a negative loop_start, for
        // example, leaves here untouched.
        if (f.rule == Rule::fromBuffers || f.rule == Rule::samplePoint)
            return false;

        // By the bits: a NaN that became a default is a change.
        const auto changed = [] (const auto& before, const auto& after)
        {
            // Comparing bytes also lets one helper serve floats, doubles and a whole InputState
            // without needing an equality operator. The parameters are references, but sizeof
            // gives the size of the object referred to.
            return std::memcmp (&before, &after, sizeof (before)) != 0;
        };

        switch (f.kind)
        {
            case Kind::text:
            {
                // Kept NUL-terminated, malformed sequences dropped; good text stays byte for byte.
                char copy[sizeof (ZoneSettings::path)];
                // The field is rewritten from a separate copy, so source and destination never
                // overlap. The jmin keeps the copy within the local buffer, whose length is that
                // of path.
                auto* field = f.textMember (z);
                const auto size = juce::jmin (f.textSize, sizeof (copy));
                std::memcpy (copy, field, size);
                // Must come before the copy back: a field filled to its last byte has no
                // terminator, and reading it as a string would run past the end. Such a field
                // gives up its final byte.
                copy[size - 1] = 0;
                copyUTF8ToField (field, size, copy);
                return false;
            }

            case Kind::integer:
            {
                auto& v = z.*(f.intMember);
                const int before = v;

                // Comes before the limiting, which would otherwise turn a bad rate into the
                // minimum. With sample_rate, 0 or -5 becomes 44100 rather than 1, while 2000000
                // passes this test and is then cut to 1536000.
                if (f.rule == Rule::positive && v <= 0)
                    v = (int) f.newDefault;

                v = juce::jlimit ((int) f.minimum, (int) f.maximum, v);
                return v != before;
            }

            case Kind::gain:
            {
                // The row's -96..96 is not consulted here: the value is handed back to its own
                // setter, which also refreshes the linear gain. Editing the row's range therefore
                // does not change what this case accepts.
                const int before = z.mp_gain;
                z.set_mp_gain (z.mp_gain);
                return z.mp_gain != before;
            }

            case Kind::pan:
            {
                // As with gain, the setter decides the outcome and the row's limits play no part.
                const int before = z.mp_pan;
                z.set_mp_pan (z.mp_pan);
                return z.mp_pan != before;
            }

            case Kind::real:
            {
                // A copy, not a reference, because limitReal overwrites the member in place.
                const float before = z.*(f.floatMember);
                limitReal (z.*(f.floatMember), f);
                return changed (before, z.*(f.floatMember));
            }

            case Kind::real64:
            {
                const double before = z.*(f.doubleMember);
                limitReal (z.*(f.doubleMember), f);
                return changed (before, z.*(f.doubleMember));
            }

            case Kind::sensed:
            {
                // The two halves are repaired independently, and only value uses the row's
                // numbers. For flt1_cut_frq, a NaN value with a sense of 3 becomes value 1 and
                // sense 1; a NaN sense becomes 0.
                auto& v = z.*(f.sensedMember);
                const auto before = v;
                v.value = std::isnan (v.value) ? (float) f.newDefault : juce::jlimit ((float) f.minimum, (float) f.maximum, v.value);
                v.sense = std::isnan (v.sense) ? 0.0f : juce::jlimit (-1.0f, 1.0f, v.sense);
                return changed (before.value, v.value) || changed (before.sense, v.sense);
            }

            case Kind::destination:
            {
                // Setting the value to itself looks redundant, but it makes the index and flags
                // follow the value again. Only the value is compared, so a repair to the index or
                // flags alone still returns false.
                auto& d = z.*(f.destinationMember);
                const float before = d.value;
                d.set_value (d.value);
                return changed (before, d.value);
            }

            case Kind::inputRange:
            {
                // The whole InputState is compared, so a change to any one of its limits counts as
                // a change to the row.
                auto& range = z.*(f.rangeMember);
                const auto before = range;
                range.sanitise();
                return changed (before, range);
            }

            // The cue_pos row carries Rule::samplePoint and has already returned at the top of the
            // function, so it does not get this far.
            case Kind::cuePositions:
            default:
                return false;
        }
    }
}

//==============================================================================
namespace InputStateFields
{
    const std::vector<Field>& all()
    {
        // The lambda is called on the spot, so the ids can be filled in before the table becomes
        // const.
        static const std::vector<Field> table = []
        {
            // The numbers are lower default, upper default, minimum, maximum. In each row the
            // lower default equals the minimum and the upper default the maximum, so a new pair of
            // limits admits the full range.
            std::vector<Field> t {
                { "midi_key",     &InputState::midi_key,      0,   119,     0,  119 },
                { "midi_vel",     &InputState::midi_vel,      0,   127,     0,  127 },
                { "midi_bend",    &InputState::midi_bend, -8192,  8192, -8192, 8192 },
                { "midi_chanaft", &InputState::midi_chanaft,  0,   127,     0,  127 },
                { "midi_polyaft", &InputState::midi_polyaft,  0,   127,     0,  127 },
            };

            // Done once here, so readers and writers can use the ids without building an
            // Identifier from the key each time.
            for (auto& f : t)
                f.id = f.key;

            return t;
        }();

        return table;
    }
}

//==============================================================================
ZoneSettings::ZoneSettings() noexcept
{
    // Padding too, so that equal settings are equal bytes.
    std::memset (static_cast<void*> (this), 0, sizeof (ZoneSettings));
    // Must follow the memset, which would wipe the defaults if it ran second. The memset also
    // clears anything member initialisers had set, so a new setting with a non-zero start needs a
    // row in the table. Clearing the object this way also requires ZoneSettings to stay plain
    // data, with no strings, containers or virtual functions.
    ZoneFields::applyDefaults (*this);
}

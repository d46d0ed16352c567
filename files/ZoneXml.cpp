#include "files/ZoneXml.h"
#include "files/ProgramXml.h"
#include "files/XmlValues.h"

namespace
{
    enum class Kind { integer, gain, pan, real, real64, sensed, destination, lowerRange, upperRange, cuePositions };

    /** One item of the zone element, in written order. */
    struct ZoneItem
    {
        juce::Identifier key;   // made once: a load reads every key of every zone
        Kind kind;
        int ZoneSettings::* intField = nullptr;
        float ZoneSettings::* realField = nullptr;
        double ZoneSettings::* real64Field = nullptr;
        SensedValue ZoneSettings::* sensedField = nullptr;
        ModDestination ZoneSettings::* destinationField = nullptr;
        InputState ZoneSettings::* rangeField = nullptr;
        double readerDefault = 0.0;
    };

    ZoneItem item (const char* key, int ZoneSettings::* f, int def, Kind kind = Kind::integer)
    {
        ZoneItem i { key, kind };
        i.intField = f;
        i.readerDefault = def;
        return i;
    }

    ZoneItem item (const char* key, float ZoneSettings::* f, float def)
    {
        ZoneItem i { key, Kind::real };
        i.realField = f;
        i.readerDefault = def;
        return i;
    }

    ZoneItem item (const char* key, double ZoneSettings::* f, double def)
    {
        ZoneItem i { key, Kind::real64 };
        i.real64Field = f;
        i.readerDefault = def;
        return i;
    }

    ZoneItem item (const char* key, SensedValue ZoneSettings::* f, float def)
    {
        ZoneItem i { key, Kind::sensed };
        i.sensedField = f;
        i.readerDefault = def;
        return i;
    }

    ZoneItem destination (const char* key, ModDestination ZoneSettings::* f)
    {
        ZoneItem i { key, Kind::destination };
        i.destinationField = f;
        i.readerDefault = 1.0f / 28.0f;
        return i;
    }

    ZoneItem range (const char* key, InputState ZoneSettings::* f, bool lower)
    {
        ZoneItem i { key, lower ? Kind::lowerRange : Kind::upperRange };
        i.rangeField = f;
        return i;
    }

    ZoneItem cuePositions()
    {
        return { "cue_pos", Kind::cuePositions };
    }

    using Z = ZoneSettings;

    // Everything after name and path, in the order the writer emits it.
    const std::vector<ZoneItem>& zoneItems()
    {
        static const std::vector<ZoneItem> items {
            item ("num_channels",       &Z::num_channels, 0),
            item ("num_samples",        &Z::num_samples, 0),
            item ("sample_rate",        &Z::sample_rate, 44100),
            item ("mp_num_ticks",       &Z::mp_num_ticks, 4),
            item ("mp_synchro",         &Z::mp_synchro, 0),
            item ("mp_gain",            &Z::mp_gain, 0, Kind::gain),
            item ("mp_pan",             &Z::mp_pan, 0, Kind::pan),
            item ("loop_mode",          &Z::loop_mode, 0),
            item ("loop_start",         &Z::loop_start, 0),
            item ("loop_end",           &Z::loop_end, 0),
            item ("loop_crossfade_len", &Z::loop_crossfade_len, 1.0f),
            range ("lo_input_range",    &Z::lo_input_range, true),
            range ("hi_input_range",    &Z::hi_input_range, false),
            item ("midi_trigger",       &Z::midi_trigger, 0),
            item ("midi_root_key",      &Z::midi_root_key, 48),
            item ("midi_fine_tune",     &Z::midi_fine_tune, 0),
            item ("midi_coarse_tune",   &Z::midi_coarse_tune, 0),
            item ("midi_keycents",      &Z::midi_keycents, 100),
            item ("audio_out",          &Z::audio_out, 0),
            item ("cue_stop",           &Z::cue_stop, 1),
            item ("cue_white",          &Z::cue_white, 0),
            cuePositions(),
            item ("num_cues",           &Z::num_cues, 0),
            item ("res_group",          &Z::res_group, 0),
            item ("res_offby",          &Z::res_offby, 0),
            item ("view_offset",        &Z::view_offset, 0.0),
            item ("view_length",        &Z::view_length, 1.0),
            item ("select_offset",      &Z::select_offset, 0.0),
            item ("select_length",      &Z::select_length, 0.0),
            item ("select_mode",        &Z::select_mode, 0),
            item ("pitch_mode",         &Z::pitch_mode, 0),
            item ("sys_pit_rng",        &Z::sys_pit_rng, 1.0f / 12.0f),
            item ("stretch_factor",     &Z::stretch_factor, 1.0f),
            item ("vel_mod",            &Z::vel_mod, 1.0f),
            item ("vel_amp",            &Z::vel_amp, 1.0f),
            item ("glide_auto",         &Z::glide_auto, 0),
            item ("glide",              &Z::glide, 0.0f),
            item ("unison_enable",      &Z::unison_enable, 0),
            item ("unison_voices",      &Z::unison_voices, 4),
            item ("unison_detune",      &Z::unison_detune, 60.0f),
            item ("flt1_type",          &Z::flt1_type, 0),
            item ("flt1_kbd_trk",       &Z::flt1_kbd_trk, 0.0f),
            item ("flt1_vel_trk",       &Z::flt1_vel_trk, 0.0f),
            item ("flt1_cut_frq",       &Z::flt1_cut_frq, 1.0f),
            item ("flt1_res_amt",       &Z::flt1_res_amt, 0.0f),
            item ("flt1_drv_amt",       &Z::flt1_drv_amt, 0.0f),
            item ("flt1_boost",         &Z::flt1_boost, 1),
            item ("flt2_mode",          &Z::flt2_mode, 0),
            item ("flt2_type",          &Z::flt2_type, 0),
            item ("flt2_kbd_trk",       &Z::flt2_kbd_trk, 0.0f),
            item ("flt2_vel_trk",       &Z::flt2_vel_trk, 0.0f),
            item ("flt2_cut_frq",       &Z::flt2_cut_frq, 1.0f),
            item ("flt2_res_amt",       &Z::flt2_res_amt, 0.0f),
            item ("flt2_drv_amt",       &Z::flt2_drv_amt, 0.0f),
            item ("flt2_boost",         &Z::flt2_boost, 1),
            item ("amp_env_att",        &Z::amp_env_att, 0.0f),
            item ("amp_env_att_shp",    &Z::amp_env_att_shp, 0.5f),
            item ("amp_env_dec",        &Z::amp_env_dec, 0.5f),
            item ("amp_env_dec_shp",    &Z::amp_env_dec_shp, 0.5f),
            item ("amp_env_sus",        &Z::amp_env_sus, 1.0f),
            item ("amp_env_rel",        &Z::amp_env_rel, 0.2f),
            item ("amp_env_rel_shp",    &Z::amp_env_rel_shp, 0.5f),
            item ("amp_env_amt",        &Z::amp_env_amt, 1.0f),
            destination ("amp_env_dest1", &Z::amp_env_dest1),
            item ("amp_env_dest1amt",   &Z::amp_env_dest1amt, 0.0f),
            destination ("amp_env_dest2", &Z::amp_env_dest2),
            item ("amp_env_dest2amt",   &Z::amp_env_dest2amt, 0.0f),
            item ("mod_env_att",        &Z::mod_env_att, 0.0f),
            item ("mod_env_att_shp",    &Z::mod_env_att_shp, 0.5f),
            item ("mod_env_dec",        &Z::mod_env_dec, 0.5f),
            item ("mod_env_dec_shp",    &Z::mod_env_dec_shp, 0.5f),
            item ("mod_env_sus",        &Z::mod_env_sus, 0.5f),
            item ("mod_env_rel",        &Z::mod_env_rel, 0.1f),
            item ("mod_env_rel_shp",    &Z::mod_env_rel_shp, 0.5f),
            item ("mod_env_amt",        &Z::mod_env_amt, 1.0f),
            destination ("mod_env_dest1", &Z::mod_env_dest1),
            item ("mod_env_dest1amt",   &Z::mod_env_dest1amt, 0.0f),
            destination ("mod_env_dest2", &Z::mod_env_dest2),
            item ("mod_env_dest2amt",   &Z::mod_env_dest2amt, 0.0f),
            item ("mod_lfo1_type",      &Z::mod_lfo1_type, 0),
            destination ("mod_lfo1_dest", &Z::mod_lfo1_dest),
            item ("mod_lfo1_syn",       &Z::mod_lfo1_syn, 0),
            item ("mod_lfo1_del",       &Z::mod_lfo1_del, 0.0f),
            item ("mod_lfo1_phs",       &Z::mod_lfo1_phs, 1.0f),
            item ("mod_lfo1_rat",       &Z::mod_lfo1_rat, 0.7f),
            item ("mod_lfo1_amt",       &Z::mod_lfo1_amt, 0.0f),
            item ("mod_lfo2_type",      &Z::mod_lfo2_type, 0),
            destination ("mod_lfo2_dest", &Z::mod_lfo2_dest),
            item ("mod_lfo2_syn",       &Z::mod_lfo2_syn, 0),
            item ("mod_lfo2_del",       &Z::mod_lfo2_del, 0.0f),
            item ("mod_lfo2_phs",       &Z::mod_lfo2_phs, 1.0f),
            item ("mod_lfo2_rat",       &Z::mod_lfo2_rat, 0.7f),
            item ("mod_lfo2_amt",       &Z::mod_lfo2_amt, 0.0f),
            item ("efx_chr_lev",        &Z::efx_chr_lev, 0.0f),
            item ("efx_del_lev",        &Z::efx_del_lev, 0.0f),
            item ("efx_rev_lev",        &Z::efx_rev_lev, 0.0f),
            item ("efx_chr_enable",     &Z::efx_chr_enable, 1),
            item ("efx_del_enable",     &Z::efx_del_enable, 1),
            item ("efx_rev_enable",     &Z::efx_rev_enable, 1),
        };

        return items;
    }

    const juce::Identifier& arrayEntryName (int index)
    {
        static const auto names = []
        {
            std::vector<juce::Identifier> ids;

            for (int i = 0; i < 128; ++i)
                ids.emplace_back ("val" + juce::String (i));

            return ids;
        }();

        return names[(size_t) index];
    }

    juce::String textOf (const char* field, size_t size)
    {
        return juce::String::fromUTF8 (field, (int) strnlen (field, size));
    }
}

//==============================================================================
juce::ValueTree intArrayToValueTree (const juce::String& type, const int (&values)[128])
{
    juce::ValueTree tree (type);

    for (int i = 0; i < 128; ++i)
        tree.setProperty (arrayEntryName (i), values[i], nullptr);

    return tree;
}

void valueTreeToIntArray (const juce::ValueTree& tree, int (&values)[128], int defaultValue)
{
    const int n = tree.getNumProperties();

    if (! tree.isValid() || n == 0 || n > 128)
        return;

    for (int i = 0; i < n; ++i)
        values[i] = xmlvalue::readInt (tree, arrayEntryName (i), defaultValue);
}

//==============================================================================
juce::ValueTree inputStateToValueTree (const juce::String& type, const InputState& state)
{
    juce::ValueTree tree (type);
    tree.setProperty ("midi_key", state.midi_key, nullptr);
    tree.setProperty ("midi_vel", state.midi_vel, nullptr);
    tree.setProperty ("midi_bend", state.midi_bend, nullptr);
    tree.setProperty ("midi_chanaft", state.midi_chanaft, nullptr);
    tree.setProperty ("midi_polyaft", state.midi_polyaft, nullptr);
    tree.appendChild (intArrayToValueTree ("midi_cc", state.midi_cc), nullptr);
    return tree;
}

void valueTreeToInputState (const juce::ValueTree& tree, InputState& state, bool lowerRange)
{
    const auto defaults = lowerRange ? InputState::lower() : InputState::upper();

    static const juce::Identifier key ("midi_key"), vel ("midi_vel"), bend ("midi_bend"),
                                  chanaft ("midi_chanaft"), polyaft ("midi_polyaft"), cc ("midi_cc");

    state.midi_key = xmlvalue::readInt (tree, key, defaults.midi_key);
    state.midi_vel = xmlvalue::readInt (tree, vel, defaults.midi_vel);
    state.midi_bend = xmlvalue::readInt (tree, bend, defaults.midi_bend);
    state.midi_chanaft = xmlvalue::readInt (tree, chanaft, defaults.midi_chanaft);
    state.midi_polyaft = xmlvalue::readInt (tree, polyaft, defaults.midi_polyaft);
    valueTreeToIntArray (tree.getChildWithName (cc), state.midi_cc, lowerRange ? 0 : 127);
}

//==============================================================================
juce::ValueTree zoneToValueTree (const juce::String& type, const Zone& zone)
{
    juce::ValueTree tree (type);
    tree.setProperty ("name", textOf (zone.name, sizeof (zone.name)), nullptr);
    tree.setProperty ("path", textOf (zone.path, sizeof (zone.path)), nullptr);

    for (const auto& i : zoneItems())
    {
        switch (i.kind)
        {
            case Kind::integer:
            case Kind::gain:
            case Kind::pan:          tree.setProperty (i.key, zone.*(i.intField), nullptr); break;
            case Kind::real:         xmlvalue::setReal (tree, i.key, zone.*(i.realField)); break;
            case Kind::real64:       xmlvalue::setReal (tree, i.key, zone.*(i.real64Field)); break;
            case Kind::destination:  xmlvalue::setReal (tree, i.key, (zone.*(i.destinationField)).value); break;
            case Kind::sensed:       tree.appendChild (valueSenseToValueTree (i.key.toString(), zone.*(i.sensedField)), nullptr); break;
            case Kind::lowerRange:
            case Kind::upperRange:   tree.appendChild (inputStateToValueTree (i.key.toString(), zone.*(i.rangeField)), nullptr); break;
            case Kind::cuePositions: tree.appendChild (intArrayToValueTree (i.key.toString(), zone.cue_pos), nullptr); break;
        }
    }

    return tree;
}

void valueTreeToZone (const juce::ValueTree& tree, Zone& zone)
{
    zone.set_name (xmlvalue::readText (tree, "name", "Untitled"));
    zone.set_path (xmlvalue::readText (tree, "path", {}));
    zone.free_samples();

    for (const auto& i : zoneItems())
    {
        switch (i.kind)
        {
            case Kind::integer:
                zone.*(i.intField) = xmlvalue::readInt (tree, i.key, (int) i.readerDefault);
                break;
            case Kind::gain:
                zone.set_mp_gain (xmlvalue::readInt (tree, i.key, (int) i.readerDefault));
                break;
            case Kind::pan:
                zone.set_mp_pan (xmlvalue::readInt (tree, i.key, (int) i.readerDefault));
                break;
            case Kind::real:
                zone.*(i.realField) = xmlvalue::readFloat (tree, i.key, (float) i.readerDefault);
                break;
            case Kind::real64:
                zone.*(i.real64Field) = xmlvalue::readDouble (tree, i.key, i.readerDefault);
                break;
            case Kind::destination:
                (zone.*(i.destinationField)).set_value (xmlvalue::readFloat (tree, i.key, (float) i.readerDefault));
                break;
            case Kind::sensed:
                valueTreeToValueSense (tree.getChildWithName (i.key), zone.*(i.sensedField), (float) i.readerDefault);
                break;
            case Kind::lowerRange:
            case Kind::upperRange:
                valueTreeToInputState (tree.getChildWithName (i.key), zone.*(i.rangeField), i.kind == Kind::lowerRange);
                break;
            case Kind::cuePositions:
                valueTreeToIntArray (tree.getChildWithName (i.key), zone.cue_pos, 0);
                break;
        }
    }
}

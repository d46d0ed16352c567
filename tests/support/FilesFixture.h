/*
 * Builds a known three-zone program and turns programs, zones and banks into forms that tests can
 * compare or take apart. fillProgram empties its target, then runs fillZone and fillSamples for
 * each zone before it sets the program's own fields, macros and links; fixed seeds make the noise
 * repeat from run to run. A round trip is compared in two halves: describe gives the fields as XML
 * text and sameSamples compares the audio, and the bank helpers repeat this for each program. The
 * other helpers work on raw bytes, such as a zone's FLAC stream or the XML inside an archive.
 */
#pragma once

// A program whose every field differs from the file readers' defaults and lies in
// range, so that a field the writer drops or the reader misses shows up as a
// difference, and the sanitising pass after a read changes nothing.

#include "processor/Zorna.h"
#include "engine/records/Program.h"
#include "files/ProgramXml.h"
#include "files/ZoneXml.h"
#include "files/ProgramFiles.h"
#include "files/ZipArchiveReader.h"
#include "files/ZoneSamples.h"

#include <juce_core/juce_core.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace filesfixture
{
    /** Sample data on the 16-bit grid (as read from a 16-bit file), or finer (24-bit). */
    inline void fillSamples (Zone& zone, int channels, int frames, int bits, int seed)
    {
        // The channel buffers have to exist before the loops write to them, so a failed allocation
        // ends the test here.
        REQUIRE (zone.allocate_samples (channels, frames, true));
        juce::Random random (seed);
        // Steps per unit on the sample grid: 16 bits give 32768 and 24 bits give 8388608. A float
        // holds whole numbers up to 2^24 exactly, so both grids fit it without loss. The shift
        // needs bits to stay below 32.
        const float scale = (float) (1 << (bits - 1));

        for (int ch = 0; ch < channels; ++ch)
        {
            auto* data = zone.get_channel_data (ch);

            for (int i = 0; i < frames; ++i)
            {
                // A sine with noise, spanning the full range including the top
                // half, where a lossy float conversion shows first.
                const double v = 0.97 * std::sin (0.013 * i * (ch + 1)) + 0.02 * (random.nextDouble() - 0.5);
                // Rounds to a whole step, then divides by a power of two, which is exact: at 16
                // bits 0.3 becomes 9830.4, then 9830 / 32768. Sine and noise together peak at
                // 0.98, so the rounding cannot leave the range.
                data[i] = (float) std::round (v * scale) / scale;
            }
        }

        // Both limits of the 16-bit range go into the first channel, and they lie on the 24-bit
        // grid too. Zones of two frames or fewer keep what the loop wrote.
        if (channels > 0 && frames > 2)
        {
            zone.get_channel_data (0)[0] = 32767.0f / 32768.0f;   // the largest positive value
            zone.get_channel_data (0)[1] = -1.0f;
        }
    }

    // Sets fields but no audio, so loop and cue positions have to fit the shortest zone
    // fillProgram makes, 700 frames: with its indexes 0 to 2 the loop ends at 302 at most and the
    // last cue lies at 384 at most. Larger indexes narrow the key range and push these positions
    // further out.
    inline void fillZone (Zone& zone, int index)
    {
        const float k = 0.01f * (float) index;   // keeps zones apart from each other

        // Letters outside ASCII and characters that XML reserves show whether encoding and
        // escaping survive a round trip.
        zone.set_name (juce::String::fromUTF8 (u8"Zöne <&> ") + juce::String (index) + ".wav");
        zone.set_path (juce::String());
        zone.sample_rate = index == 1 ? 48000 : (index == 2 ? 96000 : 44100);
        zone.mp_num_ticks = 8 + index;
        zone.mp_synchro = 1;
        zone.set_mp_gain (-6 - index);
        zone.set_mp_pan (25 + index);
        zone.loop_mode = 3;
        zone.loop_start = 100 + index;
        zone.loop_end = 300 + index;
        zone.loop_crossfade_len = 0.35f + k;

        for (auto* range : { &zone.lo_input_range, &zone.hi_input_range })
        {
            const bool lower = range == &zone.lo_input_range;
            range->midi_key = lower ? 24 + index : 96 - index;
            range->midi_vel = lower ? 10 : 120;
            range->midi_bend = lower ? -4000 : 4000;
            range->midi_chanaft = lower ? 5 : 100;
            range->midi_polyaft = lower ? 6 : 110;

            // Lower limits run from 1 to 50 and upper ones from 77 to 126, so each pair is in
            // order and neither end reaches 0 or 127. The index shifts the pattern, so the zones
            // differ at the same controller.
            for (int i = 0; i < 128; ++i)
                range->midi_cc[i] = lower ? (i + index) % 50 + 1 : 126 - (i + index) % 50;
        }

        zone.midi_trigger = 1;
        zone.midi_root_key = 60 + index;
        zone.midi_fine_tune = -12;
        zone.midi_coarse_tune = 7;
        zone.midi_keycents = 50;
        zone.audio_out = 2;
        zone.cue_stop = 0;
        zone.cue_white = 1;

        // Fills all 128 slots, though num_cues is 4, with rising positions: zone 0 gets 1, 4, 7
        // and so on up to 382.
        for (int i = 0; i < 128; ++i)
            zone.cue_pos[i] = 3 * i + 1 + index;

        zone.num_cues = 4;
        zone.res_group = 3;
        zone.res_offby = 4;
        zone.view_offset = 0.125;
        zone.view_length = 0.5;
        zone.select_offset = 0.25;
        // For index 2 this is 0.30000000000000004 as a double, which a text of few digits would
        // not carry back. Offset plus length still stays below 1.
        zone.select_length = 0.1 + 0.1 * index;
        zone.select_mode = 1;
        zone.sys_pit_rng = 0.5f + k;
        zone.stretch_factor = 1.25f;
        zone.vel_mod = 0.4f;
        zone.vel_amp = 0.6f;
        zone.glide_auto = 1;
        zone.glide = { 0.3f, -0.2f };
        zone.unison_enable = 1;
        zone.unison_voices = 6;
        zone.unison_detune = 33.0f;

        zone.flt1_type = 3;  zone.flt1_kbd_trk = 0.2f;  zone.flt1_vel_trk = 0.3f;
        zone.flt1_cut_frq = { 0.6f, 0.1f };  zone.flt1_res_amt = { 0.4f, -0.1f };  zone.flt1_drv_amt = { 0.2f, 0.3f };
        zone.flt1_boost = 0;
        zone.flt2_mode = 1;  zone.flt2_type = 2;  zone.flt2_kbd_trk = 0.15f;  zone.flt2_vel_trk = 0.25f;
        zone.flt2_cut_frq = { 0.7f, 0.2f };  zone.flt2_res_amt = { 0.3f, 0.4f };  zone.flt2_drv_amt = { 0.1f, -0.3f };
        zone.flt2_boost = 0;

        // A new SensedValue field of Zone needs an entry here, or its own line as the glide and
        // filter pairs have, to be covered. The place in the list decides the numbers it gets.
        SensedValue* pairs[] = {
            &zone.amp_env_att, &zone.amp_env_att_shp, &zone.amp_env_dec, &zone.amp_env_dec_shp, &zone.amp_env_sus,
            &zone.amp_env_rel, &zone.amp_env_rel_shp, &zone.amp_env_amt, &zone.amp_env_dest1amt, &zone.amp_env_dest2amt,
            &zone.mod_env_att, &zone.mod_env_att_shp, &zone.mod_env_dec, &zone.mod_env_dec_shp, &zone.mod_env_sus,
            &zone.mod_env_rel, &zone.mod_env_rel_shp, &zone.mod_env_amt, &zone.mod_env_dest1amt, &zone.mod_env_dest2amt,
            &zone.mod_lfo1_del, &zone.mod_lfo1_phs, &zone.mod_lfo1_rat, &zone.mod_lfo1_amt,
            &zone.mod_lfo2_del, &zone.mod_lfo2_phs, &zone.mod_lfo2_rat, &zone.mod_lfo2_amt,
            &zone.efx_chr_lev, &zone.efx_del_lev, &zone.efx_rev_lev,
        };

        // Over the 31 entries the first number climbs from 0.03 to 0.90 and the second from -0.9
        // to 0.6, so two swapped fields show up. The index adds at most 0.02 for the three zones,
        // which keeps the first number below 1.
        for (int i = 0; i < (int) std::size (pairs); ++i)
            *pairs[i] = { 0.03f + 0.029f * (float) i + k, -0.9f + 0.05f * (float) i };

        ModDestination* destinations[] = { &zone.amp_env_dest1, &zone.amp_env_dest2, &zone.mod_env_dest1,
                                           &zone.mod_env_dest2, &zone.mod_lfo1_dest, &zone.mod_lfo2_dest };

        // The added half puts the value in the middle of one of fourteen equal steps, away from
        // the borders where rounding could tip it: index 0 starts at 2.5 / 14 and index 2 ends at
        // 9.5 / 14.
        for (int i = 0; i < 6; ++i)
            destinations[i]->set_value (((float) (i + 2 + index) + 0.5f) / 14.0f);

        zone.mod_lfo1_type = 2;  zone.mod_lfo1_syn = 1;
        zone.mod_lfo2_type = 3;  zone.mod_lfo2_syn = 1;
        zone.efx_chr_enable = 0;  zone.efx_del_enable = 0;  zone.efx_rev_enable = 0;
    }

    /** Three zones (stereo 16-bit, mono 24-bit, stereo 16-bit), with loops,
        slices, macros and links to single zones and to all zones. */
    inline void fillProgram (Program& program, const juce::String& name = juce::String::fromUTF8 (u8"Fixture Prögram"))
    {
        // The links below name zones by position, so zones left from an earlier use would shift
        // their targets.
        program.clear();
        program.set_name (name);

        // Channels, frames and bits of each zone. Zones 0 and 2 share channels and bits, but
        // length and seed keep their audio apart.
        const int shapes[][3] = { { 2, 2000, 16 }, { 1, 1500, 24 }, { 2, 700, 16 } };

        for (int i = 0; i < 3; ++i)
        {
            auto& zone = program.add_zone();
            fillZone (zone, i);
            fillSamples (zone, shapes[i][0], shapes[i][1], shapes[i][2], 100 + i);
        }

        program.solo_zone = 1;
        program.ply_mode = 1;
        // No two of the fractional settings from here to the stereo rotation share a value, so a
        // reader that mixes up two of them is noticed. The integer fields repeat 0 and 1, so a
        // mix-up among those can go unseen.
        program.zone_selection = 0.3f;
        program.efx_dft = 1;            program.efx_dft_pre = 1;       program.efx_dft_frq = 0.61f;
        program.efx_chr = 0;            program.efx_chr_del = 0.22f;   program.efx_chr_fdb = 0.33f;
        program.efx_chr_rat = 0.44f;    program.efx_chr_dep = 0.55f;   program.efx_chr_pha = 0.66f;
        program.efx_del = 0;            program.efx_del_del_l = 0.12f; program.efx_del_del_r = 0.13f;
        program.efx_del_fdb_l = 0.14f;  program.efx_del_fdb_r = 0.15f; program.efx_del_frq = 0.16f;
        program.efx_del_res = 0.17f;    program.efx_del_syn_l = 1;     program.efx_del_syn_r = 1;
        program.efx_del_cro = 1;        program.efx_rev = 0;           program.efx_rev_dam = 0.21f;
        program.efx_rev_den = 0.23f;    program.efx_rev_frq = 0.24f;   program.efx_rev_dec = 0.25f;
        program.efx_rev_pre = 0.26f;    program.efx_rev_siz = 0.27f;   program.efx_rev_ear = 0.28f;
        program.efx_softsat = 1;        program.efx_softsat_pre = 1;   program.efx_softsat_drv = 0.71f;
        program.efx_bitsreducer = 1;    program.efx_bitsreducer_pre = 1; program.efx_bitsreducer_bits = 0.1f;
        program.efx_stereo_rotation = 33.5f;
        program.efx_rck = 1;            program.efx_softclip = 1;

        // macros[7] gets a link below, so numMacros has to be at least 8. Macro 0 gets 0.1 and
        // -0.5, macro 7 gets 0.8 and 0.2.
        for (int m = 0; m < Program::numMacros; ++m)
        {
            auto& macro = program.macros[m];
            macro.set_name (juce::String::fromUTF8 (u8"Mäcro ") + juce::String (m + 1) + " <x>");
            macro.value = 0.1f + 0.1f * (float) m;
            macro.sense = -0.5f + 0.1f * (float) m;
        }

        auto addLink = [] (Macro& macro, int zone, int parameter, float lo, float hi)
        {
            auto& link = macro.add_link();
            link = { zone, parameter, lo, hi };
        };

        // Three links on one macro cover their count and order, and -1 stands for all zones. The
        // last link runs downwards, from 0.6 to 0.3, so limits that got sorted on the way would
        // show up.
        addLink (program.macros[0], 0, 5, 0.1f, 0.9f);
        addLink (program.macros[0], -1, 20, 0.2f, 0.7f);
        addLink (program.macros[0], 2, 136, 0.3f, 0.4f);
        addLink (program.macros[3], 1, 48, 0.05f, 0.95f);
        addLink (program.macros[7], -1, 1, 0.6f, 0.3f);
    }

    /** The XML text of a program with its zones: equal texts mean equal fields. */
    inline juce::String describe (const Program& program)
    {
        // Zones are appended in program order, so swapped zones change the text as well. Only what
        // the two converters write can be compared this way.
        auto tree = programToValueTree ("program", program);
        juce::ValueTree zones ("zones");

        for (int i = 0; i < program.get_num_zones(); ++i)
            zones.appendChild (zoneToValueTree ("zone", program.get_zone_unchecked (i)), nullptr);

        tree.appendChild (zones, nullptr);
        return tree.toXmlString();
    }

    /** The byte offset of the first occurrence of the text in the data (the data's size when absent). */
    inline size_t findBytes (const juce::MemoryBlock& data, const char* text)
    {
        const auto* begin = static_cast<const char*> (data.getData());
        const auto* end = begin + data.getSize();
        // std::search gives the end when nothing matches, which makes the result the data's size,
        // so callers test for that before they index with it. The terminating zero is not part of
        // the search, and an empty text is found at 0.
        return (size_t) (std::search (begin, end, text, text + std::strlen (text)) - begin);
    }

    /** True when both programs hold the same sample data, bit for bit. */
    inline bool sameSamples (const Program& a, const Program& b)
    {
        if (a.get_num_zones() != b.get_num_zones())
            return false;

        for (int z = 0; z < a.get_num_zones(); ++z)
        {
            const auto& za = a.get_zone_unchecked (z);
            const auto& zb = b.get_zone_unchecked (z);

            // Equal shapes have to be settled first, because memcmp reads the length of the first
            // program's zone from both buffers. Sample rates are not compared here.
            if (za.num_channels != zb.num_channels || za.num_samples != zb.num_samples)
                return false;

            // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different,
            // while NaNs with the same bits count as equal.
            for (int ch = 0; ch < za.num_channels; ++ch)
                if (std::memcmp (za.get_channel_data (ch), zb.get_channel_data (ch), sizeof (float) * (size_t) za.num_samples) != 0)
                    return false;
        }

        return true;
    }

    /** Every program of the processor's bank, as describe gives it. */
    inline juce::StringArray describeBank (Zorna& processor)
    {
        juce::StringArray programs;

        // The position in the list is the program's number, so a difference between two lists
        // points to the program.
        for (int i = 0; i < Zorna::numPrograms; ++i)
            programs.add (describe (*processor.getProgramRecord (i)));

        return programs;
    }

    /** Whether every program of the two banks holds the same samples. */
    inline bool sameBankSamples (Zorna& a, Zorna& b)
    {
        for (int i = 0; i < Zorna::numPrograms; ++i)
            if (! sameSamples (*a.getProgramRecord (i), *b.getProgramRecord (i)))
                return false;

        return true;
    }

    /** Text as the bytes of a file. */
    inline juce::MemoryBlock textBlock (const juce::String& text)
    {
        // The byte count leaves out the terminating zero. A letter such as ö takes two bytes, so a
        // count of characters would cut the text short.
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    /** A zone's samples as the FLAC stream a bank stores. */
    inline juce::MemoryBlock flacOf (const Zone& zone)
    {
        juce::MemoryBlock flac;
        juce::MemoryOutputStream out (flac, false);
        REQUIRE (writeZoneFlac (zone, out).wasOk());
        out.flush();
        // Copies by the stream's own count, because a MemoryOutputStream may reserve more memory
        // than has been written.
        return juce::MemoryBlock (out.getData(), out.getDataSize());
    }

    /** The "bank.xml" entry of a bank archive, parsed. */
    inline juce::ValueTree bankXmlOf (const juce::MemoryBlock& archiveData)
    {
        // The stream reads archiveData in place without a copy, so the block must not change while
        // the archive is being read.
        juce::MemoryInputStream in (archiveData, false);
        ZipArchiveReader archive (in);
        // A missing entry fails the test here, before its index is used to read.
        REQUIRE (archive.indexOf ("bank.xml") >= 0);
        juce::MemoryBlock bytes;
        REQUIRE (archive.readEntry (archive.indexOf ("bank.xml"), bytes, 1 << 28).wasOk());
        juce::ValueTree tree;
        REQUIRE (parseXmlDocument (bytes, tree, "bad").wasOk());
        return tree;
    }
}

/*
 * Checks how programs and zones pass between memory and XML text: number formats, the order of
 * attributes and children, full round trips, reader defaults, clamping and the nesting limit.
 * Program and zone cases go through real text, which parse() turns into a value tree for
 * valueTreeToProgram() or valueTreeToZone(), so a loss in the text form shows up. Zones are filled
 * in a second step: the program must be read first, because that creates the zones the second step
 * writes to. The fixture's fillProgram() supplies the source values and describe() gives the XML
 * text that is compared. Each program load gets its own LoadBudget, so no case uses up what
 * another needs.
 */
#include <catch2/catch.hpp>

#include "support/FilesFixture.h"
#include "files/ProgramXml.h"
#include "files/XmlValues.h"
#include "files/ZoneXml.h"

#include <clocale>

namespace
{
    // Malformed text ends the test here rather than passing a null element on. Attribute values
    // come out of fromXml() as strings, so the readers under test have to do the number conversion
    // themselves.
    juce::ValueTree parse (const juce::String& xml)
    {
        auto element = juce::parseXML (xml);
        REQUIRE (element != nullptr);
        return juce::ValueTree::fromXml (*element);
    }

    // A value tree keeps its properties in the order they were added, so comparing this list with
    // a literal one checks order as well as presence.
    juce::StringArray propertyNames (const juce::ValueTree& tree)
    {
        juce::StringArray names;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.add (tree.getPropertyName (i).toString());

        return names;
    }

    juce::StringArray childTypes (const juce::ValueTree& tree)
    {
        juce::StringArray types;

        for (const auto& child : tree)
            types.add (child.getType().toString());

        return types;
    }

    /** Writes the program with its zones as XML text and reads it back. */
    void roundTrip (const Program& source, Program& dest)
    {
        const auto text = filesfixture::describe (source);
        const auto tree = parse (text);
        filelimits::LoadBudget budget;
        REQUIRE (valueTreeToProgram (tree, dest, budget).wasOk());

        // Reading the program has set the number of zones, which bounds the unchecked access.
        // Child i of "zones" goes into zone i, so the order in the file is the order in the
        // program.
        for (int i = 0; i < dest.get_num_zones(); ++i)
            valueTreeToZone (tree.getChildWithName ("zones").getChild (i), dest.get_zone_unchecked (i));
    }
}

TEST_CASE ("Reals are written with 20 significant digits and read back exactly", "[files]")
{
    struct Case { double value; const char* text; };
    // Trailing zeros and a bare decimal point are dropped, so 1.0 gives "1". As a double, 0.1f is
    // 0.100000001490116119384..., which at 20 significant digits ends in 11938. NaN has no text of
    // its own and is written as 0.
    const Case cases[] = {
        { 0.5, "0.5" },
        { 1.0, "1" },
        { 0.0, "0" },
        { (double) 0.1f, "0.10000000149011611938" },
        { -2.25, "-2.25" },
        { std::nan (""), "0" },
    };

    for (const auto& c : cases)
        CHECK (xmlvalue::formatReal (c.value) == c.text);

    // The fixed seed gives the same 2000 values on each run, so a failure can be repeated.
    juce::Random random (7);

    for (int i = 0; i < 2000; ++i)
    {
        // The upper end of the range is excluded, so the power is at most 10^29 and the product at
        // most 5e28 in size, well inside a float. The double below stays under 1e299 in the same
        // way.
        const float f = (random.nextFloat() - 0.5f) * std::pow (10.0f, (float) random.nextInt ({ -30, 30 }));
        juce::ValueTree tree ("t");
        xmlvalue::setReal (tree, "f", f);
        // Exact equality is the right test: 9 significant digits identify a float and 17 a double,
        // and 20 are written. The fallback of 99 would show up if the attribute were not found.
        CHECK (xmlvalue::readFloat (parse (tree.toXmlString()), "f", 99.0f) == f);

        const double d = random.nextDouble() * std::pow (10.0, random.nextInt ({ -300, 300 }));
        xmlvalue::setReal (tree, "d", d);
        CHECK (xmlvalue::readDouble (parse (tree.toXmlString()), "d", 99.0) == d);
    }
}

TEST_CASE ("Attribute texts convert as a var would, without non-finite reals", "[files]")
{
    // The fallback of 5 in the calls below tells two cases apart: it is returned for an attribute
    // that is absent, while one that is present but not a number gives 0.
    juce::ValueTree tree ("t");
    tree.setProperty ("a", "2.9", nullptr);
    tree.setProperty ("b", "on", nullptr);
    tree.setProperty ("c", "99999999999", nullptr);
    tree.setProperty ("d", "nan", nullptr);
    tree.setProperty ("e", "1e999", nullptr);
    tree.setProperty ("f", "-inf", nullptr);
    tree.setProperty ("g", "1", nullptr);

    // The fraction is cut off, not rounded: 2.9 becomes 2.
    CHECK (xmlvalue::readInt (tree, "a", 5) == 2);
    CHECK (xmlvalue::readInt (tree, "b", 5) == 0);
    // A whole number beyond the int range stops at the largest int instead of wrapping round.
    CHECK (xmlvalue::readInt (tree, "c", 5) == std::numeric_limits<int>::max());
    CHECK (xmlvalue::readInt (tree, "missing", 5) == 5);
    CHECK (xmlvalue::readFloat (tree, "d", 5.0f) == 0.0f);
    // 1e999 is more than a double can hold and would become infinity, so it is read as 0 like the
    // written "nan" and "-inf".
    CHECK (xmlvalue::readFloat (tree, "e", 5.0f) == 0.0f);
    CHECK (xmlvalue::readDouble (tree, "f", 5.0) == 0.0);
    CHECK (xmlvalue::readBool (tree, "g", false));
    // "on" is not taken as true. It converts to 0 like any text without a number, and the fallback
    // of true does not apply because the attribute exists.
    CHECK_FALSE (xmlvalue::readBool (tree, "b", true));
}

TEST_CASE ("The program element has its attributes and children in the written order", "[files]")
{
    Program program;
    filesfixture::fillProgram (program);
    const auto tree = parse (filesfixture::describe (program));

    // The list fixes the order of the attributes too. One that is added, dropped or moved in the
    // writer has to be changed here as well.
    const juce::StringArray programAttributes {
        "version", "name", "solo_zone", "num_zones", "ply_mode", "zone_selection", "efx_dft", "efx_dft_pre",
        "efx_dft_frq", "efx_chr", "efx_chr_del", "efx_chr_fdb", "efx_chr_rat", "efx_chr_dep", "efx_chr_pha",
        "efx_del", "efx_del_del_l", "efx_del_del_r", "efx_del_fdb_l", "efx_del_fdb_r", "efx_del_frq",
        "efx_del_res", "efx_del_syn_l", "efx_del_syn_r", "efx_del_cro", "efx_rev", "efx_rev_dam", "efx_rev_dec",
        "efx_rev_den", "efx_rev_ear", "efx_rev_frq", "efx_rev_pre", "efx_rev_siz", "efx_softsat",
        "efx_softsat_pre", "efx_softsat_drv", "efx_bitsreducer", "efx_bitsreducer_pre", "efx_bitsreducer_bits",
        "efx_stereo_rotation", "efx_rck", "efx_softclip" };
    CHECK (propertyNames (tree) == programAttributes);
    CHECK (childTypes (tree) == juce::StringArray { "macros", "zones" });

    const auto macros = tree.getChildWithName ("macros");
    CHECK (childTypes (macros) == juce::StringArray { "macro1", "macro2", "macro3", "macro4",
                                                      "macro5", "macro6", "macro7", "macro8" });
    const auto macro1 = macros.getChild (0);
    CHECK (propertyNames (macro1) == juce::StringArray { "name", "num_links" });
    CHECK (childTypes (macro1) == juce::StringArray { "links", "value" });
    // The fixture gives the first macro three links. Their element names count from 1, while the
    // link accessors in the program count from 0.
    CHECK (childTypes (macro1.getChild (0)) == juce::StringArray { "link1", "link2", "link3" });
    CHECK (propertyNames (macro1.getChild (0).getChild (0))
           == juce::StringArray { "zone_index", "param_index", "min_value", "max_value" });
    CHECK (propertyNames (macro1.getChild (1)) == juce::StringArray { "value", "sense" });
    CHECK (childTypes (macros.getChild (1).getChild (0)).isEmpty());   // "links" is written when empty too

    const auto zone = tree.getChildWithName ("zones").getChild (0);
    const juce::StringArray zoneAttributes {
        "name", "path", "num_channels", "num_samples", "sample_rate", "mp_num_ticks", "mp_synchro", "mp_gain",
        "mp_pan", "loop_mode", "loop_start", "loop_end", "loop_crossfade_len", "midi_trigger", "midi_root_key",
        "midi_fine_tune", "midi_coarse_tune", "midi_keycents", "audio_out", "cue_stop", "cue_white", "num_cues",
        "res_group", "res_offby", "view_offset", "view_length", "select_offset", "select_length", "select_mode",
        "pitch_mode", "sys_pit_rng", "stretch_factor", "vel_mod", "vel_amp", "glide_auto", "unison_enable",
        "unison_voices", "unison_detune", "flt1_type", "flt1_kbd_trk", "flt1_vel_trk", "flt1_boost", "flt2_mode",
        "flt2_type", "flt2_kbd_trk", "flt2_vel_trk", "flt2_boost", "amp_env_dest1", "amp_env_dest2",
        "mod_env_dest1", "mod_env_dest2", "mod_lfo1_type", "mod_lfo1_dest", "mod_lfo1_syn", "mod_lfo2_type",
        "mod_lfo2_dest", "mod_lfo2_syn", "efx_chr_enable", "efx_del_enable", "efx_rev_enable" };
    const juce::StringArray zoneChildren {
        "lo_input_range", "hi_input_range", "cue_pos", "glide", "flt1_cut_frq", "flt1_res_amt", "flt1_drv_amt",
        "flt2_cut_frq", "flt2_res_amt", "flt2_drv_amt", "amp_env_att", "amp_env_att_shp", "amp_env_dec",
        "amp_env_dec_shp", "amp_env_sus", "amp_env_rel", "amp_env_rel_shp", "amp_env_amt", "amp_env_dest1amt",
        "amp_env_dest2amt", "mod_env_att", "mod_env_att_shp", "mod_env_dec", "mod_env_dec_shp", "mod_env_sus",
        "mod_env_rel", "mod_env_rel_shp", "mod_env_amt", "mod_env_dest1amt", "mod_env_dest2amt", "mod_lfo1_del",
        "mod_lfo1_phs", "mod_lfo1_rat", "mod_lfo1_amt", "mod_lfo2_del", "mod_lfo2_phs", "mod_lfo2_rat",
        "mod_lfo2_amt", "efx_chr_lev", "efx_del_lev", "efx_rev_lev" };
    // These counts do not depend on the lists, so a name taken out of both the writer and the list
    // above still fails.
    CHECK (zoneAttributes.size() == 60);
    CHECK (zoneChildren.size() == 41);
    CHECK (propertyNames (zone) == zoneAttributes);
    CHECK (childTypes (zone) == zoneChildren);

    for (auto* name : { "cue_pos" })
        CHECK (zone.getChildWithName (name).getNumProperties() == 128);

    const auto range = zone.getChildWithName ("lo_input_range");
    CHECK (propertyNames (range) == juce::StringArray { "midi_key", "midi_vel", "midi_bend", "midi_chanaft", "midi_polyaft" });
    // The entries are named val0 to val127, so the last of 128 has index 127.
    CHECK (range.getChildWithName ("midi_cc").getPropertyName (127).toString() == "val127");

    // 0.3f is 0.300000011920928955078125 exactly. The 20th significant digit is rounded up, so the
    // text ends in 508.
    CHECK (tree["zone_selection"].toString() == "0.30000001192092895508");
    CHECK (tree["efx_chr"].toString() == "0");
}

TEST_CASE ("A program read back from its XML has every field, float for float", "[files]")
{
    Program source;
    filesfixture::fillProgram (source);
    source.version = 0x10800;

    Program copy;
    roundTrip (source, copy);

    // Sample data is not part of the XML; the settings are.
    for (int i = 0; i < copy.get_num_zones(); ++i)
    {
        // Both numbers are among the zone attributes that describe() writes, so they are carried
        // over by hand before the two texts are compared.
        copy.get_zone_unchecked (i).num_channels = source.get_zone_unchecked (i).num_channels;
        copy.get_zone_unchecked (i).num_samples = source.get_zone_unchecked (i).num_samples;
    }

    // Equal texts cover what is written. The checks after it look at the members directly,
    // including mp_gain_linear, which has no attribute and has to be worked out again from
    // mp_gain.
    CHECK (filesfixture::describe (copy) == filesfixture::describe (source));
    CHECK (copy.get_name() == source.get_name());
    CHECK (copy.macros[0].get_num_links() == 3);
    CHECK (copy.macros[0].get_link_unchecked (2).parameter_index == 136);
    CHECK (copy.macros[0].get_link_unchecked (0).zone_index == 0);   // links to single zones survive
    CHECK (copy.get_zone_unchecked (1).mp_gain_linear == source.get_zone_unchecked (1).mp_gain_linear);
    CHECK (copy.get_zone_unchecked (2).amp_env_dest2.index == source.get_zone_unchecked (2).amp_env_dest2.index);
}

TEST_CASE ("A round trip gives the same values under a locale with a decimal comma", "[files]")
{
    // The name is copied at once, because the string setlocale() returns may be overwritten by the
    // next call.
    const std::string previous = std::setlocale (LC_ALL, nullptr);

    // A missing locale gives a warning and not a failure. The checks below then run under the
    // locale already set.
    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
        WARN ("de_DE.UTF-8 is not installed: the locale only changes nothing here");

    Program source;
    filesfixture::fillProgram (source);
    // The text is made after the switch, so writing and reading both happen under the decimal
    // comma.
    const auto text = filesfixture::describe (source);
    Program copy;
    roundTrip (source, copy);
    // A conversion that followed the locale would stop at the point in "33.5" and give 33.
    CHECK (copy.efx_stereo_rotation == 33.5f);
    CHECK (copy.get_zone_unchecked (0).view_offset == 0.125);
    CHECK (text.contains ("efx_stereo_rotation=\"33.5\""));
    CHECK_FALSE (text.contains ("33,5"));

    // The locale belongs to the whole process, so the former one is put back for the tests that
    // run later.
    std::setlocale (LC_ALL, previous.c_str());
}

TEST_CASE ("Missing program and macro items take the reader defaults", "[files]")
{
    // Each case pairs a text with the checks for it. The loop at the end reads the text into a new
    // program, so no value is left over from the case before.
    struct Case { const char* xml; std::function<void (const Program&)> check; };

    const Case cases[] = {
        { "<program><zones/></program>", [] (const Program& p)
          {
              CHECK (p.efx_chr_del == 0.1f);   // the reader's default, not the new program's
              CHECK (p.efx_bitsreducer_bits == 1.0f);
              CHECK (p.ply_mode == 2);
              CHECK (p.solo_zone == -1);
              CHECK (p.get_name() == "---");

              for (const auto& m : p.macros)
              {
                  CHECK (m.get_name() == "Macro");
                  CHECK (m.value == 0.0f);
                  CHECK (m.get_num_links() == 0);
              }
          } },
        { "<program ply_mode='2.9' efx_chr='on' num_zones='-4'><zones/></program>", [] (const Program& p)
          {
              CHECK (p.ply_mode == 2);
              CHECK (p.efx_chr == 0);
              // A negative zone count is read as no zones, so it never reaches an allocation or a
              // loop.
              CHECK (p.get_num_zones() == 0);
          } },
        { "<program><macros><macro1 num_links='3'><links><link1 zone_index='-1' param_index='9'/>"
          "<link2 param_index='7' max_value='0.5'/></links><value value='0.25' sense='-1'/></macro1>"
          "<macro2 num_links='0'><links><link1 param_index='3'/></links></macro2>"
          "<macro3 num_links='-2'/>"
          "<macro4 num_links='2'><links><link2 param_index='11'/></links></macro4></macros>"
          "<macros><macro1 num_links='5'/></macros><zones/></program>", [] (const Program& p)
          {
              // A link element takes the reader defaults for what it leaves out; a link
              // the count names but the file does not hold is not made.
              const auto& m1 = p.macros[0];
              // The count says 3 but only link1 and link2 exist, so two links are made. The second
              // macros element with its count of 5 has no effect: the first one is used.
              REQUIRE (m1.get_num_links() == 2);
              CHECK (m1.get_link_unchecked (0).parameter_index == 9);
              // link2 gives no zone_index and takes the default of -1, the same value link1 spells
              // out.
              CHECK (m1.get_link_unchecked (1).zone_index == -1);
              CHECK (m1.get_link_unchecked (1).parameter_index == 7);
              CHECK (m1.get_link_unchecked (1).min_value == 0.0f);
              CHECK (m1.get_link_unchecked (1).max_value == 0.5f);
              CHECK (m1.value == 0.25f);
              CHECK (m1.sense == -1.0f);
              // The count also works as an upper limit: with num_links at 0 the link element that
              // is present is not read. A negative count, as in macro3, acts like 0.
              CHECK (p.macros[1].get_num_links() == 0);
              CHECK (p.macros[2].get_num_links() == 0);
              // macro4 counts 2 links but holds only link2. The gap left by link1 is closed, so
              // link2 ends up at index 0.
              REQUIRE (p.macros[3].get_num_links() == 1);
              CHECK (p.macros[3].get_link_unchecked (0).parameter_index == 11);
          } },
    };

    for (const auto& c : cases)
    {
        Program program;
        filelimits::LoadBudget budget;
        REQUIRE (valueTreeToProgram (parse (c.xml), program, budget).wasOk());
        c.check (program);
    }
}

TEST_CASE ("Names are cut to 63 bytes at a character boundary and keep their UTF-8", "[files]")
{
    Program program;
    filelimits::LoadBudget budget;
    juce::ValueTree tree ("program");
    // 70 one-byte characters are cut to exactly 63.
    tree.setProperty ("name", juce::String::repeatedString ("a", 70), nullptr);
    juce::ValueTree macro ("macro1");
    // 62 letters and a two-byte é make 64 bytes. A cut at 63 would split the é, so the whole
    // character goes and 62 bytes remain.
    macro.setProperty ("name", juce::String::repeatedString ("a", 62) + juce::String::fromUTF8 (u8"é"), nullptr);
    juce::ValueTree macros ("macros");
    macros.appendChild (macro, nullptr);
    tree.appendChild (macros, nullptr);

    REQUIRE (valueTreeToProgram (parse (tree.toXmlString()), program, budget).wasOk());
    CHECK (program.get_name() == juce::String::repeatedString ("a", 63));
    CHECK (program.macros[0].get_name() == juce::String::repeatedString ("a", 62));

    program.set_name (juce::String::fromUTF8 (u8"Prögram ☃"));
    Program copy;
    filelimits::LoadBudget again;
    REQUIRE (valueTreeToProgram (parse (programToValueTree ("program", program).toXmlString()), copy, again).wasOk());
    // The stored bytes are compared directly, which shows that ö with two bytes and the snowman
    // with three come through the text unchanged.
    CHECK (std::strcmp (copy.name, program.name) == 0);
}

TEST_CASE ("Zone items are clamped or decoded where the format says so", "[files]")
{
    struct Case { const char* xml; std::function<void (const Zone&)> check; };

    const Case cases[] = {
        { "<zone mp_gain='120' mp_pan='-150'/>", [] (const Zone& z)
          {
              // 120 is held at 96, and the linear factor comes from the held value: 10^(96/20) =
              // 10^4.8.
              CHECK (z.mp_gain == 96);
              CHECK (z.mp_gain_linear == std::pow (10.0f, 4.8f));
              CHECK (z.mp_pan == -100);
              // The position maps pan -100..100 to 0..1 as (pan + 100) / 200, so -100 gives 0 and
              // the 50 of the next case gives 150 / 200 = 0.75.
              CHECK (z.mp_pan_position == 0.0f);
          } },
        { "<zone mp_gain='-200' mp_pan='50'/>", [] (const Zone& z)
          {
              CHECK (z.mp_gain == -96);
              CHECK (z.mp_pan_position == 0.75f);
          } },
        { "<zone amp_env_dest1='0.5' amp_env_dest2='1.0' mod_env_dest1='0.07' mod_env_dest2='-0.5'/>", [] (const Zone& z)
          {
              // The results fit an index of floor(value * 14) held to 0..13: 0.5 gives 7, 1.0
              // would give 14 and is held at 13, and 0.07 gives 0.98, hence 0.
              CHECK (z.amp_env_dest1.index == 7);
              CHECK (z.amp_env_dest2.index == 13);
              CHECK (z.mod_env_dest1.index == 0);
              CHECK (z.mod_env_dest2.index == 0);   // below 0 never indexes outside the flags
              // The stored value is raised to 0 as well, so value and index agree.
              CHECK (z.mod_env_dest2.value == 0.0f);
              // An absent destination takes 1/28, the middle of the first of 14 steps, which
              // decodes to index 0.
              CHECK (z.mod_lfo1_dest.value == 1.0f / 28.0f);
              CHECK (z.mod_lfo1_dest.index == 0);
          } },
        { "<zone><hi_input_range midi_key='100'><midi_cc val0='5' val1='6' val5='9'/></hi_input_range></zone>", [] (const Zone& z)
          {
              CHECK (z.hi_input_range.midi_key == 100);
              // The element has three attributes, so its count is 3 and only indices 0 to 2 are
              // looked up. val0 and val1 are found, val2 is missing, and val5 lies outside
              // although it is written.
              CHECK (z.hi_input_range.midi_cc[0] == 5);
              CHECK (z.hi_input_range.midi_cc[1] == 6);
              CHECK (z.hi_input_range.midi_cc[2] == 127);   // no val2: the upper default
              CHECK (z.hi_input_range.midi_cc[5] == 127);   // beyond the count: left as it was
              // The text has no lo_input_range at all, and its fields still get the lower
              // defaults.
              CHECK (z.lo_input_range.midi_bend == -8192);
          } },
        { "<zone/>", [] (const Zone& z)
          {
              CHECK (z.get_name() == "Untitled");
              // The upper key default is 119, unlike the 127 of velocity and aftertouch.
              CHECK (z.hi_input_range.midi_key == 119);
              CHECK (z.hi_input_range.midi_vel == 127);
              CHECK (z.hi_input_range.midi_bend == 8192);
              CHECK (z.hi_input_range.midi_polyaft == 127);
              CHECK (z.vel_mod == 1.0f);
              CHECK (z.glide_auto == 0);
              CHECK (z.mp_num_ticks == 4);
              CHECK (z.sys_pit_rng == 1.0f / 12.0f);
              CHECK (z.flt1_boost == 1);
              CHECK (z.amp_env_rel.value == 0.2f);
              CHECK (z.mod_env_sus.value == 0.5f);
          } },
    };

    for (const auto& c : cases)
    {
        Zone zone;
        valueTreeToZone (parse (c.xml), zone);
        c.check (zone);
    }

    // 129 entries are not an array of 128: nothing changes.
    juce::ValueTree cues ("cue_pos");

    for (int i = 0; i < 129; ++i)
        cues.setProperty ("val" + juce::String (i), 7, nullptr);

    int values[128] = {};
    // The 42 would be lost if the call wrote either the 7s from the tree or the default of 0
    // passed to it, so it shows that the array was left alone.
    values[3] = 42;
    valueTreeToIntArray (cues, values, 0);
    CHECK (values[0] == 0);
    CHECK (values[3] == 42);
}

TEST_CASE ("Deeply nested XML is refused before it reaches the parser", "[files]")
{
    // Each level is one opening and one closing tag, so the text is well formed at any depth and
    // only the limit can refuse it.
    const auto nested = [] (int depth)
    {
        return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
    };

    // Only real tags count: the <a> in the comment, the <b> in the attribute value and the <c> in
    // the CDATA section are skipped. That leaves q and r inside p, a depth of 2.
    CHECK (xmlvalue::findNestingDepth ("<?xml version='1.0'?><!-- <a><a> --><p x='<b>'><q/><r><![CDATA[<c><c>]]></r></p>", 64) == 2);
    // The limit itself is still allowed, and one level more is refused.
    CHECK (xmlvalue::parseUntrustedXml (nested (64), 64) != nullptr);
    CHECK (xmlvalue::parseUntrustedXml (nested (65), 64) == nullptr);
    CHECK (xmlvalue::parseUntrustedXml (nested (200000), 64) == nullptr);   // would exhaust the parser's stack
    CHECK (xmlvalue::parseUntrustedXml ("this is not xml", 64) == nullptr);
}

#include "files/ProgramXml.h"
#include "files/XmlValues.h"

namespace
{
    // The program's effect settings in written order, after version, name,
    // solo_zone, num_zones, ply_mode and zone_selection.
    struct EffectField
    {
        const char* key;
        int ProgramSettings::* intField;
        float ProgramSettings::* realField;
        float readerDefault;
    };

    constexpr EffectField intField (const char* key, int ProgramSettings::* f, int def)
    {
        return { key, f, nullptr, (float) def };
    }

    constexpr EffectField realField (const char* key, float ProgramSettings::* f, float def)
    {
        return { key, nullptr, f, def };
    }

    const EffectField effectFields[] = {
        intField  ("efx_dft",              &ProgramSettings::efx_dft,              0),
        intField  ("efx_dft_pre",          &ProgramSettings::efx_dft_pre,          0),
        realField ("efx_dft_frq",          &ProgramSettings::efx_dft_frq,          0.4f),
        intField  ("efx_chr",              &ProgramSettings::efx_chr,              1),
        realField ("efx_chr_del",          &ProgramSettings::efx_chr_del,          0.1f),
        realField ("efx_chr_fdb",          &ProgramSettings::efx_chr_fdb,          0.5f),
        realField ("efx_chr_rat",          &ProgramSettings::efx_chr_rat,          0.1f),
        realField ("efx_chr_dep",          &ProgramSettings::efx_chr_dep,          1.0f),
        realField ("efx_chr_pha",          &ProgramSettings::efx_chr_pha,          0.0f),
        intField  ("efx_del",              &ProgramSettings::efx_del,              1),
        realField ("efx_del_del_l",        &ProgramSettings::efx_del_del_l,        0.5f),
        realField ("efx_del_del_r",        &ProgramSettings::efx_del_del_r,        0.5f),
        realField ("efx_del_fdb_l",        &ProgramSettings::efx_del_fdb_l,        0.5f),
        realField ("efx_del_fdb_r",        &ProgramSettings::efx_del_fdb_r,        0.5f),
        realField ("efx_del_frq",          &ProgramSettings::efx_del_frq,          1.0f),
        realField ("efx_del_res",          &ProgramSettings::efx_del_res,          0.0f),
        intField  ("efx_del_syn_l",        &ProgramSettings::efx_del_syn_l,        0),
        intField  ("efx_del_syn_r",        &ProgramSettings::efx_del_syn_r,        0),
        intField  ("efx_del_cro",          &ProgramSettings::efx_del_cro,          0),
        intField  ("efx_rev",              &ProgramSettings::efx_rev,              1),
        realField ("efx_rev_dam",          &ProgramSettings::efx_rev_dam,          0.0f),
        realField ("efx_rev_dec",          &ProgramSettings::efx_rev_dec,          0.5f),
        realField ("efx_rev_den",          &ProgramSettings::efx_rev_den,          1.0f),
        realField ("efx_rev_ear",          &ProgramSettings::efx_rev_ear,          0.5f),
        realField ("efx_rev_frq",          &ProgramSettings::efx_rev_frq,          1.0f),
        realField ("efx_rev_pre",          &ProgramSettings::efx_rev_pre,          0.0f),
        realField ("efx_rev_siz",          &ProgramSettings::efx_rev_siz,          1.0f),
        intField  ("efx_softsat",          &ProgramSettings::efx_softsat,          0),
        intField  ("efx_softsat_pre",      &ProgramSettings::efx_softsat_pre,      0),
        realField ("efx_softsat_drv",      &ProgramSettings::efx_softsat_drv,      0.25f),
        intField  ("efx_bitsreducer",      &ProgramSettings::efx_bitsreducer,      0),
        intField  ("efx_bitsreducer_pre",  &ProgramSettings::efx_bitsreducer_pre,  0),
        realField ("efx_bitsreducer_bits", &ProgramSettings::efx_bitsreducer_bits, 1.0f),
        realField ("efx_stereo_rotation",  &ProgramSettings::efx_stereo_rotation,  0.0f),
        intField  ("efx_rck",              &ProgramSettings::efx_rck,              0),
        intField  ("efx_softclip",         &ProgramSettings::efx_softclip,         0),
    };

    juce::String textOf (const char* field, size_t size)
    {
        return juce::String::fromUTF8 (field, (int) strnlen (field, size));
    }
}

//==============================================================================
juce::ValueTree valueSenseToValueTree (const juce::String& type, const SensedValue& pair)
{
    juce::ValueTree tree (type);
    xmlvalue::setReal (tree, "value", pair.value);
    xmlvalue::setReal (tree, "sense", pair.sense);
    return tree;
}

void valueTreeToValueSense (const juce::ValueTree& tree, SensedValue& pair, float defaultValue)
{
    static const juce::Identifier valueKey ("value"), senseKey ("sense");   // read for every pair of every zone
    pair.value = xmlvalue::readFloat (tree, valueKey, defaultValue);
    pair.sense = xmlvalue::readFloat (tree, senseKey, 0.0f);
}

//==============================================================================
juce::ValueTree macroLinkToValueTree (const juce::String& type, const MacroLink& link)
{
    juce::ValueTree tree (type);
    tree.setProperty ("zone_index", link.zone_index, nullptr);
    tree.setProperty ("param_index", link.parameter_index, nullptr);
    xmlvalue::setReal (tree, "min_value", link.min_value);
    xmlvalue::setReal (tree, "max_value", link.max_value);
    return tree;
}

void valueTreeToMacroLink (const juce::ValueTree& tree, MacroLink& link)
{
    link.zone_index = xmlvalue::readInt (tree, "zone_index", -1);
    link.parameter_index = xmlvalue::readInt (tree, "param_index", 0);
    link.min_value = xmlvalue::readFloat (tree, "min_value", 0.0f);
    link.max_value = xmlvalue::readFloat (tree, "max_value", 1.0f);
}

//==============================================================================
juce::ValueTree macroToValueTree (const juce::String& type, const Macro& macro)
{
    juce::ValueTree tree (type);
    tree.setProperty ("name", textOf (macro.name, sizeof (macro.name)), nullptr);
    tree.setProperty ("num_links", macro.get_num_links(), nullptr);

    juce::ValueTree links ("links");

    for (int i = 0; i < macro.get_num_links(); ++i)
        links.appendChild (macroLinkToValueTree ("link" + juce::String (i + 1), macro.get_link_unchecked (i)), nullptr);

    tree.appendChild (links, nullptr);
    tree.addChild (valueSenseToValueTree ("value", { macro.value, macro.sense }), 1, nullptr);
    return tree;
}

juce::Result valueTreeToMacro (const juce::ValueTree& tree, Macro& macro, filelimits::LoadBudget& budget)
{
    macro.set_name (xmlvalue::readText (tree, "name", "Macro"));

    const int numLinks = juce::jmax (0, xmlvalue::readInt (tree, "num_links", 0));

    if (! budget.takeLinks (numLinks) || ! macro.set_num_links (numLinks))
    {
        macro.set_num_links (0);
        return juce::Result::fail ("Invalid macro links in program xml");
    }

    const auto links = tree.getChildWithName ("links");

    for (int i = 0; i < numLinks; ++i)
        valueTreeToMacroLink (links.getChildWithName ("link" + juce::String (i + 1)), macro.get_link_unchecked (i));

    SensedValue pair;
    valueTreeToValueSense (tree.getChildWithName ("value"), pair, 0.0f);
    macro.value = pair.value;
    macro.sense = pair.sense;
    return juce::Result::ok();
}

//==============================================================================
juce::ValueTree programToValueTree (const juce::String& type, const Program& program)
{
    juce::ValueTree tree (type);
    tree.setProperty ("version", program.version, nullptr);
    tree.setProperty ("name", textOf (program.name, sizeof (program.name)), nullptr);
    tree.setProperty ("solo_zone", program.solo_zone, nullptr);
    tree.setProperty ("num_zones", program.get_num_zones(), nullptr);
    tree.setProperty ("ply_mode", program.ply_mode, nullptr);
    xmlvalue::setReal (tree, "zone_selection", program.zone_selection);

    for (const auto& field : effectFields)
    {
        if (field.intField != nullptr)
            tree.setProperty (field.key, program.*(field.intField), nullptr);
        else
            xmlvalue::setReal (tree, field.key, program.*(field.realField));
    }

    juce::ValueTree macros ("macros");

    for (int i = 0; i < Program::numMacros; ++i)
        macros.appendChild (macroToValueTree ("macro" + juce::String (i + 1), program.macros[i]), nullptr);

    tree.appendChild (macros, nullptr);
    return tree;
}

juce::Result valueTreeToProgram (const juce::ValueTree& tree, Program& program, filelimits::LoadBudget& budget)
{
    program.set_name (xmlvalue::readText (tree, "name", "---"));
    program.version = xmlvalue::readInt (tree, "version", 0);

    // The zones exist before the macros are read: sizing the zone array drops
    // every link to a single zone, so it must never happen after the links.
    const int numZones = juce::jmax (0, xmlvalue::readInt (tree, "num_zones", 0));

    if (! budget.takeZones (numZones))
        return juce::Result::fail ("Invalid zones in program xml");

    try
    {
        if (! program.set_num_zones (numZones))
            return juce::Result::fail ("Invalid zones in program xml");
    }
    catch (const std::bad_alloc&)
    {
        program.set_num_zones (0);
        return juce::Result::fail ("Invalid zones in program xml");
    }

    program.solo_zone = xmlvalue::readInt (tree, "solo_zone", -1);
    program.ply_mode = xmlvalue::readInt (tree, "ply_mode", 2);
    program.zone_selection = xmlvalue::readFloat (tree, "zone_selection", 0.0f);

    for (const auto& field : effectFields)
    {
        if (field.intField != nullptr)
            program.*(field.intField) = xmlvalue::readInt (tree, field.key, (int) field.readerDefault);
        else
            program.*(field.realField) = xmlvalue::readFloat (tree, field.key, field.readerDefault);
    }

    const auto macros = tree.getChildWithName ("macros");

    for (int i = 0; i < Program::numMacros; ++i)
    {
        try
        {
            const auto result = valueTreeToMacro (macros.getChildWithName ("macro" + juce::String (i + 1)),
                                                  program.macros[i], budget);
            if (result.failed())
                return result;
        }
        catch (const std::bad_alloc&)
        {
            return juce::Result::fail ("Invalid macro links in program xml");
        }
    }

    return juce::Result::ok();
}

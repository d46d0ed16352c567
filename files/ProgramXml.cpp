#include "files/ProgramXml.h"
#include "engine/records/ProgramFields.h"
#include "files/XmlRecordText.h"
#include "files/XmlValues.h"

namespace
{
    using ProgramKind = ProgramFields::Kind;
}

//==============================================================================
juce::ValueTree valueSenseToValueTree (const juce::String& type, const SensedValue& pair)
{
    juce::ValueTree tree (type);
    xmlvalue::setReal (tree, "value", pair.value);
    xmlvalue::setReal (tree, "sense", pair.sense);
    return tree;
}

namespace
{
    // The readers below serve a value tree and a node of XmlRecordText alike.
    template <typename Tree>
    void readValueSense (const Tree& tree, SensedValue& pair, float defaultValue)
    {
        static const juce::Identifier valueKey ("value"), senseKey ("sense");   // read for every pair of every zone
        pair.value = xmlvalue::readFloat (tree, valueKey, defaultValue);
        pair.sense = xmlvalue::readFloat (tree, senseKey, 0.0f);
    }
}

void valueTreeToValueSense (const juce::ValueTree& tree, SensedValue& pair, float defaultValue)
{
    readValueSense (tree, pair, defaultValue);
}

void readValueSenseElement (const juce::ValueTree& tree, SensedValue& pair, float defaultValue)
{
    readValueSense (tree, pair, defaultValue);
}

void readValueSenseElement (const XmlRecordText::Node& element, SensedValue& pair, float defaultValue)
{
    readValueSense (element, pair, defaultValue);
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

namespace
{
    template <typename Tree>
    void readMacroLink (const Tree& tree, MacroLink& link)
    {
        link.zone_index = xmlvalue::readInt (tree, "zone_index", -1);
        link.parameter_index = xmlvalue::readInt (tree, "param_index", 0);
        link.min_value = xmlvalue::readFloat (tree, "min_value", 0.0f);
        link.max_value = xmlvalue::readFloat (tree, "max_value", 1.0f);
    }
}

void valueTreeToMacroLink (const juce::ValueTree& tree, MacroLink& link)
{
    readMacroLink (tree, link);
}

//==============================================================================
juce::ValueTree macroToValueTree (const juce::String& type, const Macro& macro)
{
    juce::ValueTree tree (type);
    tree.setProperty ("name", xmlvalue::fixedFieldText (macro.name, sizeof (macro.name)), nullptr);
    tree.setProperty ("num_links", macro.get_num_links(), nullptr);

    juce::ValueTree links ("links");

    for (int i = 0; i < macro.get_num_links(); ++i)
        links.appendChild (macroLinkToValueTree ("link" + juce::String (i + 1), macro.get_link_unchecked (i)), nullptr);

    tree.appendChild (links, nullptr);
    tree.addChild (valueSenseToValueTree ("value", { macro.value, macro.sense }), 1, nullptr);
    return tree;
}

namespace
{
    template <typename Tree>
    juce::Result readMacro (const Tree& tree, Macro& macro, filelimits::LoadBudget& budget)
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
            readMacroLink (links.getChildWithName ("link" + juce::String (i + 1)), macro.get_link_unchecked (i));

        SensedValue pair;
        readValueSense (tree.getChildWithName ("value"), pair, 0.0f);
        macro.value = pair.value;
        macro.sense = pair.sense;
        return juce::Result::ok();
    }
}

juce::Result valueTreeToMacro (const juce::ValueTree& tree, Macro& macro, filelimits::LoadBudget& budget)
{
    return readMacro (tree, macro, budget);
}

//==============================================================================
juce::ValueTree programToValueTree (const juce::String& type, const Program& program)
{
    juce::ValueTree tree (type);

    for (const auto& f : ProgramFields::all())
    {
        const auto& key = f.id;

        switch (f.kind)
        {
            case ProgramKind::text:        tree.setProperty (key, xmlvalue::fixedFieldText (program.name, sizeof (program.name)), nullptr); break;
            case ProgramKind::integer:     tree.setProperty (key, program.*(f.intMember), nullptr); break;
            case ProgramKind::real:        xmlvalue::setReal (tree, key, program.*(f.floatMember)); break;
            case ProgramKind::zoneCount:   tree.setProperty (key, program.get_num_zones(), nullptr); break;
        }
    }

    juce::ValueTree macros ("macros");

    for (int i = 0; i < Program::numMacros; ++i)
        macros.appendChild (macroToValueTree ("macro" + juce::String (i + 1), program.macros[i]), nullptr);

    tree.appendChild (macros, nullptr);
    return tree;
}

namespace
{
    template <typename Tree>
    juce::Result readProgramSettings (const Tree& tree, Program& program, filelimits::LoadBudget& budget)
    {
        for (const auto& f : ProgramFields::all())
        {
            const auto& key = f.id;

            switch (f.kind)
            {
                case ProgramKind::text:
                    program.set_name (xmlvalue::readText (tree, key, f.textDefault));
                    break;

                case ProgramKind::integer:
                    program.*(f.intMember) = xmlvalue::readInt (tree, key, (int) f.readerDefault);
                    break;

                case ProgramKind::real:
                    program.*(f.floatMember) = xmlvalue::readFloat (tree, key, (float) f.readerDefault);
                    break;

                case ProgramKind::zoneCount:
                {
                    // The zones exist before the macros are read: sizing the zone array drops
                    // every link to a single zone, so it must never happen after the links.
                    const int numZones = juce::jmax (0, xmlvalue::readInt (tree, key, (int) f.readerDefault));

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

                    break;
                }
            }
        }

        const auto macros = tree.getChildWithName ("macros");

        for (int i = 0; i < Program::numMacros; ++i)
        {
            try
            {
                const auto result = readMacro (macros.getChildWithName ("macro" + juce::String (i + 1)),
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
}

juce::Result valueTreeToProgram (const juce::ValueTree& tree, Program& program, filelimits::LoadBudget& budget)
{
    return readProgramSettings (tree, program, budget);
}

juce::Result readProgramElement (const XmlRecordText::Node& element, Program& program, filelimits::LoadBudget& budget)
{
    return readProgramSettings (element, program, budget);
}

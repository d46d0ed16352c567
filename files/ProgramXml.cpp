/*
 * Turns a program's settings, macros and macro links into value trees and reads them back. Each
 * writer builds its own element and nests those of the level below it, from program to macro to
 * link. The reading logic sits in templates, so a value tree and a node of parsed text go through
 * the same code, and the public functions only choose the instantiation. A program read walks the
 * field table first, which also sizes the zones, and then its macros, handing one load budget and
 * the optional notes down. The first failure ends the read and leaves the record partly filled.
 */
#include "files/ProgramXml.h"
#include "engine/records/ProgramFields.h"
#include "files/XmlRecordText.h"
#include "files/XmlValues.h"

#include <type_traits>
#include <utility>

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
    void readValueSense (const Tree& tree, SensedValue& pair, float defaultValue, bool* notANumber = nullptr)
    {
        // Building an Identifier looks its text up in JUCE's shared string pool, so each
        // instantiation does that once and keeps the pair.
        static const juce::Identifier valueKey ("value"), senseKey ("sense");   // read for every pair of every zone
        pair.value = xmlvalue::readFloat (tree, valueKey, defaultValue, notANumber);
        // The caller's default covers the value alone; a missing sense reads as 0 whatever
        // defaultValue is.
        pair.sense = xmlvalue::readFloat (tree, senseKey, 0.0f, notANumber);
    }
}

void valueTreeToValueSense (const juce::ValueTree& tree, SensedValue& pair, float defaultValue)
{
    readValueSense (tree, pair, defaultValue);
}

void readValueSenseElement (const juce::ValueTree& tree, SensedValue& pair, float defaultValue, bool* notANumber)
{
    readValueSense (tree, pair, defaultValue, notANumber);
}

void readValueSenseElement (const XmlRecordText::Node& element, SensedValue& pair, float defaultValue, bool* notANumber)
{
    readValueSense (element, pair, defaultValue, notANumber);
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
    /** Notes the field under its name when the flag says its text held no number. */
    template <typename MakeName>
    void noteNotANumber (FieldNotes* notes, bool notANumber, MakeName&& makeName)
    {
        // The name comes as a callable rather than a string, so a field that read well costs no
        // string building.
        if (notes != nullptr && notANumber)
            notes->add (FieldNotes::Kind::notANumber, std::forward<MakeName> (makeName));
    }

    template <typename Tree>
    void readMacroLink (const Tree& tree, MacroLink& link, FieldNotes* notes = nullptr,
                        const juce::String& macroName = {}, int linkNumber = 0)
    {
        // Reads one link field and reports it by macro, link number and attribute, for example
        // "macro2 link3 min_value".
        const auto read = [&] (auto& field, const char* key, auto defaultValue)
        {
            bool notANumber = false;
            // Without notes nobody would look at the flag, so the reader is given none.
            auto* flag = notes != nullptr ? &notANumber : nullptr;

            // The member's own type picks the reader. field is a reference, so decltype gives int&
            // and has to be decayed before the comparison; without that the int branch would not
            // be taken.
            if constexpr (std::is_same_v<std::decay_t<decltype (field)>, int>)
                field = xmlvalue::readInt (tree, key, defaultValue, flag);
            else
                field = xmlvalue::readFloat (tree, key, defaultValue, flag);

            noteNotANumber (notes, notANumber, [&] { return macroName + " link" + juce::String (linkNumber) + " " + key; });
        };

        // These are the values of a link element that lacks the attribute: zone index -1,
        // parameter 0 and the range 0 to 1.
        read (link.zone_index, "zone_index", -1);
        read (link.parameter_index, "param_index", 0);
        read (link.min_value, "min_value", 0.0f);
        read (link.max_value, "max_value", 1.0f);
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

    // Elements count from 1 and slots from 0: slot 0 is written as "link1". readMacro looks the
    // links up by these names, so both sides must number alike.
    for (int i = 0; i < macro.get_num_links(); ++i)
        links.appendChild (macroLinkToValueTree ("link" + juce::String (i + 1), macro.get_link_unchecked (i)), nullptr);

    tree.appendChild (links, nullptr);
    // Index 1 places the "value" element directly after "links". The reader finds both by name, so
    // this order shapes only the written text.
    tree.addChild (valueSenseToValueTree ("value", { macro.value, macro.sense }), 1, nullptr);
    return tree;
}

namespace
{
    // Sizes the link array to the count the file claims, fills it from the front with the links
    // found, then drops the slots left over. where is the prefix of the names given to the notes.
    template <typename Tree>
    juce::Result readMacro (const Tree& tree, Macro& macro, filelimits::LoadBudget& budget,
                            FieldNotes* notes = nullptr, const juce::String& where = "macro")
    {
        macro.set_name (xmlvalue::readText (tree, "name", "Macro"));

        bool notANumber = false;
        // A negative count becomes 0 before the budget or the macro sees it, so "-2" reads as a
        // macro without links.
        const int numLinks = juce::jmax (0, xmlvalue::readInt (tree, "num_links", 0, &notANumber));
        noteNotANumber (notes, notANumber, [&] { return where + " num_links"; });

        // The budget is asked first, and the short circuit keeps a refused count from reaching
        // set_num_links and its allocation.
        if (! budget.takeLinks (numLinks) || ! macro.set_num_links (numLinks))
        {
            macro.set_num_links (0);
            return juce::Result::fail ("Invalid macro links in program xml");
        }

        // Only the links the file holds: a count beyond its link elements would
        // make links to every zone that nobody made.
        const auto links = tree.getChildWithName ("links");
        // The number of links read so far and also the next slot to fill. It cannot pass i, so the
        // unchecked access below stays inside the numLinks slots.
        int kept = 0;

        for (int i = 0; i < numLinks; ++i)
        {
            const auto element = links.getChildWithName ("link" + juce::String (i + 1));

            // Gaps close up: with link1 and link3 present and link2 missing, link3 lands in slot
            // 1. Notes still use i + 1, the number the file gives the link.
            if (element.isValid())
                readMacroLink (element, macro.get_link_unchecked (kept++), notes, where, i + 1);
        }

        if (kept < numLinks)
        {
            // Runs from the last slot down to kept, so a removal does not shift one still to come.
            // With num_links 5 and two links found, slots 4, 3 and 2 go.
            for (int i = numLinks; --i >= kept;)
                macro.remove_link (i);

            if (notes != nullptr)
                notes->add (FieldNotes::Kind::outOfRange, where + " num_links");
        }

        SensedValue pair;
        // Cleared because the flag was also used for num_links, which would otherwise be reported
        // a second time under "value".
        notANumber = false;
        readValueSense (tree.getChildWithName ("value"), pair, 0.0f, &notANumber);
        // Value and sense share one flag, so the note names the pair and not which of its two
        // numbers was bad.
        noteNotANumber (notes, notANumber, [&] { return where + " value"; });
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
            // The text and zoneCount kinds use no member pointer from the table: they stand for
            // the program's name and its number of zones. A second field of either kind would
            // write the same data again under another key.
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
    // The table loop has to finish before the macros are read, since one of its entries sizes the
    // zones. Within the loop the order of the fields does not matter to the result.
    template <typename Tree>
    juce::Result readProgramSettings (const Tree& tree, Program& program, filelimits::LoadBudget& budget, FieldNotes* notes)
    {
        for (const auto& f : ProgramFields::all())
        {
            const auto& key = f.id;
            bool notANumber = false;
            auto* flag = notes != nullptr ? &notANumber : nullptr;

            switch (f.kind)
            {
                case ProgramKind::text:
                    program.set_name (xmlvalue::readText (tree, key, f.textDefault));
                    break;

                case ProgramKind::integer:
                    // The table holds one numeric default per field, cast here to the type of the
                    // member it fills.
                    program.*(f.intMember) = xmlvalue::readInt (tree, key, (int) f.readerDefault, flag);
                    break;

                case ProgramKind::real:
                    program.*(f.floatMember) = xmlvalue::readFloat (tree, key, (float) f.readerDefault, flag);
                    break;

                case ProgramKind::zoneCount:
                {
                    // The zones exist before the macros are read: sizing the zone array drops
                    // every link to a single zone, so it must never happen after the links.
                    const int numZones = juce::jmax (0, xmlvalue::readInt (tree, key, (int) f.readerDefault, flag));

                    // Charged before the zones are created, so a huge count in the file is refused
                    // without allocating anything for it.
                    if (! budget.takeZones (numZones))
                        return juce::Result::fail ("Invalid zones in program xml");

                    // A count within the budget can still fail, either by a false return or by
                    // running out of memory. Both end in the same error text, and the catch also
                    // sets the zone count back to 0.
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

            // The text case leaves the flag false, so only numeric fields can be noted here. A
            // refused zone count has already returned and adds no note.
            noteNotANumber (notes, notANumber, [&f] { return juce::String (f.key); });
        }

        const auto macros = tree.getChildWithName ("macros");

        for (int i = 0; i < Program::numMacros; ++i)
        {
            // Making room for links can throw, and the catch turns that into the same failure
            // readMacro gives for a refused count, so callers see a Result and not an exception.
            try
            {
                const auto name = "macro" + juce::String (i + 1);
                // name serves both as the element to look up and as the prefix in notes, as in
                // "macro3 num_links". A missing element still goes through readMacro and leaves a
                // macro called "Macro" with no links and a value and sense of 0.
                const auto result = readMacro (macros.getChildWithName (name), program.macros[i], budget, notes, name);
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

juce::Result valueTreeToProgram (const juce::ValueTree& tree, Program& program, filelimits::LoadBudget& budget,
                                 FieldNotes* notes)
{
    return readProgramSettings (tree, program, budget, notes);
}

juce::Result readProgramElement (const XmlRecordText::Node& element, Program& program, filelimits::LoadBudget& budget,
                                 FieldNotes* notes)
{
    return readProgramSettings (element, program, budget, notes);
}

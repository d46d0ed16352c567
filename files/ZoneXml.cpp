/*
 * Turns a zone's settings into a value tree and back by walking the same table of rows,
 * ZoneFields::all(), in both directions; the kind of a row decides how its field is written and
 * read. Reading is done by templates, so a juce::ValueTree and an XmlRecordText node go through
 * the same code and the public readers only forward to it. Input ranges and int arrays become
 * child elements with their own pair of functions, which the zone functions call for the rows
 * concerned. A zone read starts by freeing the zone's samples, so sample data has to be loaded
 * after the settings.
 */
#include "files/ZoneXml.h"
#include "engine/records/ZoneFields.h"
#include "files/ProgramXml.h"
#include "files/XmlRecordText.h"
#include "files/XmlValues.h"

namespace
{
    using ZoneKind = ZoneFields::Kind;

    // The index must be 0 to 127 and is not checked here. The reference stays valid because the
    // list is never changed once built.
    const juce::Identifier& arrayEntryName (int index)
    {
        // Built on the first call and then shared; the language makes this initialisation
        // thread-safe, which matters because zones are read side by side.
        static const auto names = []
        {
            std::vector<juce::Identifier> ids;

            for (int i = 0; i < 128; ++i)
                ids.emplace_back ("val" + juce::String (i));

            return ids;
        }();

        return names[(size_t) index];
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

namespace
{
    // The readers below serve a value tree and a node of XmlRecordText alike.
    template <typename Tree>
    void readIntArray (const Tree& tree, int (&values)[128], int defaultValue, bool* notANumber = nullptr)
    {
        // This counts attributes, whatever their names. An element holding just val0 and val5
        // gives n = 2: val0 is read, val1 gets the default, val5 is ignored, and entries 2 to 127
        // keep what they held.
        const int n = tree.getNumProperties();

        // The upper limit keeps the loop inside both the array and the table of names.
        if (! tree.isValid() || n == 0 || n > 128)
            return;

        for (int i = 0; i < n; ++i)
            values[i] = xmlvalue::readInt (tree, arrayEntryName (i), defaultValue, notANumber);
    }

    // The single fields are assigned even when the element is absent, whereas midi_cc then keeps
    // its old contents, because readIntArray returns early.
    template <typename Tree>
    void readInputState (const Tree& tree, InputState& state, bool lowerRange, bool* notANumber = nullptr)
    {
        static const juce::Identifier controllers ("midi_cc");

        for (const auto& f : InputStateFields::all())
            state.*(f.member) = xmlvalue::readInt (tree, f.id, lowerRange ? f.lowerDefault : f.upperDefault, notANumber);

        readIntArray (tree.getChildWithName (controllers), state.midi_cc,
                      lowerRange ? InputStateFields::controllerMinimum : InputStateFields::controllerMaximum, notANumber);
    }

    template <typename Tree>
    void readZone (const Tree& tree, Zone& zone, ZoneReadNotes* notes)
    {
        zone.free_samples();

        for (const auto& f : ZoneFields::all())
        {
            const auto& key = f.id;
            // The flags start afresh for each row, so a nested element adds at most one note,
            // under its row's key, however many of its values were bad.
            bool notANumber = false;
            bool clamped = false;
            auto* flag = notes != nullptr ? &notANumber : nullptr;

            // There is no default case: a new kind needs a case here and in zoneToValueTree, or
            // its rows are skipped.
            switch (f.kind)
            {
                case ZoneKind::text:
                    // The pointer from toRawUTF8 belongs to a temporary string that lives until
                    // the end of this statement, so the copy must happen within it.
                    copyUTF8ToField (f.textMember (zone), f.textSize, xmlvalue::readText (tree, key, f.textDefault).toRawUTF8());
                    break;
                case ZoneKind::integer:
                    zone.*(f.intMember) = xmlvalue::readInt (tree, key, (int) f.readerDefault, flag);
                    break;
                case ZoneKind::gain:
                {
                    const int read = xmlvalue::readInt (tree, key, (int) f.readerDefault, flag);
                    zone.set_mp_gain (read);
                    // The setter reports nothing, so a clamp is recognised by the stored value
                    // differing from the one read.
                    clamped = zone.mp_gain != read;
                    break;
                }
                case ZoneKind::pan:
                {
                    const int read = xmlvalue::readInt (tree, key, (int) f.readerDefault, flag);
                    zone.set_mp_pan (read);
                    clamped = zone.mp_pan != read;
                    break;
                }
                case ZoneKind::real:
                    zone.*(f.floatMember) = xmlvalue::readFloat (tree, key, (float) f.readerDefault, flag);
                    break;
                case ZoneKind::real64:
                    zone.*(f.doubleMember) = xmlvalue::readDouble (tree, key, f.readerDefault, flag);
                    break;
                case ZoneKind::destination:
                {
                    const float read = xmlvalue::readFloat (tree, key, (float) f.readerDefault, flag);
                    auto& destination = zone.*(f.destinationMember);
                    destination.set_value (read);
                    clamped = destination.value != read;
                    break;
                }
                case ZoneKind::sensed:
                    readValueSenseElement (tree.getChildWithName (key), zone.*(f.sensedMember), (float) f.readerDefault, flag);
                    break;
                case ZoneKind::inputRange:
                    readInputState (tree.getChildWithName (key), zone.*(f.rangeMember), f.lowerRange, flag);
                    break;
                case ZoneKind::cuePositions:
                    readIntArray (tree.getChildWithName (key), zone.cue_pos, (int) f.readerDefault, flag);
                    break;
            }

            // The note keeps a pointer to the row's key, not a copy of the text.
            if (notes != nullptr && notANumber)
                notes->emplace_back (FieldNotes::Kind::notANumber, f.key);

            // A text without a number reads 0, which may be clamped too: named once.
            if (notes != nullptr && clamped && ! notANumber)
                notes->emplace_back (FieldNotes::Kind::outOfRange, f.key);
        }
    }
}

void valueTreeToIntArray (const juce::ValueTree& tree, int (&values)[128], int defaultValue)
{
    readIntArray (tree, values, defaultValue);
}


//==============================================================================
juce::ValueTree inputStateToValueTree (const juce::String& type, const InputState& state)
{
    juce::ValueTree tree (type);

    for (const auto& f : InputStateFields::all())
        tree.setProperty (f.id, state.*(f.member), nullptr);

    // The name must match the one readInputState looks up, or the controller values would not be
    // found on reading.
    tree.appendChild (intArrayToValueTree ("midi_cc", state.midi_cc), nullptr);
    return tree;
}

void valueTreeToInputState (const juce::ValueTree& tree, InputState& state, bool lowerRange)
{
    readInputState (tree, state, lowerRange);
}

//==============================================================================
juce::ValueTree zoneToValueTree (const juce::String& type, const Zone& zone)
{
    juce::ValueTree tree (type);
    auto& settings = const_cast<Zone&> (zone);   // the text rows hand out their field for reading only

    for (const auto& f : ZoneFields::all())
    {
        const auto& key = f.id;

        switch (f.kind)
        {
            case ZoneKind::text:         tree.setProperty (key, xmlvalue::fixedFieldText (f.textMember (settings), f.textSize), nullptr); break;
            case ZoneKind::integer:
            // Gain and pan are written straight from their int fields; they are separate kinds
            // because reading goes through their clamping setters.
            case ZoneKind::gain:
            case ZoneKind::pan:          tree.setProperty (key, zone.*(f.intMember), nullptr); break;
            case ZoneKind::real:         xmlvalue::setReal (tree, key, zone.*(f.floatMember)); break;
            case ZoneKind::real64:       xmlvalue::setReal (tree, key, zone.*(f.doubleMember)); break;
            case ZoneKind::destination:  xmlvalue::setReal (tree, key, (zone.*(f.destinationMember)).value); break;
            // Children are named by f.key here but looked up by f.id on reading, so both must
            // spell the same name.
            case ZoneKind::sensed:       tree.appendChild (valueSenseToValueTree (f.key, zone.*(f.sensedMember)), nullptr); break;
            case ZoneKind::inputRange:   tree.appendChild (inputStateToValueTree (f.key, zone.*(f.rangeMember)), nullptr); break;
            case ZoneKind::cuePositions: tree.appendChild (intArrayToValueTree (f.key, zone.cue_pos), nullptr); break;
        }
    }

    return tree;
}

void valueTreeToZone (const juce::ValueTree& tree, Zone& zone, ZoneReadNotes* notes)
{
    readZone (tree, zone, notes);
}

// The node type has to offer the calls the templates make on a value tree: isValid,
// getNumProperties and getChildWithName.
void readZoneElement (const XmlRecordText::Node& element, Zone& zone, ZoneReadNotes* notes)
{
    readZone (element, zone, notes);
}

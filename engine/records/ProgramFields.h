#pragma once

#include "engine/records/Program.h"

#include <vector>

/*  The facts of a program's own settings, one row per field: its attribute in
    the "program" element, the member, the value of a new program, the value a
    file without the attribute gives, and the range the sanitising pass keeps it
    in. The record's defaults, the program XML reader and writer and the
    sanitising pass read these rows, in the order the writer emits them; the host
    parameters take their fresh values from the record.

    Where the two defaults differ, a file without the attribute keeps the sound
    of the files written before it existed: chorus 0.1 / 0.5 / 0.1, delay times
    0.5 without sync, bit depth 1.0, version 0. A new program starts with the
    values of the table's first default column.
*/
namespace ProgramFields
{
    enum class Kind
    {
        text,       // name
        integer,
        real,       // float
        zoneCount   // num_zones: written from the zone array, read to size it
    };

    enum class Rule
    {
        limit,      // limited to minimum..maximum; a NaN real takes the new default
        keep,       // taken as read (the version)
        zoneIndex,  // solo_zone: -1 or a zone the program has, else -1
        zoneRange,  // zone_selection: finite, from 0 to the program's last zone, else the new default
        derived     // follows the record (name repair, zone count)
    };

    struct Field
    {
        const char* key;
        Kind kind;
        Rule rule;
        double newDefault;
        double readerDefault;
        double minimum, maximum;

        int ProgramSettings::* intMember = nullptr;
        float ProgramSettings::* floatMember = nullptr;
        const char* textDefault = nullptr;      // text: the new program's and the reader's

        juce::Identifier id {};                 // the key, made once
    };

    /** Every attribute of the "program" element, in written order. */
    const std::vector<Field>& all();

    /** The row of a member, or nullptr. */
    const Field* find (int ProgramSettings::* member);
    const Field* find (float ProgramSettings::* member);

    /** Every field to the value of a new program. */
    void applyDefaults (ProgramSettings&) noexcept;

    /** One field into its range; numZones is the program's zone count. True
        when a number was changed (the name's repair is not counted). */
    bool sanitise (const Field&, ProgramSettings&, int numZones) noexcept;
}

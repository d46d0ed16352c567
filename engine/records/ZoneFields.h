#pragma once

#include "engine/records/Zone.h"

#include <vector>

/*  The facts of a zone's settings, one row per field: its key in the "zone"
    element, the member, the value of a new zone, the value a file without the key
    gives, and the range the sanitising pass keeps it in. The record's defaults,
    the XML reader and writer, the sanitising pass and the zone parameters all read
    these rows, in the order the writer emits them.

    Where the two defaults differ, files written before a field existed (or by
    tools that leave it out) must keep their old sound: mp_num_ticks, vel_mod and
    glide_auto read as 4, 1 and 0 from such files, while a new zone starts at
    0, 0 and 1.
*/
namespace ZoneFields
{
    enum class Kind
    {
        text,           // a fixed UTF-8 field (name, path)
        integer,
        gain,           // mp_gain: written through set_mp_gain, which keeps the linear gain in step
        pan,            // mp_pan: written through set_mp_pan
        real,           // float
        real64,         // double
        sensed,         // a SensedValue: child element with "value" and "sense"
        destination,    // a ModDestination: its value, from which index and flags follow
        inputRange,     // an InputState: child element (see InputStateFields)
        cuePositions    // the 128 slice positions: child element "val0".."val127"
    };

    /** How the sanitising pass treats a value that arrived from a file or a script. */
    enum class Rule
    {
        limit,          // limited to minimum..maximum; a NaN takes the new default
        positive,       // a value not above 0, or not finite, takes the new default; then limited
        fromBuffers,    // num_channels, num_samples: the sample data decides
        samplePoint,    // loop and slice positions: kept inside the sample after the other fields
        derived         // follows other fields (text repair, ranges, destinations)
    };

    struct Field
    {
        const char* key;
        Kind kind;
        Rule rule;
        double newDefault;          // a sensed field's value; its sense starts at 0
        double readerDefault;       // likewise the value only; a missing sense reads 0
        double minimum, maximum;    // a sensed field's value; its sense is always -1..1

        int ZoneSettings::* intMember = nullptr;
        float ZoneSettings::* floatMember = nullptr;
        double ZoneSettings::* doubleMember = nullptr;
        SensedValue ZoneSettings::* sensedMember = nullptr;
        ModDestination ZoneSettings::* destinationMember = nullptr;
        InputState ZoneSettings::* rangeMember = nullptr;
        bool lowerRange = false;                        // inputRange: lo_input_range

        char* (*textMember) (ZoneSettings&) = nullptr;  // text: the field and its size
        size_t textSize = 0;
        const char* textDefault = nullptr;              // text: new zone and reader default alike

        juce::Identifier id {};                         // the key, made once: a load reads every key of every zone
    };

    /** Every field of the "zone" element, in written order. */
    const std::vector<Field>& all();

    /** The row of a member, or nullptr when the member has none (the derived
        linear gain and pan position). */
    const Field* find (int ZoneSettings::* member);
    const Field* find (float ZoneSettings::* member);

    /** Every field to the value of a new zone. */
    void applyDefaults (ZoneSettings&) noexcept;

    /** One field into its range by its rule (samplePoint and fromBuffers rows are
        left to the caller, who knows the sample data). True when a number was
        changed (text repairs are not counted). */
    bool sanitise (const Field&, ZoneSettings&) noexcept;
}

/*  The facts of one set of MIDI limits: a zone's lower limits start at the
    bottom of every range and its upper limits at the top, in files and in new
    zones alike; the 128 controller limits follow the same rule.
*/
namespace InputStateFields
{
    struct Field
    {
        const char* key;
        int InputState::* member;
        int lowerDefault, upperDefault;
        int minimum, maximum;
        juce::Identifier id {};     // the key, made once
    };

    /** midi_key .. midi_polyaft, in written order; the controllers follow as "midi_cc". */
    const std::vector<Field>& all();

    constexpr int controllerMinimum = 0;
    constexpr int controllerMaximum = 127;
}

#pragma once

#include "engine/records/Zone.h"
#include "files/XmlRecordText.h"

#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

/*  The "zone" element: every setting of a zone except its sample data, which
    program and bank files keep apart (as FLAC entries or files, or the file its
    path names). Attributes and children are named after the zone's fields.

    valueTreeToZone leaves the zone without sample data and checks no ranges
    beyond the gain and pan clamps: the sanitising pass after the sample has been
    loaded brings every field into range.
*/

/** The fields of one zone that a read took only after a repair: a text that held
    no finite number (read as 0), or a gain, pan or destination clamped while read.
    By row key, in row order; kept per zone, since zones are read side by side. */
using ZoneReadNotes = std::vector<std::pair<FieldNotes::Kind, const char*>>;

juce::ValueTree zoneToValueTree (const juce::String& type, const Zone& zone);
void valueTreeToZone (const juce::ValueTree& tree, Zone& zone, ZoneReadNotes* notes = nullptr);

/** The same from a node of a file's text, with the same result. */
void readZoneElement (const XmlRecordText::Node& element, Zone& zone, ZoneReadNotes* notes = nullptr);

/** An input-range element ("lo_input_range", "hi_input_range"). */
juce::ValueTree inputStateToValueTree (const juce::String& type, const InputState& state);
void valueTreeToInputState (const juce::ValueTree& tree, InputState& state, bool lowerRange);

/** An element of 128 int attributes "val0" .. "val127". */
juce::ValueTree intArrayToValueTree (const juce::String& type, const int (&values)[128]);

/** Leaves the array unchanged when the element is absent, has no attributes or
    more than 128; otherwise reads val0 .. val(n-1) by name, n being the number of
    attributes, with the default for a missing name. */
void valueTreeToIntArray (const juce::ValueTree& tree, int (&values)[128], int defaultValue);

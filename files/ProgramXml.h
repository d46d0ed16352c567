#pragma once

#include "engine/records/Program.h"
#include "files/FileLimits.h"
#include "files/XmlRecordText.h"

#include <juce_data_structures/juce_data_structures.h>

/*  The "program" element: a program's settings as attributes and its eight
    macros with their links as children. The "zones" child is added by the
    program writers and read zone by zone by readProgram (ProgramFiles.h).

    The writers read the record and change nothing. The readers fill a freshly
    cleared record and take a reader default for every missing attribute or
    element; they check no ranges (the sanitising pass after a complete read
    does that), but refuse counts that would allocate beyond the load's budget.
*/

/** The program element of the given type ("program"). The version is written as the record holds it. */
juce::ValueTree programToValueTree (const juce::String& type, const Program& program);

/** Fills the record's settings, creates its num_zones zones at their defaults
    (contents not read) and reads its macros. Fails only when the zone or link
    counts exceed the budget. A macro gets only the links among link1 ..
    link(num_links) that its element holds. The notes, when given, name what
    held no finite number and a link count beyond the links held. */
juce::Result valueTreeToProgram (const juce::ValueTree& tree, Program& program, filelimits::LoadBudget& budget,
                                 FieldNotes* notes = nullptr);

/** The same from a node of a file's text, with the same result. */
juce::Result readProgramElement (const XmlRecordText::Node& element, Program& program, filelimits::LoadBudget& budget,
                                 FieldNotes* notes = nullptr);

juce::ValueTree macroToValueTree (const juce::String& type, const Macro& macro);
juce::Result valueTreeToMacro (const juce::ValueTree& tree, Macro& macro, filelimits::LoadBudget& budget);

juce::ValueTree macroLinkToValueTree (const juce::String& type, const MacroLink& link);
void valueTreeToMacroLink (const juce::ValueTree& tree, MacroLink& link);

/** A value and its velocity sense: attributes "value" and "sense". */
juce::ValueTree valueSenseToValueTree (const juce::String& type, const SensedValue& pair);
void valueTreeToValueSense (const juce::ValueTree& tree, SensedValue& pair, float defaultValue);
void readValueSenseElement (const juce::ValueTree& tree, SensedValue& pair, float defaultValue, bool* notANumber = nullptr);
void readValueSenseElement (const XmlRecordText::Node& element, SensedValue& pair, float defaultValue,
                            bool* notANumber = nullptr);

#pragma once

#include <juce_core/juce_core.h>

/*  The vendor-specific calls of NKS-aware VST2 hosts. The index carries a
    two-letter tag in its upper 16 bits ("NI" asks for a value, "Ni" asks how a
    value is passed, "ni" tells a value) and a query number in its lower 16.
*/

/** Answers one vendor-specific call; 0 for anything not understood. */
juce::pointer_sized_int handleNksVendorSpecific (juce::int32 index, juce::pointer_sized_int value, void* ptr, float opt);

/** 1 for the can-do text "NKSCallbacks", else 0. */
juce::pointer_sized_int handleNksCanDo (const char* text);

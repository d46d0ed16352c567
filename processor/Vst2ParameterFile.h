#pragma once

#include <juce_core/juce_core.h>

/*  The parameter description a VST2 host reads from the file beside the plug-in
    ("Zorna64.vstxml"): VST2 itself cannot tell a host a parameter's default or
    that it is a switch or a list. Written at build time from the host parameter
    table, so it always agrees with what the parameter objects report.

    Names are left out: the macros' names change with the program, so hosts ask
    the plug-in for every name. Only "Off"/"On" switches are marked as switches,
    because a host then shows "Off"/"On" itself; the others ("Free"/"Sync",
    "Pre"/"Post") are lists of two entries that show the plug-in's own texts.
*/
std::unique_ptr<juce::XmlElement> createVst2ParameterDescription();

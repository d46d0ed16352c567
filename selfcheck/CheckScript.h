#pragma once

#include <juce_core/juce_core.h>

namespace selfcheck
{

/** Where the optional check script lives: "Scripts/test.lua" in the data folder.
    The instrument never creates it. */
juce::File getCheckScriptFile();

} // namespace selfcheck

#pragma once

#include <juce_core/juce_core.h>

namespace testhost
{

// Output goes through here so that every line is machine readable: quoted texts
// escape '"', '\\' and line breaks; numbers never depend on the process locale.
juce::String quoted (const juce::String& text);
juce::String formatReal (double value);
juce::String yesNo (bool value);

void printLine (const juce::String& line);
void printError (const juce::String& message);

} // namespace testhost

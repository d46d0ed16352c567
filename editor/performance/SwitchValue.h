#pragma once

#include <juce_core/juce_core.h>

/** Whether a stored switch value (0.25 off, 0.75 on) reads as on: from one half up. */
inline bool switchIsOn (float value) noexcept
{
    return juce::jmin ((int) (value * 2.0f), 1) == 1;
}

#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
    /** The name of an inter-process lock that every process of the same user shares.
        Lock files live in the shared temporary folder, where one user's file cannot
        be opened by another, so the name carries the user id. */
    juce::String perUserLockName (const juce::String& baseName);
}

/*
 * Appends the real user id to a lock's base name.
 */
#include "platform/ProcessLocks.h"
#include <unistd.h>

juce::String platform::perUserLockName (const juce::String& baseName)
{
    // Widened to 64 bits so large unsigned ids stay positive.
    return baseName + juce::String ((juce::int64) ::getuid());
}

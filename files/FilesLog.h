#pragma once

#include "engine/log/ActivityLog.h"

namespace fileslog
{
    /** Writes "Zorna> " + text to the activity log when logging is on. */
    inline void write (const juce::String& text)
    {
        if (isLoggingEnabled())
            writeLogLine ("Zorna> " + text);
    }
}

#pragma once

#include <juce_core/juce_core.h>
#include <functional>

class Zorna;
namespace juce { class ThreadWithProgressWindow; }

/*  Runs the long part of a sample edit (copying, filling, resampling) through
    Zorna::runInBackground when it is large, so that an open editor shows a
    progress window instead of freezing; small edits run directly. The work
    must only read the zones and write buffers the action owns: the views go on
    reading the zones while it runs. It returns false when memory ran out (a
    failed allocation is caught here) or it could not finish. */
namespace editing
{
    /** Sample values (frames x channels) from which an edit counts as large. */
    constexpr juce::int64 backgroundEditThreshold = (juce::int64) 1 << 21;

    bool runEditWork (Zorna& processor, const juce::String& title, juce::int64 sampleValues,
                      const std::function<bool (juce::ThreadWithProgressWindow*)>& work);
}

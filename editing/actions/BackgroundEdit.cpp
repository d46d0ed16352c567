#include "editing/actions/BackgroundEdit.h"
#include "engine/processor/Zorna.h"

#include <new>

bool editing::runEditWork (Zorna& processor, const juce::String& title, juce::int64 sampleValues,
                           const std::function<bool (juce::ThreadWithProgressWindow*)>& work)
{
    const auto guarded = [&work] (juce::ThreadWithProgressWindow* progress)
    {
        try
        {
            return work (progress) ? juce::Result::ok() : juce::Result::fail ("The edit could not be completed");
        }
        catch (const std::bad_alloc&)
        {
            return juce::Result::fail ("Not enough memory for the edit");
        }
    };

    if (sampleValues < backgroundEditThreshold)
        return guarded (nullptr).wasOk();

    return processor.runInBackground (title, guarded).wasOk();
}

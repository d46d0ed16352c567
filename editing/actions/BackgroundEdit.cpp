#include "editing/actions/BackgroundEdit.h"
#include "processor/Zorna.h"

#include <new>

namespace
{
    Zone* findZone (Zorna& processor, int program, int zone)
    {
        auto* record = processor.getProgramRecord (program);
        return record != nullptr ? record->get_zone (zone) : nullptr;
    }
}

Zone* editing::runEditWork (Zorna& processor, const juce::String& title, juce::int64 sampleValues,
                            int program, int zone, ZoneReading reading, const EditWork& work)
{
    auto* target = findZone (processor, program, zone);

    if (target == nullptr)
        return nullptr;

    const auto sampleId = target->get_sample_id();
    const bool behindWindow = sampleValues >= backgroundEditThreshold && processor.runsBackgroundWorkInWindow();

    // Behind a window the work must not read the live zone: take a copy now.
    Zone copy;
    const Zone* source = target;

    if (behindWindow && reading == ZoneReading::readsSamples)
    {
        try
        {
            static_cast<ZoneSettings&> (copy) = *target;

            if (! copy.copy_samples (*target))
                return nullptr;
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }

        source = &copy;
    }

    const auto guarded = [&work, source] (juce::ThreadWithProgressWindow* progress)
    {
        try
        {
            return work (*source, progress) ? juce::Result::ok() : juce::Result::fail ("The edit could not be completed");
        }
        catch (const std::bad_alloc&)
        {
            return juce::Result::fail ("Not enough memory for the edit");
        }
    };

    const auto result = behindWindow ? processor.runInBackground (title, guarded) : guarded (nullptr);

    if (result.failed())
        return nullptr;

    // The same zone object holding the same samples: nothing replaced it meanwhile.
    auto* after = findZone (processor, program, zone);
    return after == target && after->get_sample_id() == sampleId ? after : nullptr;
}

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

Zone* editing::runEditWork (Zorna& processor, const juce::String&, juce::int64,
                            int program, int zone, ZoneReading, const EditWork& work)
{
    auto* target = findZone (processor, program, zone);

    if (target == nullptr)
        return nullptr;

    const auto sampleId = target->get_sample_id();

    try
    {
        if (! work (*target, nullptr))
            return nullptr;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }

    // The same zone object holding the same samples: nothing replaced it meanwhile.
    auto* after = findZone (processor, program, zone);
    return after == target && after->get_sample_id() == sampleId ? after : nullptr;
}

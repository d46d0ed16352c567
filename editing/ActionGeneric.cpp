/*
 * Looks the program up through the processor on every call, then the zone within it, and sends
 * change notices with the same two indices.
 */
#include "editing/ActionGeneric.h"
#include "processor/Zorna.h"

Program* ActionGeneric::findProgram() const
{
    return processor.getProgramRecord (program);
}

Zone* ActionGeneric::findZone() const
{
    if (auto* live = findProgram())
        return live->get_zone (zone);

    return nullptr;
}

void ActionGeneric::notifyZoneChanged() const
{
    processor.notifyZoneChanged (program, zone);
}

void ActionGeneric::notifyZoneWaveChanged() const
{
    processor.notifyZoneWaveChanged (program, zone);
}

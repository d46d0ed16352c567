/*
 * Puts a sampled program into the processor's bank and takes it out again by moving records
 * between the bank and the action's own members. Applying either exchanges whole programs or
 * appends zones, and reverting undoes the same branch, relying on the counts or the old program
 * that applying stored. Both look the program up by index each time and refresh the views only
 * after a change succeeded.
 */
#include "host/sampling/ActionStoreSampledProgram.h"
#include "processor/Zorna.h"

#include <numeric>

ActionStoreSampledProgram::ActionStoreSampledProgram (Zorna& p, int programIndex, Program&& run, bool appendZones)
    : ActionBase (p), program (programIndex), append (appendZones), sampled (std::move (run))
{
}

bool ActionStoreSampledProgram::apply()
{
    auto* live = processor.getProgramRecord (program);

    if (live == nullptr || sampled.get_num_zones() == 0)
        return false;

    if (append)
    {
        // The count is taken before appending, as it is also the index of the first appended zone.
        zonesBefore = live->get_num_zones();
        appendedZones = sampled.get_num_zones();
        live->append_zones (sampled);
        sampled.delete_all_zones();
    }
    else
    {
        // The old program must be moved out first, or the next assignment would overwrite the only
        // copy.
        replaced = std::move (*live);
        *live = std::move (sampled);
    }

    processor.refreshViews();
    return true;
}

bool ActionStoreSampledProgram::revert()
{
    auto* live = processor.getProgramRecord (program);

    if (live == nullptr)
        return false;

    if (append)
    {
        // Only the zones this run appended, and only while they are still there.
        if (live->get_num_zones() != zonesBefore + appendedZones || ! sampled.set_num_zones (appendedZones))
            return false;

        // With 5 zones before and 3 appended, the indices are 5, 6 and 7.
        std::vector<int> indices ((size_t) appendedZones);
        std::iota (indices.begin(), indices.end(), zonesBefore);

        // The zones go back into the run's program before their emptied places are deleted, so a
        // later apply finds them there again.
        for (int i = 0; i < appendedZones; ++i)
            sampled.get_zone_unchecked (i).move_from (live->get_zone_unchecked (zonesBefore + i));

        live->delete_zones (indices);
    }
    else
    {
        sampled = std::move (*live);
        *live = std::move (replaced);
    }

    processor.refreshViews();
    return true;
}

int ActionStoreSampledProgram::getHeldUnits() const
{
    return append ? 0 : replaced.get_size_in_units();
}

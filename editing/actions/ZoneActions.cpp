/*
 * Carries out the undoable edits of a program's zone list, with an apply that changes the live
 * program and a revert that puts back what apply kept. Both look the program up afresh and return
 * false, changing nothing, when it is gone. What undo needs is held in the action itself, so a
 * revert only makes sense after its apply. Deletions save the macro links, move the zones out,
 * then shrink the list; their undo inserts the zones before it restores the links. Additions
 * append at the end, so their undo removes that one zone.
 */
#include "editing/actions/ZoneActions.h"
#include "processor/Zorna.h"

#include <climits>
#include <ctime>

namespace
{
    int unitsOf (const Zone& zone) noexcept
    {
        // The product is formed in 64 bits, as channels times samples can exceed an int, and the
        // division drops the remainder: 2 channels of 48000 give 96, 1 channel of 999 gives 0.
        return (int) juce::jmin ((juce::int64) INT_MAX, (juce::int64) zone.num_channels * zone.num_samples / 1000);
    }

    /** The fields of the local date; zero when the conversion fails (year 1900, month 1, day 0). */
    std::tm localDate() noexcept
    {
        std::tm fields {};
        const std::time_t now = std::time (nullptr);

        // localtime_r fills the caller's own struct instead of a shared static one. After a
        // failure the fields are zeroed again, so that no partly written date reaches a name.
        if (localtime_r (&now, &fields) == nullptr)
            fields = std::tm {};

        return fields;
    }

    /** Calls visit (ordinal, index) for every index of the set that names one of
        numZones zones, in ascending order; the ordinal counts every element of the
        set, existing zone or not. Works on the ranges, so a huge set costs nothing. */
    template <typename Visit>
    void forEachExistingZone (const juce::SparseSet<int>& set, int numZones, Visit&& visit)
    {
        // With 9 zones and a set holding 2, 3, 8 and 9, the visits are (0, 2), (1, 3) and (2, 8);
        // index 9 names no zone and is passed over.
        juce::int64 ordinal = 0;

        for (const auto& range : set.getRanges())
        {
            const juce::int64 start = range.getStart(), end = range.getEnd();
            // Only the part of the range that lies inside the zone list is walked, while the
            // ordinal is still measured from the range's true start. The 64-bit values keep these
            // sums from overflowing near the limits of int.
            const juce::int64 first = juce::jmax ((juce::int64) 0, start);
            const juce::int64 last = juce::jmin ((juce::int64) numZones, end);

            for (juce::int64 index = first; index < last; ++index)
                visit ((int) juce::jmin ((juce::int64) INT_MAX, ordinal + index - start), (int) index);

            ordinal += end - start;
        }
    }
}

//==============================================================================
void MacroLinksBackup::save (const Program& program)
{
    for (int m = 0; m < Program::numMacros; ++m)
    {
        const auto& macro = program.macros[m];
        auto& kept = links[(size_t) m];
        // A redo saves into the same object again; without the clear, the links of the earlier
        // save would be kept twice.
        kept.clear();

        for (int i = 0; i < macro.get_num_links(); ++i)
            kept.push_back (macro.get_link_unchecked (i));
    }
}

void MacroLinksBackup::restore (Program& program) const
{
    for (int m = 0; m < Program::numMacros; ++m)
    {
        auto& macro = program.macros[m];
        const auto& kept = links[(size_t) m];
        // The list takes its saved length first, because the loop below writes by unchecked index
        // and needs those places to exist.
        macro.set_num_links ((int) kept.size());

        for (int i = 0; i < (int) kept.size(); ++i)
            macro.get_link_unchecked (i) = kept[(size_t) i];
    }
}

//==============================================================================
Program* ActionGenericZone::getProgram() const
{
    return processor.getProgramRecord (program);
}

bool ActionGenericZone::removeAppendedZone (int index)
{
    // Serves the undo of both add and duplicate. They set savedZone before appending, so the zone
    // that was current then is selected again here, after the views have heard of the removal.
    auto* live = getProgram();

    if (live == nullptr || live->get_zone (index) == nullptr)
        return false;

    live->delete_zone (index);
    processor.notifyZoneRemoved (program, index);
    processor.setCurrentZone (savedZone);
    return true;
}

//==============================================================================
bool ActionAddNewEmptyZone::apply()
{
    auto* live = getProgram();

    if (live == nullptr)
        return false;

    // The count before appending is the index the new zone gets: with 4 zones it is 4, and the
    // name becomes "Untitled 5". It is read on each apply, so a redo follows the list as it then
    // stands.
    zone = live->get_num_zones();
    savedZone = processor.getCurrentZone();
    live->add_zone().set_name ("Untitled " + juce::String (zone + 1));
    processor.setCurrentZone (zone);
    processor.notifyZoneAdded (program, zone);
    return true;
}

bool ActionAddNewEmptyZone::revert()
{
    return removeAppendedZone (zone);
}

//==============================================================================
bool ActionDeleteZone::apply()
{
    auto* live = getProgram();

    if (live == nullptr || live->get_zone (zone) == nullptr)
        return false;

    // The links must be saved while the list is still whole. The zone is then moved into the
    // backup, which holds it until the undo, and delete_zone removes the place it left.
    links.save (*live);
    backup = std::move (live->get_zone_unchecked (zone));
    live->delete_zone (zone);
    processor.notifyZoneRemoved (program, zone);

    savedZone = processor.getCurrentZone();
    // Steps the current zone down by one and stops at 0: 3 becomes 2, 0 stays 0. The value before
    // the step is kept for the undo.
    processor.setCurrentZone (savedZone > 0 ? savedZone - 1 : 0);
    return true;
}

bool ActionDeleteZone::revert()
{
    auto* live = getProgram();

    // The zone goes back where it was: that place must still exist.
    if (live == nullptr || zone < 0 || zone > live->get_num_zones())
        return false;

    // An index equal to the zone count passes the check above, since the deleted zone may have
    // been the last: with zone 4 of five removed, four remain and the insertion appends. The links
    // follow, once the zones they may name exist again.
    live->insert_zone (zone) = std::move (backup);
    links.restore (*live);
    processor.notifyZoneAdded (program, zone);
    processor.setCurrentZone (savedZone);
    return true;
}

int ActionDeleteZone::getHeldUnits() const
{
    return unitsOf (backup);
}

//==============================================================================
ActionDeleteMultipleZones::ActionDeleteMultipleZones (Zorna& p, int programIndex, const juce::SparseSet<int>& zones)
    : ActionGenericZone (p, programIndex, -1), zoneSet (zones)
{
}

std::vector<int> ActionDeleteMultipleZones::chooseIndices (const Program& live) const
{
    std::vector<int> indices;
    forEachExistingZone (zoneSet, live.get_num_zones(), [&] (int, int index) { indices.push_back (index); });
    return indices;
}

void ActionDeleteMultipleZones::notifyRemoved()
{
    for (int index : deleted)
        processor.notifyZoneRemoved (program, index);

    // Read before zone 0 is selected; the other way round, the undo would return to zone 0.
    savedZone = processor.getCurrentZone();
    processor.setCurrentZone (0);
}

void ActionDeleteMultipleZones::notifyRestored()
{
    for (int index : deleted)
        processor.notifyZoneAdded (program, index);

    processor.setCurrentZone (savedZone);
}

bool ActionDeleteMultipleZones::apply()
{
    auto* live = getProgram();

    if (live == nullptr)
        return false;

    // The choice is virtual: the clipped set here, every index in ActionDeleteAllZones. It is made
    // anew on each apply, so a redo matches the zones then present.
    auto indices = chooseIndices (*live);

    // A set that names no zone deletes nothing: not an edit.
    if (indices.empty() && ! deletesEveryZone())
        return false;

    deleted = std::move (indices);
    removed.clear();
    removed.reserve (deleted.size());
    links.save (*live);

    // All zones are moved out while the list still has its full length, so every index is still
    // valid. Deleting them one by one in this order would shift the later ones.
    for (int index : deleted)
        removed.push_back (std::move (live->get_zone_unchecked (index)));

    live->delete_zones (deleted);
    notifyRemoved();
    return true;
}

bool ActionDeleteMultipleZones::revert()
{
    auto* live = getProgram();

    // Re-inserting in ascending order puts every zone back at its own index,
    // provided the program still has the zones that stayed.
    if (live == nullptr || deleted.size() != removed.size()
        || (! deleted.empty() && (size_t) deleted.back() >= (size_t) live->get_num_zones() + deleted.size()))
        return false;

    // With 1 and 3 deleted from five zones, three remain and the check above needs 3 < 3 + 2.
    // Inserting at 1 and then at 3 pushes the zones that stayed back to 0, 2 and 4.
    for (size_t k = 0; k < deleted.size(); ++k)
        live->insert_zone (deleted[k]) = std::move (removed[k]);

    // With the list empty, a second revert without an apply in between fails the size check above,
    // unless nothing had been deleted.
    removed.clear();
    links.restore (*live);
    notifyRestored();
    return true;
}

int ActionDeleteMultipleZones::getHeldUnits() const
{
    // Summed in 64 bits and capped once at the end, as several large zones together could overflow
    // an int. After an undo the list is empty and the result is 0.
    juce::int64 units = 0;

    for (const auto& z : removed)
        units += unitsOf (z);

    return (int) juce::jmin ((juce::int64) INT_MAX, units);
}

//==============================================================================
std::vector<int> ActionDeleteAllZones::chooseIndices (const Program& live) const
{
    // The stored set, empty for this action, plays no part. A program without zones gives an empty
    // list, which apply accepts here because deletesEveryZone returns true.
    std::vector<int> indices ((size_t) live.get_num_zones());

    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = (int) i;

    return indices;
}

void ActionDeleteAllZones::notifyRemoved()
{
    savedZone = processor.getCurrentZone();
    processor.setCurrentZone (0);
    // One refresh stands in for the base class's message per zone, and comes last so that the new
    // current zone is already set.
    processor.refreshViews();
}

void ActionDeleteAllZones::notifyRestored()
{
    processor.setCurrentZone (savedZone);
    processor.refreshViews();
}

//==============================================================================
ActionRenameZones::ActionRenameZones (Zorna& p, int programIndex, const juce::SparseSet<int>& zones, const juce::String& text)
    : ActionGenericZone (p, programIndex, -1), zoneSet (zones), pattern (text)
{
}

bool ActionRenameZones::apply()
{
    auto* live = getProgram();

    if (live == nullptr)
        return false;

    // Taken afresh each time, so a redo does not pile up names.
    previousNames.clear();

    // Each visited zone adds its old name before the new one overwrites it. The names thus lie in
    // visiting order, which revert relies on.
    forEachExistingZone (zoneSet, live->get_num_zones(), [&] (int ordinal, int index)
    {
        auto& z = live->get_zone_unchecked (index);
        previousNames.add (z.get_name());
        z.set_name (expandRenamePattern (pattern, ordinal, index));
        processor.notifyZoneChanged (program, index);
    });

    return true;
}

bool ActionRenameZones::revert()
{
    auto* live = getProgram();

    if (live == nullptr)
        return false;

    // Counts visited zones, not elements of the set, just as apply stored the names. The same set
    // walked over the same number of zones gives the same visits, so the k-th name belongs to the
    // k-th zone.
    int k = 0;

    forEachExistingZone (zoneSet, live->get_num_zones(), [&] (int, int index)
    {
        live->get_zone_unchecked (index).set_name (previousNames[k++]);
        processor.notifyZoneChanged (program, -1);
    });

    return true;
}

//==============================================================================
bool ActionDuplicateZone::apply()
{
    auto* live = getProgram();

    // Duplicating a zone that does not exist is not an edit.
    if (live == nullptr || live->get_zone (zone) == nullptr)
        return false;

    // The copy is completed in a local zone first, so a failed copy_from leaves the program and
    // its views untouched.
    Zone copy;

    if (! copy.copy_from (live->get_zone_unchecked (zone)))
        return false;

    newIndex = live->get_num_zones();
    savedZone = processor.getCurrentZone();
    live->add_zone() = std::move (copy);
    processor.setCurrentZone (newIndex);
    processor.notifyZoneAdded (program, newIndex);
    return true;
}

bool ActionDuplicateZone::revert()
{
    return removeAppendedZone (newIndex);
}

//==============================================================================
juce::String expandRenamePattern (const juce::String& pattern, int ordinal, int zoneIndex)
{
    // For ordinal 2 and zone index 8, "Kick {C1} z{I0}" gives "Kick 3 z8". The 64-bit additions
    // keep an ordinal capped at INT_MAX from overflowing. tm_year counts from 1900 and tm_mon from
    // 0, hence the offsets.
    return pattern.replace ("{C0}", juce::String (ordinal))
                  .replace ("{C1}", juce::String ((juce::int64) ordinal + 1))
                  .replace ("{I0}", juce::String (zoneIndex))
                  .replace ("{I1}", juce::String ((juce::int64) zoneIndex + 1))
                  .replace ("{DY}", juce::String (localDate().tm_year + 1900))
                  .replace ("{DM}", juce::String (localDate().tm_mon + 1))
                  .replace ("{DD}", juce::String (localDate().tm_mday));
}

// The zone commands of the processor: the zone-list edits as undoable actions,
// and stepping the current zone through the current program's zones.

#include "processor/Zorna.h"
#include "editing/actions/ZoneActions.h"
#include "editing/commands/CommandRunner.h"

// Each edit takes the same path: the program index is checked, a line is logged, and a new action
// holding the arguments is handed to editing::runAction with a short label. Nothing here touches
// the zone list directly; the changes are left to the action classes. An invalid program index
// ends the call before anything is logged or run. The two stepping methods bypass that path: they
// store a new index in currentZone and refresh the views, so no action is created for them.
void Zorna::addNewZone (int program)
{
    if (! editing::isValidProgramIndex (program))
        return;

    editing::logPlugin ("Adding new zone to program " + juce::String (program) + "...");
    editing::runAction (*this, std::make_unique<ActionAddNewEmptyZone> (*this, program), "add new zone");
}

void Zorna::deleteZone (int program, int zone)
{
    if (! editing::isValidProgramIndex (program))
        return;

    editing::logPlugin ("Delete zone " + juce::String (zone) + " from program " + juce::String (program) + "...");
    editing::runAction (*this, std::make_unique<ActionDeleteZone> (*this, program, zone), "delete zone");
}

void Zorna::deleteMultipleZones (int program, const juce::SparseSet<int>& zones)
{
    if (! editing::isValidProgramIndex (program))
        return;

    editing::logPlugin ("Delete multiple zones from program " + juce::String (program) + "...");
    // The whole set travels in one action, where calling deleteZone for each index would run a
    // separate action per zone.
    editing::runAction (*this, std::make_unique<ActionDeleteMultipleZones> (*this, program, zones), "delete multiple zones");
}

void Zorna::deleteAllZones (int program)
{
    if (! editing::isValidProgramIndex (program))
        return;

    editing::logPlugin ("Deleting all zones from program " + juce::String (program) + "...");
    editing::runAction (*this, std::make_unique<ActionDeleteAllZones> (*this, program), "delete all zones");
}

void Zorna::renameZones (int program, const juce::SparseSet<int>& zones, const juce::String& pattern)
{
    if (! editing::isValidProgramIndex (program))
        return;

    editing::logPlugin ("Renaming zones to " + pattern + "...");
    editing::runAction (*this, std::make_unique<ActionRenameZones> (*this, program, zones, pattern), "rename zones");
}

void Zorna::duplicateZone (int program, int zone)
{
    if (! editing::isValidProgramIndex (program))
        return;

    editing::logPlugin ("Duplicate zone " + juce::String (zone) + " from program " + juce::String (program) + "...");
    editing::runAction (*this, std::make_unique<ActionDuplicateZone> (*this, program, zone), "duplicate zone");
}

void Zorna::selectNextZone()
{
    auto* program = getCurrentProgramRecord();
    const int current = getCurrentZone();

    // A negative current zone stays as it is. Without the zone count test, an empty program would
    // get index 0 stored.
    if (program == nullptr || current < 0 || program->get_num_zones() == 0)
        return;

    const int next = current + 1;
    // Wraps to the first zone: with 3 zones, 1 steps to 2 and 2 steps to 0. An index already past
    // the end also goes to 0.
    currentZone.store (next >= program->get_num_zones() ? 0 : next);
    refreshViews();
}

void Zorna::selectPreviousZone()
{
    auto* program = getCurrentProgramRecord();
    const int current = getCurrentZone();

    if (program == nullptr || current < 0 || program->get_num_zones() == 0)
        return;

    // A current zone past the end (the program lost zones) steps to the last one.
    const int previous = juce::jmin (current, program->get_num_zones()) - 1;
    // With 3 zones, 0 gives -1 and wraps to 2, while a stale 7 is first cut to 3 and so gives 2.
    currentZone.store (previous < 0 ? program->get_num_zones() - 1 : previous);
    refreshViews();
}

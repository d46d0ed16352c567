/*
 * Stores programs moved or copied out of live slots and moves them back for undo. A slot's held
 * flag decides whether putBack returns its program and getUnits counts it, so it is set only once
 * the content is in place. For restore to bring back the right program and zone, saveSelection has
 * to run before the edit changes them.
 */
#include "editing/actions/ProgramBackups.h"
#include "processor/Zorna.h"

#include <climits>

ProgramBackups::ProgramBackups() = default;

void ProgramBackups::saveSelection (Zorna& processor)
{
    savedProgram = processor.getCurrentProgram();
    savedZone = processor.getCurrentZone();
}

void ProgramBackups::take (Zorna& processor, int slot)
{
    if (auto* live = processor.getProgramRecord (slot))
    {
        programs[(size_t) slot] = std::move (*live);
        held[(size_t) slot] = true;
    }
}

bool ProgramBackups::copy (Zorna& processor, int slot)
{
    auto* live = processor.getProgramRecord (slot);

    // Nothing live means nothing to keep. False is reserved for lack of memory, so the caller may
    // go on.
    if (live == nullptr)
        return true;

    // After a failed copy the flag is not set, so a partial copy in a slot not held before is
    // never put back.
    if (! programs[(size_t) slot].copy_from (*live))
        return false;

    held[(size_t) slot] = true;
    return true;
}

void ProgramBackups::putBack (Zorna& processor)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (! held[(size_t) slot])
            continue;

        if (auto* live = processor.getProgramRecord (slot))
            *live = std::move (programs[(size_t) slot]);

        // With the slot forgotten, a second putBack leaves the live program alone.
        programs[(size_t) slot].clear();
        held[(size_t) slot] = false;
    }
}

void ProgramBackups::restore (Zorna& processor)
{
    putBack (processor);
    processor.setCurrentProgram (savedProgram);

    if (savedZone != processor.getCurrentZone())
        processor.setCurrentZone (savedZone);

    processor.refreshViews();
}

void ProgramBackups::release()
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        programs[(size_t) slot].clear();
        held[(size_t) slot] = false;
    }
}

int ProgramBackups::getUnits() const noexcept
{
    juce::int64 units = 0;

    for (int slot = 0; slot < numSlots; ++slot)
        if (held[(size_t) slot])
            units += programs[(size_t) slot].get_size_in_units();

    // Added up in 64 bits and capped, because 128 slots together could exceed an int.
    return (int) juce::jmin ((juce::int64) INT_MAX, units);
}

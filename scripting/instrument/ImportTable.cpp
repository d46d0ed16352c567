/*
 * Holds the program slots and turns a script's stamped references into pointers, or into nullptr
 * once the session or the slot's generation has moved on.
 */
#include "scripting/instrument/ImportTable.h"

ImportTable::ImportTable()
    : programs (std::make_unique<Program[]> (numSlots))
{
}

Program* ImportTable::getProgram (int slot) noexcept
{
    // One comparison covers both ends: -1 turns into a huge unsigned value and fails like 128.
    return (unsigned) slot < (unsigned) numSlots ? &programs[(size_t) slot] : nullptr;
}

int ImportTable::slotOf (const Program& program) const noexcept
{
    return (int) (&program - programs.get());
}

void ImportTable::zonesChanged (int slot) noexcept
{
    if ((unsigned) slot < (unsigned) numSlots)
        ++generations[(size_t) slot];
}

void ImportTable::endSession() noexcept
{
    ++session;
    samples.clear();
}

Program* ImportTable::resolveProgram (int slot, std::uint64_t madeIn) noexcept
{
    return madeIn == session ? getProgram (slot) : nullptr;
}

Zone* ImportTable::resolveZone (int slot, std::uint64_t madeIn, std::uint64_t generation, int zone) noexcept
{
    auto* program = resolveProgram (slot, madeIn);

    // The null test comes first, since it also proves slot is a valid index into generations.
    if (program == nullptr || generations[(size_t) slot] != generation)
        return nullptr;

    return program->get_zone (zone);
}

#pragma once

#include "engine/records/Program.h"

#include <array>
#include <memory>

class Zorna;

/*  What the bank and program loads keep for undo: the programs they replaced,
    slot by slot, with the program and zone that were current. A slot the edit
    could not change is not held, so a program load keeps a copy of its own slot
    only, while a scripted import (which may write any slot) keeps them all. */
class ProgramBackups
{
public:
    ProgramBackups();

    /** The current program and zone, for restore. */
    void saveSelection (Zorna& processor);

    /** Takes the live program of the slot (which is left at its defaults). */
    void take (Zorna& processor, int slot);

    /** Keeps a deep copy of the live program of the slot; false when memory ran out. */
    bool copy (Zorna& processor, int slot);

    /** Moves every held program back into its slot (the slot's contents are
        released) and forgets it. */
    void putBack (Zorna& processor);

    /** putBack, then the saved program and zone become current again. */
    void restore (Zorna& processor);

    /** Releases every held program. */
    void release();

    int getUnits() const noexcept;

private:
    static constexpr int numSlots = 128;
    std::array<Program, numSlots> programs;
    std::array<bool, numSlots> held {};
    int savedProgram = -1;
    int savedZone = -1;
};

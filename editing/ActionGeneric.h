#pragma once

#include "editing/ActionBase.h"

class Program;
class Zone;

/*  Base of the sample editor's edits of one zone (markers, selection, view and
    the sample data): the program and zone it addresses, and their look-up.
    Subclasses keep the few fields they change themselves.
*/
class ActionGeneric : public ActionBase
{
public:
    ActionGeneric (Zorna& processor, int programIndex, int zoneIndex)
        : ActionBase (processor), program (programIndex), zone (zoneIndex) {}

    int getProgramIndex() const noexcept    { return program; }
    int getZoneIndex() const noexcept       { return zone; }

protected:
    /** The addressed program, or nullptr when the index names none. */
    Program* findProgram() const;

    /** The addressed zone, or nullptr when its program or the zone does not exist
        (negative indices included). Look it up afresh in every perform and undo:
        other edits may have moved or deleted it in between. */
    Zone* findZone() const;

    void notifyZoneChanged() const;
    void notifyZoneWaveChanged() const;

    const int program;
    const int zone;
};

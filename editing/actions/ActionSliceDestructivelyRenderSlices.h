#pragma once

#include "editing/ActionGeneric.h"
#include "engine/records/Program.h"

/*  Renders every slice of a zone into a zone of its own: the program is
    replaced by a fresh one (name, macros and effects at their defaults) holding
    one zone per slice, each with a copy of its slice's frames, playing exactly
    one key from the source's root key up (or up the white keys with cue_white).
    Frames before the first slice go to no zone. The action keeps the whole
    previous program and hands it back on undo.
*/
class ActionSliceDestructivelyRenderSlices final : public ActionGeneric
{
public:
    using ActionGeneric::ActionGeneric;

    /** The key of slice k: the root key plus k, or the k-th white key from it;
        limited to the keyboard (0..119). */
    static int keyOfSlice (const Zone& source, int slice) noexcept;

protected:
    bool apply() override;
    bool revert() override;
    int getHeldUnits() const override           { return backup.get_size_in_units(); }

private:
    /** Fills the program with one zone per slice of the source; false when memory ran out. */
    static bool renderSlices (const Zone& source, Program& into);

    Program backup;
    int savedZone = 0;
};

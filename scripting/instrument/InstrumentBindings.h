#pragma once

/*  The instrument's own records for import scripts: the table "zorna" with the
    classes InputState, Zone, Program and Engine, and the global `engine`.

    Scripts reach programs only through the engine's import table; every object
    they hold is a reference that resolves through the table's stamps (see
    ImportTable), so one kept past a change of its zones or past the end of its
    import raises "<Class> object is no longer valid" instead of reaching freed
    memory. Properties clamp what they store to the record's ranges.
*/

#include "scripting/binding/ScriptClass.h"

class ZornaScriptEngine;

namespace scripting::instrument
{

extern const ScriptClass inputStateClass;
extern const ScriptClass zoneClass;
extern const ScriptClass programClass;
extern const ScriptClass engineClass;

/** Registers the four classes in the table "zorna" and sets the global `engine`. */
void registerBindings (lua_State*, ZornaScriptEngine&);

/** The engine receiver of an Engine method (argument 1). */
ZornaScriptEngine& checkEngine (lua_State*);

/** Adds the sample loaders and path functions to the Engine class. */
void addSampleMethods (ClassBuilder&);

} // namespace scripting::instrument

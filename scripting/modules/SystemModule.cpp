// system: read-only facts about the platform the scripts run on.

#include "scripting/modules/ScriptModules.h"
#include "scripting/binding/ScriptClass.h"

#include <juce_core/juce_core.h>

namespace scripting::modules
{

namespace
{
    int getOs (lua_State* L)            { lua_pushliteral (L, "Linux"); return 1; }
    // The pointer width of the running build, not of the machine: 8-byte pointers give 64.
    int getBits (lua_State* L)          { lua_pushinteger (L, (lua_Integer) (sizeof (void*) * 8)); return 1; }
    int getSeparator (lua_State* L)     { lua_pushliteral (L, "/"); return 1; }

    // Settled at compile time by JUCE's platform macro; no test runs when the script asks.
    int getLittleEndian (lua_State* L)
    {
       #if JUCE_LITTLE_ENDIAN
        lua_pushboolean (L, 1);
       #else
        lua_pushboolean (L, 0);
       #endif
        return 1;
    }
}

// Registers the getters as properties of a new table, addressed as -1 while on top; lua_setglobal
// then pops it and makes it visible to scripts.
void openSystem (lua_State* L)
{
    lua_newtable (L);
    addTableProperties (L, -1, "system", { { "os", getOs },
                                           { "bits", getBits },
                                           { "little_endian", getLittleEndian },
                                           { "sep", getSeparator } });
    lua_setglobal (L, "system");
}

} // namespace scripting::modules

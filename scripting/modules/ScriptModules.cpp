/*
 * Opens the toolkit modules in a fixed order and provides the helper that adds functions to a
 * global table.
 */
#include "scripting/modules/ScriptModules.h"

namespace scripting::modules
{

void openToolkit (lua_State* L)
{
    openOutput (L);
    openSystem (L);
    openMath (L);
    openString (L);
    openPath (L);
    openDsp (L);
    openZip (L);
    openXml (L);
}

void addToGlobalTable (lua_State* L, const char* name, const luaL_Reg* functions)
{
    lua_getglobal (L, name);

    if (! lua_istable (L, -1))
    {
        lua_pop (L, 1);
        lua_newtable (L);
        // lua_setglobal pops this copy, leaving the new table on the stack for the loop below.
        lua_pushvalue (L, -1);
        lua_setglobal (L, name);
    }

    for (auto* f = functions; f->name != nullptr; ++f)
    {
        lua_pushcfunction (L, f->func);
        lua_setfield (L, -2, f->name);
    }

    lua_pop (L, 1);
}

} // namespace scripting::modules

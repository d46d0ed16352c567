#pragma once

#include "scripting/binding/LuaHeaders.h"

namespace scripting
{

/** Closes what Lua 5.1's standard libraries leave open to a script and that would
    let it crash or freeze the host: the raw registry and the environments of C
    functions and userdata (the io library trusts both), metatables hidden behind
    __metatable, locals of C frames, the instruction-count hook, and finalisers
    written in Lua (they run with the hook off). Read-only helpers such as
    debug.traceback and debug.getinfo stay. Call after luaL_openlibs.
*/
void guardStandardLibraries (lua_State* L);

} // namespace scripting

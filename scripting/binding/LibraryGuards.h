#pragma once

#include "scripting/binding/LuaHeaders.h"

namespace scripting
{

/** Closes what Lua 5.1's standard libraries leave open to a script and that would
    let it crash or freeze the host: the raw registry and the environments of C
    functions and userdata (the io library trusts both), metatables hidden behind
    __metatable, locals of C frames, the instruction-count hook, and finalisers
    written in Lua (they run with the hook off), and files opened to be run that
    are not regular files (a pipe named like a module or a script waits for a
    writer for good; no name means the standard input). Read-only helpers such as
    debug.traceback and debug.getinfo stay. Call after luaL_openlibs.
*/
void guardStandardLibraries (lua_State* L);

} // namespace scripting

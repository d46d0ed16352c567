#include "scripting/binding/LibraryGuards.h"

namespace scripting
{

namespace
{
    // The io library finds its file metatable under this registry name.
    constexpr const char* fileHandleName = "FILE*";

    int refuseRegistry (lua_State* L)
    {
        return luaL_error (L, "debug.getregistry is not available: the registry belongs to the host");
    }

    int refuseHook (lua_State* L)
    {
        return luaL_error (L, "debug.sethook is not available: the host's hook stops runaway scripts");
    }

    // The thread a debug function works on, and where its own arguments start.
    lua_State* threadArgument (lua_State* L, int& first)
    {
        if (lua_isthread (L, 1))
        {
            first = 2;
            return lua_tothread (L, 1);
        }

        first = 1;
        return L;
    }

    // Locals of a C function's frame are its working slots: writing one (or taking a
    // value out to change it) breaks what the C code holds there.
    lua_Debug checkLuaFrame (lua_State* L, lua_State* thread, int level, const char* name)
    {
        lua_Debug ar;

        if (! lua_getstack (thread, level, &ar))
            luaL_argerror (L, 1, "level out of range");

        lua_getinfo (thread, "S", &ar);

        if (ar.what != nullptr && ar.what[0] == 'C')
            luaL_error (L, "debug.%s cannot reach the locals of a C function", name);

        return ar;
    }

    int getLocal (lua_State* L)
    {
        int first = 1;
        auto* thread = threadArgument (L, first);
        auto ar = checkLuaFrame (L, thread, luaL_checkint (L, first), "getlocal");
        const char* name = lua_getlocal (thread, &ar, luaL_checkint (L, first + 1));

        if (name == nullptr)
        {
            lua_pushnil (L);
            return 1;
        }

        lua_xmove (thread, L, 1);
        lua_pushstring (L, name);
        lua_pushvalue (L, -2);
        return 2;
    }

    int setLocal (lua_State* L)
    {
        int first = 1;
        auto* thread = threadArgument (L, first);
        auto ar = checkLuaFrame (L, thread, luaL_checkint (L, first), "setlocal");
        const int n = luaL_checkint (L, first + 1);
        luaL_checkany (L, first + 2);
        lua_settop (L, first + 2);
        lua_xmove (L, thread, 1);
        lua_pushstring (L, lua_setlocal (thread, &ar, n));
        return 1;
    }

    // The base library's getfenv and setfenv, under the debug names: only Lua
    // functions and stack levels, never a C function's or a userdata's environment
    // (io keeps its standard files and a file's close function there).
    // debug.getmetatable and debug.setmetatable likewise become the base ones,
    // which honour __metatable and set tables' metatables only.
    void useBaseFunction (lua_State* L, int debugTable, const char* baseName, const char* debugName)
    {
        lua_getglobal (L, baseName);
        lua_setfield (L, debugTable, debugName);
    }

    void guardDebugLibrary (lua_State* L)
    {
        lua_getglobal (L, "debug");

        if (! lua_istable (L, -1))
        {
            lua_pop (L, 1);
            return;
        }

        const int debugTable = lua_gettop (L);
        lua_pushcfunction (L, refuseRegistry);
        lua_setfield (L, debugTable, "getregistry");
        lua_pushcfunction (L, refuseHook);
        lua_setfield (L, debugTable, "sethook");
        lua_pushcfunction (L, getLocal);
        lua_setfield (L, debugTable, "getlocal");
        lua_pushcfunction (L, setLocal);
        lua_setfield (L, debugTable, "setlocal");
        useBaseFunction (L, debugTable, "getfenv", "getfenv");
        useBaseFunction (L, debugTable, "setfenv", "setfenv");
        useBaseFunction (L, debugTable, "getmetatable", "getmetatable");
        useBaseFunction (L, debugTable, "setmetatable", "setmetatable");
        lua_pop (L, 1);
    }

    void protectFileMetatable (lua_State* L)
    {
        luaL_getmetatable (L, fileHandleName);

        if (lua_istable (L, -1))
        {
            lua_pushboolean (L, 0);
            lua_setfield (L, -2, "__metatable");
        }

        lua_pop (L, 1);
    }
}

void guardStandardLibraries (lua_State* L)
{
    guardDebugLibrary (L);
    protectFileMetatable (L);

    // A userdata whose metatable a script writes: the one way left to a finaliser in Lua.
    lua_pushnil (L);
    lua_setglobal (L, "newproxy");
}

} // namespace scripting

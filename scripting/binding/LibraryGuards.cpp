#include "scripting/binding/LibraryGuards.h"
#include "scripting/binding/ProtectedCall.h"
#include "platform/Platform.h"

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

    /** A path as a script gives it (relative ones from the working folder). */
    juce::File fileAt (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Lua's own searcher of module files opens each candidate to see whether it is
    // there: a pipe named like a module would hold it, and with it the plug-in
    // being made, for good. This one tries regular files only, in package.path's order.
    int searchModuleFile (lua_State* L)
    {
        luaL_checkstring (L, 1);
        const auto module = toJuceString (L, 1);
        lua_getglobal (L, "package");
        lua_getfield (L, -1, "path");

        if (lua_type (L, -1) != LUA_TSTRING)
            return luaL_error (L, "'package.path' must be a string");

        juce::StringArray templates;
        templates.addTokens (toJuceString (L, -1), ";", {});
        juce::String notFound;

        for (const auto& pattern : templates)
        {
            if (pattern.isEmpty())
                continue;

            const auto path = pattern.replace ("?", module.replace (".", "/"));
            const auto file = fileAt (path);

            if (platform::isRegularFile (file))
            {
                if (luaL_loadfile (L, path.toRawUTF8()) != 0)
                    return luaL_error (L, "error loading module '%s' from file '%s':\n\t%s", module.toRawUTF8(), path.toRawUTF8(),
                                       lua_tostring (L, -1));
                return 1;
            }

            notFound << "\n\tno file '" << path << (file.exists() ? "' (not a regular file, skipped)" : "'");
        }

        pushString (L, notFound);
        return 1;
    }

    /** loadfile or dofile (the upvalue) on a regular file only; without a name
        they would read the host's standard input. */
    int loadRegularFile (lua_State* L)
    {
        const bool named = lua_type (L, 1) == LUA_TSTRING;
        const auto path = named ? toJuceString (L, 1) : juce::String();

        if (! named || ! platform::isRegularFile (fileAt (path)))
            return luaL_error (L, "%s", (named ? "cannot open " + path + ": not a regular file"
                                               : juce::String ("a file name is needed: the standard input belongs to the host")).toRawUTF8());

        lua_pushvalue (L, lua_upvalueindex (1));
        lua_insert (L, 1);
        lua_call (L, lua_gettop (L) - 1, LUA_MULTRET);
        return lua_gettop (L);
    }

    void guardFileLoading (lua_State* L)
    {
        for (const auto* name : { "loadfile", "dofile" })
        {
            lua_getglobal (L, name);

            if (lua_isfunction (L, -1))
            {
                lua_pushcclosure (L, guarded<loadRegularFile>, 1);
                lua_setglobal (L, name);
            }
            else
            {
                lua_pop (L, 1);
            }
        }

        // Lua 5.1 keeps its searchers in package.loaders; the second one reads files.
        lua_getglobal (L, "package");

        if (lua_istable (L, -1))
        {
            lua_getfield (L, -1, "loaders");

            if (lua_istable (L, -1))
            {
                lua_pushcfunction (L, guarded<searchModuleFile>);
                lua_rawseti (L, -2, 2);
            }

            lua_pop (L, 1);
        }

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
    guardFileLoading (L);

    // A userdata whose metatable a script writes: the one way left to a finaliser in Lua.
    lua_pushnil (L);
    lua_setglobal (L, "newproxy");
}

} // namespace scripting

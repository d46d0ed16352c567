#include "scripting/engine/ScriptEngine.h"
#include "scripting/binding/ProtectedCall.h"
#include "scripting/binding/ScriptError.h"
#include "scripting/modules/ScriptModules.h"
#include "engine/log/ActivityLog.h"

using namespace scripting;

namespace
{
    const char* const engineKey = "__script_engine";

    void log (const juce::String& text)
    {
        if (isLoggingEnabled())
            writeLogLine ("Zorna> ScriptEngine: " + text);
    }

    // Reached only by an error outside any protected call: leave the state through
    // a C++ exception that the engine's entry catches, instead of ending the process.
    int panic (lua_State* L)
    {
        const char* text = lua_type (L, -1) == LUA_TSTRING ? lua_tostring (L, -1) : nullptr;
        throw ScriptError (text != nullptr ? text : "unprotected error in the script engine");
    }

    // os.exit would end the host with everything in it.
    int refuseExit (lua_State* L)
    {
        return luaL_error (L, "os.exit is not available: a script cannot end the host");
    }

    // Scripts have the user's rights, but native code is loaded from nowhere: no
    // search path for native modules (the working directory and LUA_CPATH included)
    // and no package.loadlib.
    void restrictStandardLibraries (lua_State* L)
    {
        lua_getglobal (L, "package");
        lua_pushliteral (L, "");
        lua_setfield (L, -2, "cpath");
        lua_pushnil (L);
        lua_setfield (L, -2, "loadlib");
        lua_pop (L, 1);

        lua_getglobal (L, "os");
        lua_pushcfunction (L, refuseExit);
        lua_setfield (L, -2, "exit");
        lua_pop (L, 1);
    }

    juce::String describeException (const std::exception& e)
    {
        const juce::String text (e.what());
        return text.isNotEmpty() ? text : juce::String ("unknown error in the script engine");
    }
}

//==============================================================================
ScriptEngine::ScriptEngine()
{
    const juce::ScopedLock sl (lock);
    createState();
}

ScriptEngine::~ScriptEngine()
{
    // Subclasses have let go of their references in their own destructors.
    const juce::ScopedLock sl (lock);

    if (state != nullptr)
        lua_close (std::exchange (state, nullptr));
}

void ScriptEngine::createState()
{
    state = luaL_newstate();

    if (state != nullptr)
        lua_atpanic (state, panic);
}

bool ScriptEngine::isInitialised() const
{
    const juce::ScopedLock sl (lock);
    return initialised;
}

void ScriptEngine::initialise()
{
    const juce::ScopedLock sl (lock);

    if (initialised || state == nullptr)
        return;

    juce::Result result = juce::Result::ok();

    try
    {
        result = callProtected (state, [this] (lua_State* L) { initialiseState (L); });
    }
    catch (const std::exception& e)
    {
        result = juce::Result::fail (describeException (e));
    }

    if (result.wasOk())
        initialised = true;
    else
        log ("Cannot initialise the script engine: " + result.getErrorMessage());
}

void ScriptEngine::initialiseState (lua_State* L)
{
    lua_pushstring (L, engineKey);
    auto** address = static_cast<ScriptEngine**> (lua_newuserdata (L, sizeof (ScriptEngine*)));
    *address = this;
    lua_rawset (L, LUA_REGISTRYINDEX);

    luaL_openlibs (L);   // base, package, table, io, os, string, math, debug
    restrictStandardLibraries (L);

    initialiseLibraries();

    modules::openBit (L);
    modules::openStruct (L);

    // Calls from our code into script functions (callWithTraceback) carry the
    // traceback handler themselves: nothing to install here.
    modules::openToolkit (L);

    initialiseBindings();
}

juce::String ScriptEngine::execute (const juce::File& script)
{
    const juce::ScopedLock sl (lock);

    if (state == nullptr)
        return "No lua state available !";

    const auto path = script.getFullPathName();
    juce::Result result = juce::Result::ok();

    try
    {
        result = callProtected (state, [&path] (lua_State* L)
        {
            if (luaL_loadfile (L, path.toRawUTF8()) != 0)
                lua_error (L);

            callWithTraceback (L, 0, 0);
        });

        if (result.failed())
            callProtected (state, [] (lua_State* L) { lua_gc (L, LUA_GCCOLLECT, 0); });
    }
    catch (const std::exception& e)
    {
        result = juce::Result::fail (describeException (e));
    }

    return result.wasOk() ? juce::String() : result.getErrorMessage();
}

void ScriptEngine::close()
{
    const juce::ScopedLock sl (lock);

    if (state == nullptr)
        return;

    stateClosing();
    lua_close (std::exchange (state, nullptr));
}

void ScriptEngine::reset()
{
    const juce::ScopedLock sl (lock);
    close();
    createState();

    // A fresh state holds nothing of what initialise registered.
    initialised = false;
}

void ScriptEngine::setPackagePath (const juce::StringArray& patterns)
{
    const juce::ScopedLock sl (lock);

    if (state == nullptr)
        return;

    const auto joined = patterns.joinIntoString (";");

    try
    {
        const auto result = callProtected (state, [&joined] (lua_State* L)
        {
            lua_getglobal (L, "package");

            if (lua_istable (L, -1))
            {
                pushString (L, joined);
                lua_setfield (L, -2, "path");
            }
        });

        if (result.failed())
            log ("Cannot set the script search path: " + result.getErrorMessage());
    }
    catch (const std::exception& e)
    {
        log ("Cannot set the script search path: " + describeException (e));
    }
}

ScriptEngine* ScriptEngine::getEngine (lua_State* L)
{
    lua_getfield (L, LUA_REGISTRYINDEX, engineKey);
    ScriptEngine* engine = nullptr;

    if (lua_type (L, -1) == LUA_TUSERDATA && lua_objlen (L, -1) == sizeof (ScriptEngine*))
        engine = *static_cast<ScriptEngine**> (lua_touserdata (L, -1));

    lua_pop (L, 1);
    return engine;
}

#include "scripting/engine/ScriptEngine.h"
#include "platform/Platform.h"
#include "scripting/binding/LibraryGuards.h"
#include "scripting/binding/ProtectedCall.h"
#include "scripting/binding/ScriptError.h"
#include "scripting/modules/ScriptModules.h"
#include "engine/log/ActivityLog.h"

using namespace scripting;

namespace
{
    void logEngineEvent (const juce::String& text)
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

    // Scripts have the user's rights, but native code is loaded from nowhere: the
    // searchers of native modules (Lua 5.1's third and fourth: C libraries, and
    // all-in-one C libraries) go, since a script could set package.cpath again;
    // no package.loadlib.
    void restrictStandardLibraries (lua_State* L)
    {
        lua_getglobal (L, "package");
        lua_pushliteral (L, "");
        lua_setfield (L, -2, "cpath");
        lua_pushnil (L);
        lua_setfield (L, -2, "loadlib");
        lua_getfield (L, -1, "loaders");

        if (lua_istable (L, -1))
        {
            lua_pushnil (L);
            lua_rawseti (L, -2, 4);
            lua_pushnil (L);
            lua_rawseti (L, -2, 3);
        }

        lua_pop (L, 2);

        lua_getglobal (L, "os");
        lua_pushcfunction (L, refuseExit);
        lua_setfield (L, -2, "exit");
        lua_pop (L, 1);

        guardStandardLibraries (L);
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
        limits.closeState (std::exchange (state, nullptr), unattendedBounds());
}

void ScriptEngine::createState()
{
    limits.setMemoryLimit (settings.memoryBytes);
    state = limits.createState();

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
        const StateLimits::Scope scope (state, unattendedBounds());
        result = callProtected (state, [this] (lua_State* L) { initialiseState (L); });
    }
    catch (const std::exception& e)
    {
        result = juce::Result::fail (describeException (e));
    }

    if (result.wasOk())
        initialised = true;
    else
        logEngineEvent ("Cannot initialise the script engine: " + result.getErrorMessage());
}

void ScriptEngine::initialiseState (lua_State* L)
{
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

juce::String ScriptEngine::execute (const juce::File& script, const StateLimits::Bounds& bounds, bool* stoppedForTime)
{
    const juce::ScopedLock sl (lock);

    if (stoppedForTime != nullptr)
        *stoppedForTime = false;

    if (state == nullptr)
        return "No lua state available !";

    const auto path = script.getFullPathName();

    // Opening a pipe waits for a writer, before any time limit could act.
    if (! platform::isRegularFile (script))
        return "cannot open " + path + (script.exists() ? ": not a regular file" : juce::String());

    juce::Result result = juce::Result::ok();

    try
    {
        const StateLimits::Scope scope (state, bounds);
        result = callProtected (state, [&path] (lua_State* L)
        {
            if (luaL_loadfile (L, path.toRawUTF8()) != 0)
                lua_error (L);

            callWithTraceback (L, 0, 0);
        });

        if (result.failed())
        {
            if (stoppedForTime != nullptr)
                *stoppedForTime = scope.ranOutOfTime();

            result = juce::Result::fail (scope.explain (result.getErrorMessage(), script.getFileName()));
            callProtected (state, [] (lua_State* L) { lua_gc (L, LUA_GCCOLLECT, 0); });
        }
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

    // Closing runs the finalisers scripts may have set.
    limits.closeState (std::exchange (state, nullptr), unattendedBounds());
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
        const StateLimits::Scope scope (state, unattendedBounds());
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
            logEngineEvent ("Cannot set the script search path: " + result.getErrorMessage());
    }
    catch (const std::exception& e)
    {
        logEngineEvent ("Cannot set the script search path: " + describeException (e));
    }
}

ScriptEngine* ScriptEngine::getEngine (lua_State* L)
{
    // The allocator's data, which no script can reach: a registry entry could be
    // replaced by any script through debug.getregistry.
    auto* stateLimits = StateLimits::of (L);
    return stateLimits != nullptr ? static_cast<ScriptEngine*> (stateLimits->getOwner()) : nullptr;
}

//==============================================================================
void ScriptEngine::setLimits (const Limits& newSettings)
{
    const juce::ScopedLock sl (lock);
    settings = newSettings;
    limits.setMemoryLimit (settings.memoryBytes);
}

ScriptEngine::Limits ScriptEngine::getLimits() const
{
    const juce::ScopedLock sl (lock);
    return settings;
}

void ScriptEngine::stopScriptsForGood() noexcept
{
    limits.stopForGood();
}

StateLimits::Bounds ScriptEngine::unattendedBounds() const
{
    StateLimits::Bounds bounds;
    bounds.seconds = settings.unattendedSeconds;
    return bounds;
}

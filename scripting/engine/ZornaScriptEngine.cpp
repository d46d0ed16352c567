#include "scripting/engine/ZornaScriptEngine.h"
#include "platform/Platform.h"
#include "scripting/binding/ProtectedCall.h"
#include "scripting/instrument/InstrumentBindings.h"
#include "scripting/resources/EmbeddedModules.h"
#include "engine/log/ActivityLog.h"
#include "processor/Zorna.h"

using namespace scripting;

namespace
{
    void logScriptEvent (const juce::String& text)
    {
        if (isLoggingEnabled())
            writeLogLine ("Zorna> " + text);
    }

    /*  The format scripts of this process that were stopped because their time
        was up. Each new instance runs the format scripts while the host waits for
        it: one that never ends would make every instance wait the whole limit
        again. A script is known by its path, size and modification time, so an
        edited one is tried again. Instances are made on any host thread, also
        at the same time. Once it holds a script, the library stays loaded, so
        that a host that unloads it between two instances does not make it forget.
    */
    class TimedOutScripts
    {
    public:
        static TimedOutScripts& get()
        {
            static TimedOutScripts instance;
            return instance;
        }

        static juce::String keyOf (const juce::File& script)
        {
            return script.getFullPathName() + "\n" + juce::String (script.getSize())
                   + "\n" + juce::String (script.getLastModificationTime().toMilliseconds());
        }

        bool contains (const juce::String& key) const
        {
            const juce::ScopedLock sl (lock);
            return keys.contains (key);
        }

        void add (const juce::String& key)
        {
            const juce::ScopedLock sl (lock);

            if (keys.isEmpty())
                platform::keepThisLibraryLoaded();

            keys.addIfNotAlreadyThere (key);
        }

    private:
        juce::CriticalSection lock;
        juce::StringArray keys;
    };
}

ZornaScriptEngine::ZornaScriptEngine (Zorna* p)
    : processor (p),
      modules { { "zorna.utils", resources::zornaUtilsModule } }
{
}

ZornaScriptEngine::~ZornaScriptEngine()
{
    // The references go while the state is still open.
    close();
}

juce::File ZornaScriptEngine::getDataDirectory() const
{
    return processor != nullptr ? processor->getDataDirectory() : getZornaDataFolder();
}

juce::File ZornaScriptEngine::getScriptsDirectory() const
{
    return getDataDirectory().getChildFile ("Scripts");
}

void ZornaScriptEngine::initialiseLibraries()
{
    const auto scripts = getScriptsDirectory();
    const auto first = scripts.getChildFile ("?.lua").getFullPathName();
    const auto second = scripts.getChildFile ("Libs").getChildFile ("?.lua").getFullPathName();

    juce::StringArray patterns { first };

    if (second != first)
        patterns.add (second);

    setPackagePath (patterns);
}

void ZornaScriptEngine::initialiseBindings()
{
    // The built-in modules come last, after Lua's searchers of preloaded modules and
    // Lua files, so a file of the same name in the Scripts or Libs folder wins.
    auto* L = getState();
    lua_getglobal (L, "package");
    lua_getfield (L, -1, "loaders");

    if (lua_istable (L, -1))
    {
        int count = 0;
        lua_pushnil (L);

        while (lua_next (L, -2) != 0)
        {
            ++count;
            lua_pop (L, 1);
        }

        lua_pushcfunction (L, guarded<searchModule>);
        lua_rawseti (L, -2, count + 1);
    }

    lua_pop (L, 2);

    instrument::registerBindings (L, *this);
}

void ZornaScriptEngine::addFormat (lua_State* L, int index)
{
    formats.emplace_back (L, index);
}

void ZornaScriptEngine::stateClosing()
{
    formats.clear();
}

const ZornaScriptEngine::Module* ZornaScriptEngine::findModule (const juce::String& name) const
{
    if (name.isEmpty())
        return nullptr;

    for (auto& module : modules)
        if (module.name.equalsIgnoreCase (name))
            return &module;

    return nullptr;
}

// Called by require with the module name: the compiled built-in module, the
// compiler's message, or nothing (require then lists what the others tried).
int ZornaScriptEngine::searchModule (lua_State* L)
{
    auto* engine = dynamic_cast<ZornaScriptEngine*> (ScriptEngine::getEngine (L));

    if (engine == nullptr || lua_type (L, 1) != LUA_TSTRING)
        return 0;

    const auto* module = engine->findModule (toJuceString (L, 1));

    if (module == nullptr)
        return 0;

    luaL_loadbuffer (L, module->text, std::strlen (module->text), lua_tostring (L, 1));
    return 1;
}

void ZornaScriptEngine::registerProgramFormats()
{
    const juce::ScopedLock sl (getLock());
    logScriptEvent ("ScriptEngine: Registering program formats...");

    // Any case of ".lua", as on the system the scripts were written for; the
    // framework's wildcard match is case-sensitive here.
    auto scripts = getScriptsDirectory().getChildFile ("Formats")
                       .findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    scripts.removeIf ([] (const juce::File& f) { return ! f.getFileExtension().equalsIgnoreCase (".lua"); });

    // Listing order differs between file systems: run them in name order.
    std::sort (scripts.begin(), scripts.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName().compare (b.getFileName()) < 0; });

    for (const auto& script : scripts)
    {
        // A pipe of that name would hold the host waiting for the plug-in for good.
        if (! platform::isRegularFile (script))
        {
            logScriptEvent ("ScriptEngine: Format script " + script.getFullPathName() + " skipped: not a regular file...");
            continue;
        }

        const auto key = TimedOutScripts::keyOf (script);

        if (TimedOutScripts::get().contains (key))
        {
            logScriptEvent ("ScriptEngine: Format script " + script.getFullPathName()
                            + " skipped: it was stopped for its time limit when an earlier instance started...");
            continue;
        }

        // Nobody can cancel a script while the plug-in is being built.
        bool stoppedForTime = false;
        const auto error = execute (script, unattendedBounds(), &stoppedForTime);
        const auto name = script.getFileNameWithoutExtension();

        if (stoppedForTime)
            TimedOutScripts::get().add (key);

        if (error.isNotEmpty())
            logScriptEvent ("ScriptEngine: Error importing format " + name + ": \r\n" + error);
        else
            logScriptEvent ("ScriptEngine: Format " + name + " imported...");
    }
}

juce::String ZornaScriptEngine::getFormatWildcards()
{
    const juce::ScopedLock sl (getLock());
    juce::StringArray wildcards;

    for (const auto& format : formats)
    {
        juce::String wildcard;
        const StateLimits::Scope scope (getState(), unattendedBounds());
        const auto result = callProtected (getState(), [&] (lua_State* L)
        {
            format.push (L);
            lua_getfield (L, -1, "wildcard");

            if (lua_type (L, -1) != LUA_TSTRING && lua_type (L, -1) != LUA_TNUMBER)
                luaL_error (L, "the format's wildcard is a %s value, not a text", luaL_typename (L, -1));

            wildcard = toJuceString (L, -1);
        });

        if (result.wasOk())
            wildcards.add (wildcard);
        else
            logScriptEvent ("ScriptEngine: Cannot obtain wildcard for program format: \r\n" + result.getErrorMessage());
    }

    return wildcards.joinIntoString (";");
}

bool ZornaScriptEngine::isSupportedProgramFile (const juce::File& file)
{
    const auto wildcards = getFormatWildcards();
    return wildcards.isNotEmpty() && juce::WildcardFileFilter (wildcards, {}, "Programs").isFileSuitable (file);
}

juce::String ZornaScriptEngine::importProgramFile (const juce::File& file)
{
    return importProgramFile (file, processor != nullptr ? processor->getCurrentProgram() : 0);
}

juce::String ZornaScriptEngine::importProgramFile (const juce::File& file, int firstProgram)
{
    {
        const juce::ScopedLock sl (getLock());
        StateLimits::Bounds bounds;
        bounds.seconds = getLimits().unattendedImportSeconds;
        stagedImportCount = 0;
        stagedImportError = runImport (file, firstProgram, bounds, stagedImportCount);
    }

    return commitImport (firstProgram);
}

void ZornaScriptEngine::stageImport (const juce::File& file, int firstProgram,
                                     std::function<void (const juce::String&, bool)> onStaged)
{
    if (processor == nullptr)
    {
        const auto error = importProgramFile (file, firstProgram);
        onStaged (error, false);
        return;
    }

    // The engine lock is taken by the thread that runs the script, never held
    // while the window is open.
    auto work = [this, file, firstProgram] (juce::ThreadWithProgressWindow* progress)
    {
        const juce::ScopedLock sl (getLock());
        StateLimits::Bounds bounds;

        if (progress != nullptr)
            bounds.cancelled = [progress] { return progress->threadShouldExit(); };
        else
            bounds.seconds = getLimits().unattendedImportSeconds;

        stagedImportCount = 0;
        stagedImportError = runImport (file, firstProgram, bounds, stagedImportCount);
        return juce::Result::ok();
    };

    processor->runInBackground ("Importing Program", work, [this, done = std::move (onStaged)] (juce::Result result)
    {
        const bool ended = result.getErrorMessage() == Zorna::getEndedWorkText();
        juce::String error;
        {
            const juce::ScopedLock sl (getLock());
            error = stagedImportError;

            if (ended)
            {
                stagedImportCount = 0;
                stagedImportError = {};
                importTable.endSession();
            }
        }

        done (ended ? juce::String() : error, ended);
    }, Zorna::BackgroundCancel::offered);
}

juce::String ZornaScriptEngine::commitImport (int firstProgram)
{
    const juce::ScopedLock sl (getLock());
    const auto error = std::exchange (stagedImportError, {});
    const int imported = std::exchange (stagedImportCount, 0);

    // The programs go in on the thread that asked for them, in one step.
    if (error.isEmpty() && processor != nullptr)
        processor->copyPrograms (importTable.data(), firstProgram, imported);

    // Objects the script kept point at programs that are gone or reset now.
    importTable.endSession();
    return error;
}

void ZornaScriptEngine::discardImport()
{
    const juce::ScopedLock sl (getLock());
    stagedImportError = {};
    stagedImportCount = 0;
    importTable.endSession();
}

juce::String ZornaScriptEngine::runImport (const juce::File& file, int firstProgram,
                                           const StateLimits::Bounds& bounds, int& imported)
{
    if (formats.empty())
        return "No file formats registered yet";

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return "Program file does not exists";

    const int numPrograms = ImportTable::numSlots;

    for (const auto& format : formats)
    {
        juce::String wildcard, scriptName ("the import script");
        bool matches = false, returnedNumber = false;
        double count = 0.0;

        const StateLimits::Scope scope (getState(), bounds);
        const auto result = callProtected (getState(), [&] (lua_State* L)
        {
            format.push (L);
            const int table = lua_gettop (L);
            lua_getfield (L, table, "wildcard");

            if (lua_type (L, -1) != LUA_TSTRING && lua_type (L, -1) != LUA_TNUMBER)
                luaL_error (L, "the format's wildcard is a %s value, not a text", luaL_typename (L, -1));

            wildcard = toJuceString (L, -1);
            matches = juce::WildcardFileFilter (wildcard, {}, "Programs").isFileSuitable (file);

            if (! matches)
                return;

            lua_getfield (L, table, "import");

            if (lua_isfunction (L, -1))
            {
                lua_Debug where {};
                lua_pushvalue (L, -1);
                lua_getinfo (L, ">S", &where);
                scriptName = juce::String::fromUTF8 (where.short_src);
            }

            pushString (L, file.getFullPathName());
            lua_pushinteger (L, firstProgram);
            callWithTraceback (L, 2, 1);

            returnedNumber = lua_type (L, -1) == LUA_TNUMBER;
            count = returnedNumber ? lua_tonumber (L, -1) : 0.0;
        });

        if (result.failed())
            return scope.explain (result.getErrorMessage(), scriptName);

        if (! matches)
            continue;

        if (! returnedNumber)
            return "Import function must return the number of programs imported";

        // In double first: the count may be NaN, infinite or beyond any int.
        const double n = std::trunc (count);

        if (! (n >= 1.0) || firstProgram < 0 || n > (double) (numPrograms - firstProgram) || processor == nullptr)
            return "The number of imported programs is invalid";

        imported = (int) n;

        // What the script set is held to the records' ranges before the engine sees it.
        for (int i = 0; i < imported; ++i)
        {
            importTable.getProgram (i)->sanitise();
            importTable.zonesChanged (i);
        }

        return {};
    }

    return "Unknown file format";
}

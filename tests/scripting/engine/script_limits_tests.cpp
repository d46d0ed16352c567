// What keeps scripts from taking the host down, in process: no native module
// loads, the engine's own entry cannot be forged, foreign userdata never reaches
// a bound object, and runaway scripts (endless loops, endless allocation) are
// stopped with an error naming them while the engine goes on.

#include "support/ScriptFixture.h"
#include "support/LogCapture.h"
#include "support/TestHost.h"
#include "processor/Zorna.h"
#include "selfcheck/CheckScript.h"

#include <catch2/catch.hpp>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

using scriptfixture::quoted;

namespace
{
    const juce::File nativeModule (ZORNA_TEST_NATIVE_MODULE_PATH);

    /** An initialised engine without processor, with lowered limits. */
    struct LimitedEngine
    {
        explicit LimitedEngine (double seconds = 0.25, size_t memoryBytes = (size_t) 16 * 1024 * 1024)
        {
            ScriptEngine::Limits limits;
            limits.unattendedSeconds = seconds;
            limits.unattendedImportSeconds = seconds;
            limits.memoryBytes = memoryBytes;
            engine.setLimits (limits);
            engine.initialise();
            REQUIRE (engine.isInitialised());
        }

        juce::String run (const juce::String& fileName, const juce::String& text)
        {
            return scriptfixture::runScript (engine, folder, fileName, text);
        }

        /** Runs a script with the time limit of the engine's unattended calls. */
        juce::String runLimited (const juce::String& fileName, const juce::String& text)
        {
            const auto file = folder.getChildFile (fileName);
            REQUIRE (file.replaceWithText (text));
            scripting::StateLimits::Bounds bounds;
            bounds.seconds = engine.getLimits().unattendedSeconds;
            return engine.execute (file, bounds);
        }

        ZornaScriptEngine engine { nullptr };
        juce::File folder = scriptfixture::makeScratchFolder ("limits");
    };

    /** The checks of checkPrelude; the run fails with the report unless all passed. */
    juce::String checked (const juce::String& body)
    {
        return juce::String (scriptfixture::checkPrelude) + body
               + "\nlocal r = report()\nif not r:find('^%d+ passed, 0 failed') then error(r) end\n";
    }
}

TEST_CASE ("No native module loads, whatever search path a script sets", "[scripting][limits]")
{
    REQUIRE (nativeModule.existsAsFile());
    const auto mark = scriptfixture::makeScratchFolder ("native-mark").getChildFile ("mark.txt");
    ::setenv ("ZORNA_NATIVE_MODULE_MARK", mark.getFullPathName().toRawUTF8(), 1);

    LimitedEngine f;
    const auto pattern = quoted (nativeModule.getParentDirectory().getChildFile ("?.so").getFullPathName());

    // The C searcher, then the all-in-one searcher (which opens "zornanative.so" for
    // "zornanative.inner"), each with the search path set again by the script.
    const struct { const char* name; const char* module; } cases[] = {
        { "c searcher", "zornanative" },
        { "all-in-one searcher", "zornanative.inner" },
    };

    for (auto& c : cases)
    {
        INFO (c.name);
        const auto error = f.run ("native.lua", "package.cpath = " + pattern + "\nrequire('" + c.module + "')\n");
        CHECK (error.contains ("native.lua:2: module '" + juce::String (c.module) + "' not found:"));
        CHECK_FALSE (error.contains ("zornanative.so"));
    }

    CHECK (f.run ("checks.lua", checked (R"lua(
check("loadlib", package.loadlib, nil)
check("searchers left: preloaded, Lua files, built-in modules", #package.loaders, 3)
checkError("exit", function() os.exit(0) end, "os.exit is not available: a script cannot end the host")
)lua")) == "");

    CHECK_FALSE (mark.exists());
    ::unsetenv ("ZORNA_NATIVE_MODULE_MARK");
}

TEST_CASE ("Precompiled chunks are refused by every way of loading, text still loads", "[scripting][limits]")
{
    LimitedEngine f;
    const auto binary = f.folder.getChildFile ("compiled.luac");
    const auto text = f.folder.getChildFile ("plain.lua");
    REQUIRE (text.replaceWithText ("return 42\n"));

    // A precompiled chunk as a script could make one (a hand-made one could write
    // anywhere in memory once run).
    CHECK (f.run ("dump.lua", "local f = io.open(" + quoted (binary.getFullPathName()) + ", 'wb')\n"
                              "f:write(string.dump(function() return 1 end))\nf:close()\n") == "");
    REQUIRE (binary.getSize() > 4);

    CHECK (f.run ("checks.lua", checked ("local binaryPath, textPath = " + quoted (binary.getFullPathName()) + ", "
                                         + quoted (text.getFullPathName()) + R"lua(
local dumped = string.dump(function() return 1 end)
local refused = "precompiled chunks are not loaded"
local function refusedBy(label, f, message)
  check(label .. " gives nothing", f, nil)
  check(label .. " says why", tostring(message):find(refused, 1, true) ~= nil, true)
end
refusedBy("loadstring", loadstring(dumped))
local pieces = { dumped:sub(1, 3), dumped:sub(4) }
local i = 0
refusedBy("load with a reader", load(function() i = i + 1 return pieces[i] end))
refusedBy("loadfile", loadfile(binaryPath))
checkError("dofile", function() dofile(binaryPath) end, refused)
check("text through loadstring", loadstring("return 7")(), 7)
local j = 0
local parts = { "return ", "8" }
check("text through a reader in pieces", load(function() j = j + 1 return parts[j] end)(), 8)
check("text through loadfile", loadfile(textPath)(), 42)
check("an empty chunk", loadstring("")(), nil)
)lua")) == "");

    // The engine's own loading of a script file.
    CHECK (f.engine.execute (binary).contains ("precompiled chunks are not loaded"));
}

TEST_CASE ("A forged registry entry or a foreign userdata gives a script error, never a crash", "[scripting][limits]")
{
    LimitedEngine f;

    // The registry and the metatables of the binding are out of reach; what a
    // script can reach of the binding layer, given a file handle instead of its
    // own objects, fails as a script error.
    CHECK (f.run ("foreign.lua", checked (R"lua(
checkError("the registry", function() debug.getregistry()["__script_engine"] = io.tmpfile() end,
           "debug.getregistry is not available: the registry belongs to the host")
local ok, message = pcall(require, "x")
check("require still fails as it should", ok, false)
check("require says why", tostring(message):find("module 'x' not found", 1, true) ~= nil, true)
check("the engine is still found", require("zorna.utils") ~= nil, true)

local p = engine:get_program(0)
local z = p:add_zone()
local file = io.tmpfile()
for label, object in pairs({ zone = z, program = p, engine = engine, range = z.lo_input_range }) do
  check(label .. " metatable through debug", debug.getmetatable(object), false)
  check(label .. " metatable", getmetatable(object), false)
  checkError(label .. " metatable replaced", function() debug.setmetatable(object, {}) end, "table expected, got userdata")
end
checkError("zone method on a file", function() z.set_name(file, "x") end, "Zone expected, got userdata")
checkError("program method on a file", function() p.add_zone(file) end, "Program expected, got userdata")
checkError("engine method on a file", function() engine.get_program(file, 0) end, "Engine expected, got userdata")
checkError("a finaliser of ours called on a live zone", function() debug.getmetatable(z).__gc(z) end,
           "attempt to index a boolean value")
z.midi_root_key = 61
check("the zone still works", z.midi_root_key, 61)
)lua")) == "");
}

TEST_CASE ("Scripts cannot corrupt the io library, replace the hook or set a finaliser", "[scripting][limits]")
{
    LimitedEngine f;

    // Each would crash the host (io trusts its registry entry, its metatable and the
    // environments of its functions and files; C frames trust their slots) or freeze
    // it (no hook, or a finaliser, which runs with the hook off). "" = harmless.
    const struct { const char* name; const char* script; const char* error; } cases[] = {
        { "registry's file metatable", "debug.getregistry()['FILE*'] = 1\nio.open(os.tmpname(), 'w')\n",
          "debug.getregistry is not available" },
        { "file metatable's finaliser", "getmetatable(io.stdout).__gc = function() while true do end end\n",
          "attempt to index a boolean value" },
        { "file metatable through debug", "debug.getmetatable(io.stdout).__index = 1\nio.stdout:write('')\n",
          "attempt to index a boolean value" },
        { "file given a metatable", "debug.setmetatable(io.stdout, { __gc = function() while true do end end })\n",
          "table expected, got userdata" },
        { "file's environment", "debug.setfenv(io.stdout, {})\nio.stdout:close()\n", "setfenv" },
        { "io function's environment", "debug.setfenv(io.write, {})\nio.write('')\n",
          "'setfenv' cannot change environment of given object" },
        { "io function's environment read", "debug.getfenv(io.write)[2] = 1\nio.write('')\n", "" },
        { "iterator's upvalue", "local it = io.lines(debug.getinfo(1, 'S').source:sub(2))\n"
                                "debug.setupvalue(it, 1, 42)\nit()\n", "" },
        { "hook removed", "debug.sethook()\nwhile true do end\n", "debug.sethook is not available" },
        { "hook of a thread", "local co = coroutine.create(function() while true do end end)\n"
                               "debug.sethook(co)\ncoroutine.resume(co)\n", "debug.sethook is not available" },
        { "slot of a C frame written",
          "table.sort({ 3, 2, 1 }, function(a, b) debug.setlocal(2, 1, 42) return a < b end)\n",
          "debug.setlocal cannot reach the locals of a C function" },
        { "slot of a C frame read",
          "string.gsub('ab', '%w', function() debug.getlocal(2, 1) end)\n",
          "debug.getlocal cannot reach the locals of a C function" },
        { "finaliser on a proxy", "local p = newproxy(true)\ngetmetatable(p).__gc = function() while true do end end\n",
          "attempt to call global 'newproxy' (a nil value)" },
    };

    for (auto& c : cases)
    {
        INFO (c.name);
        const auto error = f.runLimited ("corrupt.lua", c.script);

        if (juce::String (c.error).isEmpty())
            CHECK (error == "");
        else
            CHECK (error.contains (c.error));

        // io, the debug helpers scripts use and the bindings still work, collecting
        // runs no script finaliser, and a runaway script is still stopped.
        CHECK (f.run ("after.lua", checked (R"lua(
local path = os.tmpname()
local file = assert(io.open(path, "w"))
file:write("kept")
file:close()
local reread = io.open(path)
check("io.open and file methods", reread:read("*a"), "kept")
reread:close()
os.remove(path)
io.write("")
check("io.stdout", io.type(io.stdout), "file")
check("a Lua local read", (function(a) return select(2, debug.getlocal(1, 1)) end)(7), 7)
check("a Lua local written", (function(a) debug.setlocal(1, 1, 8) return a end)(7), 8)
check("traceback", type(debug.traceback("x")), "string")
check("getinfo", debug.getinfo(1, "l").currentline > 0, true)
check("a zone", engine:get_program(0):add_zone() ~= nil, true)
collectgarbage()
)lua")) == "");
        CHECK (f.runLimited ("spin.lua", "while true do end\n").contains ("spin.lua:1: the script was stopped after running for 0.25 s"));
    }
}

TEST_CASE ("Runaway format scripts are stopped with an error naming them, and the others still run", "[scripting][limits][log]")
{
    const auto formats = getZornaDataFolder().getChildFile ("Scripts/Formats");
    formats.deleteRecursively();
    REQUIRE (formats.createDirectory().wasOk());

    const struct { const char* file; const char* text; const char* error; } cases[] = {
        { "10_spin.lua", "while true do end\n",
          "10_spin.lua:1: the script was stopped after running for 0.25 s" },
        { "20_caught.lua", "while true do pcall(function() while true do end end) end\n",
          "20_caught.lua:1: the script was stopped after running for 0.25 s" },
        { "30_handled.lua", "while true do xpcall(function() while true do end end, function(e) return e end) end\n",
          "30_handled.lua:1: the script was stopped after running for 0.25 s" },
        { "40_threads.lua", "while true do coroutine.resume(coroutine.create(function() while true do end end)) end\n",
          "40_threads.lua:1: the script was stopped after running for 0.25 s" },
        { "50_text.lua", "local s = 'x'\nwhile true do s = s .. s end\n",
          "not enough memory: 50_text.lua went past the 16 MB a script may use" },
        { "60_table.lua", "local t = {}\nwhile true do t[#t + 1] = { string.rep('z', 65536) .. #t } end\n",
          "not enough memory: 60_table.lua went past the 16 MB a script may use" },
        // Catching every memory error does not keep it running: the time limit still holds.
        { "70_caught.lua", "local t = {}\nlocal grow = function() t[#t + 1] = string.rep('y', 1000) .. #t end\n"
                           "while true do pcall(grow) end\n",
          "70_caught.lua:3: the script was stopped after running for 0.25 s" },
    };

    for (auto& c : cases)
        REQUIRE (formats.getChildFile (c.file).replaceWithText (c.text, false, false, "\n"));

    // After them: one that needs a little memory and time, in upper and mixed case.
    REQUIRE (formats.getChildFile ("80_After.Lua").replaceWithText (
        "local t = {}\nfor i = 1, 10000 do t[i] = tostring(i) end\n"
        "engine:register_format({ version = 4, wildcard = '*.after', import = function() return 1 end })\n"));
    REQUIRE (formats.getChildFile ("90_LAST.LUA").replaceWithText (
        "engine:register_format({ version = 4, wildcard = '*.last', import = function() return 1 end })\n"));

    LogCapture capture;
    LimitedEngine f;
    f.engine.registerProgramFormats();
    const auto log = capture.text();
    INFO (log);

    for (auto& c : cases)
    {
        const auto name = juce::File (c.file).getFileNameWithoutExtension();
        INFO (name);
        const int at = log.indexOf ("Zorna> ScriptEngine: Error importing format " + name + ": \r\n");
        REQUIRE (at >= 0);
        const int next = log.indexOf (at + 1, "Zorna> ScriptEngine: ");
        CHECK (log.substring (at, next).contains (c.error));
    }

    CHECK (log.indexOf ("Format 80_After imported...") < log.indexOf ("Format 90_LAST imported..."));
    CHECK (log.indexOf ("format 70_caught") < log.indexOf ("Format 80_After imported..."));
    CHECK (f.engine.getFormatWildcards() == "*.after;*.last");
    formats.deleteRecursively();
}

TEST_CASE ("A format script stopped for its time is skipped by the later engines of the process until its file changes", "[scripting][limits][log]")
{
    const auto formats = getZornaDataFolder().getChildFile ("Scripts/Formats");
    formats.deleteRecursively();
    REQUIRE (formats.createDirectory().wasOk());

    const auto spin = formats.getChildFile ("10_stuck.lua");
    REQUIRE (spin.replaceWithText ("while true do end\n", false, false, "\n"));
    // Failures of other kinds are tried by every engine.
    REQUIRE (formats.getChildFile ("20_fails.lua").replaceWithText ("error('not yet')\n", false, false, "\n"));
    REQUIRE (formats.getChildFile ("30_memory.lua").replaceWithText ("local s = 'x'\nwhile true do s = s .. s end\n", false, false, "\n"));
    REQUIRE (formats.getChildFile ("40_next.lua").replaceWithText (
        "engine:register_format({ version = 4, wildcard = '*.next', import = function() return 1 end })\n", false, false, "\n"));

    const juce::String stopped ("Zorna> ScriptEngine: Error importing format 10_stuck: \r\n");
    const auto skipped = "Zorna> ScriptEngine: Format script " + spin.getFullPathName()
                         + " skipped: it was stopped for its time limit when an earlier instance started...\r\n";

    // What the log says about each script when a new engine registers the formats.
    const auto registerOnce = [&]
    {
        LogCapture capture;
        LimitedEngine f;
        f.engine.registerProgramFormats();
        CHECK (f.engine.getFormatWildcards() == "*.next");
        return capture.text();
    };

    // reason: the error of a run, empty when the engine skips the script.
    const struct { const char* when; std::function<void()> before; const char* reason; } steps[] = {
        { "first engine", [] {}, "10_stuck.lua:1: the script was stopped after running for 0.25 s" },
        { "second engine", [] {}, "" },
        { "third engine", [] {}, "" },
        { "after the script was edited",
          [&] { REQUIRE (spin.replaceWithText ("local n = 0\nwhile true do n = n + 1 end\n", false, false, "\n")); },
          "10_stuck.lua:2: the script was stopped after running for 0.25 s" },
        { "after that", [] {}, "" },
    };

    for (auto& step : steps)
    {
        INFO (step.when);
        step.before();
        const auto log = registerOnce();
        INFO (log);

        const bool runs = juce::String (step.reason).isNotEmpty();
        CHECK (log.contains (stopped) == runs);
        CHECK (log.contains (skipped) != runs);

        if (runs)
            CHECK (log.fromFirstOccurrenceOf (stopped, false, false).contains (step.reason));

        CHECK (log.contains ("Zorna> ScriptEngine: Error importing format 20_fails: \r\n"));
        CHECK (log.contains ("not enough memory: 30_memory.lua went past the 16 MB a script may use"));
        CHECK (log.contains ("Zorna> ScriptEngine: Format 40_next imported...\r\n"));
    }

    formats.deleteRecursively();
}

//==============================================================================
namespace
{
    /** A format for "*.spin" whose import never returns, and one for "*.good" that
        names program 0 after the file. */
    void registerImportFormats (ScriptEngine& engine, const juce::File& folder)
    {
        const auto error = scriptfixture::runScript (engine, folder, "formats.lua", R"lua(
engine:register_format({ version = 4, wildcard = "*.spin", import = function(path, first)
  engine:get_program(first):set_name("half imported")
  while true do end
end })
engine:register_format({ version = 4, wildcard = "*.good", import = function(path, first)
  engine:get_program(first):set_name(io.basename(path))
  return 1
end })
)lua");
        REQUIRE (error == "");
    }
}

TEST_CASE ("A script stops when its caller cancels it", "[scripting][limits]")
{
    // What the progress window of an import does: its thread is asked to exit,
    // which the bounds poll.
    LimitedEngine f (0.0);
    const auto started = f.folder.getChildFile ("started.txt");
    const auto script = f.folder.getChildFile ("cancel.lua");
    REQUIRE (script.replaceWithText ("local f = io.open(" + quoted (started.getFullPathName()) + ", 'w')\n"
                                     "f:close()\nwhile true do pcall(function() while true do end end) end\n"));
    std::atomic<bool> cancelled { false };
    juce::String error;

    std::thread runner ([&]
    {
        scripting::StateLimits::Bounds bounds;
        bounds.cancelled = [&cancelled] { return cancelled.load(); };
        error = f.engine.execute (script, bounds);
    });

    while (! started.existsAsFile())
        juce::Thread::sleep (5);

    cancelled = true;
    runner.join();
    CHECK (error.contains ("cancel.lua:3: the script was cancelled"));
    CHECK (f.run ("after.lua", "x = 1") == "");
}

TEST_CASE ("An import with no window to cancel it stops at its time limit", "[scripting][limits]")
{
    Zorna processor;
    auto& engine = processor.getScriptEngine();
    auto limits = engine.getLimits();
    limits.unattendedImportSeconds = 0.25;
    engine.setLimits (limits);

    const auto folder = scriptfixture::makeScratchFolder ("deadline");
    registerImportFormats (engine, folder);
    const auto spin = folder.getChildFile ("a.spin");
    REQUIRE (spin.replaceWithText ("x"));
    processor.changeProgramName (3, "before");

    const auto error = engine.importProgramFile (spin, 3);
    CHECK (error.contains ("formats.lua:4: the script was stopped after running for 0.25 s"));
    CHECK (processor.getProgramName (3) == "before");
}

//==============================================================================
// The self-check starts once per process, so the processor whose check script
// never returns lives in a child process: this hidden case, run by the next one.
TEST_CASE ("Self-check child: a processor goes while its check script runs", "[.selfcheck-child]")
{
    auto script = selfcheck::getCheckScriptFile();
    REQUIRE (script.getParentDirectory().createDirectory().wasOk());
    const auto started = script.getSiblingFile ("started.txt");
    REQUIRE (script.replaceWithText ("local f = io.open(" + quoted (started.getFullPathName()) + ", 'w')\n"
                                     "f:write('running')\nf:close()\nwhile true do end\n"));

    // Built first: a processor sets the logging switch from its settings.
    auto processor = std::make_unique<Zorna>();
    LogCapture capture;
    processor->setParameter (Zorna::selfCheckParameterIndex, 1.0f);

    while (! started.existsAsFile())
        juce::Thread::sleep (5);

    processor.reset();
    std::cout << "processor gone" << std::endl;

    // The test process has a home folder of its own: the log lines go to the parent.
    for (auto& line : capture.linesStartingWith ("Zorna> UnitTesting: Finished testing LUA"))
        std::cout << "log: " << line << std::endl;
}

TEST_CASE ("A processor that goes stops its self-check script instead of waiting for it", "[selfcheck][limits]")
{
    TestHost::RunOptions options;
    options.program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    // Without the stop the child never ends: the run kills it after its time-out.
    const auto run = TestHost::run ({ "Self-check child: a processor goes while its check script runs" }, options);
    INFO (run.describe());
    CHECK (run.succeeded());
    CHECK (run.output.contains ("processor gone"));

    const auto finished = run.linesStartingWith ("log: ");
    REQUIRE (finished.size() == 1);
    CHECK (finished[0].contains ("test.lua:4: the script was stopped: the plug-in is closing"));
}

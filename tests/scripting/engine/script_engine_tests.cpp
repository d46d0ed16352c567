// The script engine in process: running files, error texts, the shared global
// environment, module search, the protections of the host, and the lock.

#include "support/ScriptFixture.h"
#include "engine/log/ActivityLog.h"
#include "processor/Zorna.h"

#include <catch2/catch.hpp>

#include <thread>

using scriptfixture::quoted;

namespace
{
    // This is the folder the engine itself searches, not a scratch folder. What a test leaves here
    // is seen by later engines, so format scripts and replacements for built-in modules have to be
    // deleted again.
    juce::File getScriptsFolder()
    {
        return getZornaDataFolder().getChildFile ("Scripts");
    }

    // Each test gets its own engine, and with it a fresh Lua state, plus a folder for its script
    // files. The members are set up before the constructor body initialises the engine.
    struct Fixture
    {
        Fixture()   { engine.initialise(); REQUIRE (engine.isInitialised()); }

        juce::String run (const juce::String& fileName, const juce::String& text)
        {
            return scriptfixture::runScript (engine, folder, fileName, text);
        }

        /** The text a script returns through the global `result`. */
        juce::String evaluate (const juce::String& expression)
        {
            // The value travels through a file: a generated script writes tostring of the
            // expression to result.txt, which is read back here. Results are therefore texts, with
            // nil as "nil" and 42 as "42".
            const auto file = folder.getChildFile ("result.txt");
            // Without this, a script that failed to write could leave the value of an earlier call
            // to be read.
            file.deleteFile();
            const auto error = run ("evaluate.lua", "local f = io.open(" + quoted (file.getFullPathName()) + ", 'w')\n"
                                                    "f:write(tostring(" + expression + "))\nf:close()\n");
            // The prefix keeps a failed script apart from a value, and the checks for errors
            // search the text behind it.
            return error.isEmpty() ? file.loadFileAsString() : "error: " + error;
        }

        ZornaScriptEngine engine { nullptr };
        juce::File folder = scriptfixture::makeScratchFolder ("engine");
    };
}

TEST_CASE ("Executing script files returns nothing on success and the error text otherwise", "[scripting][engine]")
{
    Fixture f;

    CHECK (f.run ("empty.lua", "") == "");

    const auto error = f.run ("err.lua", "error(\"boom\")\n");
    CHECK (error.contains ("err.lua:1: boom"));
    CHECK (error.contains ("stack traceback:"));

    const auto missing = f.folder.getChildFile ("missing.lua");
    // Called directly, because the run helper takes a text for the file and this file must not
    // exist.
    const auto cannotOpen = f.engine.execute (missing);
    CHECK (cannotOpen.contains ("cannot open"));
    CHECK (cannotOpen.contains ("missing.lua"));

    const auto syntax = f.run ("syntax.lua", "local x = \n\nfunction (");
    CHECK (syntax.contains ("syntax.lua:3:"));

    // The state stays usable after each failure.
    CHECK (f.run ("after.lua", "x = 1") == "");
}

TEST_CASE ("Error values that are not texts still give a text", "[scripting][engine]")
{
    Fixture f;

    // A value without a text is named by its type. A __tostring function is used where there is
    // one, and if it fails itself, its own error is reported. A number turns into its digits, and
    // level 0 keeps Lua from adding a position to it.
    const struct { const char* script; const char* expected; } cases[] = {
        { "error({})",                                                   "(error object is a table value)" },
        { "error(nil)",                                                  "(error object is a nil value)" },
        { "error(true)",                                                 "(error object is a boolean value)" },
        { "error(setmetatable({}, {__tostring = function() return 'described' end}))", "described" },
        { "error(setmetatable({}, {__tostring = function() error('again') end}))",     "again" },
        { "error(42, 0)",                                                "42" },
    };

    for (auto& c : cases)
    {
        INFO (c.script);
        CHECK (f.run ("value.lua", c.script).contains (c.expected));
    }

    CHECK (f.run ("after.lua", "x = 1") == "");
}

TEST_CASE ("Scripts share one global environment", "[scripting][engine]")
{
    Fixture f;
    // The second script calls the function that the first one left behind: 41 + 1 = 42.
    CHECK (f.run ("first.lua", "shared_value = 41\nfunction shared_function() return shared_value + 1 end") == "");
    CHECK (f.evaluate ("shared_function()") == "42");
}

TEST_CASE ("The module search path is exactly the Scripts and Libs folders", "[scripting][engine]")
{
    Fixture f;
    const auto scripts = getScriptsFolder();
    // Compared as a whole, so a leftover of Lua's default path would fail here. The Scripts folder
    // is searched before Libs.
    CHECK (f.evaluate ("package.path") == scripts.getFullPathName() + "/?.lua;" + scripts.getFullPathName() + "/Libs/?.lua");

    scripts.getChildFile ("Libs").createDirectory();
    // Stored in Libs alone, so require finds it through the second pattern.
    scripts.getChildFile ("Libs/helper_lib.lua").replaceWithText ("return { answer = 7 }");
    CHECK (f.evaluate ("require('helper_lib').answer") == "7");

    const auto missing = f.evaluate ("require('no_such_module')");
    CHECK (missing.contains ("module 'no_such_module' not found:"));
    CHECK (missing.contains ("no file '" + scripts.getFullPathName() + "/no_such_module.lua'"));
    CHECK (missing.contains ("no file '" + scripts.getFullPathName() + "/Libs/no_such_module.lua'"));
    // The error lists the places searched, and no native library may be among them.
    CHECK_FALSE (missing.contains (".so'"));
}

TEST_CASE ("Native code cannot be loaded and os.exit cannot end the host", "[scripting][engine]")
{
    // A native module in the working directory would be found by Lua's default search.
    const auto work = scriptfixture::makeScratchFolder ("native");
    // If the search reached this file, loading it would fail with an error naming evil.so. The
    // checks below want the plain "not found" text without that name.
    work.getChildFile ("evil.so").replaceWithText ("not a library");
    // The working directory belongs to the whole process, so it is put back at the end for the
    // tests that follow. It is changed before the engine is created, so that the engine starts in
    // the folder with the bait.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    work.setAsCurrentWorkingDirectory();

    Fixture f;
    CHECK (f.evaluate ("package.cpath") == "");
    CHECK (f.evaluate ("package.loadlib") == "nil");
    const auto native = f.evaluate ("require('evil')");
    CHECK (native.contains ("module 'evil' not found:"));
    CHECK_FALSE (native.contains ("evil.so"));

    const auto exit = f.run ("exit.lua", "os.exit(3)");
    CHECK (exit.contains ("exit.lua:1: os.exit is not available: a script cannot end the host"));
    CHECK (f.run ("after.lua", "x = 1") == "");

    previous.setAsCurrentWorkingDirectory();
}

TEST_CASE ("The built-in zorna.utils module is found by any case and gives way to a file", "[scripting][engine]")
{
    {
        Fixture f;
        CHECK (f.evaluate ("require('zorna.utils').version") == "1");
        CHECK (f.evaluate ("require('ZORNA.UTILS').version") == "1");
        CHECK (f.evaluate ("type(require('zorna.utils').FileReader)") == "table");
        // The same count after the second initialise shows that no module searcher was added
        // twice.
        CHECK (f.evaluate ("#package.loaders") == "3");

        // A second initialise changes nothing.
        f.engine.initialise();
        CHECK (f.evaluate ("#package.loaders") == "3");
    }

    // The dot in a module name stands for a folder, so this is the file that
    // require('zorna.utils') looks for under Scripts.
    const auto own = getScriptsFolder().getChildFile ("zorna/utils.lua");
    own.getParentDirectory().createDirectory();
    own.replaceWithText ("return { version = 99 }");
    {
        // A new engine is needed here, since require keeps a loaded module and the first state
        // would go on returning version 1.
        Fixture f;
        CHECK (f.evaluate ("require('zorna.utils').version") == "99");
    }
    // Left in place, it would replace the built-in module in later tests.
    own.deleteFile();
}

TEST_CASE ("FileReader of zorna.utils reads bytes, words and texts", "[scripting][engine]")
{
    Fixture f;
    const auto data = f.folder.getChildFile ("data.bin");
    // The first two bytes read as 1 + 2 * 256 = 513 with the low byte first and as 1 * 256 + 2 =
    // 258 with the high byte first. Then 0xff is -1 as a signed byte. The last five bytes are read
    // as one text, which stops at the zero and gives "ab", although the position moves on to 8,
    // the end.
    const unsigned char bytes[] = { 1, 2, 0xff, 'a', 'b', 0, 'c', 'd' };
    data.replaceWithData (bytes, sizeof (bytes));

    // Seeking is held to the range 0 to 8, so -5 gives 0 and 100 gives 8. The script ends by
    // raising its report as an error if a check failed, so the report becomes the text compared
    // with "" here.
    CHECK (f.run ("reader.lua", juce::String (scriptfixture::checkPrelude)
                                + "local path = " + quoted (data.getFullPathName()) + "\n" + R"lua(
        local FileReader = require("zorna.utils").FileReader
        check("missing file", FileReader.create(path .. ".missing"), nil)
        local r = FileReader.create(path)
        check("size", r:size(), 8)
        check("word", r:read_word(), 513)
        r:seek(0)
        r:set_endian(false)
        check("big word", r:read_word(), 258)
        check("signed byte", r:read_byte_signed(), -1)
        check("text", r:read_string(5), "ab")
        check("finished", r:finished(), true)
        r:seek(-5)
        check("seek below", r:tell(), 0)
        r:seek(100)
        check("seek beyond", r:tell(), 8)
        checkError("read past the end", function() return r:read_byte() end, "bad argument #2 to 'unpack'")
        r:close()
        local result = report()
        if not result:find("^%d+ passed, 0 failed") then error(result, 0) end
    )lua") == "");
}

TEST_CASE ("Reset gives a fresh state that needs initialising again", "[scripting][engine]")
{
    Fixture f;
    CHECK (f.run ("global.lua", "kept = 1") == "");

    // reset drops the state without building a new one. After initialise the global "kept" is
    // gone, while the engine's own "system" table is there again.
    f.engine.reset();
    CHECK_FALSE (f.engine.isInitialised());
    f.engine.initialise();
    CHECK (f.engine.isInitialised());
    CHECK (f.evaluate ("kept") == "nil");
    CHECK (f.evaluate ("system.os") == "Linux");

    f.engine.close();
    // The script file still exists from the run above, so the error comes from the closed state
    // and not from a missing file.
    CHECK (f.engine.execute (f.folder.getChildFile ("global.lua")) == "No lua state available !");
}

TEST_CASE ("A script cannot set a finaliser, and its attempt does not break the engine", "[scripting][engine]")
{
    // Finalisers run with the instruction-count hook off: one in Lua could freeze the host.
    Fixture f;
    const auto error = f.run ("finaliser.lua", R"lua(
        local p = newproxy(true)
        getmetatable(p).__gc = function() error("finaliser fails") end
        p = nil
        error("first failure")
    )lua");
    CHECK (error.contains ("finaliser.lua:2: attempt to call global 'newproxy' (a nil value)"));
    // A full collection would run a finaliser that had been set after all, and its error would
    // show up here.
    CHECK (f.run ("after.lua", "collectgarbage()\nx = 1") == "");
    CHECK (f.evaluate ("x") == "1");
}

TEST_CASE ("Scripts from several threads enter the state one at a time", "[scripting][engine]")
{
    Fixture f;
    CHECK (f.run ("counter.lua", "counter = 0") == "");
    const auto increment = f.folder.getChildFile ("increment.lua");
    // The value is read first and written back after 2000 allocations. If two runs could mix, both
    // would read the same number and one increment would be lost.
    increment.replaceWithText ("local c = counter\nfor i = 1, 2000 do local t = {} end\ncounter = c + 1\n");

    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&] { for (int i = 0; i < 50; ++i) f.engine.execute (increment); });

    for (auto& thread : threads)
        thread.join();

    // 4 threads with 50 runs each give 200. The result of execute is not looked at in the threads,
    // but a failed run would also lower this number.
    CHECK (f.evaluate ("counter") == "200");
}

TEST_CASE ("Format scripts run at start-up in name order and failures are logged", "[scripting][engine][log]")
{
    auto logFile = getLogFile();
    REQUIRE (logFile.replaceWithText (""));
    setLoggingEnabled (true);

    const auto formats = getScriptsFolder().getChildFile ("Formats");
    REQUIRE (formats.createDirectory().wasOk());
    // Written in a different order from their names, so "abcd" cannot come from the order of
    // creation. c_broken adds its letter before it fails, which shows that it ran and that d_last
    // still followed.
    formats.getChildFile ("b_second.lua").replaceWithText ("order = (order or '') .. 'b'");
    formats.getChildFile ("a_first.lua").replaceWithText ("order = (order or '') .. 'a'");
    formats.getChildFile ("c_broken.lua").replaceWithText ("order = order .. 'c'\nerror('broken format')");
    formats.getChildFile ("d_last.lua").replaceWithText ("order = order .. 'd'");
    // This file and the one in the subfolder would set order to 'x', so the result also shows that
    // neither was run.
    formats.getChildFile ("not_a_script.txt").replaceWithText ("order = 'x'");
    formats.getChildFile ("sub").createDirectory();
    formats.getChildFile ("sub/deeper.lua").replaceWithText ("order = 'x'");

    Fixture f;
    f.engine.registerProgramFormats();
    CHECK (f.evaluate ("order") == "abcd");
    // Has to come before the file is read, so that the checks do not depend on entries still
    // waiting to be written.
    flushActivityLog();

    const auto text = logFile.loadFileAsString();
    CHECK (text.contains ("Zorna> ScriptEngine: Registering program formats...\r\n"));
    CHECK (text.contains ("Zorna> ScriptEngine: Format a_first imported...\r\n"));
    CHECK (text.contains ("Zorna> ScriptEngine: Format d_last imported...\r\n"));
    CHECK (text.contains ("Zorna> ScriptEngine: Error importing format c_broken: \r\n"));
    CHECK (text.contains ("c_broken.lua:2: broken format\r\nstack traceback:"));
    CHECK (text.indexOf ("Format a_first") < text.indexOf ("Format b_second"));
    // The small "f" is intended: a failure is logged as "Error importing format c_broken", a
    // success as "Format a_first imported".
    CHECK (text.indexOf ("Format b_second") < text.indexOf ("format c_broken"));
    CHECK (text.indexOf ("format c_broken") < text.indexOf ("Format d_last"));
    // The scripts ran but registered no format, so there are no wildcards, no file counts as
    // supported, and an import ends with an error text.
    CHECK (f.engine.getFormatWildcards() == "");
    CHECK_FALSE (f.engine.isSupportedProgramFile (formats.getChildFile ("a_first.lua")));
    CHECK (f.engine.importProgramFile (formats.getChildFile ("a_first.lua")) == "No file formats registered yet");

    // Otherwise these scripts would also run in the processor that the next test creates.
    formats.deleteRecursively();
    logFile.deleteFile();
}

TEST_CASE ("Reloading the scripts runs the format scripts once more in a fresh state", "[scripting][engine]")
{
    const auto formats = getScriptsFolder().getChildFile ("Formats");
    REQUIRE (formats.createDirectory().wasOk());
    const auto runs = scriptfixture::makeScratchFolder ("reload").getChildFile ("runs.txt");
    // runs is a Lua global and the file is opened for appending. A second run in the same state
    // would add "2 " and give "1 2 "; a fresh state starts again at 1 and gives "1 1 ".
    formats.getChildFile ("count.lua").replaceWithText ("runs = (runs or 0) + 1\n"
                                                        "local f = io.open(" + quoted (runs.getFullPathName()) + ", 'a')\n"
                                                        "f:write(runs, ' ')\nf:close()\n");
    {
        // Creating the processor already runs the format scripts, so the first "1 " is there
        // before the reload. The block ends its life before the folder is deleted.
        Zorna processor;
        CHECK (runs.loadFileAsString() == "1 ");
        processor.reloadScripts();
        CHECK (runs.loadFileAsString() == "1 1 ");
    }

    formats.deleteRecursively();
}

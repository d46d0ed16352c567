// Format scripts in a fresh data folder run when a host loads the built plug-ins:
// they check the library modules and write their results to files, and scripts
// that misbehave leave the host running with the reason in the log.

#include "support/ScriptFixture.h"
#include "support/TestHost.h"

#include <catch2/catch.hpp>

#include <thread>

namespace
{
    // Where a format script finds the data folder: two levels above its own file.
    const char* const locateResults = R"lua(
local here = io.dirname(debug.getinfo(1, "S").source:sub(2))
local results = io.dirname(io.dirname(here)) .. "/Results/"
local function write(name, text)
  local f = assert(io.open(results .. name, "w"))
  f:write(text)
  f:close()
end
)lua";

    // The name includes the extension. The log shows it without, so the checks below write
    // "10_edges" for "10_edges.lua".
    struct Script
    {
        const char* name;
        juce::String text;
    };

    /** The plug-in's data folder in home, with the scripts in its Formats folder,
        an empty Results folder for what they write, and an empty log to fill. */
    template <typename Scripts>
    juce::File makeDataFolder (const juce::File& home, const Scripts& scripts)
    {
        // Three folders below home; the limits test climbs the same three levels to get home back,
        // so the two must change together.
        const auto data = home.getChildFile ("Documents/Varnex/Zorna");
        const auto formats = data.getChildFile ("Scripts/Formats");
        REQUIRE (formats.createDirectory().wasOk());
        REQUIRE (data.getChildFile ("Results").createDirectory().wasOk());
        REQUIRE (data.getChildFile ("Log.txt").replaceWithText (""));

        // The last argument keeps plain line feeds, where JUCE would write a carriage return
        // before each of them by default.
        for (const auto& script : scripts)
            REQUIRE (formats.getChildFile (script.name).replaceWithText (script.text, false, false, "\n"));

        return data;
    }

    // The numbers in the names set the order of the runs. Failing scripts stand between working
    // ones, so the results of 60 to 90 show that the engine went on after each kind of failure: an
    // exit call, a bad argument, an error value without a text and a missing module.
    std::vector<Script> makeScripts()
    {
        // locateResults supplies results and write, and the check prelude supplies report, which
        // the scripts call at their end. The prelude must therefore come first in each text that
        // uses them.
        const juce::String prelude = juce::String (locateResults) + scriptfixture::checkPrelude;

        // The loop in 30_split would have no end if split accepted an empty separator; the error
        // in its first pass ends it. 70_xml turns the callbacks for the start and end of an
        // element into one line of text, so a single comparison covers both nesting and order.
        return {
            { "10_edges.lua", prelude + scriptfixture::edgeChecks + "\nwrite('edges.txt', report())\n" },
            { "20_exit.lua", "os.exit(3)\n" },
            { "30_split.lua", "local pieces = 0\nwhile true do pieces = pieces + #(\"a,b\"):split(\"\") end\n" },
            { "40_table.lua", "error({ reason = 'a table' })\n" },
            { "50_native.lua", "require('missing_native_module')\n" },
            { "60_zip.lua", prelude + "local archive = results .. 'archive.zip'\n" + scriptfixture::zipArchiveChecks
                                + "write('zip.txt', report())\n" },
            { "70_xml.lua", juce::String (locateResults) + R"lua(
local f = assert(io.open(results .. "drumkit.xml", "rb"))
local kit = xml.Xml(f:read("*a"))
f:close()
local events = {}
kit:iterate(function(tag, text) events[#events + 1] = tag .. "(" .. text .. ")" end,
            function(tag) events[#events + 1] = "/" .. tag end)
write("xml.txt", table.concat(events, " "))
)lua" },
            { "80_last.lua", juce::String (locateResults) + "write('last.txt', 'last script ran')\n" },
            { "90_records.lua", prelude + scriptfixture::instrumentRecordChecks + "\nwrite('records.txt', report())\n"
                                    + "engine:register_format({ version = 4, wildcard = '*.abc', import = function() return 1 end })\n" },
        };
    }
}

TEST_CASE ("Format scripts run when a host loads the plug-in, and failing ones leave it running", "[scripting][plugin]")
{
    for (const auto& plugin : { TestHost::getVst3File(), TestHost::getVst2File() })
    {
        INFO (plugin.getFileName());
        // A new home for each plug-in format, so that the files checked below cannot come from the
        // run of the other one.
        const auto home = scriptfixture::makeScratchFolder ("plugin-home");
        const auto data = makeDataFolder (home, makeScripts());
        const auto results = data.getChildFile ("Results");

        // Both input files must be in place before the host starts, because the scripts read them
        // while the plug-in loads.
        REQUIRE (scriptfixture::makeZipArchive (home.getChildFile ("zip"), "-9").copyFileTo (results.getChildFile ("archive.zip")));
        REQUIRE (results.getChildFile ("drumkit.xml").replaceWithText (scriptfixture::drumkitXml, false, false, "\n"));

        TestHost::RunOptions options;
        // Both variables point into the scratch home, so the plug-in works on the prepared data
        // folder and not on that of the user who runs the tests.
        options.environment.set ("HOME", home.getFullPathName());
        options.environment.set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
        const auto run = TestHost::run ({ plugin.getFullPathName() }, options);
        INFO (run.describe());
        CHECK (run.succeeded());
        CHECK (run.linesStartingWith ("plugin: ").size() == 1);

        // The exact count matters as much as the zero: a script that left out some of its checks
        // would still report no failures. For the records further down any count will do.
        const auto edges = results.getChildFile ("edges.txt").loadFileAsString();
        CHECK (edges.startsWith ("191 passed, 0 failed"));
        CHECK (results.getChildFile ("zip.txt").loadFileAsString().startsWith ("9 passed, 0 failed"));
        // Each element gives tag(text) when it starts and /tag when it ends, so a container shows
        // empty brackets. The first instrument has two layers, which appear one after the other
        // before its /instrument.
        CHECK (results.getChildFile ("xml.txt").loadFileAsString()
               == "drumkit_info() name(Kit & Co) /name instrumentList() instrument() id(0) /id layer() "
                  "filename(Kick.wav) /filename /layer layer() filename(Kick2.wav) /filename /layer /instrument "
                  "instrument() id(1) /id layer() filename(Snare.flac) /filename /layer /instrument "
                  "/instrumentList /drumkit_info");
        // This script comes after all four failing ones, so its file shows that none of them
        // stopped the series.
        CHECK (results.getChildFile ("last.txt").loadFileAsString() == "last script ran");
        const auto records = results.getChildFile ("records.txt").loadFileAsString();
        CHECK (records.contains (" passed, 0 failed"));

        const auto log = data.getChildFile ("Log.txt").loadFileAsString();
        INFO (log);

        for (auto* name : { "10_edges", "60_zip", "70_xml", "80_last", "90_records" })
            CHECK (log.contains ("Zorna> ScriptEngine: Format " + juce::String (name) + " imported...\r\n"));

        const struct { const char* name; const char* reason; } failures[] = {
            { "20_exit",   "20_exit.lua:1: os.exit is not available: a script cannot end the host" },
            { "30_split",  "30_split.lua:2: bad argument #1 to 'split' (the separator must not be empty)" },
            { "40_table",  "(error object is a table value)" },
            { "50_native", "50_native.lua:1: module 'missing_native_module' not found:" },
        };

        // The error starts on the line after the format's name (after the script's path).
        for (auto& failure : failures)
        {
            INFO (failure.name);
            // The search for the reason starts at this heading, so a matching text further up in
            // the log does not count.
            const int at = log.indexOf ("Zorna> ScriptEngine: Error importing format " + juce::String (failure.name) + ": \r\n");
            CHECK (at >= 0);
            CHECK (log.indexOf (at, failure.reason) > at);
        }
    }
}

TEST_CASE ("Format scripts cannot load native code, forge the engine or freeze a host that loads the plug-in", "[scripting][plugin][limits]")
{
    const juce::File nativeModule (ZORNA_TEST_NATIVE_MODULE_PATH);
    // Without a real library at this path, the "not found" error expected below would prove
    // nothing.
    REQUIRE (nativeModule.existsAsFile());
    // Lua's require puts the module name in place of the question mark, so with an ordinary
    // package.cpath this pattern would lead straight to the library.
    const auto searchPath = nativeModule.getParentDirectory().getChildFile ("?.so").getFullPathName();

    // 20_forged tries to replace the engine's registry entry with a file handle. The attempt sits
    // in a pcall, so the script goes on and writes down what happened. With any other message
    // match gives nil, joining it raises an error, and forged.txt is not written.
    const Script scripts[] = {
        { "10_native.lua", "package.cpath = " + scriptfixture::quoted (searchPath) + "\nrequire('zornanative')\n" },
        { "20_forged.lua", juce::String (locateResults)
                               + "local ok, message = pcall(function() debug.getregistry()['__script_engine'] = io.tmpfile() end)\n"
                                 "write('forged.txt', tostring(ok) .. ' ' .. tostring(message):match('debug.getregistry is not available'))\n" },
        // Nothing can cancel it: the start-up time limit (10 s) stops it.
        { "30_spin.lua", "while true do end\n" },
        { "40_after.lua", juce::String (locateResults) + "write('after.txt', 'ran')\n"
                              "engine:register_format({ version = 4, wildcard = '*.after', import = function() return 1 end })\n" },
    };

    struct Run
    {
        // The mark is a path for the native module, handed over in an environment variable. No
        // file may exist there after the run.
        juce::File plugin, data, mark;
        TestHost::RunResult result;
    };

    // Filled completely before the first thread starts: the threads hold references to the
    // elements, and a later push_back could move them.
    std::vector<Run> runs;

    for (const auto& plugin : { TestHost::getVst3File(), TestHost::getVst2File() })
    {
        const auto home = scriptfixture::makeScratchFolder ("plugin-limits");
        const auto data = makeDataFolder (home, scripts);

        runs.push_back ({ plugin, data, home.getChildFile ("native-mark.txt"), {} });
    }

    // Both formats at once: each run waits out the time limit.
    std::vector<std::thread> threads;

    for (auto& run : runs)
    {
        // Each thread writes the result of its own run and nothing else in the list. The checks
        // wait until after the join, because Catch2's assertions are not made for use from several
        // threads.
        threads.emplace_back ([&run]
        {
            TestHost::RunOptions options;
            // Up from the data folder through its two parents to home, the reverse of the path
            // built in makeDataFolder.
            const auto home = run.data.getParentDirectory().getParentDirectory().getParentDirectory();
            options.environment.set ("HOME", home.getFullPathName());
            options.environment.set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
            options.environment.set ("ZORNA_NATIVE_MODULE_MARK", run.mark.getFullPathName());
            run.result = TestHost::run ({ run.plugin.getFullPathName() }, options);
        });
    }

    for (auto& thread : threads)
        thread.join();

    for (auto& run : runs)
    {
        INFO (run.plugin.getFileName());
        INFO (run.result.describe());
        CHECK (run.result.succeeded());
        CHECK (run.result.linesStartingWith ("plugin: ").size() == 1);
        CHECK_FALSE (run.mark.exists());

        const auto results = run.data.getChildFile ("Results");
        CHECK (results.getChildFile ("forged.txt").loadFileAsString() == "false debug.getregistry is not available");
        // 40_after follows the endless loop, so this file shows that the time limit ended one
        // script and not the whole start-up.
        CHECK (results.getChildFile ("after.txt").loadFileAsString() == "ran");

        const auto log = run.data.getChildFile ("Log.txt").loadFileAsString();
        INFO (log);

        const struct { const char* name; const char* reason; } failures[] = {
            { "10_native", "10_native.lua:2: module 'zornanative' not found:" },
            { "30_spin",   "30_spin.lua:1: the script was stopped after running for 10 s" },
        };

        for (auto& failure : failures)
        {
            INFO (failure.name);
            const int at = log.indexOf ("Zorna> ScriptEngine: Error importing format " + juce::String (failure.name) + ": \r\n");
            CHECK (at >= 0);
            CHECK (log.indexOf (at, failure.reason) > at);
        }

        // The forging script counts as imported, since its pcall caught the error.
        for (auto* name : { "20_forged", "40_after" })
            CHECK (log.contains ("Zorna> ScriptEngine: Format " + juce::String (name) + " imported...\r\n"));
    }
}

TEST_CASE ("A format script stopped for its time is not run again for the next instance in the same process", "[scripting][plugin][limits]")
{
    // Each run appends a line, so the files count the runs of both instances.
    const juce::String append = juce::String (locateResults) + R"lua(
local function append(name, text)
  local f = assert(io.open(results .. name, "a"))
  f:write(text)
  f:close()
end
)lua";

    // The doubled backslash leaves the escape for Lua, which writes a real line feed. spin.txt
    // gets its line before the loop starts, so even a run that is stopped leaves a trace.
    const Script scripts[] = {
        { "30_spin.lua", append + "append('spin.txt', 'started\\n')\nwhile true do end\n" },
        { "40_after.lua", append + "append('after.txt', 'ran\\n')\n" },
    };

    struct Run
    {
        juce::File plugin, home, data;
        TestHost::RunResult result;
    };

    std::vector<Run> runs;

    for (const auto& plugin : { TestHost::getVst3File(), TestHost::getVst2File() })
    {
        const auto home = scriptfixture::makeScratchFolder ("plugin-timed-out");
        const auto data = makeDataFolder (home, scripts);

        // Logging stays on after the first instance has read the settings.
        REQUIRE (data.getChildFile ("Settings.xml").replaceWithText ("<PROPERTIES><VALUE name=\"logging\" val=\"1\"/></PROPERTIES>"));
        // As above, the list is complete before threads take references to its elements.
        runs.push_back ({ plugin, home, data, {} });
    }

    // Both formats at once: the first instance of each waits out the time limit.
    std::vector<std::thread> threads;

    for (auto& run : runs)
    {
        threads.emplace_back ([&run]
        {
            TestHost::RunOptions options;
            options.setHome (run.home);
            run.result = TestHost::run ({ run.plugin.getFullPathName(), "--instances", "2", "--alive", "2" }, options);
        });
    }

    for (auto& thread : threads)
        thread.join();

    // Counts matches that do not overlap, by searching on behind each one: for "ran\n" in
    // "ran\nran\n" it finds 0 and 4, then -1, and returns 2.
    const auto count = [] (const juce::String& text, const juce::String& part)
    {
        int n = 0;

        for (int at = text.indexOf (part); at >= 0; at = text.indexOf (at + part.length(), part))
            ++n;

        return n;
    };

    for (auto& run : runs)
    {
        INFO (run.plugin.getFileName());
        INFO (run.result.describe());
        CHECK (run.result.succeeded());
        CHECK (run.result.linesStartingWith ("instances: created=2").size() == 1);

        // Every instance runs the scripts, also one a host makes to scan the plug-in.
        const auto results = run.data.getChildFile ("Results");
        // The number of lines is the number of instances that really ran the scripts. It may be
        // above the two requested, so the counts below are measured against it and not against 2.
        const int instances = count (results.getChildFile ("after.txt").loadFileAsString(), "ran\n");
        CHECK (instances >= 2);
        CHECK (results.getChildFile ("spin.txt").loadFileAsString() == "started\n");

        const auto log = run.data.getChildFile ("Log.txt").loadFileAsString();
        INFO (log);

        const juce::String error ("Zorna> ScriptEngine: Error importing format 30_spin: \r\n");
        // The message contains the full path of the script, so it has to be built for each run.
        const auto skipped = "Zorna> ScriptEngine: Format script "
                             + run.data.getChildFile ("Scripts/Formats/30_spin.lua").getFullPathName()
                             + " skipped: it was stopped for its time limit when an earlier instance started...\r\n";
        // With three instances this means one error and two skips: the first instance pays for the
        // time limit and the others pass over the script.
        CHECK (count (log, error) == 1);
        CHECK (count (log, skipped) == instances - 1);
        CHECK (log.indexOf (log.indexOf (error), "30_spin.lua:16: the script was stopped after running for 10 s") > 0);
        CHECK (log.indexOf (error) < log.indexOf (skipped));
        // Skipping 30_spin must not skip the scripts after it, so 40_after is imported in every
        // instance.
        CHECK (count (log, "Zorna> ScriptEngine: Format 40_after imported...\r\n") == instances);
    }
}

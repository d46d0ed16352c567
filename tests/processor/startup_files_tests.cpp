// Pipes named like the files a new instance reads from its data folder (settings,
// theme, format scripts, the modules they require, the log): opening one for
// reading waits for a writer, and one for writing for a reader, for good. The
// instance is made all the same, in both formats, and the log says what it skipped.

#include "support/TestHost.h"

#include <catch2/catch.hpp>

#include <sys/stat.h>
#include <thread>

namespace
{
    void makePipe (const juce::File& file)
    {
        REQUIRE (file.getParentDirectory().createDirectory().wasOk());
        REQUIRE (::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0);
    }

    void writeText (const juce::File& file, const juce::String& text)
    {
        REQUIRE (file.getParentDirectory().createDirectory().wasOk());
        REQUIRE (file.replaceWithText (text, false, false, "\n"));
    }

    struct Run
    {
        juce::File plugin, home, data;
        bool pipeLog = false;
        TestHost::RunResult result;

        juce::File file (const juce::String& relative) const { return data.getChildFile (relative); }
    };

    /** A data folder with a pipe in every place the instance reads at start-up. */
    Run prepare (const juce::File& plugin, bool pipeLog)
    {
        Run run;
        run.plugin = plugin;
        run.pipeLog = pipeLog;
        run.home = TestHost::getScratchFolder ("startup-pipes").getNonexistentChildFile (plugin.getFileNameWithoutExtension(), {}, false);
        run.data = run.home.getChildFile ("Documents/Varnex/Zorna");

        for (const auto* pipe : { "Themes/Default.xml", "Scripts/Formats/10_pipe.lua", "Scripts/piped.lua",
                                  "Scripts/Libs/piped_only.lua", "Scripts/Libs/piped_data.lua", "SamplingOptions/Pipe.xml",
                                  "Banks/Pipe.mqk" })
            makePipe (run.file (pipe));

        // The module is found past the pipe of its name; the other loads are refused.
        writeText (run.file ("Scripts/Libs/piped.lua"), "return 'the regular module'\n");
        writeText (run.file ("Scripts/Formats/20_require.lua"), R"lua(
local here = debug.getinfo(1, "S").source:sub(2):match("(.*)/")
local lines = { require("piped") }
for _, load in ipairs({ function() return require("piped_only") end,
                        function() return dofile(here .. "/../Libs/piped_data.lua") end,
                        function() return loadfile(here .. "/../Libs/piped_data.lua") end }) do
  local ok, message = pcall(load)
  lines[#lines + 1] = (tostring(ok) .. " " .. tostring(message)):gsub("%s+", " ")
end
local f = assert(io.open(here .. "/../../loads.txt", "w"))
f:write(table.concat(lines, "\n"))
f:close()
)lua");

        // The log cannot be read when it is a pipe itself: the settings are a pipe then.
        // Otherwise they turn the log on, for what comes after them.
        if (pipeLog)
        {
            makePipe (run.file ("Log.txt"));
            makePipe (run.file ("Settings.xml"));
        }
        else
        {
            writeText (run.file ("Log.txt"), {});
            writeText (run.file ("Settings.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
                                                  "<PROPERTIES>\n  <VALUE name=\"logging\" val=\"1\"/>\n</PROPERTIES>\n");
        }

        return run;
    }
}

TEST_CASE ("Pipes named like the files an instance reads at start-up are skipped and the instance is made", "[processor][plugin][files]")
{
    std::vector<Run> runs;

    for (const auto& plugin : { TestHost::getVst3File(), TestHost::getVst2File() })
        for (const bool pipeLog : { false, true })
            runs.push_back (prepare (plugin, pipeLog));

    // All at once. The limit only keeps a regression, which waits for good, from
    // holding the suite: the instance is made in well under two seconds.
    std::vector<std::thread> threads;

    for (auto& run : runs)
    {
        threads.emplace_back ([&run]
        {
            TestHost::RunOptions options;
            options.environment.set ("HOME", run.home.getFullPathName());
            options.environment.set ("XDG_CONFIG_HOME", run.home.getChildFile (".config").getFullPathName());
            options.timeoutMs = 60000;
            run.result = TestHost::run ({ run.plugin.getFullPathName() }, options);
        });
    }

    for (auto& thread : threads)
        thread.join();

    for (auto& run : runs)
    {
        INFO (run.plugin.getFileName() << (run.pipeLog ? ", the log a pipe" : ""));
        INFO (run.result.describe());
        CHECK_FALSE (run.result.timedOut);
        CHECK (run.result.succeeded());
        CHECK (run.result.linesStartingWith ("plugin: ").size() == 1);

        const auto loads = run.file ("loads.txt").loadFileAsString();
        INFO (loads);
        juce::StringArray lines;
        lines.addLines (loads);
        REQUIRE (lines.size() == 4);
        CHECK (lines[0] == "the regular module");
        CHECK (lines[1].startsWith ("false "));
        CHECK (lines[1].contains ("module 'piped_only' not found:"));
        CHECK (lines[1].contains ("no file '" + run.file ("Scripts/Libs/piped_only.lua").getFullPathName() + "' (not a regular file, skipped)"));

        for (const auto& line : { lines[2], lines[3] })
        {
            CHECK (line.startsWith ("false "));
            CHECK (line.contains ("piped_data.lua: not a regular file"));
        }

        for (const auto* pipe : { "Themes/Default.xml", "Scripts/Formats/10_pipe.lua", "Scripts/piped.lua", "Banks/Pipe.mqk" })
            CHECK (run.file (pipe).exists());

        if (run.pipeLog)
        {
            // Set aside as a damaged settings file would be; fresh settings took its place.
            CHECK (run.file ("Settings.xml.damaged").exists());
            CHECK (run.file ("Settings.xml").existsAsFile());
            continue;
        }

        const auto log = run.file ("Log.txt").loadFileAsString();
        INFO (log);
        CHECK (log.contains ("Zorna> ScriptEngine: Format script " + run.file ("Scripts/Formats/10_pipe.lua").getFullPathName()
                             + " skipped: not a regular file...\r\n"));
        CHECK (log.contains ("Zorna> ScriptEngine: Format 20_require imported...\r\n"));
        CHECK (log.contains ("Zorna> Theme: Theme file " + run.file ("Themes/Default.xml").getFullPathName() + " refused: not a regular file...\r\n"));
    }
}

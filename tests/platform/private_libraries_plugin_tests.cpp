// The plug-ins carry their Lua inside: no Lua name is imported from the process or
// exported to it, so a host with a Lua of its own (Ardour has one) cannot mix the two.
// The same holds for the codec libraries whose names carry no symbol versions.

#include "support/ScriptFixture.h"
#include "support/TestHost.h"

#include <catch2/catch.hpp>

namespace
{
    // Lua, FLAC, Ogg, Vorbis and Vorbisfile.
    bool isPrivateLibraryName (const juce::String& symbol)
    {
        const auto name = symbol.upToFirstOccurrenceOf ("@", false, false);

        for (auto* prefix : { "lua_", "luaL_", "luaopen_", "FLAC__", "ogg_", "vorbis_", "ov_" })
            if (name.startsWith (prefix))
                return true;

        return false;
    }

    // The symbol names of `nm -D <listing> <file>`, one a line.
    juce::StringArray listDynamicSymbols (const juce::File& file, const char* listing)
    {
        juce::ChildProcess nm;
        REQUIRE (nm.start (juce::StringArray { "nm", "-D", listing, file.getFullPathName() }));
        const auto output = nm.readAllProcessOutput();
        nm.waitForProcessToFinish (60000);
        INFO (output);
        REQUIRE (nm.getExitCode() == 0);

        juce::StringArray names;

        for (auto& line : juce::StringArray::fromLines (output))
            if (line.isNotEmpty())
                names.add (line.fromLastOccurrenceOf (" ", false, false));

        return names;
    }
}

TEST_CASE ("The plug-ins neither import nor export a name of Lua or of the unversioned codecs", "[plugin][lua]")
{
    const struct { juce::File binary; const char* entryPoint; } plugins[] = {
        { TestHost::getVst3BinaryFile(), "GetPluginFactory" },
        { TestHost::getVst2File(),       "VSTPluginMain" },
    };

    for (const auto& plugin : plugins)
    {
        INFO (plugin.binary.getFullPathName());
        const auto imported = listDynamicSymbols (plugin.binary, "--undefined-only");
        const auto exported = listDynamicSymbols (plugin.binary, "--defined-only");

        // The listings are real: the plug-in imports from the C library and exports its entry point.
        CHECK (imported.contains ("malloc@GLIBC_2.2.5"));
        CHECK (exported.contains (plugin.entryPoint));

        juce::StringArray privateNames;

        for (const auto* names : { &imported, &exported })
            for (auto& name : *names)
                if (isPrivateLibraryName (name))
                    privateNames.add (name);

        INFO (privateNames.joinIntoString (" "));
        CHECK (privateNames.isEmpty());
    }
}

TEST_CASE ("A foreign Lua in the host does not reach the plug-ins' scripts", "[plugin][lua]")
{
    const juce::File foreignLua (ZORNA_TEST_FOREIGN_LUA_PATH);
    REQUIRE (foreignLua.existsAsFile());

    for (const auto& plugin : { TestHost::getVst3File(), TestHost::getVst2File() })
    {
        INFO (plugin.getFileName());
        const auto home = scriptfixture::makeScratchFolder ("foreign-lua-home");
        const auto data = home.getChildFile ("Documents/Varnex/Zorna");
        const auto formats = data.getChildFile ("Scripts/Formats");
        REQUIRE (formats.createDirectory().wasOk());
        REQUIRE (data.getChildFile ("Log.txt").replaceWithText (""));

        // A format script runs at plug-in construction: it writes what its Lua is, and
        // reaches the process's standard output through its own Lua's io library.
        const auto result = data.getChildFile ("ran.txt");
        REQUIRE (formats.getChildFile ("ran.lua").replaceWithText (
            "local f = assert(io.open('" + result.getFullPathName() + "', 'w'))\n"
            "f:write(_VERSION, ' ', string.format('%d', 2 ^ 10))\n"
            "f:close()\n"
            "io.stdout:write('script: standard output\\n')\n"
            "io.stdout:flush()\n", false, false, "\n"));

        TestHost::RunOptions options;
        options.environment.set ("HOME", home.getFullPathName());
        options.environment.set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
        // First in the process's symbol lookup, as a host executable's own exports are.
        options.environment.set ("LD_PRELOAD", foreignLua.getFullPathName());
        const auto run = TestHost::run ({ plugin.getFullPathName() }, options);
        INFO (run.describe());

        CHECK (run.errors.contains ("foreign Lua loaded"));
        CHECK_FALSE (run.errors.contains ("foreign Lua called"));
        CHECK (run.succeeded());
        CHECK (run.linesStartingWith ("plugin: ").size() == 1);
        CHECK (result.loadFileAsString() == "Lua 5.1 1024");
        CHECK (! run.linesStartingWith ("script: standard output").isEmpty());
        CHECK (data.getChildFile ("Log.txt").loadFileAsString().contains ("Zorna> ScriptEngine: Format ran imported...\r\n"));
    }
}

// The script library modules, run in process through a real engine.

#include "support/ScriptFixture.h"
#include "engine/log/ActivityLog.h"

#include <catch2/catch.hpp>

#include <cstdio>
#include <unistd.h>

using scriptfixture::quoted;

namespace
{
    // One engine and one scratch folder for a test case. Each case builds its own, and run() hands
    // a script's outcome back as text: empty when it ended normally, the error message otherwise.
    struct Engine
    {
        // REQUIRE ends the test case here when the engine did not come up, so that no later check
        // blames a module for it.
        Engine()   { engine.initialise(); REQUIRE (engine.isInitialised()); }

        juce::String run (const juce::String& text)
        {
            return scriptfixture::runScript (engine, folder, "check.lua", text);
        }

        /** Runs checks written with the prelude's check functions; "" when all passed. */
        juce::String runChecks (const juce::String& checks)
        {
            // The prelude goes first because the checks call its functions. The closing lines turn
            // the summary into an error unless it starts like "5 passed, 0 failed"; "3 passed, 10
            // failed" does not match, as the 0 must follow the comma and space. Level 0 keeps Lua
            // from putting a script position before the summary, and the leading line feed ends
            // the last check even if its text has none.
            return run (juce::String (scriptfixture::checkPrelude) + checks
                        + "\nlocal r = report()\nif not r:find('^%d+ passed, 0 failed') then error(r, 0) end\n");
        }

        ZornaScriptEngine engine { nullptr };
        juce::File folder = scriptfixture::makeScratchFolder ("modules");
    };

    /** Everything the process writes to its standard output while `work` runs. */
    template <typename Work>
    juce::String captureStandardOutput (Work&& work)
    {
        auto file = scriptfixture::makeScratchFolder ("stdout").getChildFile ("out.txt");
        // Text still in the buffer belongs to the real output. Without this flush it would be
        // written to the file after the switch.
        std::fflush (stdout);
        // Keeps a second descriptor for the real output, since dup2 below closes what descriptor 1
        // stood for. Switching the descriptor itself catches printf as well as direct writes to
        // it.
        const int saved = ::dup (1);
        auto* target = std::fopen (file.getFullPathName().toRawUTF8(), "w");
        ::dup2 (::fileno (target), 1);
        work();
        // Must come before descriptor 1 is put back, or the end of the captured text would go to
        // the real output and be missing from the file.
        std::fflush (stdout);
        ::dup2 (saved, 1);
        ::close (saved);
        std::fclose (target);
        return file.loadFileAsString();
    }
}

TEST_CASE ("Library modules give the documented results at their edges", "[scripting][modules]")
{
    Engine engine;
    CHECK (engine.runChecks (scriptfixture::edgeChecks) == "");
}

TEST_CASE ("Library additions are methods of texts and live in Lua's own tables", "[scripting][modules]")
{
    Engine engine;
    // Calling split on a text itself shows that it is reachable as a method; a text without the
    // separator comes back as its single piece. The floor, open and format checks would fail if
    // the additions replaced Lua's tables instead of extending them, and the last two expect
    // require to give the same object as the global name.
    CHECK (engine.runChecks (R"lua(
        check("split is string.split", ("x"):split(",")[1], "x")
        check("math keeps floor", math.floor(2.5), 2)
        check("io keeps open", type(io.open), "function")
        check("string keeps format", string.format("%d", 3), "3")
        check("bit is a module", require("bit"), bit)
        check("struct is a module", require("struct"), struct)
    )lua") == "");
}

TEST_CASE ("ZipFile lists and unpacks archives made by the zip tool", "[scripting][modules][zip]")
{
    Engine engine;
    const auto folder = scriptfixture::makeScratchFolder ("zip");

    // The zip tool compresses hardest with -9 and only stores with -0, so both kinds of entry are
    // unpacked. The option also names the archive's place in the folder, which keeps the two
    // rounds apart.
    for (const auto* options : { "-9", "-0" })
    {
        INFO ("zip " << options);
        const auto archive = scriptfixture::makeZipArchive (folder.getChildFile (options), options);
        // Without an archive the checks below would fail for a reason that has nothing to do with
        // ZipFile.
        REQUIRE (archive.existsAsFile());
        folder.getChildFile ("not-a-zip.zip").replaceWithText ("just text");

        // The paths become Lua locals ahead of the shared checks, in one chunk. The object z used
        // further down is not set here but comes from the text joined in before, so that order has
        // to stay. A file that is no archive, a missing file and a nil path give an empty list and
        // no error, while a wrong or absent self raises one.
        CHECK (engine.runChecks ("local archive = " + quoted (archive.getFullPathName()) + "\n"
                                 + "local other = " + quoted (folder.getChildFile ("not-a-zip.zip").getFullPathName()) + "\n"
                                 + scriptfixture::zipArchiveChecks + R"lua(
            checkList("not a zip", zip.ZipFile(other):files(), {})
            checkList("missing file", zip.ZipFile("/no/such/archive.zip"):files(), {})
            checkList("nil path", zip.ZipFile(nil):files(), {})
            check("missing file entry", zip.ZipFile("/no/such/archive.zip"):unpack_file("c.bin"), nil)
            checkError("method called with a dot", function() return z.files() end, "ZipFile expected")
            checkError("method on another object", function() return z.files(xml.Xml("<a/>")) end, "ZipFile expected")
            checkError("unknown property", function() z.name = "x" end, "ZipFile has no property 'name'")
        )lua") == "");
    }
}

TEST_CASE ("Xml walks documents depth first with the texts of their elements", "[scripting][modules][xml]")
{
    Engine engine;
    const auto folder = scriptfixture::makeScratchFolder ("xml");

    // A real file on disk, read by the script as an import script reads one.
    auto kit = folder.getChildFile ("drumkit.xml");
    // Written without a byte order mark and with bare line feeds, where JUCE would use a carriage
    // return and line feed by default.
    REQUIRE (kit.replaceWithText (scriptfixture::drumkitXml, false, false, "\n"));

    // The walk function turns both callbacks into one flat list, "tag(text)" on entering an
    // element and "/tag" on leaving it, so a single list comparison covers order, nesting and
    // texts. For example "<a><b>t</b><c/></a>" gives a(), b(t), /b, c(), /c, /a. An element that
    // has text of its own is reported with it, and its children are skipped: "<a>t<b/></a>" gives
    // only a(t), /a.
    CHECK (engine.runChecks ("local path = " + quoted (kit.getFullPathName()) + "\n" + R"lua(
        local events = {}
        local function walk(doc)
          events = {}
          doc:iterate(function(tag, text) events[#events + 1] = tag .. "(" .. text .. ")" end,
                      function(tag) events[#events + 1] = "/" .. tag end)
          return events
        end

        local f = io.open(path, "rb")
        local kit = xml.Xml(f:read("*a"))
        f:close()
        check("kit valid", kit:is_valid(), true)
        check("kit error", kit:error(), "")
        local counts = {}
        kit:iterate(function(tag) counts[tag] = (counts[tag] or 0) + 1 end, function() end)
        check("instruments", counts.instrument, 2)
        check("layers", counts.layer, 3)
        checkList("kit walk", walk(kit), {"drumkit_info()", "name(Kit & Co)", "/name", "instrumentList()",
          "instrument()", "id(0)", "/id", "layer()", "filename(Kick.wav)", "/filename", "/layer",
          "layer()", "filename(Kick2.wav)", "/filename", "/layer", "/instrument",
          "instrument()", "id(1)", "/id", "layer()", "filename(Snare.flac)", "/filename", "/layer", "/instrument",
          "/instrumentList", "/drumkit_info"})

        checkList("text then empty element", walk(xml.Xml("<a><b>t</b><c/></a>")),
                  {"a()", "b(t)", "/b", "c()", "/c", "/a"})
        checkList("element with text is not descended", walk(xml.Xml("<a>t<b/></a>")), {"a(t)", "/a"})
        checkList("whitespace is no text", walk(xml.Xml("<a>  <b/>\n</a>")), {"a()", "b()", "/b", "/a"})

        local broken = xml.Xml("<a><b></a>")
        check("unclosed not valid", broken:is_valid(), false)
        check("unclosed has error", broken:error() ~= "", true)
        checkError("iterate broken", function() broken:iterate(print, print) end, "cannot iterate an xml that failed to parse")
        check("nil text not valid", xml.Xml(nil):is_valid(), false)
        checkError("first callback", function() kit:iterate(1, print) end, "argument #1 is not a function")
        checkError("second callback", function() kit:iterate(print, nil) end, "argument #2 is not a function")

        local ok, message = pcall(function()
          kit:iterate(function(tag) if tag == "id" then error("stop at id") end end, function() end)
        end)
        check("callback error stops the walk", ok, false)
        check("callback error message", message:find("stop at id", 1, true) ~= nil, true)
        check("callback error traceback", message:find("stack traceback:", 1, true) ~= nil, true)
    )lua") == "");
}

TEST_CASE ("Xml refuses documents nested deeper than a thousand levels", "[scripting][modules][xml]")
{
    Engine engine;
    // The limit is inclusive: nested(1000) opens 1000 elements, is valid and calls the first
    // callback 1000 times. A document type is refused when it carries a subset in square brackets,
    // but read when it only names an outside file. Processing instructions are cut out and the
    // text around them is joined, so "K<?p?>1" reads as K1.
    CHECK (engine.runChecks (R"lua(
        local function nested(n) return string.rep("<e>", n) .. string.rep("</e>", n) end
        local deepest = xml.Xml(nested(1000))
        check("1000 levels valid", deepest:is_valid(), true)
        local levels = 0
        deepest:iterate(function() levels = levels + 1 end, function() end)
        check("1000 levels walked", levels, 1000)
        local deeper = xml.Xml(nested(100000))
        check("100000 levels refused", deeper:is_valid(), false)
        check("refusal says why", deeper:error():find("deeper than 1000", 1, true) ~= nil, true)

        -- What would hang or crash the parser never reaches it.
        local hidden = xml.Xml("<!DOCTYPE x [>" .. nested(100000))
        check("nesting behind a document type refused", hidden:is_valid(), false)
        check("document type named", hidden:error(), "refused: document type declaration")
        check("entity refused", xml.Xml("<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>"):is_valid(), false)
        check("entity named", xml.Xml("<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>"):error(), "refused: document type declaration")
        check("undeclared entity refused", xml.Xml("<a>&e;</a>"):error(), "refused: entity reference")

        -- Other samplers' files: a plain document type and processing instructions
        -- are read; the instructions never reach the parser, which would loop on them.
        local function walk(x)
          local events = {}
          x:iterate(function(tag, text) events[#events + 1] = tag .. "(" .. text .. ")" end,
                    function(tag) events[#events + 1] = "/" .. tag end)
          return table.concat(events, " ")
        end
        local instruction = xml.Xml("<a><?x?>b</a>")
        check("processing instruction and text read", instruction:is_valid(), true)
        check("processing instruction no error", instruction:error(), "")
        check("processing instruction cut out", walk(instruction), "a(b) /a")
        local foreign = xml.Xml('<?xml version="1.0"?>\n<?xml-stylesheet href="k.xsl"?>\n'
                                .. '<!DOCTYPE kit SYSTEM "kit.dtd">\n<kit><?editor x?><name>K<?p?>1</name><pad/></kit>')
        check("document type without subset read", foreign:is_valid(), true)
        check("foreign walk", walk(foreign), "kit() name(K1) /name pad() /pad /kit")
        check("deep behind instructions refused", xml.Xml("<?p?>" .. nested(100000)):is_valid(), false)
    )lua") == "");
}

TEST_CASE ("rprint prints tables recursively through the global rprint and tostring", "[scripting][modules]")
{
    Engine engine;
    // Carried out of the lambda and checked later, because a report written by Catch during the
    // capture would land in the file.
    juce::String error;
    const auto output = captureStandardOutput ([&]
    {
        // The second argument of rprint is the starting depth. Swapping the global tostring for a
        // while shows that rprint looks it up when called, so 7 prints as <7>; it is put back at
        // the end of the script.
        error = engine.run (R"lua(
            rprint({1, "x"})
            rprint({t = {a = true}})
            rprint({[2.5] = "half", [true] = 1}, 1)
            rprint(5)
            local saved = tostring
            tostring = function(v) return "<" .. saved(v) .. ">" end
            rprint({7})
            tostring = saved
        )lua");
    });

    CHECK (error == "");
    CHECK (output.contains ("[1]: 1\n[2]: x\n"));
    // A text key stands without brackets, and a nested table opens a brace and indents its entries
    // by two spaces.
    CHECK (output.contains ("t: {\n  a: true\n}\n"));
    CHECK (output.contains ("  [2.5]: half\n"));
    // Depth 1 gives the two leading spaces. A key that is neither a number nor a text, here true,
    // prints as [custom].
    CHECK (output.contains ("  [custom]: 1\n"));
    // The line feed in front shows that a plain value starts its own line without a key or indent.
    CHECK (output.contains ("\n5\n"));
    CHECK (output.contains ("[1]: <7>\n"));
    CHECK (engine.run ("rprint({}, 'x')").contains ("bad argument #2 to 'rprint' (number expected, got string)"));
}

TEST_CASE ("logger.log writes a line to the activity log", "[scripting][modules][log]")
{
    auto logFile = getLogFile();
    // Emptied first, so that lines left by earlier activity cannot satisfy the checks below.
    REQUIRE (logFile.replaceWithText (""));
    setLoggingEnabled (true);

    Engine engine;
    // A number, nil and a missing argument are accepted without an error; a table, in the next
    // check, is not.
    CHECK (engine.run ("logger.log('hello from a script')\nlogger.log(42)\nlogger.log(nil)\nlogger.log()") == "");
    CHECK (engine.run ("logger.log({})").contains ("string expected, got table"));
    // The file is read only after this flush, so that lines still waiting to be written are in it.
    flushActivityLog();

    const auto text = logFile.loadFileAsString();
    CHECK (text.contains ("Zorna> hello from a script\r\n"));
    CHECK (text.contains ("Zorna> 42\r\n"));

    setLoggingEnabled (false);
    // With logging off the call still succeeds and the script goes on; only the line is dropped.
    CHECK (engine.run ("logger.log('not written')") == "");
    flushActivityLog();
    CHECK_FALSE (logFile.loadFileAsString().contains ("not written"));
    // The switch is global to the process, so it is turned on again for the cases that follow.
    setLoggingEnabled (true);
    logFile.deleteFile();
}

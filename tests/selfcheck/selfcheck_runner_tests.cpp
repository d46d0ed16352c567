// The built-in self-check as the instrument runs it: parameter 33333 on a
// processor, the log lines of every case and of the check script.

#include "processor/Zorna.h"
#include "selfcheck/CheckScript.h"
#include "support/LogCapture.h"

#include <catch2/catch.hpp>
#include <atomic>
#include <thread>

namespace
{
    // Both the prefix by which the tests pick the self-check's lines out of the log and the start
    // of each expected line.
    const juce::String unitTesting ("Zorna> UnitTesting: ");

    /** The log lines of a suite run in which every case passed, in the order the cases run. */
    juce::StringArray passingRunLines()
    {
        juce::StringArray lines { unitTesting + "Started testing..." };

        for (auto* name : { "Tarn Functions and Classes testing", "STORAGE Classes: Macro", "STORAGE Classes: Zone",
                            "STORAGE Classes: Programs", "DSP Classes: Voice", "DSP Classes: Envelope" })
            lines.add (unitTesting + "Case \"" + name + "\" passed...");

        lines.add (unitTesting + "Finished testing with no errors...");
        return lines;
    }

    // Makes sure the folder exists but leaves the script itself alone, as each section decides
    // what stands at that path.
    juce::File checkScript()
    {
        auto file = selfcheck::getCheckScriptFile();
        REQUIRE (file.getParentDirectory().createDirectory().wasOk());
        return file;
    }

    // Keeps the lines about the script only; the lines of the compiled cases do not contain LUA.
    juce::StringArray scriptLines (LogCapture& capture)
    {
        juce::StringArray lines;

        for (auto& line : capture.linesStartingWith (unitTesting))
            if (line.contains ("LUA"))
                lines.add (line);

        return lines;
    }
}

//==============================================================================
// One case only: the suite runs once per process.
TEST_CASE ("Parameter 33333 set on the audio thread runs every check once while the processor keeps rendering", "[selfcheck]")
{
    // Built first: a processor sets the logging switch from its settings.
    auto processor = std::make_unique<Zorna>();
    LogCapture capture;
    processor->setRateAndBufferSizeDetails (44100.0, 256);
    processor->prepareToPlay (44100.0, 256);

    // The audio thread raises started once it has made the request; this thread raises stop once
    // the checks are done.
    std::atomic<bool> started { false }, stop { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;

        // The first block runs whatever stop says, because the request is made in it.
        for (int block = 0; block == 0 || ! stop.load(); ++block)
        {
            // The buffer is reused, so without this the note of an earlier block would be played
            // again.
            midi.clear();

            // A new note every eighth block keeps voices busy during the checks. As block is a
            // multiple of 8 here, the keys go 60, 68, 76 and then start again.
            if (block % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 24, (juce::uint8) 100), 0);

            processor->processBlock (buffer, midi);

            if (block == 0)
            {
                // Sent from the rendering thread, as a host may do. The values differ between the
                // three requests in this test, 0.5, 1.0 and 0.0, and each one counts as a request.
                processor->setParameter (Zorna::selfCheckParameterIndex, 0.5f);
                started = true;
            }

        }
    });

    // Waiting for the checks makes sense only after they were requested, which happens on the
    // other thread.
    while (! started)
        std::this_thread::yield();

    processor->waitForUnitTesting();
    stop = true;
    // The thread uses the processor by reference, so it must have ended before the reset below
    // destroys it.
    audio.join();

    // A second request, and one from another instance, only say it already ran.
    processor->setParameter (Zorna::selfCheckParameterIndex, 1.0f);
    processor.reset();
    Zorna other;
    // Building another processor may have changed the logging switch from its settings, and the
    // line expected from it needs logging on.
    setLoggingEnabled (true);
    other.setParameter (Zorna::selfCheckParameterIndex, 0.0f);

    const auto lines = capture.linesStartingWith (unitTesting);
    juce::StringArray expected = passingRunLines();
    expected.add (unitTesting + "Testing already ran in this process...");
    expected.add (unitTesting + "Testing already ran in this process...");

    // Comparing the whole text, not single lines, also proves that no case ran twice.
    CHECK (lines.joinIntoString ("\n") == expected.joinIntoString ("\n"));
    // The start line carries a line feed of its own, which the file shows as an empty line.
    CHECK (capture.text().contains (unitTesting + "Started testing...\r\n\r\n"));
}

TEST_CASE ("The check script runs after the checks when there is one", "[selfcheck]")
{
    Zorna processor;
    LogCapture capture;
    auto script = checkScript();
    // Catch runs the test case from the top for each section, so each one starts without a script;
    // the recursive form also removes a folder of that name.
    script.deleteRecursively();

    SECTION ("no script: nothing about it is logged")
    {
        // Called directly, the suite runs again each time, unlike a request through the parameter.
        processor.runUnitTesting();
        CHECK (capture.linesStartingWith (unitTesting).joinIntoString ("\n") == passingRunLines().joinIntoString ("\n"));
    }

    SECTION ("a folder named like the script is not run")
    {
        REQUIRE (script.createDirectory().wasOk());
        processor.runUnitTesting();
        CHECK (scriptLines (capture).isEmpty());
    }

    SECTION ("a script that succeeds, and one that raises an error")
    {
        REQUIRE (script.replaceWithText ("assert (1 + 1 == 2)\n"));
        processor.runUnitTesting();

        CHECK (scriptLines (capture) == juce::StringArray { unitTesting + "Started testing LUA...",
                                                             unitTesting + "Finished testing LUA with no errors..." });

        // Empties the log so that the lines read next belong to the second run only.
        REQUIRE (capture.log.replaceWithText (""));
        REQUIRE (script.replaceWithText ("error (\"boom\")\n"));
        processor.runUnitTesting();
        const auto lines = scriptLines (capture);
        REQUIRE (lines.size() == 2);
        CHECK (lines[0] == unitTesting + "Started testing LUA...");
        // Only the start is fixed, since the rest of the line carries the script's error message.
        CHECK (lines[1].startsWith (unitTesting + "Finished testing LUA with "));
        CHECK (lines[1].contains ("boom"));
        CHECK (! lines[1].contains ("no errors"));
    }

    // A script left behind would add its lines to later runs of the suite.
    script.deleteRecursively();
}

TEST_CASE ("With logging off the self-check adds nothing to the log", "[selfcheck]")
{
    Zorna processor;
    LogCapture capture;
    // Brings lines still waiting into the file, so they count as part of the text before the run.
    flushActivityLog();
    const auto before = capture.text();

    setLoggingEnabled (false);
    processor.runUnitTesting();

    CHECK (capture.text() == before);
}

// The built VST3 and VST2 artefacts, loaded by the test host as a real host loads
// them: what they declare, which bus layouts they take, and that rendering through
// the plug-in wrappers is safe at every rate and block size.
#include <catch2/catch.hpp>
#include "support/TestHost.h"

#include <cmath>
#include <csignal>

namespace
{
    // One built artefact under test. `name` labels the test sections and output files, and
    // `isVst2` picks out the checks where VST2 can express less than VST3.
    struct PluginFormat
    {
        const char* name;
        juce::File file;
        bool isVst2;
    };

    std::vector<PluginFormat> getFormats()
    {
        return { { "VST3", TestHost::getVst3File(), false },
                 { "VST2", TestHost::getVst2File(), true } };
    }

    // In bus order, so the position here is the bus index used in the checks and in the layout
    // names: 3 is "Out C".
    const juce::StringArray outputBusNames { "Main", "Out A", "Out B", "Out C", "Out D" };

    // VST2 has output pins, not buses: a host pairs the pins flagged stereo and names
    // the pair after its first pin, which the wrapper labels "<bus> L".
    juce::String expectedBusName (const PluginFormat& format, int bus)
    {
        // Bus 1 is thus expected as "Out A L" from VST2 and as "Out A" from VST3.
        return format.isVst2 ? outputBusNames[bus] + " L" : outputBusNames[bus];
    }

    TestHost::RunResult runHost (const PluginFormat& format, juce::StringArray arguments)
    {
        // The host takes the plug-in's path as its first argument. `arguments` is a copy, so a
        // caller's list is left as it was.
        arguments.insert (0, format.file.getFullPathName());
        return TestHost::run (arguments);
    }

    int getIntField (const juce::String& line, const char* key)
    {
        return TestHost::getField (line, key).getIntValue();
    }

    double getRealField (const juce::String& line, const char* key)
    {
        // The host writes numbers in the C locale; so does std::strtod under the test main.
        return std::strtod (TestHost::getField (line, key).toRawUTF8(), nullptr);
    }

    // Every "level:" line of a render: no non-finite sample and a peak within [0, limit].
    void checkLevels (const TestHost::RunResult& result, int expectedChannels, double peakLimit)
    {
        const auto render = result.linesStartingWith ("render: ");
        REQUIRE (render.size() == 1);
        CHECK (getIntField (render[0], "channels") == expectedChannels);

        const auto levels = result.linesStartingWith ("level: ");
        REQUIRE (levels.size() == expectedChannels);

        for (auto& line : levels)
        {
            INFO (line);
            CHECK (getIntField (line, "nonfinite") == 0);
            const auto peak = getRealField (line, "peak");
            // Minus infinity would pass the comparison with the limit, so finiteness is checked by
            // itself.
            CHECK (std::isfinite (peak));
            // The callers here pass a limit of 0.0, which turns this into a check for exact
            // silence.
            CHECK (peak <= peakLimit);
            CHECK (std::isfinite (getRealField (line, "rms")));
        }
    }

    void requirePluginFile (const PluginFormat& format)
    {
        // Called first in each section, so a plug-in that was not built is reported by its path
        // and not as a failed host run. The message lives only as long as this function.
        INFO ("missing " << format.name << " artefact " << format.file.getFullPathName());
        REQUIRE (format.file.exists());
    }
}

TEST_CASE ("The plug-in loads in a host as an instrument with five stereo outputs and no input", "[plugin]")
{
    for (auto& format : getFormats())
    {
        // Each format is a section of its own, so Catch runs the test case again for the second
        // format even when a REQUIRE has failed in the first. The other test cases here loop over
        // the formats in the same way.
        DYNAMIC_SECTION (format.name)
        {
            requirePluginFile (format);
            const auto result = runHost (format, { "--buses" });
            INFO (result.describe());
            REQUIRE (result.succeeded());

            const auto plugin = result.linesStartingWith ("plugin: ");
            REQUIRE (plugin.size() == 1);
            CHECK (TestHost::getField (plugin[0], "name") == "Zorna");
            CHECK (TestHost::getField (plugin[0], "instrument") == "yes");
            CHECK (TestHost::getField (plugin[0], "midi-in") == "yes");
            CHECK (getIntField (plugin[0], "inputs") == 0);

            CHECK (result.linesStartingWith ("bus: input").isEmpty());
            const auto outputs = result.linesStartingWith ("bus: output");
            REQUIRE (outputs.size() == outputBusNames.size());

            for (int i = 0; i < outputs.size(); ++i)
            {
                INFO (outputs[i]);
                // The space after the number ends it, so bus 1 cannot be matched by a line for bus
                // 10.
                CHECK (outputs[i].startsWith ("bus: output " + juce::String (i) + " "));
                CHECK (TestHost::getField (outputs[i], "name") == expectedBusName (format, i));
                CHECK (getIntField (outputs[i], "channels") == 2);
                CHECK (TestHost::getField (outputs[i], "enabled") == "yes");
            }
        }
    }
}

TEST_CASE ("A host's bus layout requests follow the bus rule", "[plugin]")
{
    struct Case
    {
        const char* layout;
        bool accepted;
        bool expressibleInVst2;   // VST2 can only ask about the main input and output
    };

    // The rows spell out the rule: no input, a main output of exactly left and right, and each
    // further bus either disabled or left and right. The number after the colon is the bus index,
    // with the main output as 0. A matching channel count is not enough, since two-channel centre,
    // surround and side pairs are refused.
    const Case cases[] = {
        { "standard",       true,  true  },
        { "mono-main",      false, true  },
        { "with-input",     false, true  },
        { "aux-disabled:1", true,  false },
        { "aux-disabled:2", true,  false },
        { "aux-disabled:3", true,  false },
        { "aux-disabled:4", true,  false },
        { "aux-6ch:1",      false, false },
        { "aux-1ch:4",      false, false },
        // Two-channel arrangements as the format names them: only left and right.
        { "main-stereo",     true,  true  },
        { "main-centre-lfe", false, true  },
        { "main-surround",   false, true  },
        { "main-side",       false, true  },
        { "main-centres",    false, true  },
        { "aux-stereo:2",    true,  false },
        { "aux-centre-lfe:1", false, false },
        { "aux-surround:3",  false, false },
        { "aux-side:4",      false, false },
    };

    for (auto& format : getFormats())
    {
        DYNAMIC_SECTION (format.name)
        {
            requirePluginFile (format);

            for (auto& c : cases)
            {
                // Ten of the 18 rows concern the further buses; VST2 is asked the other eight.
                if (format.isVst2 && ! c.expressibleInVst2)
                    continue;

                // Every request gets a host process of its own, so no answer depends on a layout
                // left by an earlier row.
                const auto result = runHost (format, { "--layout", c.layout });
                INFO (result.describe());
                REQUIRE (result.succeeded());
                const auto lines = result.linesStartingWith ("layout: ");
                REQUIRE (lines.size() == 1);
                CHECK (lines[0] == juce::String ("layout: ") + c.layout + (c.accepted ? " accepted" : " refused"));
            }
        }
    }
}

TEST_CASE ("After a layout request the plug-in renders with the layout in force", "[plugin]")
{
    for (auto& format : getFormats())
    {
        DYNAMIC_SECTION (format.name)
        {
            requirePluginFile (format);

            SECTION ("a refused request leaves all five stereo buses")
            {
                // Two refusals in a row, then a render: had either request been partly applied,
                // the number of rendered channels could differ from the full count.
                const auto result = runHost (format, { "--layout", "mono-main", "--layout", "with-input",
                                                       "--render", "2000", "--block", "256" });
                INFO (result.describe());
                REQUIRE (result.succeeded());
                checkLevels (result, TestHost::pluginOutputChannels, 0.0);
            }

            // VST2 cannot ask for a further bus to be switched off, so this section exists for
            // VST3 alone.
            if (! format.isVst2)
            {
                SECTION ("with \"Out C\" disabled the host gets eight channels")
                {
                    const auto result = runHost (format, { "--layout", "aux-disabled:3", "--buses",
                                                           "--render", "2000", "--block", "256" });
                    INFO (result.describe());
                    REQUIRE (result.succeeded());

                    const auto outputs = result.linesStartingWith ("bus: output");
                    // A disabled bus stays in the list and is only marked so, which keeps the
                    // later indices in place: "Out D" is still bus 4. Its two channels do leave
                    // the render, hence the lower count below.
                    REQUIRE (outputs.size() == 5);

                    for (int i = 0; i < outputs.size(); ++i)
                        CHECK (TestHost::getField (outputs[i], "enabled") == (i == 3 ? "no" : "yes"));

                    checkLevels (result, TestHost::pluginOutputChannels - 2, 0.0);
                }
            }
        }
    }
}

TEST_CASE ("Rendering silence at any rate and block size gives finite, silent output", "[plugin]")
{
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    // The 8292 samples rendered are 2 x 4096 + 100. That leaves a last block of 100 samples at
    // 4096 and at 512, of 36 at 64 and of 4 at 7; at size 1 every sample is a block of its own.
    const int blockSizes[] = { 1, 7, 64, 512, 4096 };

    // Two full blocks of the largest size and a partial one for every size.
    const juce::String numSamples ("8292");

    for (auto& format : getFormats())
    {
        DYNAMIC_SECTION (format.name)
        {
            requirePluginFile (format);

            for (auto rate : rates)
            {
                for (auto block : blockSizes)
                {
                    const auto result = runHost (format, { "--render", numSamples, "--rate", juce::String (rate, 0),
                                                           "--block", juce::String (block) });
                    INFO (result.describe());
                    REQUIRE (result.succeeded());
                    checkLevels (result, TestHost::pluginOutputChannels, 0.0);
                }
            }
        }
    }
}

TEST_CASE ("MIDI spread over many blocks is delivered and the output stays finite", "[plugin]")
{
    // Every kind of event, on several channels, at and between block boundaries,
    // including the edge values the render entry treats specially.
    const juce::StringArray events {
        "0 note-on 1 60 100",
        "0 note-on 2 125 127        # above the highest playable key",
        "1 note-on 3 64 0           # velocity 0 is a note-off",
        "6 cc 1 7 100",
        "7 cc 16 10 0",
        "63 bend 1 0",
        "64 bend 1 16383",
        "65 bend 1 8192",
        "511 cc 1 1 127",
        "512 aftertouch 1 90",
        "513 poly-aftertouch 1 60 40",
        "1000 program 1 5",
        "1001 note-on 1 48 90",
        "4095 cc 1 123 0",
        "4096 cc 1 121 0",
        "4097 cc 1 120 0",
        "5000 note-off 1 60",
        "5000 note-off 2 125",
        "6000 note-off 1 48 64",
        "7000 cc 1 102 127",
        "7001 cc 1 105 1",
        "8000 program 1 0",
        "9000 note-on 1 36 127",
        "9999 note-off 1 36",
    };

    const auto eventFile = TestHost::getScratchFolder ("plugin_host_tests").getChildFile ("events.txt");
    // One event per line, starting with its sample position; the positions ascend, and the text
    // after # is a remark.
    REQUIRE (eventFile.replaceWithText (events.joinIntoString ("\n")));

    for (auto& format : getFormats())
    {
        DYNAMIC_SECTION (format.name)
        {
            requirePluginFile (format);

            // These sizes put the same events at different places in a block. At 1 each event has
            // offset 0; at 7, sample 6 is the last of the first block and 7 the first of the
            // second; at 4096 the same holds for 4095 and 4096.
            for (auto block : { 1, 7, 4096 })
            {
                // 12000 samples reach past the last event at 9999, so all 24 are due within the
                // render.
                const auto result = runHost (format, { "--render", "12000", "--rate", "48000",
                                                       "--block", juce::String (block),
                                                       "--midi", eventFile.getFullPathName() });
                INFO (result.describe());
                REQUIRE (result.succeeded());

                const auto render = result.linesStartingWith ("render: ");
                REQUIRE (render.size() == 1);
                // No event may be lost or doubled on the way, including the two that share sample
                // 0 and the two at 5000.
                CHECK (getIntField (render[0], "midi-in") == events.size());

                // No samples are loaded, so nothing may sound; a wrong buffer offset or
                // an unguarded table index would show here as noise or non-finite values.
                checkLevels (result, TestHost::pluginOutputChannels, 0.0);
            }
        }
    }
}

TEST_CASE ("The rendered output reads back as a 32-bit float WAV file", "[plugin]")
{
    for (auto& format : getFormats())
    {
        DYNAMIC_SECTION (format.name)
        {
            requirePluginFile (format);

            // The second pass asks for fewer channels than the plug-in puts out, and the file must
            // have that number.
            for (int channels : { TestHost::pluginOutputChannels, 4 })
            {
                const auto wavFile = TestHost::getScratchFolder ("plugin_host_tests").getChildFile (juce::String (format.name) + "-" + juce::String (channels) + ".wav");
                juce::StringArray args { "--render", "1000", "--rate", "48000", "--block", "64",
                                         "--out", wavFile.getFullPathName() };

                // Left out on the first pass, so that pass also checks the host's default channel
                // count.
                if (channels != TestHost::pluginOutputChannels)
                    args.addArray ({ "--channels", juce::String (channels) });

                const auto result = runHost (format, args);
                INFO (result.describe());
                REQUIRE (result.succeeded());

                const auto wav = TestHost::readWav (wavFile);
                REQUIRE (wav.has_value());
                CHECK (wav->sampleRate == 48000.0);
                CHECK (wav->bitsPerSample == 32);
                CHECK (wav->usesFloatingPoint);
                CHECK (wav->samples.getNumChannels() == channels);
                CHECK (wav->samples.getNumSamples() == 1000);

                int numNotSilent = 0;

                // Samples that are not zero are counted and checked once, rather than with an
                // assertion per sample. NaN compares unequal to zero, so it counts as sound too.
                for (int ch = 0; ch < wav->samples.getNumChannels(); ++ch)
                    for (int i = 0; i < wav->samples.getNumSamples(); ++i)
                        numNotSilent += wav->samples.getSample (ch, i) != 0.0f ? 1 : 0;

                CHECK (numNotSilent == 0);
            }
        }
    }
}

TEST_CASE ("Twenty instances come and go in one host process, two alive at a time", "[plugin]")
{
    for (auto& format : getFormats())
    {
        DYNAMIC_SECTION (format.name)
        {
            requirePluginFile (format);
            const auto result = runHost (format, { "--instances", "20", "--alive", "2", "--block", "64" });
            INFO (result.describe());
            REQUIRE (result.succeeded());
            // The exact line is compared: a maximum of 1 would mean the instances never
            // overlapped, and the test is about one coming or going while another lives.
            CHECK (result.linesStartingWith ("instances: ") == juce::StringArray { "instances: created=20 max-alive=2" });
        }
    }
}

TEST_CASE ("A state saved by one host process restores in another", "[plugin]")
{
    for (auto& format : getFormats())
    {
        DYNAMIC_SECTION (format.name)
        {
            requirePluginFile (format);
            const auto folder = TestHost::getScratchFolder ("plugin_host_tests");
            const auto first = folder.getChildFile (juce::String (format.name) + "-state-1.bin");
            const auto second = folder.getChildFile (juce::String (format.name) + "-state-2.bin");

            const auto save = runHost (format, { "--save-state", first.getFullPathName() });
            INFO (save.describe());
            REQUIRE (save.succeeded());
            REQUIRE (first.getSize() > 0);

            // The second process knows the state only from the file, since nothing in memory
            // survives from the first. It renders and saves again to show that the restored
            // instance still works.
            const auto restore = runHost (format, { "--load-state", first.getFullPathName(),
                                                    "--render", "1024", "--block", "256",
                                                    "--save-state", second.getFullPathName() });
            INFO (restore.describe());
            REQUIRE (restore.succeeded());
            CHECK (restore.linesStartingWith ("state: loaded ").size() == 1);
            checkLevels (restore, TestHost::pluginOutputChannels, 0.0);
            CHECK (second.getSize() > 0);
        }
    }
}

TEST_CASE ("A crash in a host that has its own SIGSEGV handler still reaches that handler", "[plugin]")
{
    for (auto& format : getFormats())
    {
        DYNAMIC_SECTION (format.name)
        {
            requirePluginFile (format);
            // Here the run is meant to die, so unlike elsewhere `succeeded()` is not asked for.
            const auto result = runHost (format, { "--crash" });
            INFO (result.describe());
            // A plug-in handler that ended the process by itself would show as another signal or
            // none.
            CHECK (result.signal == SIGSEGV);
            // The signal alone would also come from the default action; only this text shows that
            // the host's handler was called.
            CHECK (result.errors.contains ("testhost: own crash handler ran"));
        }
    }
}

// An instance that never shows a window stays away from the display: hosts render
// and bounce on machines without one, and a display that goes away must not take
// a window-less instance with it.
#include <catch2/catch.hpp>

#include "support/ChildProcessCase.h"
#include "support/CountingDisplay.h"
#include "support/GuiFixture.h"
#include "support/TestHost.h"
#include "widgets/resources/SharedUIResources.h"

#include <cstdlib>
#include <unistd.h>

using namespace guitest;

TEST_CASE ("An instance that renders and restores states without a window never opens the display", "[processor][headless]")
{
    // A process of its own: nothing in it may have opened the display before.
    if (childcase::ranInChild())
        return;

    CountingDisplay display;
    REQUIRE (display.isListening());
    ::setenv ("DISPLAY", display.getName().toRawUTF8(), 1);

    TemporaryDataFolder data;
    {
        auto processor = std::make_unique<Zorna>();
        processor->setRateAndBufferSizeDetails (48000.0, 256);
        processor->prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

        for (int block = 0; block < 8; ++block)
        {
            processor->processBlock (buffer, midi);
            midi.clear();
        }

        juce::MemoryBlock state;
        processor->getStateInformation (state);
        REQUIRE (state.getSize() > 0);
        processor->setStateInformation (state.getData(), (int) state.getSize());

        // The timer and the posted callbacks run as they do in a host.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        processor->releaseResources();

        CHECK_FALSE (SharedUIResources::isLoadedInProcess());   // no font was read
    }

    // Making and deleting the instance did not ask the display either.
    CHECK (display.getNumConnections() == 0);
}

TEST_CASE ("The built plug-ins load, render and keep their state in a host without a display", "[plugin][headless]")
{
    // The plug-in wrappers' message thread no longer tries the display at load, and
    // nothing else does without a window; neither an unset DISPLAY (the framework
    // would try ":0.0") nor a display no server answers may stop the plug-in.
    const juce::File formats[] = { TestHost::getVst3File(), TestHost::getVst2File() };
    const auto stateFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getNonexistentChildFile ("zorna-headless-state", ".bin");

    for (const auto& plugin : formats)
    {
        for (const bool unset : { true, false })
        {
            DYNAMIC_SECTION (plugin.getFileName() << (unset ? " with no DISPLAY" : " with a display no server answers"))
            {
                REQUIRE (plugin.exists());
                TestHost::RunOptions options;
                options.timeoutMs = 60000;

                if (unset)
                    options.removedEnvironment.add ("DISPLAY");
                else
                    options.environment.set ("DISPLAY", ":" + juce::String (7000 + ::getpid() % 1000));

                stateFile.deleteFile();
                const auto result = TestHost::run ({ plugin.getFullPathName(), "--render", "9600", "--block", "256",
                                                     "--save-state", stateFile.getFullPathName() }, options);
                INFO (result.describe());
                CHECK (result.succeeded());
                CHECK (result.linesStartingWith ("render: ").size() == 1);
                CHECK (stateFile.getSize() > 0);
            }
        }
    }

    stateFile.deleteFile();
}

TEST_CASE ("The built plug-ins make no display connection while no window is open", "[plugin][headless]")
{
    // The display a host names is connected to by the first window only: loading
    // and rendering make no connection. (The editor still opens on a display that
    // answers: "In a host, the editor opens at the stored scale in a window that
    // shows it".)
    CountingDisplay display;
    REQUIRE (display.isListening());

    for (const auto& plugin : { TestHost::getVst3File(), TestHost::getVst2File() })
    {
        DYNAMIC_SECTION (plugin.getFileName())
        {
            REQUIRE (plugin.exists());
            TestHost::RunOptions options;
            options.timeoutMs = 60000;
            options.environment.set ("DISPLAY", display.getName());

            const int before = display.getNumConnections();
            const auto rendered = TestHost::run ({ plugin.getFullPathName(), "--render", "9600", "--block", "256" }, options);
            INFO (rendered.describe());
            CHECK (rendered.succeeded());
            CHECK (rendered.linesStartingWith ("render: ").size() == 1);
            CHECK (display.getNumConnections() == before);
        }
    }
}

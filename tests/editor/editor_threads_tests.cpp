// Zone and program settings that a host's automation and the editor write in place
// while the audio thread renders from them and the editor polls them. Under
// ThreadSanitizer (scripts/test-tsan.sh) these runs must show no data race; in
// the normal build they check that the render stays finite throughout.

#include <catch2/catch.hpp>

#include "support/EditorWindowFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace guitest;

TEST_CASE ("Every zone parameter automated from a host thread while notes play, the editor edits and polls the zone", "[editor][threads]")
{
    EditorWindowFixture f;
    f.addSoundingZones (2);
    auto& processor = *f.processor;
    processor.setRateAndBufferSizeDetails (44100.0, 64);
    processor.prepareToPlay (44100.0, 64);

    const int programIndex = processor.getCurrentProgram();
    auto& program = *processor.getCurrentProgramRecord();

    // The first macro reaches every zone parameter of every zone, so moving it
    // writes each kind of field (lists, values, senses, frames, destinations).
    for (int i = 0; i < Zorna::numZoneParameters; ++i)
        program.macros[0].add_link().parameter_index = i;

    // A second thread of the host sets a parameter at a time: the first macro most
    // often, and every other host parameter (wheels, play mode, effects) in turn.
    const bool fromAudioThread = GENERATE (false, true);
    INFO ((fromAudioThread ? "automation between the audio thread's blocks" : "automation from a host thread of its own"));

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, sets { 0 };
    std::atomic<bool> finite { true }, sounded { false };

    auto automate = [&processor] (int n)
    {
        auto& parameters = processor.getParameters();
        const int index = n % 2 == 0 ? HostParameters::firstMacro : (n / 2) % parameters.size();
        parameters[index]->setValueNotifyingHost ((float) ((n * 37) % 101) / 100.0f);
    };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 64);
        juce::MidiBuffer midi;

        for (int n = 0; running.load(); ++n)
        {
            midi.clear();

            if (n % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (n / 4) % 48, (juce::uint8) (40 + n % 80)), 0);

            if (n % 32 == 31)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 10);

            if (fromAudioThread)
                automate (n);

            {
                const juce::ScopedLock sl (processor.getCallbackLock());

                if (! processor.isSuspended())
                    processor.processBlock (buffer, midi);
            }

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                const auto range = buffer.findMinMax (ch, 0, buffer.getNumSamples());

                if (! std::isfinite (range.getStart()) || ! std::isfinite (range.getEnd()))
                    finite.store (false);
                else if (range.getLength() > 0.0f)
                    sounded.store (true);
            }

            ++blocks;
            std::this_thread::yield();
        }
    });

    std::thread host ([&]
    {
        for (int n = 0; running.load() && ! fromAudioThread; ++n, ++sets)
        {
            automate (n);
            std::this_thread::yield();
        }
    });

    // The editor on the message thread: a person turning each control of the
    // zone in turn, the page polling and showing the values and texts.
    for (int round = 0; round < 3; ++round)
    {
        for (int index = 0; index < Zorna::numZoneParameters; ++index)
        {
            processor.setZoneParameter (programIndex, 0, index, (float) ((index + round) % 7) / 6.0f, true);
            CHECK (processor.getZoneParameterTextAt (programIndex, 1, index).isNotEmpty());

            if (index % 8 == 0)
            {
                f.page().pollChanges();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            }
        }
    }

    // A busy machine may have given the audio thread no turn yet: the threads go on
    // until a note has sounded (the limit only catches a render that never sounds).
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;

    while (! sounded.load() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        f.page().pollChanges();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    running.store (false);
    audio.join();
    host.join();

    CHECK (blocks.load() > 0);
    CHECK ((fromAudioThread || sets.load() > 0));
    CHECK (finite.load());
    CHECK (sounded.load());
    processor.releaseResources();
}

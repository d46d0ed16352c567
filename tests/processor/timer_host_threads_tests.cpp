// The processor's timer, on the plug-in's message thread, gives the effects the
// lines a program switched on from another thread: it reads the records and the
// buffers a prepare sizes. A VST2 host prepares (resume) and restores (a chunk)
// from a thread of its own, with no editor open, so the restore replaces the
// records on that thread at once. Here the timer has to make the lines while the
// host's thread plays, prepares or restores over and over: the reverb is switched
// on, blocks are played, and the step that comes next (a prepare at another block
// size, or a restore of a bank without it) switches it off again, so the lines can
// only come from a timer tick that fell between the two.

#include <catch2/catch.hpp>

#include "processor/Zorna.h"

#include <atomic>
#include <thread>

namespace
{
    constexpr int zonesPerProgram = 3;

    /** A bank whose programs all have zones and none the reverb. */
    juce::MemoryBlock makeBankWithoutReverb()
    {
        Zorna processor;

        for (int p = 0; p < Zorna::numPrograms; ++p)
        {
            auto* program = processor.getProgramRecord (p);
            program->efx_rev = 0;

            for (int z = 0; z < zonesPerProgram; ++z)
                program->add_zone();
        }

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        REQUIRE (state.getSize() > 0);
        return state;
    }

    juce::AudioProcessorParameter& hostParameter (Zorna& processor, const juce::String& name)
    {
        for (auto* parameter : processor.getParameters())
            if (parameter->getName (64) == name)
                return *parameter;

        FAIL ("no host parameter " << name);
        throw std::logic_error ("unreachable");
    }
}

TEST_CASE ("The processor's timer makes the effect lines while a host thread prepares and restores without an editor, and reads no record or buffer half changed", "[processor][host][threads]")
{
    struct Case
    {
        const char* name;
        bool restore;   // else a prepare at another block size
    };

    const auto c = GENERATE (values<Case> ({ { "prepare", false }, { "restore", true } }));
    INFO (c.name);

    const auto bank = makeBankWithoutReverb();
    constexpr int rounds = 8;
    int steps = 0;

    for (int round = 0; round < rounds; ++round)
    {
        // A new processor each round: once made, the reverb's lines stay.
        Zorna processor;
        auto& reverb = hostParameter (processor, "Efx Rev");
        std::atomic<bool> hostDone { false }, stop { false };
        std::atomic<int> hostSteps { 0 };
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;   // only for a timer that never comes

        std::thread host ([&]
        {
            processor.setStateInformation (bank.getData(), (int) bank.getSize());
            processor.setRateAndBufferSizeDetails (44100.0, 256);
            processor.prepareToPlay (44100.0, 256);
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
            juce::MidiBuffer midi;

            for (int i = 0; ! stop.load() && ! processor.hasReverbLines(); ++i)
            {
                // The current program's reverb on: only the timer's next tick makes its lines.
                reverb.setValue (1.0f);

                // Blocks, as the host plays them meanwhile.
                for (int b = 0; b < 8; ++b)
                {
                    midi.clear();
                    const juce::ScopedLock sl (processor.getCallbackLock());

                    if (! processor.isSuspended())
                        processor.processBlock (buffer, midi);
                }

                if (c.restore)
                {
                    processor.setStateInformation (bank.getData(), (int) bank.getSize());
                }
                else
                {
                    reverb.setValue (0.0f);
                    processor.prepareToPlay (44100.0, i % 2 == 0 ? 512 : 256);
                }

                ++hostSteps;
            }

            hostDone = true;
        });

        while (! hostDone.load() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        stop = true;
        host.join();
        steps += hostSteps.load();

        INFO ("round " << round << ", host steps " << hostSteps.load());
        REQUIRE (processor.hasReverbLines());

        // What the last restore brought in is whole.
        for (int p = 0; p < Zorna::numPrograms; ++p)
            REQUIRE (processor.getProgramRecord (p)->get_num_zones() == zonesPerProgram);

        processor.releaseResources();
    }

    CHECK (steps >= rounds);
}

// A VST2 host may prepare (resume) on one thread while it restores a chunk on
// another; a restore that changes the oversampling sizes the work buffer too. The
// two must never size it at once, and whichever comes last leaves it sized for the
// last prepare's block at the factor the restore left.
TEST_CASE ("A host's prepare and a restore that changes the oversampling, on two threads at once, leave the work buffer sized for both", "[processor][host][threads]")
{
    auto stateWithOversample = [] (int factor)
    {
        Zorna source;
        source.setOversample (factor);
        juce::MemoryBlock state;
        source.getStateInformation (state);
        REQUIRE (state.getSize() > 0);
        return state;
    };

    const juce::MemoryBlock states[] = { stateWithOversample (1), stateWithOversample (4) };
    constexpr int blocks[] = { 256, 512 };

    Zorna processor;
    processor.setRateAndBufferSizeDetails (44100.0, blocks[0]);
    processor.prepareToPlay (44100.0, blocks[0]);
    constexpr int rounds = 40;

    for (int round = 0; round < rounds; ++round)
    {
        const auto& state = states[round % 2];
        std::atomic<bool> started { false }, restored { false };
        int lastBlock = 0;

        // The host prepares over and over for as long as the restore takes.
        std::thread prepare ([&]
        {
            for (int i = 0; i == 0 || ! restored.load(); ++i)
            {
                lastBlock = blocks[i % 2];
                processor.setRateAndBufferSizeDetails (44100.0, lastBlock);
                processor.prepareToPlay (44100.0, lastBlock);
                started = true;
            }
        });

        std::thread restore ([&]
        {
            while (! started.load())
                std::this_thread::yield();

            processor.setStateInformation (state.getData(), (int) state.getSize());
            restored = true;
        });

        restore.join();
        prepare.join();

        INFO ("round " << round << ", last block " << lastBlock << ", factor " << processor.getOversample());
        REQUIRE (processor.getOversample() == (round % 2 == 0 ? 1 : 4));
        REQUIRE (processor.getWorkBuffer().getNumChannels() == 10);
        REQUIRE (processor.getWorkBuffer().getNumSamples() == lastBlock * processor.getOversample() + 16);
    }

    processor.releaseResources();
}

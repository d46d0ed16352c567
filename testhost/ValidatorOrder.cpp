// A validator's order of tests, with its threads: a test thread that hands a
// VST3's state calls and every editor call to the message thread and waits.
#include "ValidatorOrder.h"
#include "Report.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace juce
{
    // One step of the framework's message loop on Linux (juce_linux_Messaging.cpp):
    // the next message, timer or file-descriptor callback; false when none waits.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testhost
{

namespace
{
    constexpr float tolerance = 0.1f;
    constexpr juce::uint32 stepLimitMs = 60000;

    class TestThreadCalls
    {
    public:
        TestThreadCalls (juce::AudioPluginInstance& p, bool vst3) : plugin (p), isVst3 (vst3) {}

        // As the validator does: on the message thread for a VST3, here for a VST2.
        void formatThreadCall (const std::function<void()>& call) const
        {
            if (isVst3)
                messageThreadCall (call);
            else
                call();
        }

        static void messageThreadCall (const std::function<void()>& call)
        {
            juce::WaitableEvent done;
            juce::MessageManager::callAsync ([&] { call(); done.signal(); });
            done.wait();
        }

        juce::MemoryBlock getState() const
        {
            juce::MemoryBlock state;
            formatThreadCall ([&] { plugin.getStateInformation (state); });
            return state;
        }

        void setState (const juce::MemoryBlock& state) const
        {
            formatThreadCall ([&] { plugin.setStateInformation (state.getData(), (int) state.getSize()); });
        }

        void prepare (double rate, int block) const
        {
            formatThreadCall ([&] { plugin.prepareToPlay (rate, block); });
        }

        // The validator's state tests take the automatable ones; its editor
        // automation takes all, a VST3's MIDI controller parameters included.
        juce::Array<juce::AudioProcessorParameter*> parameters (bool automatableOnly) const
        {
            juce::Array<juce::AudioProcessorParameter*> result;

            for (auto* parameter : plugin.getParameters())
                if ((parameter->isAutomatable() || ! automatableOnly) && parameter != plugin.getBypassParameter())
                    result.add (parameter);

            return result;
        }

        void openAndCloseEditor() const
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor;

            messageThreadCall ([&]
            {
                editor.reset (plugin.createEditorIfNeeded());

                if (editor != nullptr)
                {
                    editor->addToDesktop (0);
                    editor->setVisible (true);
                }
            });

            messageThreadCall ([&] { editor.reset(); });
        }

        void processWithoutReleasing() const
        {
            for (const double rate : { 44100.0, 48000.0 })
            {
                for (const int block : { 64, 512 })
                {
                    prepare (rate, block);

                    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
                    juce::AudioBuffer<float> buffer (channels, block);
                    juce::MidiBuffer midi;

                    for (int i = 0; i < 10; ++i)
                    {
                        buffer.clear();
                        midi.clear();

                        if (i == 0)
                            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

                        plugin.processBlock (buffer, midi);
                    }
                }
            }
        }

    private:
        juce::AudioPluginInstance& plugin;
        const bool isVst3;
    };
}

juce::Result replayValidatorOrder (juce::AudioPluginInstance& instance, bool isVst3, juce::int64 seed, int rounds)
{
    const TestThreadCalls calls (instance, isVst3);
    const auto parameters = calls.parameters (true);
    const auto allParameters = calls.parameters (false);

    std::atomic<bool> finished { false };
    std::atomic<int> currentRound { 0 }, currentStep { 0 };
    std::atomic<juce::uint32> stepSince { juce::Time::getMillisecondCounter() };
    int checked = 0, notRestored = 0;

    auto startStep = [&] (int round, int step)
    {
        currentRound.store (round);
        currentStep.store (step);
        stepSince.store (juce::Time::getMillisecondCounter());
        printLine ("validator: round " + juce::String (round) + " step " + juce::String (step));
    };

    // A step that waits for ever keeps the message thread turning, so only a
    // thread of its own can end the process.
    std::thread watchdog ([&]
    {
        while (! finished.load())
        {
            if (juce::Time::getMillisecondCounter() - stepSince.load() > stepLimitMs)
            {
                printLine ("validator: hung round=" + juce::String (currentRound.load())
                           + " step=" + juce::String (currentStep.load()));
                std::_Exit (1);
            }

            juce::Thread::sleep (50);
        }
    });

    std::thread testThread ([&]
    {
        juce::Random random (seed);

        for (int round = 1; round <= rounds; ++round)
        {
            startStep (round, 1);
            {
                const auto state = calls.getState();

                for (auto* parameter : parameters)
                    parameter->setValue (random.nextFloat());

                calls.setState (state);
            }

            startStep (round, 2);
            calls.openAndCloseEditor();
            calls.openAndCloseEditor();

            startStep (round, 3);
            for (auto* parameter : allParameters)
                parameter->setValue (random.nextFloat());

            startStep (round, 4);
            calls.processWithoutReleasing();

            startStep (round, 5);
            {
                const auto state = calls.getState();

                for (auto* parameter : parameters)
                {
                    const float expected = parameter->getValue();
                    parameter->setValue (random.nextFloat());
                    calls.setState (state);
                    const float actual = parameter->getValue();
                    ++checked;

                    if (! (std::abs (actual - expected) <= tolerance))
                    {
                        ++notRestored;
                        printLine ("validator: not-restored round=" + juce::String (round)
                                   + " index=" + juce::String (parameter->getParameterIndex())
                                   + " name=" + quoted (parameter->getName (64))
                                   + " expected=" + formatReal (expected) + " actual=" + formatReal (actual));
                    }
                }
            }
        }

        finished.store (true);
    });

    while (! finished.load())
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);

    testThread.join();
    watchdog.join();

    printLine ("validator: parameters=" + juce::String (parameters.size()) + " checked=" + juce::String (checked)
               + " not-restored=" + juce::String (notRestored));

    return notRestored == 0 ? juce::Result::ok()
                            : juce::Result::fail (juce::String (notRestored) + " parameter values were not restored");
}

} // namespace testhost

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
#include <vector>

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
    // Only for a step that never ends: a sanitized build on a busy machine takes
    // over a minute for the step that restores the state once per parameter.
    constexpr juce::uint32 stepLimitMs = 300000;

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
            auto editor = openEditor();
            messageThreadCall ([&] { editor.reset(); });
        }

        std::unique_ptr<juce::AudioProcessorEditor> openEditor() const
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

            return editor;
        }

        // One block whose MIDI moves the controllers the plug-in maps to its
        // parameters (1, 7, 8 and 10) to random values.
        void processControllerBlock (juce::Random& random, int block) const
        {
            const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
            juce::AudioBuffer<float> buffer (channels, block);
            juce::MidiBuffer midi;
            buffer.clear();

            for (const int controller : { 1, 7, 8, 10 })
                midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, random.nextInt (128)), 0);

            plugin.processBlock (buffer, midi);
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

namespace
{
    // Each parameter set to a random value, then the state restored: it must give
    // back what the host showed when the state was read (expected (i), i indexing
    // parameters).
    struct RestoreCheck
    {
        const TestThreadCalls& calls;
        const juce::Array<juce::AudioProcessorParameter*>& parameters;
        int checked = 0, notRestored = 0;

        template <typename Expected>
        void run (int round, const juce::MemoryBlock& state, juce::Random& random, Expected&& expected)
        {
            for (int i = 0; i < parameters.size(); ++i)
            {
                auto* parameter = parameters[i];
                const float shown = expected (i);
                parameter->setValue (random.nextFloat());
                calls.setState (state);
                const float actual = parameter->getValue();
                ++checked;

                if (! (std::abs (actual - shown) <= tolerance))
                {
                    ++notRestored;
                    printLine ("validator: not-restored round=" + juce::String (round)
                               + " index=" + juce::String (parameter->getParameterIndex())
                               + " name=" + quoted (parameter->getName (64))
                               + " expected=" + formatReal (shown) + " actual=" + formatReal (actual));
                }
            }
        }

        juce::Result result (const juce::String& prefix) const
        {
            printLine (prefix + "parameters=" + juce::String (parameters.size()) + " checked=" + juce::String (checked)
                       + " not-restored=" + juce::String (notRestored));

            return notRestored == 0 ? juce::Result::ok()
                                    : juce::Result::fail (juce::String (notRestored) + " parameter values were not restored");
        }
    };

    // Turns the message loop until done is set; a thread of its own ends the process
    // when a step has not ended after stepLimitMs (the loop keeps turning while a
    // step waits for ever, so nothing else could).
    class StepWatch
    {
    public:
        StepWatch() : watchdog ([this] { watch(); }) {}

        ~StepWatch()
        {
            finished.store (true);
            watchdog.join();
        }

        // The test thread's; each name is kept until the end, for the watchdog.
        void start (const juce::String& name)
        {
            current.store (names.add (new juce::String (name)));
            since.store (juce::Time::getMillisecondCounter());
        }

        void finish()  { finished.store (true); }

        void runMessageLoopUntilFinished()
        {
            while (! finished.load())
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    juce::Thread::sleep (1);
        }

    private:
        void watch()
        {
            while (! finished.load())
            {
                if (juce::Time::getMillisecondCounter() - since.load() > stepLimitMs)
                {
                    const auto* name = current.load();
                    printLine ("validator: hung " + (name != nullptr ? *name : juce::String ("before the first step")));
                    std::_Exit (1);
                }

                juce::Thread::sleep (50);
            }
        }

        std::atomic<bool> finished { false };
        std::atomic<juce::uint32> since { juce::Time::getMillisecondCounter() };
        juce::OwnedArray<juce::String> names;
        std::atomic<juce::String*> current { nullptr };
        std::thread watchdog;
    };
}

juce::Result replayValidatorOrder (juce::AudioPluginInstance& instance, bool isVst3, juce::int64 seed, int rounds)
{
    const TestThreadCalls calls (instance, isVst3);
    const auto parameters = calls.parameters (true);
    const auto allParameters = calls.parameters (false);
    RestoreCheck check { calls, parameters };
    StepWatch watch;

    auto startStep = [&] (int round, int step)
    {
        watch.start ("round=" + juce::String (round) + " step=" + juce::String (step));
        printLine ("validator: round " + juce::String (round) + " step " + juce::String (step));
    };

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
            check.run (round, calls.getState(), random, [&] (int i) { return parameters[i]->getValue(); });

            startStep (round, 6);
            {
                // With the editor shown, the host's message thread serves the
                // plug-in's events, and in one call of it nothing serves them
                // between the block and the state read: whatever the block's
                // controllers moved, the host must have heard when it gets the state.
                auto editor = calls.openEditor();
                juce::MemoryBlock state;
                std::vector<float> shown;

                TestThreadCalls::messageThreadCall ([&]
                {
                    calls.processControllerBlock (random, 512);
                    instance.getStateInformation (state);

                    for (auto* parameter : parameters)
                        shown.push_back (parameter->getValue());
                });

                check.run (round, state, random, [&] (int i) { return shown[(size_t) i]; });
                TestThreadCalls::messageThreadCall ([&] { editor.reset(); });
            }
        }

        watch.finish();
    });

    watch.runMessageLoopUntilFinished();
    testThread.join();

    return check.result ("validator: ");
}

juce::Result replayControllerMoves (juce::AudioPluginInstance& instance, bool isVst3, juce::int64 seed, int rounds)
{
    const TestThreadCalls calls (instance, isVst3);
    const auto parameters = calls.parameters (true);
    juce::Random random (seed);
    constexpr int block = 256;

    // A transport that plays, as a host's during playback: a VST3's edit
    // controller then keeps the host's sets on this thread to itself, and the
    // processor takes them from the next block.
    struct PlayingHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (120.0);
            return info;
        }
    };

    PlayingHead playHead;
    instance.setPlayHead (&playHead);
    instance.prepareToPlay (44100.0, block);

    std::atomic<bool> playing { true };
    std::atomic<int> blocks { 0 };

    std::thread audioThread ([&]
    {
        juce::Random controllers (seed + 1);

        while (playing.load())
        {
            calls.processControllerBlock (controllers, block);
            ++blocks;
            std::this_thread::yield();
        }
    });

    // Sets on this thread reach a VST3's edit controller at once.
    for (int round = 0; round < rounds; ++round)
    {
        for (auto* parameter : parameters)
        {
            parameter->setValue (random.nextFloat());
            parameter->getValue();
        }

        while (juce::dispatchNextMessageOnSystemQueue (true)) {}

        // Blocks played between the rounds and after the last, on a loaded machine
        // too: they take the sets.
        for (const int reached = blocks.load() + 4; blocks.load() < reached;)
            juce::Thread::sleep (1);
    }

    playing.store (false);
    audioThread.join();
    instance.setPlayHead (nullptr);

    // The moves not told yet are told in the state read, on this thread.
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}

    printLine ("controller-moves: blocks=" + juce::String (blocks.load()) + " rounds=" + juce::String (rounds)
               + " state-bytes=" + juce::String ((int) state.getSize()));

    return state.isEmpty() ? juce::Result::fail ("the state read gave nothing") : juce::Result::ok();
}

} // namespace testhost

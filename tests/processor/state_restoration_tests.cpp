// The state restoration hosts check (random values, save, random values again,
// restore, compare every parameter), many times over, with a host's audio thread
// that sets the same values as the host's main thread and plays around the restore.

#include <catch2/catch.hpp>

#include "processor/Zorna.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
    /** The audio thread's side: it waits for a numbered step, does it, and says so. */
    class AudioThreadSteps
    {
    public:
        void request (int step)
        {
            const std::lock_guard<std::mutex> sl (lock);
            requested = step;
            changed.notify_all();
        }

        void waitUntilDone (int step)
        {
            std::unique_lock<std::mutex> sl (lock);
            changed.wait (sl, [&] { return done >= step; });
        }

        /** The audio thread: the next step after the last one done, or -1 to stop. */
        int waitForRequest()
        {
            std::unique_lock<std::mutex> sl (lock);
            changed.wait (sl, [&] { return requested > done || requested < 0; });
            return requested < 0 ? -1 : done + 1;
        }

        void markDone (int step)
        {
            const std::lock_guard<std::mutex> sl (lock);
            done = step;
            changed.notify_all();
        }

    private:
        std::mutex lock;
        std::condition_variable changed;
        int requested = 0, done = 0;
    };

    void setAll (Zorna& processor, const std::vector<float>& values)
    {
        auto& parameters = processor.getParameters();

        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValue (values[(size_t) i]);
    }
}

TEST_CASE ("Restoring a state gives back every parameter, while a second thread sets the same values and the audio plays around it", "[processor][host][threads]")
{
    Zorna processor;
    processor.setRateAndBufferSizeDetails (44100.0, 256);
    processor.prepareToPlay (44100.0, 256);
    auto& parameters = processor.getParameters();
    const auto numParameters = (size_t) parameters.size();
    REQUIRE (numParameters == (size_t) Zorna::numHostParameters);

    constexpr int rounds = 60;
    std::vector<std::vector<float>> values;   // per round: the first and the second random values
    juce::Random random (0x483fdb6);

    for (int i = 0; i < 2 * rounds; ++i)
    {
        values.emplace_back();

        for (size_t p = 0; p < numParameters; ++p)
            values.back().push_back (random.nextFloat());
    }

    AudioThreadSteps steps;

    // A host's audio thread: it sets what the host's automation gives it between
    // blocks, and the host stops the audio while it loads a project.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;

        auto block = [&] (int n)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + n % 24, (juce::uint8) 100), 0);
            const juce::ScopedLock sl (processor.getCallbackLock());

            if (! processor.isSuspended())
                processor.processBlock (buffer, midi);
        };

        for (int step; (step = steps.waitForRequest()) > 0;)
        {
            // Steps per round: the first values, the second values, a block after the restore.
            const int round = (step - 1) / 3, phase = (step - 1) % 3;

            if (phase < 2)
                setAll (processor, values[(size_t) (2 * round + phase)]);

            if (phase != 1)
                block (step);

            steps.markDone (step);
        }
    });

    juce::String failures;
    int step = 0;

    for (int round = 0; round < rounds && failures.isEmpty(); ++round)
    {
        steps.request (++step);
        setAll (processor, values[(size_t) (2 * round)]);
        steps.waitUntilDone (step);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        std::vector<float> saved;

        for (auto* parameter : parameters)
            saved.push_back (parameter->getValue());

        steps.request (++step);
        setAll (processor, values[(size_t) (2 * round + 1)]);
        steps.waitUntilDone (step);

        processor.setStateInformation (state.getData(), (int) state.getSize());

        steps.request (++step);
        steps.waitUntilDone (step);

        for (size_t p = 0; p < numParameters; ++p)
        {
            const float now = parameters[(int) p]->getValue();

            if (std::abs (now - saved[p]) > 0.1f)
                failures << "round " << round << ": " << parameters[(int) p]->getName (32)
                         << " not restored: expected " << saved[p] << ", got " << now << "\n";
        }
    }

    steps.request (-1);
    audio.join();
    processor.releaseResources();

    INFO (failures);
    CHECK (failures.isEmpty());
}

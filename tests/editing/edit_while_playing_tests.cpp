#include "support/EditingFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace editingfixture;

namespace
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 256;
    constexpr int period = 400;   // 110.25 Hz: a slow wave, so that a cut stands out

    /** Renders on its own thread as a plug-in wrapper does: under the callback
        lock, silence while processing is suspended. Keeps the main bus's left
        channel and counts non-finite samples on every channel. */
    struct AudioThread
    {
        explicit AudioThread (Zorna& p) : processor (p)
        {
            recorded.reserve ((size_t) rate * 60);
            thread = std::thread ([this] { run(); });
        }

        ~AudioThread()
        {
            stop.store (true);
            thread.join();
        }

        void run()
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
            juce::MidiBuffer midi;

            while (! stop.load())
            {
                {
                    const juce::ScopedLock sl (processor.getCallbackLock());
                    buffer.clear();
                    midi.clear();

                    if (! processor.isSuspended())
                        processor.processBlock (buffer, midi);
                }

                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        if (! std::isfinite (buffer.getSample (ch, i)))
                            ++nonFinite;

                {
                    const std::lock_guard<std::mutex> lock (recordLock);
                    recorded.insert (recorded.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
                }

                blocks.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        }

        void waitBlocks (int n)
        {
            const int target = blocks.load() + n;

            while (blocks.load() < target)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        /** The largest step from one sample to the next, from sample start on. */
        float largestStep (size_t start = 0)
        {
            const std::lock_guard<std::mutex> lock (recordLock);
            float largest = 0.0f;

            for (size_t i = juce::jmax ((size_t) 1, start); i < recorded.size(); ++i)
                largest = juce::jmax (largest, std::abs (recorded[i] - recorded[i - 1]));

            return largest;
        }

        float peak()
        {
            const std::lock_guard<std::mutex> lock (recordLock);
            float largest = 0.0f;

            for (auto v : recorded)
                largest = juce::jmax (largest, std::abs (v));

            return largest;
        }

        size_t size()
        {
            const std::lock_guard<std::mutex> lock (recordLock);
            return recorded.size();
        }

        Zorna& processor;
        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::atomic<int> nonFinite { 0 };
        std::mutex recordLock;
        std::vector<float> recorded;
        std::thread thread;
    };

    void addSineZone (Program& program)
    {
        auto& zone = program.add_zone();
        const int frames = period * 110;
        REQUIRE (zone.allocate_samples (1, frames, false));

        for (int i = 0; i < frames; ++i)
            zone.get_channel_data (0)[i] = (float) (0.5 * std::sin (6.283185307179586 * i / period));

        zone.set_name ("Sine");
        zone.sample_rate = (int) rate;
        zone.midi_root_key = 69;
        zone.loop_mode = 1;
        zone.loop_start = 0;
        zone.loop_end = frames;
    }
}

TEST_CASE ("Edits that change the playing program while notes sound fade the voices instead of cutting them", "[editing][render]")
{
    Zorna processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    auto& program = *processor.getProgramRecord (0);
    fillProgram (program, "Live", 0, 1);   // effects off: no tails to cut
    addSineZone (program);

    // Zones the edits add, copy and delete stay silent, so the tone's level does not change.
    auto& silent = program.add_zone();
    REQUIRE (silent.allocate_samples (1, 1000, true));
    silent.set_name ("Silent");
    auto& keyboard = processor.getKeyboardState();

    AudioThread audio (processor);

    // The yardstick: the largest step of the tone with its note starts and
    // releases, the same pattern as below without the edits.
    auto retrigger = [&]
    {
        keyboard.noteOff (1, 69, 0.0f);
        keyboard.noteOn (1, 69, 1.0f);
        audio.waitBlocks (8);
    };

    keyboard.noteOn (1, 69, 1.0f);
    audio.waitBlocks (20);

    for (int i = 0; i < 12; ++i)
    {
        retrigger();
        audio.waitBlocks (4);
    }

    const auto yardstick = audio.largestStep();
    const auto editsStart = audio.size();
    REQUIRE (audio.peak() > 0.05f);
    REQUIRE (yardstick < 0.2f * audio.peak());

    const std::vector<std::function<void()>> edits {
        [&] { processor.duplicateZone (0, 1); },
        [&] { processor.addNewZone (0); },
        [&] { processor.deleteZone (0, 2); },
        [&] { processor.undoLastAction(); },
        [&] { processor.redoLastAction(); },
        [&] { juce::SparseSet<int> zones; zones.addRange ({ 1, 2 }); processor.deleteMultipleZones (0, zones); },
        [&] { processor.clearProgram (0); },
        [&] { processor.undoLastAction(); },
        [&] { processor.clearBank(); },
        [&] { processor.undoLastAction(); },
        [&] { processor.deleteAllZones (0); },
        [&] { processor.undoLastAction(); },
    };

    for (int round = 0; round < 3; ++round)
    {
        for (const auto& edit : edits)
        {
            retrigger();
            edit();
            audio.waitBlocks (4);
        }
    }

    keyboard.noteOff (1, 69, 0.0f);
    audio.waitBlocks (4);

    CHECK (audio.nonFinite.load() == 0);
    CHECK (audio.size() > (size_t) blockSize * 100);
    // A cut at the suspension would jump by up to the tone's peak; a fade moves
    // hardly faster than the tone itself.
    // A cut at the suspension would jump by up to the tone's peak; the voices'
    // own fade moves no faster than their starts and releases did.
    CHECK (audio.largestStep (editsStart) <= 1.25f * yardstick);
    CHECK (audio.peak() < 0.5f);
    CHECK (processor.getSuspensionDepth() == 0);
}

// The preview pane and the processor together: a clicked file sounds on the
// processor's output while prelisten is on, at the prelisten gain, and stops when
// the pane goes.

#include "support/GuiFixture.h"
#include "widgets/chooser/ZornaAudioFilePreviewComponent.h"

#include <cmath>

using namespace guitest;

namespace
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;

    /** One second of a constant level: easy to recognise on the output. */
    juce::File writeLevel (const juce::File& file, float level)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        REQUIRE (stream != nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        REQUIRE (writer != nullptr);
        stream.release();

        juce::AudioBuffer<float> buffer (2, (int) rate);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, buffer.getNumSamples());

        REQUIRE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
        return file;
    }

    /** The largest magnitude on the main pair over one block. */
    float renderBlockPeak (Zorna& processor)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return juce::jmax (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
    }

    /** Renders blocks until one is not silent (the read-ahead thread fills its buffer
        a moment after the start); the peak of that block, or 0. */
    float firstSoundingPeak (Zorna& processor)
    {
        for (int i = 0; i < 400; ++i)
        {
            const float peak = renderBlockPeak (processor);

            if (peak > 0.0f)
                return peak;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return 0.0f;
    }
}

TEST_CASE ("A previewed file sounds on the processor's output until the pane goes", "[widgets][chooser][gui]")
{
    const struct { const char* enabled; const char* gain; float expectedPeak; } cases[] = {
        { "1", "1.0", 0.25f }, { "1", "0.5", 0.125f }, { "0", "1.0", 0.0f },
    };

    for (const auto& c : cases)
    {
        INFO ("prelisten " << c.enabled << " gain " << c.gain);
        EditorFixture f ([&] (TemporaryDataFolder& data)
        {
            data.writeSettings ({ { "prelisten_enabled", c.enabled }, { "prelisten_gain", c.gain } });
        });

        auto& processor = *f.processor;
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        const auto file = writeLevel (f.data.getDataFolder().getChildFile ("level.wav"), 0.25f);

        CHECK (renderBlockPeak (processor) == 0.0f);

        auto checkItSounds = [&]
        {
            if (c.expectedPeak > 0.0f)
            {
                CHECK (firstSoundingPeak (processor) == Approx (c.expectedPeak).margin (1.0e-4));
            }
            else
            {
                for (int i = 0; i < 20; ++i)
                {
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
                    CHECK (renderBlockPeak (processor) == 0.0f);
                }
            }
        };

        {
            ZornaAudioFilePreviewComponent pane (*f.editor);
            pane.showFile (file);
            checkItSounds();

            // A folder click stops it at once.
            pane.showFile (f.data.getDataFolder());
            CHECK (renderBlockPeak (processor) == 0.0f);

            pane.showFile (file);
            checkItSounds();
        }

        // The pane is gone (the dialog closed): silence.
        CHECK (renderBlockPeak (processor) == 0.0f);
        processor.releaseResources();
    }
}

#include "support/EditingFixture.h"
#include "support/SampleFileFixtures.h"

using namespace editingfixture;

namespace
{
    /** Renders blocks of the given sizes in turn until total frames are out; the main bus's two channels. */
    std::array<std::vector<float>, 2> renderMain (Zorna& processor, const std::vector<int>& blockSizes, int total)
    {
        std::array<std::vector<float>, 2> out;
        juce::MidiBuffer midi;

        for (size_t b = 0; (int) out[0].size() < total; ++b)
        {
            const int n = blockSizes[b % blockSizes.size()];
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), n);
            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                out[(size_t) ch].insert (out[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
        }

        return out;
    }

    int countNonZero (const std::vector<float>& v, size_t from = 0)
    {
        int count = 0;

        for (size_t i = from; i < v.size(); ++i)
            count += v[i] != 0.0f ? 1 : 0;

        return count;
    }
}

TEST_CASE ("The preview plays the file on the main bus at the prelisten gain, in blocks longer and shorter than the host's", "[files][preview]")
{
    ScratchFolder folder;
    samplefiles::Recipe recipe;
    recipe.channels = 2;
    recipe.frames = 30000;
    const auto stereo = samplefiles::writeFile (folder["stereo.wav"], samplefiles::makeWav (recipe));
    recipe.channels = 1;
    const auto mono = samplefiles::writeFile (folder["mono.wav"], samplefiles::makeWav (recipe));

    Zorna processor;
    processor.setRateAndBufferSizeDetails (44100.0, 256);
    processor.prepareToPlay (44100.0, 256);
    processor.setPrelistenEnabled (true);
    processor.setPrelistenGain (0.25f);

    for (const auto& file : { stereo, mono })
    {
        INFO (file.getFileName());
        REQUIRE (processor.startPreview (file));
        CHECK (processor.isPreviewing());
        CHECK (processor.isPreviewReadAheadRunning());

        const auto out = renderMain (processor, { 256, 17, 1000, 255, 4096 }, recipe.frames + 5000);
        int mismatches = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < recipe.frames; ++i)
                mismatches += out[(size_t) ch][(size_t) i] != 0.25f * samplefiles::expectedSample (recipe.encoding, file == mono ? 0 : ch, i) ? 1 : 0;

        CHECK (mismatches == 0);

        // After the file's end the preview is silent.
        CHECK (countNonZero (out[0], (size_t) recipe.frames) == 0);
        CHECK (countNonZero (out[1], (size_t) recipe.frames) == 0);
    }

    // Prelisten off: nothing is heard, and the preview does not move on.
    REQUIRE (processor.startPreview (stereo));
    processor.setPrelistenEnabled (false);
    CHECK (countNonZero (renderMain (processor, { 512 }, 2048)[0]) == 0);
    processor.setPrelistenEnabled (true);
    CHECK (renderMain (processor, { 512 }, 512)[0][1] == 0.25f * samplefiles::expectedSample (recipe.encoding, 0, 1));

    // A file that no format reads leaves the preview playing.
    const auto text = samplefiles::writeFile (folder["text.wav"], juce::MemoryBlock ("not audio at all", 16));
    CHECK (! processor.startPreview (text));
    CHECK (! processor.startPreview (folder["missing.wav"]));
    CHECK (processor.isPreviewing());
    CHECK (countNonZero (renderMain (processor, { 512 }, 512)[0]) > 0);

    processor.stopPreview();
    CHECK (! processor.isPreviewing());
    CHECK (! processor.isPreviewReadAheadRunning());
    CHECK (countNonZero (renderMain (processor, { 512 }, 2048)[0]) == 0);
    processor.stopPreview();
}

TEST_CASE ("A preview at another rate than the host's plays at its own pitch, and a long file streams through the read-ahead thread", "[files][preview]")
{
    ScratchFolder folder;
    samplefiles::Recipe recipe;
    recipe.frames = 22050;
    recipe.sampleRate = 22050;
    const auto file = samplefiles::writeFile (folder["half.wav"], samplefiles::makeWav (recipe));

    Zorna processor;
    processor.setRateAndBufferSizeDetails (44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    processor.setPrelistenEnabled (true);
    processor.setPrelistenGain (1.0f);

    REQUIRE (processor.startPreview (file));
    const auto out = renderMain (processor, { 512 }, 50000);

    // One second of audio lasts one second at the host's rate.
    CHECK (countNonZero (out[0]) > 43000);
    CHECK (countNonZero (out[0], 44200) == 0);

    // Longer than the ring: the rest arrives while the blocks are asked for.
    recipe.frames = 400000;
    recipe.sampleRate = 44100;
    const auto longFile = samplefiles::writeFile (folder["long.wav"], samplefiles::makeWav (recipe));
    REQUIRE (processor.startPreview (longFile));
    std::vector<float> heard;

    while ((int) heard.size() < recipe.frames)
    {
        juce::Thread::sleep (20);
        const auto piece = renderMain (processor, { 4096 }, 4096);
        heard.insert (heard.end(), piece[0].begin(), piece[0].end());
    }

    CHECK (countNonZero (heard) > recipe.frames * 9 / 10);

    // Selecting one file after another replaces the preview; the thread keeps running.
    REQUIRE (processor.startPreview (file));
    CHECK (processor.isPreviewReadAheadRunning());
    processor.stopPreview();
    CHECK (! processor.isPreviewReadAheadRunning());
}

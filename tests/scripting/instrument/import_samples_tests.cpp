// The samples one import loads: a file named by many zones is read once and
// every zone gets what the sample loader itself would have given it, and an
// import's samples together stay within its memory bound.

#include "scripting/instrument/ImportSamples.h"
#include "support/EditingFixture.h"
#include "support/SampleFileFixtures.h"

#include <catch2/catch.hpp>

using editingfixture::imageOf;

namespace
{
    /** Zones whose settings differ before the load, as a script may leave them. */
    void addZones (Program& program, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The reference is used only up to the next add_zone, because each add replaces the
            // zone array.
            auto& zone = program.add_zone();
            zone.loop_start = 3 * i;
            zone.loop_end = 40 + 7 * i;
            zone.midi_fine_tune = i;
        }
    }

    // The loop runs from frame 10 to frames - 20, so frames has to be well above 30; the callers
    // pass 300, 500 and 1000.
    juce::File writeSample (const juce::File& file, int frames, int rootKey)
    {
        samplefiles::Recipe recipe;
        recipe.channels = 2;
        recipe.frames = frames;
        recipe.smplRootKey = rootKey;
        recipe.loops = { { 10, (juce::uint32) frames - 20, 0 } };
        recipe.cues = { 30, 5 };
        return samplefiles::writeFile (file, samplefiles::makeWav (recipe));
    }

    // Sizes are counted as the zone holds them, in floats with the guard samples added twice per
    // channel, not as the bytes of the file. Widening channels first keeps the products in 64
    // bits.
    juce::int64 bytesOf (int channels, int frames)
    {
        return (juce::int64) channels * (frames + 2 * Zone::numGuardSamples) * (juce::int64) sizeof (float);
    }
}

TEST_CASE ("Zones that name one sample file get what the sample loader gives each of them", "[scripting][instrument][import]")
{
    const auto folder = juce::File::createTempFile ("import-samples");
    REQUIRE (folder.createDirectory().wasOk());
    const auto file = writeSample (folder.getChildFile ("Bell_C3.wav"), 300, 50);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Both ends of a range are included and -1 stands for the last frame: 20, 199 is 180 frames,
    // while 250, 10 is empty and has to fail. Whole and partial ranges alternate, so a zone given
    // the frames kept for another range of the same file would show up in the comparison.
    const struct { int first, last; } ranges[] = { { 0, -1 }, { 0, -1 }, { 20, 199 }, { 0, -1 }, { 20, 199 }, { 250, 10 } };
    const int count = (int) std::size (ranges);

    Program expected, imported;
    // Both programs start from the same settings, so a difference in the images can only come from
    // the loads.
    addZones (expected, count);
    addZones (imported, count);
    ImportSamples samples;

    for (int i = 0; i < count; ++i)
    {
        INFO ("zone " << i);
        const auto error = sampleimport::loadSampleFile (expected.get_zone_unchecked (i), file.getFullPathName(),
                                                         ranges[i].first, ranges[i].last, true, formats);
        // The error texts must match too, which matters for the last range, where both loaders
        // refuse.
        CHECK (samples.loadFile (imported.get_zone_unchecked (i), file, ranges[i].first, ranges[i].last, formats) == error);
    }

    CHECK (expected.get_zone_unchecked (5).num_samples == 0);   // the failed range left its zone as it was
    CHECK (imageOf (imported) == imageOf (expected));

    // A file rewritten during the import is read again.
    writeSample (file, 500, 70);
    REQUIRE (sampleimport::loadSampleFile (expected.get_zone_unchecked (0), file.getFullPathName(), 0, -1, true, formats).isEmpty());
    REQUIRE (samples.loadFile (imported.get_zone_unchecked (0), file, 0, -1, formats).isEmpty());
    // The zone held 300 frames before the rewrite, so 300 here would mean that frames kept from
    // the old file were handed out again.
    CHECK (imported.get_zone_unchecked (0).num_samples == 500);
    CHECK (imageOf (imported) == imageOf (expected));

    folder.deleteRecursively();
}

TEST_CASE ("An import's samples stay within its memory bound, and the next import starts afresh", "[scripting][instrument][import]")
{
    const auto folder = juce::File::createTempFile ("import-bound");
    REQUIRE (folder.createDirectory().wasOk());
    const auto file = writeSample (folder.getChildFile ("tone.wav"), 1000, 60);
    const auto other = writeSample (folder.getChildFile ("other.wav"), 1000, 62);
    juce::MemoryBlock otherBytes;
    REQUIRE (other.loadFileAsData (otherBytes));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto oneSample = bytesOf (2, 1000);
    // Room for three samples and a half: three loads fit and the fourth is over by half a sample.
    // Two of the first three name the same file, so each zone has to count in full even though the
    // file is read once.
    ImportSamples samples (3 * oneSample + oneSample / 2);
    const auto boundError = samples.getBoundError();
    CHECK (boundError.startsWith ("An import holds at most "));

    Program program;
    addZones (program, 8);
    auto load = [&] (int zone, const juce::String& how) -> juce::String
    {
        auto& z = program.get_zone_unchecked (zone);

        if (how == "file")
            return samples.loadFile (z, file, 0, -1, formats);

        if (how == "other file")
            return samples.loadFile (z, other, 0, -1, formats);

        // The stream reads otherBytes in place (false: no copy), so the block has to outlive the
        // load.
        if (how == "buffer")
            return samples.loadStream (z, std::make_unique<juce::MemoryInputStream> (otherBytes, false), 0, -1, formats);

        return samples.takeBytes (oneSample);   // raw frames the script writes itself
    };

    const struct { const char* how; bool fits; } loads[] = {
        { "file", true }, { "file", true }, { "buffer", true },
        { "file", false }, { "other file", false }, { "buffer", false }, { "raw", false },
    };

    for (int i = 0; i < (int) std::size (loads); ++i)
    {
        INFO (i << " " << loads[i].how);
        const auto before = imageOf (program);
        const auto error = load (i, loads[i].how);
        CHECK (error == (loads[i].fits ? juce::String() : boundError));
        // A load that fits must change the program, and a refused one must leave its zone exactly
        // as it was.
        CHECK ((imageOf (program) == before) == ! loads[i].fits);
    }

    // Only half a sample is left at this point, so the two loads below can fit only if clear gives
    // the whole bound back.
    samples.clear();
    CHECK (load (7, "file").isEmpty());
    CHECK (load (6, "raw").isEmpty());

    folder.deleteRecursively();
}

/*
 * Writes small sound files, imports them into zones and checks what the zones hold afterwards. A
 * samplefiles::Recipe states the encoding, channels, frames and metadata of a file, and
 * checkSamples later takes the expected values from the same recipe. loadSampleFile and
 * readSampleStream return a text that is empty on success. Where an import must fail,
 * fillMarkedZone first gives the zone known contents, and zoneImage taken before and after shows
 * that nothing was changed. The name of a file matters too, as root key and velocities can come
 * from it.
 */
#include "support/EditingFixture.h"
#include "support/SampleFileFixtures.h"
#include "files/SampleFileImport.h"
#include "files/SampleFileMetadata.h"
#include "files/ZoneSamples.h"
#include "support/ChildProcessCase.h"

using namespace editingfixture;
using samplefiles::Encoding;

namespace
{
    /** Every byte of one zone: settings and samples with their guards. */
    std::string zoneImage (const Zone& zone)
    {
        Program p;
        p.add_zone().copy_from (zone);
        return imageOf (p);
    }

    /** A zone that is plainly not what any import gives. */
    void fillMarkedZone (Zone& zone)
    {
        fillZone (zone, "Before", 2, 300, 7);
        zone.midi_root_key = 77;
        zone.lo_input_range.midi_vel = 5;
        zone.hi_input_range.midi_vel = 6;
        // A raw file states no rate, so the test of raw files expects to find this one still
        // there.
        zone.sample_rate = 12345;
    }

    // Compares zone frame i with frame firstFrame + i of the recipe; a read from frame 1000 on
    // passes 1000. Of files with more than two channels the first two are expected. The loop runs
    // over the frames the zone has, so callers check num_samples themselves, or a zone cut short
    // would pass.
    void checkSamples (const Zone& zone, const samplefiles::Recipe& recipe, int firstFrame = 0)
    {
        REQUIRE (zone.num_channels == juce::jmin (2, recipe.channels));

        for (int ch = 0; ch < zone.num_channels; ++ch)
        {
            const float* data = zone.get_channel_data (ch);
            int mismatches = 0;

            for (int i = 0; i < zone.num_samples; ++i)
                if (data[i] != samplefiles::expectedSample (recipe.encoding, ch, firstFrame + i))
                    ++mismatches;

            CHECK (mismatches == 0);
        }
    }

    juce::String containerName (bool aiff)      { return aiff ? "aiff" : "wav"; }

    juce::File writeSample (const ScratchFolder& folder, const juce::String& name, const samplefiles::Recipe& recipe, bool aiff)
    {
        return samplefiles::writeFile (folder[name + "." + containerName (aiff)],
                                       aiff ? samplefiles::makeAiff (recipe) : samplefiles::makeWav (recipe));
    }
}

TEST_CASE ("Imported WAV and AIFF files give their rate, at most two channels and every sample value exactly", "[files][import]")
{
    Zorna processor;
    ScratchFolder folder;

    struct Case { Encoding encoding; int channels; int rate; };
    const Case cases[] = {
        { Encoding::pcm8, 1, 22050 }, { Encoding::pcm16, 2, 44100 }, { Encoding::pcm24, 2, 48000 },
        { Encoding::pcm32, 1, 96000 }, { Encoding::float32, 2, 44100 }, { Encoding::pcm16, 8, 44100 },
        { Encoding::pcm24, 8, 192000 }, { Encoding::float32, 8, 8000 },
    };

    for (const bool aiff : { false, true })
    {
        for (const auto& c : cases)
        {
            samplefiles::Recipe recipe;
            recipe.encoding = c.encoding;
            recipe.channels = c.channels;
            recipe.sampleRate = c.rate;
            recipe.frames = 1777;

            const auto name = "tone" + juce::String (samplefiles::bitsOf (c.encoding)) + (c.encoding == Encoding::float32 ? "f" : "")
                              + "_" + juce::String (c.channels);
            INFO (name << "." << containerName (aiff));
            const auto file = writeSample (folder, name, recipe, aiff);

            Zone zone;
            fillMarkedZone (zone);
            // The two -1 ask for no frame range, so the whole file is read. The last argument says
            // whether the mapping in the file's chunks is taken; the test on names passes false to
            // see it ignored.
            REQUIRE (processor.loadSampleFile (zone, file.getFullPathName(), -1, -1, true) == "");
            CHECK (zone.num_samples == recipe.frames);
            CHECK (zone.sample_rate == c.rate);
            checkSamples (zone, recipe);

            // The guards around the data stay silent for the voices' interpolation.
            for (int ch = 0; ch < zone.num_channels; ++ch)
            {
                CHECK (zone.get_channel_data (ch)[-1] == 0.0f);
                CHECK (zone.get_channel_data (ch)[zone.num_samples] == 0.0f);
            }
        }
    }
}

TEST_CASE ("The sampler chunks of WAV and AIFF files give the zone's mapping, loop and slices", "[files][import]")
{
    Zorna processor;
    ScratchFolder folder;

    samplefiles::Recipe recipe;
    recipe.channels = 2;
    recipe.frames = 5000;
    recipe.smplRootKey = 40;
    // Root key, fine tuning, gain, then the key and velocity limits: 48 to 36 and 100 to 1 must be
    // turned round to 36 to 48 and 1 to 100.
    recipe.instrument = samplefiles::Instrument { 40, 12, -6, 48, 36, 100, 1 };   // ranges given the wrong way round
    recipe.loops = { { 1000, 2000 } };
    // Out of order, and the last lies beyond the 5000 frames: it is expected back as 5000.
    recipe.cues = { 3000, 500, 99999 };

    for (const bool aiff : { false, true })
    {
        for (const bool after : { false, true })
        {
            recipe.metadataAfterData = after;
            INFO (containerName (aiff) << (after ? " with the chunks after the data" : ""));
            // The name holds another note: the file's own root key wins.
            const auto file = writeSample (folder, "Piano_C5_3_4", recipe, aiff);

            Zone zone;
            REQUIRE (processor.loadSampleFile (zone, file.getFullPathName(), -1, -1, true) == "");
            CHECK (zone.num_channels == 2);
            CHECK (zone.midi_root_key == 40);
            CHECK (zone.lo_input_range.midi_key == 36);
            CHECK (zone.hi_input_range.midi_key == 48);
            CHECK (zone.lo_input_range.midi_vel == 1);
            CHECK (zone.hi_input_range.midi_vel == 100);
            CHECK (zone.midi_fine_tune == 12);
            CHECK (zone.mp_gain == -6);
            // Minus 6 dB as a factor: 10 to the power -0.3, about 0.501. It has to follow mp_gain
            // when an import sets that.
            CHECK (zone.mp_gain_linear == std::pow (10.0f, -6.0f / 20.0f));
            CHECK (zone.loop_mode == 1);
            CHECK (zone.loop_start == 1000);
            CHECK (zone.loop_end == 2000);

            // Slices come in order and inside the sample; an AIFF's loop markers are markers too.
            const std::vector<int> expected = aiff ? std::vector<int> { 500, 1000, 2000, 3000, 5000 }
                                                   : std::vector<int> { 500, 3000, 5000 };
            // The WAV gives its three cues sorted. The AIFF gives five, since 1000 and 2000 from
            // its loop count as well. The number is required first, because the next line reads
            // that many entries.
            REQUIRE (zone.num_cues == (int) expected.size());
            CHECK (std::vector<int> (zone.cue_pos, zone.cue_pos + zone.num_cues) == expected);
        }
    }
}

TEST_CASE ("Without the file's mapping the root key and velocities come from its name", "[files][import]")
{
    Zorna processor;
    ScratchFolder folder;

    struct Case { const char* name; int root, low, high; };
    // A note counts 12 per octave from C0 = 0: G2 is 2 * 12 + 7 = 31 and a#3 is 3 * 12 + 10 = 46.
    // G10 would be 127 and is held at 119. With no note, or with C-1, the root key is 48. Two
    // velocities are put in order, and 10_200 is dropped as a whole because 200 is above 127.
    const Case cases[] = {
        { "Bass_G2_10_90", 31, 10, 90 },
        { "Bass_G2_90_10", 31, 10, 90 },
        { "Bass_G2", 31, 0, 127 },
        { "Bass_G2_10_200", 31, 0, 127 },
        { "Pad", 48, 0, 127 },
        { "C-1", 48, 0, 127 },
        { "kick a#3 soft", 46, 0, 127 },
        { "Lead_C9", 108, 0, 127 },
        { "Lead_G10", 119, 0, 127 },
    };

    // A file with a full mapping, read without it, and a file with none, read with it.
    samplefiles::Recipe mapped;
    mapped.smplRootKey = 70;
    mapped.instrument = samplefiles::Instrument { 70, 0, 0, 10, 20, 30, 40 };
    mapped.loops = { { 100, 200 } };

    for (const auto& c : cases)
    {
        INFO (c.name);

        Zone zone;
        fillMarkedZone (zone);
        const ZoneSettings before = zone;
        const auto file = writeSample (folder, c.name, mapped, false);
        REQUIRE (processor.loadSampleFile (zone, file.getFullPathName(), -1, -1, false) == "");
        CHECK (zone.midi_root_key == c.root);
        CHECK (zone.lo_input_range.midi_vel == c.low);
        CHECK (zone.hi_input_range.midi_vel == c.high);
        CHECK (zone.lo_input_range.midi_key == before.lo_input_range.midi_key);
        CHECK (zone.hi_input_range.midi_key == before.hi_input_range.midi_key);
        CHECK (zone.loop_mode == before.loop_mode);
        CHECK (zone.num_cues == before.num_cues);
        CHECK (zone.get_name() == "Before");

        // The second import goes into the same zone and may take a mapping, but the file has none.
        // Keys and loop must then be reset and not left over from before: keys 0 to 119, no loop,
        // and loop points over the 1000 frames, 0 to 999.
        const auto plain = writeSample (folder, juce::String (c.name) + "_plain", samplefiles::Recipe {}, false);
        REQUIRE (processor.loadSampleFile (zone, plain.getFullPathName(), -1, -1, true) == "");
        CHECK (zone.midi_root_key == c.root);
        CHECK (zone.lo_input_range.midi_key == 0);
        CHECK (zone.hi_input_range.midi_key == 119);
        CHECK (zone.loop_mode == 0);
        CHECK (zone.loop_start == 0);
        CHECK (zone.loop_end == 999);
    }

    // A stream has no name: no root key in the data gives 48.
    Zone zone;
    auto bytes = samplefiles::makeWav (samplefiles::Recipe {});
    // The stream refers to bytes without copying, so that block has to outlive the call.
    REQUIRE (processor.readSampleStream (zone, std::make_unique<juce::MemoryInputStream> (bytes, false), -1, -1, true, {}) == "");
    CHECK (zone.midi_root_key == 48);
}

TEST_CASE ("Loop and cue points outside the data are brought inside it", "[files][import]")
{
    Zorna processor;
    ScratchFolder folder;

    struct Case { std::vector<samplefiles::Loop> loops; int start, end; };
    // The files have 1000 frames. A loop must start on a frame, so 5000 becomes 999, while its end
    // may be 1000, just past the last. 2000 to 100 is turned round and cut to give 100 to 1000,
    // and 0 to 0 is widened to one frame. Of two loops the first is used.
    const Case cases[] = {
        { { { 5000, 90000 } }, 999, 1000 },
        { { { 2000, 100 } }, 100, 1000 },
        { { { 0, 0 } }, 0, 1 },
        { { { 300, 600 }, { 10, 20 } }, 300, 600 },
    };

    for (const auto& c : cases)
    {
        for (const bool aiff : { false, true })
        {
            samplefiles::Recipe recipe;
            recipe.loops = c.loops;
            // 4000000000 does not fit a signed 32-bit integer and would turn negative if it were
            // simply cast; it has to come out as 1000.
            recipe.cues = { 4000000000u, 7 };
            const auto file = writeSample (folder, "loop", recipe, aiff);
            INFO (containerName (aiff) << " loop " << c.loops[0].start << ".." << c.loops[0].end);

            Zone zone;
            REQUIRE (processor.loadSampleFile (zone, file.getFullPathName(), -1, -1, true) == "");
            CHECK (zone.loop_mode == 1);
            CHECK (zone.loop_start == c.start);
            CHECK (zone.loop_end == c.end);

            for (int i = 0; i < zone.num_cues; ++i)
                CHECK ((zone.cue_pos[i] >= 0 && zone.cue_pos[i] <= 1000));

            CHECK (zone.cue_pos[zone.num_cues - 1] == 1000);
        }
    }
}

TEST_CASE ("A frame range reads those frames, with the file's loop and slices counted from the first", "[files][import]")
{
    Zorna processor;
    ScratchFolder folder;

    samplefiles::Recipe recipe;
    recipe.frames = 100000;
    recipe.loops = { { 3000, 5000 } };
    recipe.cues = { 2000, 60000 };
    const auto path = writeSample (folder, "long", recipe, false).getFullPathName();

    Zone zone;
    fillMarkedZone (zone);
    const auto before = zoneImage (zone);
    // The end lies before the start, so there is nothing to read, and the zone must keep what it
    // had.
    CHECK (processor.loadSampleFile (zone, path, 1000, 999, true) == "No sample data in sample file");
    CHECK (zoneImage (zone) == before);

    // Reading starts at frame 1000, so the file's positions move down by 1000: the loop 3000 to
    // 5000 becomes 2000 to 4000, the cue 60000 becomes 59000, and 99000 frames remain.
    REQUIRE (processor.loadSampleFile (zone, path, 1000, -1, true) == "");
    CHECK (zone.num_samples == 99000);
    checkSamples (zone, recipe, 1000);
    CHECK (zone.loop_start == 2000);
    CHECK (zone.loop_end == 4000);
    CHECK (zone.cue_pos[0] == 1000);
    CHECK (zone.cue_pos[1] == 59000);

    // An end beyond the file is cut to it: 100000 - 99990 leaves 10 frames.
    REQUIRE (processor.loadSampleFile (zone, path, 99990, 123456789, true) == "");
    CHECK (zone.num_samples == 10);
    checkSamples (zone, recipe, 99990);
}

TEST_CASE ("Damaged, empty and unknown files are refused with their error and leave the zone as it was", "[files][import]")
{
    Zorna processor;
    ScratchFolder folder;

    samplefiles::Recipe cutShort;
    cutShort.cutBytes = 11;

    samplefiles::Recipe empty;
    empty.frames = 0;

    samplefiles::Recipe chunkTooLong;
    chunkTooLong.loops = { { 1, 2 } };
    chunkTooLong.smplClaimedSize = 0x7ffffff0u;

    samplefiles::Recipe metadataCut;
    metadataCut.metadataAfterData = true;
    metadataCut.cues = { 1, 2, 3 };
    // 30 bytes fall within the metadata behind the sound, where three cues alone take 84 bytes in
    // a WAV. The sound is whole, and the file is refused all the same.
    metadataCut.cutBytes = 30;

    const juce::MemoryBlock garbage ("this is not a sound file, only some text of no use", 50);

    struct Case { juce::String name; juce::MemoryBlock bytes; const char* error; };
    // The error depends on what fails. A known extension with unusable bytes gives a stream error;
    // an extension that is not taken gives a file error, even when the bytes are a proper WAV, as
    // with noextension and tone.RAW.
    std::vector<Case> cases = {
        { "cut.wav", samplefiles::makeWav (cutShort), "Sample file incomplete or damaged" },
        { "cut.aiff", samplefiles::makeAiff (cutShort), "Sample file incomplete or damaged" },
        { "metadatacut.wav", samplefiles::makeWav (metadataCut), "Sample file incomplete or damaged" },
        { "claim.wav", samplefiles::makeWav (chunkTooLong), "Sample file incomplete or damaged" },
        { "empty.wav", samplefiles::makeWav (empty), "No sample data in sample file" },
        { "empty.aif", samplefiles::makeAiff (empty), "No sample data in sample file" },
        { "text.wav", garbage, "Cannot read sample stream" },
        { "text.flac", garbage, "Cannot read sample stream" },
        { "text.wma", garbage, "Cannot read sample file" },
        { "noextension", samplefiles::makeWav ({}), "Cannot read sample file" },
        { "tone.RAW", samplefiles::makeWav ({}), "Cannot read sample file" },
    };

    for (auto& damaged : samplefiles::damagedOggVorbis (samplefiles::makeOggVorbis (2, 88200)))
        cases.push_back ({ damaged.what + ".ogg", std::move (damaged.bytes), "Sample file incomplete or damaged" });

    for (const auto& c : cases)
    {
        INFO (c.name);
        const auto file = samplefiles::writeFile (folder[c.name], c.bytes);

        Zone zone;
        fillMarkedZone (zone);
        const auto before = zoneImage (zone);
        CHECK (processor.loadSampleFile (zone, file.getFullPathName(), -1, -1, true) == c.error);
        CHECK (zoneImage (zone) == before);
    }

    Zone zone;
    fillMarkedZone (zone);
    const auto before = zoneImage (zone);
    CHECK (processor.loadSampleFile (zone, folder["missing.wav"].getFullPathName(), -1, -1, true) == "Cannot read sample file");
    REQUIRE (folder["folder.wav"].createDirectory().wasOk());
    CHECK (processor.loadSampleFile (zone, folder["folder.wav"].getFullPathName(), -1, -1, true) == "Cannot read sample file");
    CHECK (processor.loadSampleFile (zone, "relative.wav", -1, -1, true) == "Cannot read sample file");
    CHECK (processor.readSampleStream (zone, nullptr, -1, -1, true, "x") == "Cannot read sample stream");
    // One comparison after four refused calls, which share this zone.
    CHECK (zoneImage (zone) == before);
}

TEST_CASE ("The chunk reader keeps to its chunks: claimed counts beyond them and loops without markers are not read", "[files][import]")
{
    samplefiles::Recipe recipe;
    recipe.loops = { { 10, 20, 1 } };
    // The chunk holds one loop but claims a million; the reader has to stop at the chunk's end and
    // still call the file complete.
    recipe.smplClaimedLoops = 1000000u;

    {
        // true makes the stream keep a copy, needed because the block is a temporary that is gone
        // after this line.
        juce::MemoryInputStream in (samplefiles::makeWav (recipe), true);
        const auto m = SampleFileMetadata::read (in);
        CHECK (m.container == SampleFileMetadata::Container::wave);
        CHECK (m.complete);
        REQUIRE (m.loops.size() == 1);
        CHECK (m.loops[0].type == 1);
        CHECK (m.toMetadataValues()["NumSampleLoops"] == "1");
        CHECK (m.toMetadataValues()["loop0end"] == "20");
        CHECK (in.getPosition() == 0);
    }

    {
        // Loop markers that the MARK chunk does not hold: no loop.
        recipe.loops = {};
        recipe.instrument = samplefiles::Instrument {};
        auto bytes = samplefiles::makeAiff (recipe);
        juce::MemoryInputStream in (bytes, false);
        auto m = SampleFileMetadata::read (in);
        CHECK (m.container == SampleFileMetadata::Container::aiff);
        CHECK (m.hasInstrument);
        CHECK (m.loops.empty());
        // No loop is reported as a count of 0, not by leaving the key out.
        CHECK (m.toMetadataValues()["NumSampleLoops"] == "0");
    }

    {
        // 24 bytes, given by number because of the zeros inside. The fmt chunk claims 32 bytes, 20
        // in hex, and four follow: the container is known, but the data is not complete.
        juce::MemoryInputStream in ("RIFF\x04\0\0\0WAVEfmt \x20\0\0\0abcd", 24, false);
        const auto m = SampleFileMetadata::read (in);
        CHECK (m.container == SampleFileMetadata::Container::wave);
        CHECK (! m.complete);
    }

    {
        juce::MemoryInputStream in ("fLaC and more", 13, false);
        CHECK (SampleFileMetadata::read (in).container == SampleFileMetadata::Container::none);
        CHECK (SampleFileMetadata::read (in).toMetadataValues().size() == 0);
    }
}

TEST_CASE ("FLAC and Ogg Vorbis files import through the processor's formats", "[files][import]")
{
    Zorna processor;
    ScratchFolder folder;

    constexpr int frames = 4410;
    std::vector<int> left (frames), right (frames);

    for (int i = 0; i < frames; ++i)
    {
        // Left-justified 16-bit integers, as the writers take them.
        left[(size_t) i] = (int) samplefiles::integerSample (16, 0, i) * 65536;
        right[(size_t) i] = (int) samplefiles::integerSample (16, 1, i) * 65536;
    }

    // JUCE's integer write takes a channel list that ends with a null pointer.
    const int* channels[] = { left.data(), right.data(), nullptr };

    const auto writeWith = [&] (juce::AudioFormat& format, const juce::File& file, int quality)
    {
        auto out = file.createOutputStream();
        REQUIRE (out != nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out.get(), 44100.0, 2, 16, {}, quality));
        REQUIRE (writer != nullptr);
        // A writer takes over the stream when it is made. out gives up its hold after the check
        // for null, so on failure the stream is still deleted, and on success it is not deleted
        // twice.
        out.release();

        // The Ogg Vorbis writer wants floats and the FLAC writer integers. The half level of the
        // float tone does not matter below, since Ogg Vorbis is lossy and its values are not
        // compared.
        if (writer->isFloatingPoint())
        {
            juce::AudioBuffer<float> tone (2, frames);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < frames; ++i)
                    tone.setSample (ch, i, samplefiles::expectedSample (Encoding::pcm16, ch, i) * 0.5f);

            REQUIRE (writer->writeFromAudioSampleBuffer (tone, 0, frames));
        }
        else
        {
            REQUIRE (writer->write (channels, frames));
        }
    };

    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    writeWith (flac, folder["Flute_D4.flac"], 5);
    writeWith (ogg, folder["Flute_D4_20_30.ogg"], 8);

    Zone zone;
    REQUIRE (processor.loadSampleFile (zone, folder["Flute_D4.flac"].getFullPathName(), -1, -1, true) == "");
    CHECK (zone.num_samples == frames);
    CHECK (zone.midi_root_key == 50);

    int mismatches = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            mismatches += zone.get_channel_data (ch)[i] != samplefiles::expectedSample (Encoding::pcm16, ch, i) ? 1 : 0;
    CHECK (mismatches == 0);

    REQUIRE (processor.loadSampleFile (zone, folder["Flute_D4_20_30.ogg"].getFullPathName(), -1, -1, true) == "");
    CHECK (zone.num_channels == 2);
    CHECK (zone.num_samples == frames);
    CHECK (zone.sample_rate == 44100);
    CHECK (zone.lo_input_range.midi_vel == 20);
    CHECK (zone.hi_input_range.midi_vel == 30);
}

TEST_CASE ("Raw files read as little-endian 16-bit mono, whatever their size", "[files][import]")
{
    ScratchFolder folder;

    // An odd size: 1001 bytes make 500 frames, and the last byte is left over.
    juce::MemoryBlock bytes (1001);
    // Neighbouring bytes differ by 37, so swapped bytes or a start one byte off would give other
    // values.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) (i * 37 + 11);

    const auto file = samplefiles::writeFile (folder["take.RAW"], bytes);

    Zone zone;
    fillMarkedZone (zone);
    zone.loop_start = 200;
    // Beyond the 500 frames to come, so it has to be cut to 500.
    zone.loop_end = 900;
    REQUIRE (sampleimport::loadRawSampleFile (zone, file.getFullPathName()) == "");
    CHECK (zone.num_channels == 1);
    CHECK (zone.num_samples == 500);
    CHECK (zone.sample_rate == 12345);
    CHECK (zone.loop_end == 500);

    int mismatches = 0;
    for (int i = 0; i < 500; ++i)
    {
        // Bytes 11 and 48 give 11 + 48 * 256 = 12299, or about 0.375 of full scale. The casts to
        // unsigned come first, since a negative char would spread its sign into the upper byte.
        const auto value = (juce::int16) (juce::uint16) ((juce::uint8) bytes[(size_t) (2 * i)] | ((juce::uint8) bytes[(size_t) (2 * i + 1)] << 8));
        mismatches += zone.get_channel_data (0)[i] != (float) value / 32768.0f ? 1 : 0;
    }
    CHECK (mismatches == 0);

    const auto before = zoneImage (zone);
    CHECK (sampleimport::loadRawSampleFile (zone, samplefiles::writeFile (folder["one.raw"], juce::MemoryBlock (1)).getFullPathName())
           == "No sample data in sample file");
    CHECK (sampleimport::loadRawSampleFile (zone, folder["missing.raw"].getFullPathName()) == "Cannot read from file !");
    CHECK (zoneImage (zone) == before);
}

TEST_CASE ("Names and extensions of paths", "[files][import]")
{
    struct Case { const char* path; const char* name; const char* extension; bool raw; };
    // The last dot after the last separator splits the path, with slash and backslash both taken
    // as separators. A dot in a folder name does not count, and a name that begins with its one
    // dot is all extension. The raw test ignores case and accepts .xraw too, so it looks at the
    // ending and not at the whole extension.
    const Case cases[] = {
        { "/a/b/Piano_C4.wav", "Piano_C4", ".wav", false },
        { "C:\\lib\\kick.soft.WAV", "kick.soft", ".WAV", false },
        { "/a.b/noext", "noext", "", false },
        { "/a/take.Raw", "take", ".Raw", true },
        { "/a/take.xraw", "take", ".xraw", true },
        { "/a/.hidden", "", ".hidden", false },
    };

    for (const auto& c : cases)
    {
        INFO (c.path);
        CHECK (sampleimport::fileNameOfPath (c.path) == c.name);
        CHECK (sampleimport::extensionOfPath (c.path) == c.extension);
        CHECK (sampleimport::isRawPath (c.path) == c.raw);
    }
}

namespace
{
    /** The WAV with one more chunk right after the RIFF header, the RIFF size grown to match. */
    juce::MemoryBlock withChunk (const juce::MemoryBlock& wav, const char* id, const juce::String& text)
    {
        const auto size = (juce::uint32) text.getNumBytesAsUTF8();
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        // The RIFF size grows by the chunk's 8-byte header, its text and the padding byte. For a
        // text of 13 bytes in the 8-frame file used below it goes from 52 to 74, and the file from
        // 60 bytes to 82.
        out.writeInt ((int) (juce::ByteOrder::littleEndianInt (static_cast<const char*> (wav.getData()) + 4) + 8 + size + (size & 1)));
        out.write (static_cast<const char*> (wav.getData()) + 8, 4);
        out.write (id, 4);
        out.writeInt ((int) size);
        out.write (text.toRawUTF8(), size);

        // Chunks start at even offsets. The padding byte is not counted in the chunk's own size,
        // which stays 13 for 13 bytes.
        if ((size & 1) != 0)
            out.writeByte (0);

        out.write (static_cast<const char*> (wav.getData()) + 12, wav.getSize() - 12);
        return out.getMemoryBlock();
    }
}

// A hang or a stack overflow would take the whole test run with it, which is why ranInChild is
// asked first.
TEST_CASE ("WAV files whose axml or iXML text would hang or overflow the parser load their audio and metadata", "[files][import]")
{
    // Without the guard the first case never returns from the load.
    if (childcase::ranInChild())
        return;

    // 200000 levels deep: a parser that calls itself for every element would run out of stack.
    const juce::String deep = juce::String::repeatedString ("<a>", 200000) + juce::String::repeatedString ("</a>", 200000);
    // Entities that name entities: b has 10 characters, c 80, d 640 and e 5120, so the short text
    // grows to 15360 when it is expanded.
    const juce::String laughs = "<!DOCTYPE a [<!ENTITY b \"bbbbbbbbbb\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">"
                                "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;\">]><a>&e;&e;&e;</a>";

    const struct { const char* id; juce::String text; bool withMapping; } cases[] = {
        { "iXML", "<a><?x?>b</a>", false },   // 82 bytes in all
        { "axml", "<a><?x?>b</a>", false },
        { "iXML", deep,            true },
        { "axml", laughs,          true },
    };

    ScratchFolder folder;
    Zorna processor;
    processor.setRateAndBufferSizeDetails (44100.0, 256);
    processor.prepareToPlay (44100.0, 256);

    for (const auto& c : cases)
    {
        INFO (c.id << " " << c.text.substring (0, 40));
        samplefiles::Recipe recipe;
        recipe.frames = 8;

        if (c.withMapping)
        {
            recipe.frames = 500;
            recipe.smplRootKey = 50;
            recipe.loops = { { 100, 299 } };
        }

        const auto bytes = withChunk (samplefiles::makeWav (recipe), c.id, c.text);

        if (! c.withMapping)
            CHECK (bytes.getSize() == 82);

        const auto file = samplefiles::writeFile (folder["chunk.wav"], bytes);

        Zone zone;
        fillMarkedZone (zone);
        REQUIRE (processor.loadSampleFile (zone, file.getFullPathName(), -1, -1, true) == "");
        CHECK (zone.num_samples == recipe.frames);
        checkSamples (zone, recipe);

        if (c.withMapping)
        {
            CHECK (zone.midi_root_key == 50);
            CHECK (zone.loop_start == 100);
        }

        // The same file through two more ways in, the zone reader with the processor's formats and
        // the preview, since they meet the same chunk.
        Zone fromPath;
        CHECK (readZoneSampleFile (fromPath, file, processor.getFormatManager()).wasOk());
        CHECK (fromPath.num_samples == recipe.frames);
        checkSamples (fromPath, recipe);

        CHECK (processor.startPreview (file));
        processor.stopPreview();

        // The file is only read.
        juce::MemoryBlock after;
        REQUIRE (file.loadFileAsData (after));
        CHECK (after == bytes);
    }
}

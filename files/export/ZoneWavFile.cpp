/*
 * Writes zones as WAV files that carry their mapping, loop and slices as metadata. Each file is
 * built in a temporary beside its target: the writer gets the metadata when it is created, then
 * the frames, and is destroyed to complete the file before the size is checked and the file moved
 * into place. Exporting a program repeats this per zone, with all names drawn from one UniqueNames
 * object.
 */
#include "files/export/ZoneWavFile.h"
#include "files/export/ExportFileNames.h"
#include "engine/records/Program.h"
#include "engine/records/Modes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace
{
    /** The "smpl" loop type of a loop mode: 0 forward, 1 alternating, 2 backward;
        -1 for a zone that does not loop. */
    int wavLoopTypeOf (int loopMode) noexcept
    {
        // There is no default case, so a compiler that warns about unhandled enum values points
        // here when a LoopMode is added.
        switch (loopModeOf (loopMode))
        {
            case LoopMode::OneShot:         return -1;
            case LoopMode::Bidirectional:   return 1;
            case LoopMode::Backward:        return 2;
            case LoopMode::Forward:
            case LoopMode::Sustained:
            case LoopMode::Crossfade:
            case LoopMode::Static:          break;
        }

        return 0;
    }

    // Both export functions go by this test, so a zone that exportZonesAsWav selects is not turned
    // down by writeZoneWavFile for lack of data.
    bool hasSampleData (const Zone& zone) noexcept
    {
        return zone.num_samples > 0 && zone.num_channels > 0;
    }

    /** An integer sample of that many bits for a float one: s / 2^(bits-1) is
        what readers (ours too) make of s, so a sample read from such a file
        comes back as the same integer. Left-justified in 32 bits, as the
        framework's writers take integers. */
    int leftJustified (float value, int bits) noexcept
    {
        // Only 16 and 24 bits get here, as writeFrames handles float before. For 16 bits the scale
        // is 32768: 0.5 becomes 16384, and 1.0 is limited to 32767 because 32768 does not fit.
        const double scale = (double) (1 << (bits - 1));
        const auto s = (juce::int64) juce::jlimit (-scale, scale - 1.0, std::nearbyint ((double) value * scale));
        // Multiplied instead of shifted, since shifting a negative value left is undefined before
        // C++20. For 16 bits the factor is 65536, so -32768 becomes the lowest 32-bit integer and
        // still fits.
        return (int) (s * ((juce::int64) 1 << (32 - bits)));
    }

    bool writeFrames (juce::AudioFormatWriter& writer, const Zone& zone, WavSampleFormat format)
    {
        std::vector<const float*> channels;

        for (int ch = 0; ch < zone.num_channels; ++ch)
            channels.push_back (zone.get_channel_data (ch));

        // Float samples need no scaling or rounding, so they go to the writer directly from the
        // zone's own channel data.
        if (format == WavSampleFormat::float32)
            return writer.writeFromFloatArrays (channels.data(), zone.num_channels, zone.num_samples);

        // The framework's own float conversion scales by 2^(bits-1) - 1, which
        // does not give back the integers a file was read from.
        constexpr int block = 4096;
        const int bits = bitsPerSampleOf (format);
        // One buffer per channel, reused for each block, keeps the extra memory independent of the
        // sample's length. The buffers are not resized afterwards, so the pointers taken from them
        // stay valid.
        std::vector<std::vector<int>> buffers ((size_t) zone.num_channels, std::vector<int> ((size_t) block));
        std::vector<const int*> pointers;

        for (auto& b : buffers)
            pointers.push_back (b.data());

        // The writer finds the end of the channel list by this null pointer.
        pointers.push_back (nullptr);

        for (int start = 0; start < zone.num_samples; start += block)
        {
            // The last block is usually shorter: 10000 frames go out as 4096, 4096 and 1808.
            const int count = juce::jmin (block, zone.num_samples - start);

            for (int ch = 0; ch < zone.num_channels; ++ch)
                for (int i = 0; i < count; ++i)
                    buffers[(size_t) ch][(size_t) i] = leftJustified (channels[(size_t) ch][start + i], bits);

            if (! writer.write (pointers.data(), count))
                return false;
        }

        return true;
    }
}

int bitsPerSampleOf (WavSampleFormat format) noexcept
{
    switch (format)
    {
        case WavSampleFormat::int16:    return 16;
        case WavSampleFormat::int24:    return 24;
        case WavSampleFormat::float32:  break;
    }

    return 32;
}

juce::StringPairArray zoneWavMetadata (const Zone& zone)
{
    juce::StringPairArray values;
    const auto set = [&values] (const juce::String& key, juce::int64 value) { values.set (key, juce::String (value)); };

    set ("MidiUnityNote", juce::jlimit (0, 127, zone.midi_root_key));
    // The period is in nanoseconds: 44100 Hz gives 22676. A zone without a rate gets 0 instead of
    // a division by zero.
    set ("SamplePeriod", zone.sample_rate > 0 ? juce::roundToInt (1.0e9 / zone.sample_rate) : 0);

    // The "inst" chunk keeps these values in single bytes, so each is limited to its field's range
    // first; a fine tune of 80 is written as 50.
    set ("Detune", juce::jlimit (-50, 50, zone.midi_fine_tune));
    set ("Gain", juce::jlimit (-96, 96, zone.mp_gain));
    set ("LowNote", juce::jlimit (0, 127, zone.lo_input_range.midi_key));
    set ("HighNote", juce::jlimit (0, 127, zone.hi_input_range.midi_key));
    set ("LowVelocity", juce::jlimit (0, 127, zone.lo_input_range.midi_vel));
    set ("HighVelocity", juce::jlimit (0, 127, zone.hi_input_range.midi_vel));

    if (const int type = wavLoopTypeOf (zone.loop_mode); type >= 0)
    {
        set ("NumSampleLoops", 1);
        set ("Loop0Identifier", 0);
        set ("Loop0Type", type);
        set ("Loop0Start", juce::jmax (0, zone.loop_start));
        set ("Loop0End", juce::jmax (0, zone.loop_end));
        // In a "smpl" loop, a play count of 0 means that it repeats without end.
        set ("Loop0PlayCount", 0);
    }
    else
    {
        set ("NumSampleLoops", 0);
    }

    // The count is limited to the size the zone allows, so that a wrong count cannot lead the loop
    // below past the cue positions.
    const int cues = juce::jlimit (0, Zone::maxCues, zone.num_cues);

    if (cues > 0)
    {
        set ("NumCuePoints", cues);

        for (int i = 0; i < cues; ++i)
        {
            const auto prefix = "Cue" + juce::String (i);
            // Identifiers count from 1 and the order from 0, so the first slice is "Cue0" with
            // identifier 1 and order 0.
            set (prefix + "Identifier", i + 1);
            set (prefix + "Order", i);
            set (prefix + "Offset", juce::jmax (0, zone.cue_pos[i]));
            set (prefix + "BlockStart", 0);
        }
    }

    return values;
}

juce::String writeZoneWavFile (const Zone& zone, const juce::File& file, WavSampleFormat format)
{
    if (! hasSampleData (zone))
        return "Zone has no sample data";

    const auto failure = "Cannot write sample file " + file.getFullPathName();
    juce::TemporaryFile temporary (file);

    {
        // The stream and the writer live in this inner scope, so the file is closed before it is
        // measured and moved, and also before the temporary deletes it on an early return.
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile(), 65536);

        if (! stream->openedOk())
            return failure;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), (double) juce::jmax (1, zone.sample_rate),
                                                                              (unsigned int) zone.num_channels,
                                                                              bitsPerSampleOf (format), zoneWavMetadata (zone), 0));
        // When no writer can be made for this format, the stream still belongs to the unique_ptr,
        // which frees it.
        if (writer == nullptr)
            return failure;

        stream.release();   // the writer owns it now

        if (! writeFrames (*writer, zone, format))
            return failure;

        // The writer completes the header and flushes when it goes; a stream that
        // failed on the way leaves a file shorter than the frames written.
        writer.reset();
    }

    // 1000 stereo frames at 24 bit need 1000 * 2 * 3 = 6000 bytes, and the header comes on top, so
    // a smaller file is incomplete. The cast comes first so that the product is computed in 64
    // bits.
    const auto expectedBytes = (juce::int64) zone.num_samples * zone.num_channels * (bitsPerSampleOf (format) / 8);

    if (temporary.getFile().getSize() < expectedBytes || ! temporary.overwriteTargetFileWithTemporary())
        return failure;

    return {};
}

juce::String exportZonesAsWav (const Program& program, const exportnames::Destination& destination, WavSampleFormat format,
                               juce::Array<juce::File>* written)
{
    // Looked through before the folder is created, so a program with nothing to export leaves no
    // empty folder behind.
    bool anyData = false;

    for (int i = 0; i < program.get_num_zones(); ++i)
        anyData = anyData || hasSampleData (program.get_zone_unchecked (i));

    if (! anyData)
        return "No zone with sample data to export";

    const auto& folder = destination.folder;

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return "Cannot create folder " + folder.getFullPathName();

    exportnames::UniqueNames names (destination);

    for (int i = 0; i < program.get_num_zones(); ++i)
    {
        const auto& zone = program.get_zone_unchecked (i);

        if (! hasSampleData (zone))
            continue;

        const auto file = folder.getChildFile (names.take (zone.get_name(), ".wav"));

        // Files finished before the failure stay on disk and in the caller's list.
        if (const auto error = writeZoneWavFile (zone, file, format); error.isNotEmpty())
            return error;

        if (written != nullptr)
            written->add (file);
    }

    return {};
}

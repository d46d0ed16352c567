/*
 * Decodes audio from a file or a stream into a zone and sets its key, velocity, loop, tuning and
 * cue fields. Both entry points end in readInto, which picks the frame range, decodes into a
 * temporary zone, hands the samples over and then applies metadata. That order matters, because
 * the loop and cue limits are computed from the zone's new sample count. When the metadata gives
 * no root key, the key is sought in the file name. Errors come back as text, and an empty string
 * means success.
 */
#include "scripting/instrument/ScriptSampleReader.h"
#include "engine/processor/Zorna.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace scripting::instrument
{

namespace
{
    juce::AudioFormatManager& formatsOf (Zorna* processor)
    {
        if (processor != nullptr)
            return processor->getFormatManager();

        // An engine without a processor (tests, tools) reads the basic formats.
        static juce::AudioFormatManager basic;

        // The manager is static and shared by later calls, so the formats are registered only
        // while it is still empty.
        if (basic.getNumKnownFormats() == 0)
            basic.registerBasicFormats();

        return basic;
    }

    // The default is passed as text and parsed like a stored value, so "-1" can mark a missing
    // entry.
    int metadataValue (const juce::StringPairArray& values, const char* key, const char* absent)
    {
        return values.getValue (key, absent).getIntValue();
    }

    /** Root key, ranges, tuning, gain, the first loop and the cue points the file states. */
    void applyMetadata (Zone& zone, const juce::StringPairArray& values, int& rootKey, int& lowVelocity, int& highVelocity)
    {
        rootKey = metadataValue (values, "MidiUnityNote", "-1");
        lowVelocity = metadataValue (values, "LowVelocity", "-1");
        highVelocity = metadataValue (values, "HighVelocity", "-1");
        int lowNote = metadataValue (values, "LowNote", "0");
        int highNote = metadataValue (values, "HighNote", "119");

        if (lowNote > highNote)
            std::swap (lowNote, highNote);

        // A range of 0 to 0 counts as unset and opens to the full 0 to 119.
        if (lowNote == 0 && highNote == 0)
            highNote = 119;

        zone.lo_input_range.midi_key = juce::jlimit (0, 119, lowNote);
        zone.hi_input_range.midi_key = juce::jlimit (0, 119, highNote);
        zone.midi_fine_tune = juce::jlimit (-50, 50, metadataValue (values, "Detune", "0"));
        zone.set_mp_gain (metadataValue (values, "Gain", "0"));

        zone.loop_mode = 0;
        zone.loop_start = 0;
        zone.loop_end = zone.num_samples > 1 ? zone.num_samples - 1 : 1;

        // A loop needs a count of at least 1 and both ends; -1 stands for a missing end. Otherwise
        // the whole-sample defaults set above remain, with loop mode 0.
        if (metadataValue (values, "NumSampleLoops", "0") >= 1
            && metadataValue (values, "Loop0Start", "-1") != -1 && metadataValue (values, "Loop0End", "-1") != -1)
        {
            int start = metadataValue (values, "Loop0Start", "0");
            int end = values.getValue ("Loop0End", juce::String (zone.loop_end)).getIntValue();

            // Reversed ends are exchanged before clamping: with 1000 frames, a start of 900 and an
            // end of 200 give a loop from 200 to 900.
            if (start > end)
                std::swap (start, end);

            zone.loop_mode = 1;
            zone.loop_start = juce::jlimit (0, zone.num_samples - 1, start);
            zone.loop_end = end < 1 ? 1 : juce::jmin (end, zone.num_samples);
        }

        const int cues = metadataValue (values, "NumCuePoints", "0");

        if (cues > 0)
        {
            zone.num_cues = juce::jlimit (0, Zone::maxCues, cues);

            for (int i = 0; i < zone.num_cues; ++i)
                zone.cue_pos[i] = juce::jlimit (0, zone.num_samples,
                                                metadataValue (values, ("Cue" + juce::String (i) + "Offset").toRawUTF8(), "0"));
        }
    }

    /** The key a name such as "Piano_C4_64_127" gives, with the velocities that
        follow it; 48 when no part of the name names a key. */
    int keyFromName (const juce::String& name, int& lowVelocity, int& highVelocity)
    {
        juce::StringArray tokens;
        tokens.addTokens (name, "_- ", {});

        for (int i = 0; i < tokens.size(); ++i)
        {
            const int key = rootKeyFromName (tokens[i]);

            if (key < 0)
                continue;

            auto velocity = [] (const juce::String& t)
            {
                return t.containsOnly ("0123456789") && t.isNotEmpty() && t.getIntValue() <= 127 ? t.getIntValue() : -1;
            };

            // Velocities count only as a pair directly after the key; with a single number, or one
            // above 127, both outputs keep the caller's values.
            if (i + 2 < tokens.size() && velocity (tokens[i + 1]) >= 0 && velocity (tokens[i + 2]) >= 0)
            {
                lowVelocity = velocity (tokens[i + 1]);
                highVelocity = velocity (tokens[i + 2]);
            }

            return key;
        }

        return 48;
    }

    /** The frames as the file stores them: integer samples divided by 2^31 from
        their left-justified 32-bit form, which is exact up to 24 bits (the
        framework's own float conversion scales by 1 / (2^31 - 1)). */
    bool readFrames (juce::AudioFormatReader& reader, Zone& zone, int channels, juce::int64 start, int frames)
    {
        // For mono, channels - 1 is 0, so both pointers name the same buffer and only the first is
        // read into.
        float* destinations[2] = { zone.get_channel_data (0), zone.get_channel_data (channels - 1) };

        if (reader.usesFloatingPointData)
            return reader.read (destinations, channels, start, frames);

        // The float buffers hold the integers first: both are 32 bits wide.
        static_assert (sizeof (float) == sizeof (int), "samples are converted in place");
        int* integers[2] = { reinterpret_cast<int*> (destinations[0]), reinterpret_cast<int*> (destinations[1]) };

        if (! reader.read (integers, channels, start, frames, false))
            return false;

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
            {
                // The integer is copied out before its own slot is overwritten with the float. A
                // 16-bit sample of 16384 arrives as 1073741824 and becomes 0.5.
                int value;
                std::memcpy (&value, destinations[ch] + i, sizeof (value));
                destinations[ch][i] = (float) ((double) value / 2147483648.0);
            }

        return true;
    }

    // Takes ownership of the stream, which is used up even when no reader can be made. Each error
    // return comes before take_samples, so the target zone is changed only once decoding has
    // succeeded.
    juce::String readInto (Zorna* processor, Zone& zone, std::unique_ptr<juce::InputStream> stream, int first, int last,
                           const juce::String& name)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formatsOf (processor).createReaderFor (std::move (stream)));

        if (reader == nullptr)
            return "Cannot read sample stream";

        if (reader->numChannels == 0)
            return "No channels in sample file";

        const auto length = reader->lengthInSamples;

        if (length <= 0)
            return "No sample data in sample file";

        // Both ends are held inside the file: with 1000 frames, first 100 and last -1 give 100 to
        // 999, which is 900 frames. A first beyond the end becomes the last frame.
        const auto start = juce::jlimit ((juce::int64) 0, length - 1, (juce::int64) first);
        const auto end = juce::jlimit ((juce::int64) 0, length - 1, last < 0 ? length - 1 : (juce::int64) last);

        // Reached when a non-negative last lies before first.
        if (end < start)
            return "No sample data in sample file";

        const auto frames = end - start + 1;

        // Compared while still 64-bit, so the casts to int below cannot cut off a long count.
        if (frames > Zone::maxFrames)
            return "Sample file too long";

        // Decoded into a new zone first: a failed read leaves the zone as it was.
        Zone loaded;
        // Files with more than two channels keep only their first two.
        const int channels = juce::jmin ((int) reader->numChannels, 2);

        if (! loaded.allocate_samples (channels, (int) frames, true))
            return "Not enough memory for the sample";

        if (! readFrames (*reader, loaded, channels, start, (int) frames))
            return "Cannot read sample stream";

        zone.take_samples (loaded);
        zone.sample_rate = juce::jlimit (20, 192000, (int) reader->sampleRate);

        int rootKey = -1, lowVelocity = -1, highVelocity = -1;
        applyMetadata (zone, reader->metadataValues, rootKey, lowVelocity, highVelocity);

        // Velocities found in the name replace those from the metadata, but only when the root key
        // is missing there.
        if (rootKey < 0)
            rootKey = keyFromName (name, lowVelocity, highVelocity);

        // A velocity still negative was given by neither source, so that side of the range opens
        // fully.
        lowVelocity = lowVelocity < 0 ? 0 : lowVelocity;
        highVelocity = highVelocity < 0 ? 127 : highVelocity;

        if (lowVelocity > highVelocity)
            std::swap (lowVelocity, highVelocity);

        zone.midi_root_key = juce::jlimit (0, 119, rootKey);
        zone.lo_input_range.midi_vel = juce::jlimit (0, 127, lowVelocity);
        zone.hi_input_range.midi_vel = juce::jlimit (0, 127, highVelocity);
        zone.clamp_loop();
        zone.clamp_cues();
        return {};
    }
}

juce::String readSampleFile (Zorna* processor, Zone& zone, const juce::File& file, int first, int last)
{
    // The extension only decides whether the file is accepted; the reader itself is chosen later
    // from the stream's content.
    auto* format = formatsOf (processor).findFormatForFileExtension (file.getFileExtension());

    if (format == nullptr || ! file.existsAsFile())
        return "Cannot read sample file";

    auto stream = file.createInputStream();

    if (stream == nullptr)
        return "Cannot read sample file";

    return readInto (processor, zone, std::move (stream), first, last, file.getFileNameWithoutExtension());
}

// No name is passed on, so data without a root key in its metadata gets key 48.
juce::String readSampleData (Zorna* processor, Zone& zone, std::unique_ptr<juce::InputStream> stream, int first, int last)
{
    return readInto (processor, zone, std::move (stream), first, last, {});
}

} // namespace scripting::instrument

/*
 * Turns audio files into zone contents in two steps: decoding gives a DecodedSample that no zone
 * has yet, then taking it moves the frames into a zone and applies the mapping. The load and read
 * calls chain both steps, while copyDecodedSample lets one decode serve several zones. Metadata
 * counts frames from the start of the file, so the first frame kept travels with the sample and is
 * subtracted from loop and slice points. Clamping comes last, when length and positions are both
 * known. Raw files bypass decoding and set no mapping. Errors are strings, and an empty one means
 * success.
 */
#include "files/SampleFileImport.h"
#include "platform/Platform.h"
#include "files/SampleFileMetadata.h"
#include "files/ZoneSamples.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
    const char* const cannotReadFile = "Cannot read sample file";
    const char* const noSampleData = "No sample data in sample file";
    const char* const fileTooLong = "Sample file too long";

    /** The sample data readers word their errors for stored programs; an import
        names the file. */
    juce::String importErrorFor (const juce::Result& result)
    {
        static const std::pair<const char*, const char*> texts[] = {
            { "Cannot read sample data",           "Cannot read sample stream" },
            { "No channels found in sample data",  "No channels in sample file" },
            { "No samples found in sample data",   noSampleData },
            { "Sample data too long",              fileTooLong },
            { "Sample data incomplete or damaged", "Sample file incomplete or damaged" },
        };

        // The match is on the exact text, so the left column must stay word for word what the
        // readers return; anything else passes through unchanged.
        for (const auto& [reader, import] : texts)
            if (result.getErrorMessage() == reader)
                return import;

        return result.getErrorMessage();
    }

    int lastSeparator (const juce::String& path)
    {
        // A missing character gives -1, so a bare name yields -1 and the caller's "+ 1" starts at
        // its first character. In "a/b\c" the backslash at index 3 wins.
        return juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    }

    /** A metadata value as a decimal integer, like atoi but without overflow. */
    int toInt (const juce::String& text) noexcept
    {
        // Read as 64 bits and then limited, so "3000000000" becomes 2147483647 instead of wrapping
        // to a negative number.
        return (int) juce::jlimit ((juce::int64) INT_MIN, (juce::int64) INT_MAX, text.trimStart().getLargeIntValue());
    }

    /** A whole token read the way "%d" reads one: white space, a sign, digits;
        anything after the digits is ignored. False when no digit follows. */
    bool readDecimal (const juce::String& token, juce::int64& value)
    {
        auto p = token.getCharPointer();

        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;

        const bool negative = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        if (! juce::CharacterFunctions::isDigit (*p))
            return false;

        value = 0;

        // The cap keeps a long run of digits from overflowing 64 bits. A capped value is still far
        // above 127, so mappingFromName refuses it as a velocity.
        for (; juce::CharacterFunctions::isDigit (*p); ++p)
            value = juce::jmin ((juce::int64) 1 << 40, value * 10 + (*p - '0'));

        value = negative ? -value : value;
        return true;
    }

    /** The frames first..last of the decoded sample, as a zone of their own. */
    bool cutToRange (Zone& decoded, int first, int count)
    {
        if (first == 0 && count == decoded.num_samples)
            return true;

        // The range is copied into a second buffer, and the decoded frames are replaced only once
        // that allocation succeeded.
        Zone part;

        if (! part.allocate_samples (decoded.num_channels, count, false))
            return false;

        for (int ch = 0; ch < decoded.num_channels; ++ch)
            std::memcpy (part.get_channel_data (ch), decoded.get_channel_data (ch) + first, sizeof (float) * (size_t) count);

        decoded.take_samples (part);
        return true;
    }

    /** Key range, tuning, gain, loop and slices from the file's values; positions
        of the file are counted from the first frame read. */
    void applyMetadata (Zone& zone, const juce::StringPairArray& values, int first)
    {
        // An absent key gives the caller's default, while a key that is present but holds no
        // number gives 0.
        const auto get = [&] (const char* key, int absent) { return values.containsKey (key) ? toInt (values[key]) : absent; };
        const int n = zone.num_samples;

        int lowNote = get ("LowNote", 0), highNote = get ("HighNote", 119);

        if (lowNote > highNote)
            std::swap (lowNote, highNote);

        // Both ends at 0 count as no range given and open to 0..119; a lone HighNote of 0 ends up
        // here too, since LowNote defaults to 0.
        if (lowNote == 0 && highNote == 0)
            highNote = 119;

        zone.lo_input_range.midi_key = juce::jlimit (0, 119, lowNote);
        zone.hi_input_range.midi_key = juce::jlimit (0, 119, highNote);
        zone.midi_fine_tune = juce::jlimit (-50, 50, get ("Detune", 0));
        zone.set_mp_gain (get ("Gain", 0));

        // These values stand when the file has no usable loop: looping off, with an end of at
        // least 1 even for a single frame.
        zone.loop_mode = 0;
        zone.loop_start = 0;
        zone.loop_end = n > 1 ? n - 1 : 1;

        // Here -1 stands for a missing position, so a loop needs a count and both ends.
        if (get ("NumSampleLoops", 0) >= 1 && get ("Loop0Start", -1) != -1 && get ("Loop0End", -1) != -1)
        {
            // Subtracted in 64 bits, because a position near the lowest int would overflow. With
            // first at 1000, a loop of 1200..1400 becomes 200..400.
            auto start = (juce::int64) get ("Loop0Start", 0) - first;
            auto end = (juce::int64) get ("Loop0End", zone.loop_end) - first;

            if (start > end)
                std::swap (start, end);

            zone.loop_mode = 1;
            // The start stays on a real frame (at most n - 1), while the end may equal n and is at
            // least 1.
            zone.loop_start = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n - 1, start);
            zone.loop_end = end < 1 ? 1 : (int) juce::jmin ((juce::int64) n, end);
        }

        // Without cue points in the file the zone keeps the slices it had, and takeDecodedSample
        // clamps those to the new length.
        if (const int numCues = get ("NumCuePoints", 0); numCues > 0)
        {
            // Capped before the loop, so a file claiming more cue points cannot write beyond the
            // first maxCues entries.
            zone.num_cues = juce::jmin (numCues, Zone::maxCues);

            for (int i = 0; i < zone.num_cues; ++i)
            {
                const auto offset = (juce::int64) get (("Cue" + juce::String (i) + "Offset").toRawUTF8(), 0) - first;
                // Points outside the range read gather at its edges: with first at 1000 and n at
                // 500, 900 becomes 0 and 1700 becomes 500.
                zone.cue_pos[i] = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, offset);
            }

            // Files need not list their cue points in order; slices must be.
            std::sort (zone.cue_pos, zone.cue_pos + zone.num_cues);
        }
    }

    void applyRootAndVelocity (Zone& zone, const juce::StringPairArray* values, const juce::String& name)
    {
        const auto get = [&] (const char* key) { return values != nullptr && values->containsKey (key) ? toInt ((*values)[key]) : -1; };
        int root = get ("MidiUnityNote"), lower = get ("LowVelocity"), upper = get ("HighVelocity");

        // The name is consulted only when no root key came from the file. A velocity pair found in
        // the name then replaces the file's own.
        if (root == -1)
        {
            const auto fromName = sampleimport::mappingFromName (name);
            root = fromName.rootKey >= 0 ? fromName.rootKey : 48;

            if (fromName.lowVelocity >= 0)
            {
                lower = fromName.lowVelocity;
                upper = fromName.highVelocity;
            }
        }

        // Each missing end gets its own default before the swap, so a lone LowVelocity of 100
        // gives 100..127.
        lower = lower == -1 ? 0 : lower;
        upper = upper == -1 ? 127 : upper;

        if (lower > upper)
            std::swap (lower, upper);

        zone.midi_root_key = juce::jlimit (0, 119, root);
        zone.lo_input_range.midi_vel = juce::jlimit (0, 127, lower);
        zone.hi_input_range.midi_vel = juce::jlimit (0, 127, upper);
    }
}

//==============================================================================
juce::String sampleimport::fileNameOfPath (const juce::String& path)
{
    // The folders are cut off before the dot is sought, so a dot in a folder name does not count:
    // "/a.b/Kick.v2.wav" gives "Kick.v2".
    const auto name = path.substring (lastSeparator (path) + 1);
    const int dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}

juce::String sampleimport::extensionOfPath (const juce::String& path)
{
    const int dot = path.lastIndexOfChar ('.');
    // In "dir.x/file" the last dot precedes the separator, so there is no extension. Without dot
    // and separator both are -1, which also gives an empty one.
    return dot > lastSeparator (path) ? path.substring (dot) : juce::String();
}

bool sampleimport::isRawPath (const juce::String& path)
{
    return extensionOfPath (path).endsWithIgnoreCase ("raw");
}

sampleimport::NameMapping sampleimport::mappingFromName (const juce::String& name)
{
    // Empty tokens count, so "C--4" has three.
    juce::StringArray tokens;
    int start = 0;

    for (int i = 0; i <= name.length(); ++i)
    {
        // The loop runs one step past the last character so that the end of the name closes the
        // last token; testing for the end first keeps name[i] within the text.
        if (i == name.length() || name[i] == '_' || name[i] == '-' || name[i] == ' ')
        {
            tokens.add (name.substring (start, i));
            start = i + 1;
        }
    }

    NameMapping mapping;

    for (int t = 0; t < tokens.size(); ++t)
    {
        const int key = rootKeyFromName (tokens[t]);

        if (key < 0)
            continue;

        mapping.rootKey = key;
        juce::int64 low = 0, high = 0;

        // Both following tokens must exist and lie in 0..127: "C4_64_127" gives 64..127, while
        // "C4_64" and "C4_64_200" give the key alone. A reversed pair is accepted here, and
        // applyRootAndVelocity swaps it.
        if (t + 2 < tokens.size() && readDecimal (tokens[t + 1], low) && readDecimal (tokens[t + 2], high)
             && low >= 0 && low <= 127 && high >= 0 && high <= 127)
        {
            mapping.lowVelocity = (int) low;
            mapping.highVelocity = (int) high;
        }

        // The first token that names a key decides, even if no velocities follow it.
        break;
    }

    return mapping;
}

juce::int64 sampleimport::DecodedSample::getBytes() const noexcept
{
    // The guard frames at both ends are counted for each channel, and the product is formed in 64
    // bits so that a long sample cannot overflow an int.
    return (juce::int64) samples.num_channels * ((juce::int64) samples.num_samples + 2 * Zone::numGuardSamples)
             * (juce::int64) sizeof (float);
}

juce::String sampleimport::decodeSampleStream (DecodedSample& out, std::unique_ptr<juce::InputStream> stream, int first, int last,
                                               const juce::String& name, juce::AudioFormatManager& formats,
                                               filelimits::LoadBudget* budget)
{
    if (stream == nullptr)
        return "Cannot read sample stream";

    // Our own reading of the mapping chunks; other formats carry none that we use.
    const auto metadata = SampleFileMetadata::read (*stream);

    Zone decoded;
    // Taken in a statement of its own, because the stream pointer is empty once it has been moved
    // into the reader.
    const auto size = stream->getTotalLength();
    const auto read = readZoneSamples (decoded, std::move (stream), size, formats, true, budget);

    if (read.failed())
        return importErrorFor (read);

    const int n = decoded.num_samples;
    // With n at 100, a request for 250..300 is pulled back to the single frame 99, whereas 50..20
    // stays reversed and fails below. An empty sample is refused by the same test before either
    // index is used.
    const int from = first < 0 ? 0 : juce::jmin (first, n - 1);
    const int to = last < 0 ? n - 1 : juce::jmin (last, n - 1);

    if (n <= 0 || to < from)
        return noSampleData;

    if (! cutToRange (decoded, from, to - from + 1))
        return fileTooLong;

    // Saved before the frames move and set explicitly afterwards, so the result does not depend on
    // what take_samples does with the rate. The output is first touched here, after the last
    // possible failure.
    const int rate = decoded.sample_rate;
    out.samples.take_samples (decoded);
    out.samples.sample_rate = rate;
    out.metadata = metadata.toMetadataValues();
    // The clamped start is stored, not the requested one, which may be negative; applyMetadata
    // subtracts it from the file's positions.
    out.first = from;
    out.name = name;
    return {};
}

juce::String sampleimport::decodeSampleFile (DecodedSample& out, const juce::String& path, int first, int last,
                                             juce::AudioFormatManager& formats, filelimits::LoadBudget* budget)
{
    const auto extension = extensionOfPath (path);

    // The order matters: juce::File expects an absolute path, so that is tested before one is
    // made, and the file type is tested before opening, which could block on a pipe.
    if (extension.isEmpty() || formats.findFormatForFileExtension (extension) == nullptr
         || ! juce::File::isAbsolutePath (path) || ! platform::isRegularFile (juce::File (path)))
        return cannotReadFile;

    auto in = std::make_unique<juce::FileInputStream> (juce::File (path));

    if (! in->openedOk())
        return cannotReadFile;

    return decodeSampleStream (out, std::move (in), first, last, fileNameOfPath (path), formats, budget);
}

void sampleimport::takeDecodedSample (Zone& zone, DecodedSample& decoded, bool readMetadata)
{
    const int rate = decoded.samples.sample_rate;
    zone.take_samples (decoded.samples);
    zone.sample_rate = rate;

    if (readMetadata)
        applyMetadata (zone, decoded.metadata, decoded.first);

    applyRootAndVelocity (zone, readMetadata ? &decoded.metadata : nullptr, decoded.name);
    // Needed without metadata too: the zone then keeps its earlier loop and slices, which may lie
    // beyond the end of a shorter sample.
    zone.clamp_loop();
    zone.clamp_cues();
}

bool sampleimport::copyDecodedSample (Zone& zone, const DecodedSample& decoded, bool readMetadata)
{
    // The copy goes through takeDecodedSample like any other sample, so both ways apply the same
    // mapping, and the zone is not touched until the frames are copied.
    DecodedSample copy;

    if (! copy.samples.copy_samples (decoded.samples))
        return false;

    copy.samples.sample_rate = decoded.samples.sample_rate;
    copy.metadata = decoded.metadata;
    copy.first = decoded.first;
    copy.name = decoded.name;
    takeDecodedSample (zone, copy, readMetadata);
    return true;
}

juce::String sampleimport::readSampleStream (Zone& zone, std::unique_ptr<juce::InputStream> stream, int first, int last,
                                             bool readMetadata, const juce::String& name, juce::AudioFormatManager& formats)
{
    DecodedSample decoded;
    const auto error = decodeSampleStream (decoded, std::move (stream), first, last, name, formats);

    if (error.isEmpty())
        takeDecodedSample (zone, decoded, readMetadata);

    return error;
}

juce::String sampleimport::loadSampleFile (Zone& zone, const juce::String& path, int first, int last,
                                           bool readMetadata, juce::AudioFormatManager& formats)
{
    DecodedSample decoded;
    const auto error = decodeSampleFile (decoded, path, first, last, formats);

    if (error.isEmpty())
        takeDecodedSample (zone, decoded, readMetadata);

    return error;
}

juce::String sampleimport::loadRawSampleFile (Zone& zone, const juce::String& path)
{
    const char* const cannotRead = "Cannot read from file !";

    // A device or a pipe would block or never end.
    if (! juce::File::isAbsolutePath (path) || ! platform::isRegularFile (juce::File (path)))
        return cannotRead;

    juce::FileInputStream in { juce::File (path) };

    if (! in.openedOk())
        return cannotRead;

    // Each 16-bit sample is one frame of the single channel, so 7 bytes give 3 frames.
    const auto frames = in.getTotalLength() / 2;

    if (frames <= 0)
        return noSampleData;

    // The frame count is tested first, which bounds the product after it and the narrowing to int
    // at the allocation. Floats take twice the bytes of the file's samples, so memory is checked
    // against the decoded size.
    if (frames > Zone::maxFrames
         || (frames + 2 * Zone::numGuardSamples) * (juce::int64) sizeof (float) > filelimits::getSampleMemoryAllowance())
        return fileTooLong;

    Zone raw;

    // Allocation can fail by returning false or by throwing; both become the same error.
    try
    {
        if (! raw.allocate_samples (1, (int) frames, false))
            return fileTooLong;
    }
    catch (const std::bad_alloc&)
    {
        return fileTooLong;
    }

    float* dest = raw.get_channel_data (0);
    constexpr int blockFrames = 16384;
    juce::int16 block[blockFrames];

    for (juce::int64 done = 0; done < frames;)
    {
        const int count = (int) juce::jmin ((juce::int64) blockFrames, frames - done);

        // A short read, as when the file shrinks meanwhile, drops the local buffer and leaves the
        // zone unchanged.
        if (in.read (block, count * 2) != count * 2)
            return cannotRead;

        // The bytes are swapped as unsigned and cast back to signed to restore the sign. Dividing
        // by 32768 maps -32768 to -1.0 and 16384 to 0.5, and the highest value stays just below
        // 1.0.
        for (int i = 0; i < count; ++i)
            dest[done + i] = (float) (juce::int16) juce::ByteOrder::swapIfBigEndian ((juce::uint16) block[i]) / 32768.0f;

        done += count;
    }

    // The zone changes only from here on; its old loop and slices are then fitted to the new
    // length.
    zone.take_samples (raw);
    zone.clamp_loop();
    zone.clamp_cues();
    return {};
}

/*
 * Loads sample files and streams into zones and charges what the zones get to one budget per
 * import. A file load first looks for a kept read of the same path, frames, size and time and
 * copies it. Otherwise it decodes the file and hands the frames straight to the zone, or copies
 * them and keeps the read. Kept reads are counted apart, in keptBytes, until clear empties both
 * counts together.
 */
#include "scripting/instrument/ImportSamples.h"

namespace
{
    constexpr bool readMetadata = true;
}

ImportSamples::ImportSamples (juce::int64 boundBytes)
    : bound (boundBytes)
{
    budget.sampleBytesLeft = bound;
}

juce::String ImportSamples::getBoundError() const
{
    return "An import holds at most " + juce::File::descriptionOfSizeInBytes (bound) + " of samples";
}

juce::String ImportSamples::takeBytes (juce::int64 bytes)
{
    if (bytes > budget.sampleBytesLeft)
        return getBoundError();

    budget.takeSampleBytes (bytes);
    return {};
}

void ImportSamples::clear() noexcept
{
    reads.clear();
    keptBytes = 0;
    budget.sampleBytesLeft = bound;
}

juce::String ImportSamples::decode (sampleimport::DecodedSample& out, const juce::String& path, int first, int last,
                                    juce::AudioFormatManager& formats)
{
    // Noted first because decoding draws on the budget. If it still equals bound, nothing was
    // charged before, so the file is too long by itself and the loader's text stands.
    const auto leftBefore = budget.sampleBytesLeft;
    const auto error = sampleimport::decodeSampleFile (out, path, first, last, formats, &budget);

    // Too long for what the import has left, though not for a load of its own.
    if (error == "Sample file too long" && leftBefore < bound)
        return getBoundError();

    return error;
}

juce::String ImportSamples::give (Zone& zone, const sampleimport::DecodedSample& sample)
{
    if (const auto error = takeBytes (sample.getBytes()); error.isNotEmpty())
        return error;

    if (! sampleimport::copyDecodedSample (zone, sample, readMetadata))
    {
        // The zone got no copy, so the charge just made goes back.
        budget.sampleBytesLeft += sample.getBytes();
        return "Sample file too long";
    }

    return {};
}

juce::String ImportSamples::loadFile (Zone& zone, const juce::File& file, int first, int last, juce::AudioFormatManager& formats)
{
    const auto path = file.getFullPathName();
    const auto size = file.getSize();
    const auto modified = file.getLastModificationTime().toMilliseconds();

    const auto [from, to] = reads.equal_range (path);

    for (auto i = from; i != to; ++i)
        if (const auto& read = *i->second; read.first == first && read.last == last && read.size == size && read.modified == modified)
            return give (zone, read.sample);

    auto read = std::make_unique<Read>();
    const auto error = decode (read->sample, path, first, last, formats);

    if (error.isNotEmpty())
        return error;

    const auto bytes = read->sample.getBytes();

    // With 50 MiB kept, a 20 MiB read would make 70, above the 64 MiB limit: it goes to the zone
    // unkept, and the charge made while decoding stands as the zone's.
    if (keptBytes + bytes > maxKeptBytes)
    {
        sampleimport::takeDecodedSample (zone, read->sample, readMetadata);
        return {};
    }

    // The read took its frames from the bound; the zone's copy takes them instead,
    // and the read that is kept does not count.
    budget.sampleBytesLeft += bytes;

    // On failure the read is dropped here, with its bytes already back in the budget.
    if (const auto given = give (zone, read->sample); given.isNotEmpty())
        return given;

    read->first = first;
    read->last = last;
    read->size = size;
    read->modified = modified;
    keptBytes += bytes;
    // One path can hold several reads, for other frame ranges or an earlier state of the file.
    reads.emplace (path, std::move (read));
    return {};
}

juce::String ImportSamples::loadStream (Zone& zone, std::unique_ptr<juce::InputStream> stream, int first, int last,
                                        juce::AudioFormatManager& formats)
{
    const auto leftBefore = budget.sampleBytesLeft;
    sampleimport::DecodedSample sample;
    const auto error = sampleimport::decodeSampleStream (sample, std::move (stream), first, last, {}, formats, &budget);

    if (error == "Sample file too long" && leftBefore < bound)
        return getBoundError();

    // The decoder has already charged the budget, so nothing more is taken here.
    if (error.isEmpty())
        sampleimport::takeDecodedSample (zone, sample, readMetadata);

    return error;
}

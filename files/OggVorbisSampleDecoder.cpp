/*
 * Decodes Ogg Vorbis data into the float channels of a zone in two passes over the same input.
 * checkPages first walks the raw Ogg pages and refuses the data if one is damaged, missing or cut
 * off. readInto then rewinds, opens the stream with vorbisfile, bounds its length against the
 * zone, the entry size and the allowance, and has decodeAll allocate and fill the zone. The
 * callbacks connect vorbisfile to the caller's input stream, whose position both passes share,
 * which is why each starts by setting it to 0.
 */
#include "files/OggVorbisSampleDecoder.h"
#include "files/FileLimits.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace
{
    using namespace sampledecodefailures;

    // Upper limit for one ov_read_float call; a call may return fewer frames.
    constexpr int decodeBlockFrames = 4096;
    constexpr int pageReadBytes = 65536;

    /** Frees the page scanner's buffer however the walk ends. */
    struct PageScanner
    {
        PageScanner()   { ogg_sync_init (&sync); }
        ~PageScanner()  { ogg_sync_clear (&sync); }

        ogg_sync_state sync {};
    };
}

struct OggVorbisSampleDecoder::VorbisFile
{
    ~VorbisFile()
    {
        if (open)
            ov_clear (&handle);
    }

    OggVorbis_File handle {};
    bool open = false;   // a failed open has cleared the handle itself
};

struct OggVorbisSampleDecoder::Callbacks
{
    static juce::InputStream& in (void* source) noexcept    { return *static_cast<juce::InputStream*> (source); }

    static size_t read (void* buffer, size_t size, size_t count, void* source)
    {
        if (size == 0 || count == 0)
            return 0;

        // The cap keeps the byte count within int. The result is in items, as with fread, and 0
        // stands for both the end and a failed read.
        const auto got = in (source).read (buffer, (int) juce::jmin (size * count, (size_t) 1 << 20));
        return got > 0 ? (size_t) got / size : 0;
    }

    // Follows fseek: 0 for success, -1 for failure. The position just past the last byte is
    // accepted, because vorbisfile seeks there and asks for the position to learn the length.
    static int seek (void* source, ogg_int64_t offset, int whence)
    {
        auto& stream = in (source);

        if (whence == SEEK_CUR)
            offset += stream.getPosition();
        else if (whence == SEEK_END)
            offset += stream.getTotalLength();

        return offset >= 0 && offset <= stream.getTotalLength() && stream.setPosition (offset) ? 0 : -1;
    }

    static long tell (void* source)
    {
        return (long) in (source).getPosition();
    }
};

//==============================================================================
OggVorbisSampleDecoder::OggVorbisSampleDecoder (juce::InputStream& source)
    : input (source)
{
}

OggVorbisSampleDecoder::~OggVorbisSampleDecoder() = default;

// Works on pages alone, without decoding audio. vorbisfile can skip over damaged pages and go on,
// so this walk has to come before it is opened.
juce::Result OggVorbisSampleDecoder::checkPages()
{
    if (! input.setPosition (0))
        return cannotRead;

    // State for each serial number: the page number expected next, and whether the last page has
    // been seen.
    struct LogicalStream { long nextPage = 0; bool ended = false; };
    std::map<int, LogicalStream> streams;
    PageScanner scanner;
    juce::int64 bytesRead = 0, bytesInPages = 0;

    for (bool exhausted = false;;)
    {
        ogg_page page;
        // The result is negative when bytes were skipped, 0 when more data is needed, and
        // otherwise the size of a complete page whose checksum matched.
        const long pageBytes = ogg_sync_pageseek (&scanner.sync, &page);

        // Bytes skipped: no page starts there, or its checksum is wrong.
        if (pageBytes < 0)
            return incomplete;

        if (pageBytes == 0)
        {
            // The input is used up and the buffer holds no further complete page, so the walk is
            // over.
            if (exhausted)
                break;

            auto* buffer = ogg_sync_buffer (&scanner.sync, pageReadBytes);

            if (buffer == nullptr)
                return cannotRead;

            const int got = input.read (buffer, pageReadBytes);
            exhausted = got <= 0;

            if (got > 0)
            {
                // Only the bytes really read are handed over; the buffer itself belongs to the
                // sync state.
                ogg_sync_wrote (&scanner.sync, got);
                bytesRead += got;
            }

            continue;
        }

        // Totals the complete pages for comparison with bytesRead. If 10000 bytes were read and
        // the pages make up 9800, the remaining 200 belong to an unfinished page.
        bytesInPages += pageBytes;
        const bool first = ogg_page_bos (&page) != 0;
        // isNew is true for a serial number not met before, which is allowed only on a page marked
        // as the beginning of a stream.
        auto [entry, isNew] = streams.try_emplace (ogg_page_serialno (&page));
        auto& stream = entry->second;

        // A chained stream may start again under a serial number that has ended.
        if (first && ! isNew && stream.ended)
            stream = {};
        else if (first != isNew || stream.ended)
            return incomplete;

        // Numbers must run 0, 1, 2 without a gap: page 3 straight after page 1 means that page 2
        // is lost. A restarted stream begins at 0 again because its state was reset.
        if (ogg_page_pageno (&page) != stream.nextPage)
            return incomplete;

        stream.nextPage = ogg_page_pageno (&page) + 1;
        stream.ended = ogg_page_eos (&page) != 0;
    }

    // What is left is a page cut short; a stream without its last page was cut between pages.
    if (streams.empty() || bytesInPages != bytesRead)
        return incomplete;

    for (const auto& entry : streams)
        if (! entry.second.ended)
            return incomplete;

    return juce::Result::ok();
}

juce::Result OggVorbisSampleDecoder::readInto (Zone& zone, juce::int64 sizeInBytes, juce::int64 maxBytesToAllocate, bool takeRate)
{
    bytesAllocated = 0;
    const auto pages = checkPages();

    if (pages.failed())
        return pages;

    // The page walk has left the input at its end.
    if (! input.setPosition (0))
        return cannotRead;

    file = std::make_unique<VorbisFile>();
    // The null entry is the close callback, so ov_clear leaves the input stream to its owner.
    const ov_callbacks callbacks { Callbacks::read, Callbacks::seek, nullptr, Callbacks::tell };

    if (ov_open_callbacks (&input, &file->handle, nullptr, 0, callbacks) != 0)
        return cannotRead;

    // Set only after a successful open, since the destructor of VorbisFile clears the handle on
    // this flag.
    file->open = true;
    const auto* info = ov_info (&file->handle, -1);

    if (info == nullptr || info->channels < 1)
        return juce::Result::fail ("No channels found in sample data");

    // Chained streams are read as one: they must agree on their channels.
    for (int link = 0; link < (int) ov_streams (&file->handle); ++link)
        if (const auto* linkInfo = ov_info (&file->handle, link); linkInfo == nullptr || linkInfo->channels != info->channels)
            return cannotRead;

    // The length is what the last page's position says; positions that run backwards are damage.
    const auto frames = (juce::int64) ov_pcm_total (&file->handle, -1);

    if (frames < 0)
        return incomplete;

    if (frames == 0)
        return juce::Result::fail ("No samples found in sample data");

    // Channels beyond the second are decoded but not kept.
    const int channelsToKeep = juce::jmin (2, info->channels);
    const auto bytesNeeded = (frames + 2 * Zone::numGuardSamples) * channelsToKeep * (juce::int64) sizeof (float);

    // The length is bounded per channel, over all kept channels, by the entry's size and in bytes.
    // With 1000 bytes of input, more than 8192000 frames are refused, and nothing has been
    // allocated yet.
    if (frames > Zone::maxFrames
         || frames * channelsToKeep > Zone::maxTotalFrames
         || frames > juce::jmax ((juce::int64) 0, sizeInBytes) * filelimits::maxFramesPerByte
         || bytesNeeded > maxBytesToAllocate)
        return tooLong;

    const auto decoded = decodeAll (zone, frames, channelsToKeep);

    if (decoded.failed())
        return decoded;

    // The rate comes from the info fetched right after opening and replaces the zone's own only on
    // request or when the zone has none. It is limited to 20 to 192000.
    if (takeRate || zone.sample_rate <= 0)
        zone.sample_rate = (int) juce::jlimit ((long) 20, (long) 192000, info->rate);

    return juce::Result::ok();
}

juce::Result OggVorbisSampleDecoder::decodeAll (Zone& zone, juce::int64 frames, int channelsToKeep)
{
    try
    {
        if (! zone.allocate_samples (channelsToKeep, (int) frames, false))
            return tooLong;
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory is reported like a refused length instead of escaping as an
        // exception.
        return tooLong;
    }

    bytesAllocated = (frames + 2 * Zone::numGuardSamples) * channelsToKeep * (juce::int64) sizeof (float);
    juce::int64 done = 0;

    for (;;)
    {
        // vorbisfile points this at buffers of its own, which stay valid only until the next read,
        // so each block is copied out at once.
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float (&file->handle, &pcm, decodeBlockFrames, &link);

        if (got == 0)
            break;

        // A hole (a page lost) or a packet that does not decode, or more than the stream claims.
        if (got < 0 || done + got > frames)
        {
            // frames is above 0 here, so -1 can never match it and the check after the loop takes
            // the failure path.
            done = -1;
            break;
        }

        for (int ch = 0; ch < channelsToKeep; ++ch)
            std::memcpy (zone.get_channel_data (ch) + done, pcm[ch], sizeof (float) * (size_t) got);

        done += got;
    }

    // Also catches a stream that ends before its claimed length. The zone is emptied so that no
    // partial sample remains.
    if (done != frames)
    {
        zone.free_samples();
        bytesAllocated = 0;
        return incomplete;
    }

    return juce::Result::ok();
}

#include "files/SampleAudioFormats.h"

#include <cstring>

namespace
{
    /*  Passes every read through; until the reader has read the header, a read
        of exactly four bytes (the framework reads chunk ids as 32-bit words)
        that gives an XML chunk's id gives "JUNK" instead. The framework then
        skips that chunk by its length, as it skips every chunk it does not
        know. The source becomes the stream's own once a reader has taken it.
    */
    class XmlChunkHidingStream final : public juce::InputStream
    {
    public:
        explicit XmlChunkHidingStream (juce::InputStream& s) : source (&s) {}

        ~XmlChunkHidingStream() override
        {
            if (ownsSource)
                delete source;
        }

        /** The header is read: from now on the stream is the source, and owns it. */
        void headerRead() noexcept
        {
            hiding = false;
            ownsSource = true;
        }

        juce::int64 getTotalLength() override           { return source->getTotalLength(); }
        bool isExhausted() override                     { return source->isExhausted(); }
        juce::int64 getPosition() override              { return source->getPosition(); }
        bool setPosition (juce::int64 position) override { return source->setPosition (position); }

        int read (void* destination, int maxBytes) override
        {
            const int bytesRead = source->read (destination, maxBytes);

            if (hiding && bytesRead == 4
                 && (std::memcmp (destination, "axml", 4) == 0 || std::memcmp (destination, "iXML", 4) == 0))
                std::memcpy (destination, "JUNK", 4);

            return bytesRead;
        }

    private:
        juce::InputStream* source;
        bool hiding = true, ownsSource = false;

        JUCE_DECLARE_NON_COPYABLE (XmlChunkHidingStream)
    };

    class WavFormatWithoutXml final : public juce::WavAudioFormat
    {
    public:
        juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override
        {
            if (sourceStream == nullptr)
                return nullptr;

            // The framework's reader takes the stream it is given: on failure it
            // deletes it (asked to here), on success the stream is the reader's.
            auto* hiding = new XmlChunkHidingStream (*sourceStream);
            auto* reader = juce::WavAudioFormat::createReaderFor (hiding, true);

            if (reader == nullptr)
            {
                if (deleteStreamIfOpeningFails)
                    delete sourceStream;

                return nullptr;
            }

            hiding->headerRead();
            return reader;
        }

        // A memory-mapped reader would read the header through a stream of its own.
        juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (const juce::File&) override        { return nullptr; }
        juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream* in) override
        {
            delete in;
            return nullptr;
        }
    };
}

namespace sampleformats
{
    void registerSampleFormats (juce::AudioFormatManager& formats)
    {
        // The framework's basic formats in its order, WAV replaced and still the default.
        formats.registerFormat (new WavFormatWithoutXml(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);

       #if JUCE_USE_FLAC
        formats.registerFormat (new juce::FlacAudioFormat(), false);
       #endif

       #if JUCE_USE_OGGVORBIS
        formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
       #endif

       #if JUCE_USE_MP3AUDIOFORMAT
        formats.registerFormat (new juce::MP3AudioFormat(), false);
       #endif
    }
}

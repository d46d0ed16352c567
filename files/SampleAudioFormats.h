#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/*  The audio formats every sample reader of the instrument uses: the
    framework's basic formats, with a WAV reader that never parses XML.

    The framework's WAV reader parses the text of "axml" and "iXML" chunks with
    its XML parser while it reads the header, and that parser loops for good on
    a processing instruction followed by text and recurses once per nested
    element. Nothing the instrument reads comes from those chunks (a sample's
    mapping comes from SampleFileMetadata), so the WAV reader here keeps them
    from the framework's reader: while the header is read, their chunk ids read
    as "JUNK", which it skips. The audio data is read unchanged.
*/
namespace sampleformats
{
    /** Registers WAV (the default format), AIFF, FLAC and Ogg Vorbis, as the
        framework's registerBasicFormats would, with the WAV reader above. */
    void registerSampleFormats (juce::AudioFormatManager& formats);
}

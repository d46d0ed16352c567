#pragma once

#include "files/export/ExportFileNames.h"

class Zone;
class Program;

/*  A zone's sample as a WAV file that other samplers, and our own import, read
    with its mapping: "smpl" (root key, sample period, the loop), "inst" (root
    key, fine tune, gain, key and velocity range) and "cue " (one cue point per
    slice, in order). Loop ends are stored as the zone keeps them, which is what
    our import reads back.

    Files are written beside their target and moved over it only when complete,
    so a failed export never leaves a damaged file or loses an older one. Reads
    the zone only; no window, no processor.
*/

/** The sample formats a WAV export can write. */
enum class WavSampleFormat
{
    int16,
    int24,
    float32
};

/** The bits per sample of a format (32 for float). */
int bitsPerSampleOf (WavSampleFormat) noexcept;

/** The metadata values (under the names the framework's WAV writer and our
    import use) that describe the zone's mapping, loop and slices. */
juce::StringPairArray zoneWavMetadata (const Zone& zone);

/** Writes the zone's sample and mapping to the file. Returns an error text,
    empty on success: "Zone has no sample data", "Cannot write sample file "
    + the file's path. */
juce::String writeZoneWavFile (const Zone& zone, const juce::File& file, WavSampleFormat format);

/** Every zone of the program that holds sample data into the folder (created
    when missing), one file per zone, named after the zone: whole, cleaned,
    unique within the export and the folder (a file already there is never
    replaced, but for the one the destination names), ".wav". Zones without data are skipped. written gets the
    files in zone order (may be null). Stops at the first failure and returns
    its error text; "Cannot create folder " + path when the folder cannot be
    made, "No zone with sample data to export" when there is nothing to write. */
juce::String exportZonesAsWav (const Program& program, const exportnames::Destination& destination, WavSampleFormat format,
                               juce::Array<juce::File>* written = nullptr);

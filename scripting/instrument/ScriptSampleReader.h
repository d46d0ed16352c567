#pragma once

/*  How the script loaders put audio into a zone: through the processor's own
    sample readers, so imported zones get the same decoding, channel limit,
    rate clamp and metadata as samples the user loads. Each returns "" or the
    reader's error text and leaves the zone as it was on failure.
*/

#include <juce_core/juce_core.h>

#include <memory>

class Zorna;
class Zone;

namespace scripting::instrument
{

/** Frames first..last of the file (both inclusive, a negative last is the file's last). */
juce::String readSampleFile (Zorna*, Zone&, const juce::File&, int first, int last);

/** The same from audio data whose format the bytes themselves tell. */
juce::String readSampleData (Zorna*, Zone&, std::unique_ptr<juce::InputStream>, int first, int last);

} // namespace scripting::instrument

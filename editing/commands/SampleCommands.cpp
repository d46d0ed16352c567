// The sample commands of the processor: the sample readers on the processor's
// audio formats.

#include "engine/processor/Zorna.h"
#include "files/SampleFileImport.h"

juce::String Zorna::loadSampleFile (Zone& zone, const juce::String& path, int first, int last, bool readMetadata)
{
    return sampleimport::loadSampleFile (zone, path, first, last, readMetadata, formatManager);
}

juce::String Zorna::readSampleStream (Zone& zone, std::unique_ptr<juce::InputStream> stream, int first, int last,
                                      bool readMetadata, const juce::String& name)
{
    return sampleimport::readSampleStream (zone, std::move (stream), first, last, readMetadata, name, formatManager);
}

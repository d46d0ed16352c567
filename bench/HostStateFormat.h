#pragma once

// A plug-in's own state wrapped the way a JUCE host stores it for each format, so
// that a state made in process can be handed to the test host's --load-state:
//  - VST3: the component state, base64 in a "VST3PluginState" XML element, in the
//    framework's binary XML wrapper (the edit controller keeps no state of its own);
//  - VST2: an "FBCh" chunk bank (big-endian header, then the chunk).

#include <juce_audio_processors/juce_audio_processors.h>

namespace hoststate
{
    inline juce::MemoryBlock wrapForVst3 (const juce::MemoryBlock& pluginState)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (state, result);
        return result;
    }

    inline juce::MemoryBlock wrapForVst2 (const juce::MemoryBlock& pluginState, juce::int32 uniqueId,
                                          juce::int32 version, int numPrograms)
    {
        juce::MemoryOutputStream out;
        auto writeBigEndian = [&out] (juce::int32 v) { out.writeIntBigEndian ((int) v); };
        auto magic = [] (const char* m) { return (juce::int32) juce::ByteOrder::bigEndianInt (m); };

        constexpr int headerAfterSize = 5 * 4 + 128 + 4;   // fxMagic .. chunkSize

        writeBigEndian (magic ("CcnK"));
        writeBigEndian ((juce::int32) (headerAfterSize + (int) pluginState.getSize()));
        writeBigEndian (magic ("FBCh"));
        writeBigEndian (1);
        writeBigEndian (uniqueId);
        writeBigEndian (version);
        writeBigEndian (numPrograms);
        out.writeRepeatedByte (0, 128);
        writeBigEndian ((juce::int32) pluginState.getSize());
        out.write (pluginState.getData(), pluginState.getSize());
        return out.getMemoryBlock();
    }
}

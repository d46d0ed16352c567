#pragma once

// A plug-in's own state wrapped the way a JUCE host stores it for each format, so
// that a state made in process can be handed to the test host's --load-state, and
// taken out again from what the test host's --save-state wrote:
//  - VST3: the component state, base64 in a "VST3PluginState" XML element, in the
//    framework's binary XML wrapper (the edit controller keeps no state of its own);
//  - VST2: an "FBCh" chunk bank (big-endian header, then the chunk), or an "FPCh"
//    chunk program, whose header holds a 28-byte name where a bank's holds 128
//    reserved bytes.

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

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

    /** The plug-in's state inside what a host saved; nothing when it is not there
        whole. A VST3 state keeps the wrapper's own trailer after the plug-in's
        data: our reader does not mind it. */
    inline std::optional<juce::MemoryBlock> unwrap (const juce::MemoryBlock& saved, bool vst2, bool programOnly = false)
    {
        if (vst2)
        {
            const size_t header = 4 * 7 + (programOnly ? 28 : 128);   // up to the chunk size field
            const auto* bytes = static_cast<const char*> (saved.getData());

            if (saved.getSize() < header + 4)
                return std::nullopt;

            const auto size = (size_t) juce::ByteOrder::bigEndianInt (bytes + header);

            if (size > saved.getSize() - header - 4)
                return std::nullopt;

            return juce::MemoryBlock (bytes + header + 4, size);
        }

        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        const auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock state;

        if (component == nullptr || ! state.fromBase64Encoding (component->getAllSubText()))
            return std::nullopt;

        return state;
    }
}

#pragma once

/*  The hosted instrument and effect as a host state keeps them, so that a project
    that played through them reopens with them.

    A host state is a bank archive; the setup goes into entries of its own beside
    "bank.xml", which a reader of the bank ignores: "hosted.xml" names each slot's
    plug-in file and the plug-in's own description, and "hosted_instrument.state"
    and "hosted_effect.state" hold what the plug-ins' getStateInformation gave.
    A state without "hosted.xml" was written before the setup was kept, and
    leaves the slots as they are.
*/

#include <juce_audio_processors/juce_audio_processors.h>

class ArchiveWriter;
class SamplerHost;
class ZipArchiveReader;

struct HostedSetup
{
    struct Slot
    {
        bool hasPlugin = false;
        juce::String path;
        juce::PluginDescription description;
        juce::MemoryBlock state;
    };

    /** False for a state written before the setup was kept. */
    bool present = false;
    Slot instrument, effect;

    /** The most bytes one plug-in's state may take in a host state. */
    static constexpr juce::int64 maxStateBytes = (juce::int64) 256 << 20;

    /** What the slots keep for a state: their plug-ins' files, descriptions and
        states as the message thread last read them, or what a restored state held
        for a plug-in that is missing. Any thread; waits for no other. */
    static HostedSetup capture (const SamplerHost&);

    /** Adds the setup's entries to a host state's archive. */
    void writeTo (ArchiveWriter&) const;

    /** The setup of a host state's archive; not present when the archive has no
        setup or when what it holds cannot be read (which the error says). */
    static HostedSetup readFrom (ZipArchiveReader&, juce::String& error);
};

// The VST2 interface between our code and other programs' plug-ins and hosts,
// checked against the interface as they lay it out (support/fixtureplugins/
// Vst2Layout.h, written apart from our interface headers): a probe plug-in hosted
// in the processor reports the time information and events it was given, and the
// built VST2 plug-in is driven by a host of the tests with that layout.

#include <catch2/catch.hpp>

#include "processor/Zorna.h"
#include "support/ChildProcessCase.h"
#include "support/HostedPluginFixtures.h"
#include "support/TestHost.h"
#include "support/fixtureplugins/Vst2Layout.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace vst2layout
{
    constexpr double probeRate = 44100.0;
    constexpr int probeBlock = 512;

    struct FixedPlayHead final : public juce::AudioPlayHead
    {
        PositionInfo info;
        juce::Optional<PositionInfo> getPosition() const override { return info; }
    };

    juce::File probeFile()
    {
        return hostedfixtures::probePlugin();
    }
}

TEST_CASE ("A hosted VST2 plug-in finds the host's tempo, position, transport, SMPTE time and MIDI where the interface puts them", "[host]")
{
    using namespace vst2layout;

    auto processor = std::make_unique<Zorna>();
    processor->setRateAndBufferSizeDetails (probeRate, probeBlock);
    processor->prepareToPlay (probeRate, probeBlock);
    auto& host = processor->getSamplerHost();

    juce::String error;
    REQUIRE (host.loadHostedPlugin (host.instrumentSlot, error, probeFile()) == "");
    REQUIRE (error == "");

    // The hosting loaded this very file: the same library, so the same report.
    juce::DynamicLibrary probe;
    REQUIRE (probe.open (probeFile().getFullPathName()));
    const auto report = (ZvProbeReportFunction) probe.getFunction ("ZornaProbeReport");
    REQUIRE (report != nullptr);
    report (1);

    FixedPlayHead playHead;
    auto& info = playHead.info;
    info.setTimeInSamples (441000);
    info.setTimeInSeconds (10.0);
    info.setBpm (133.5);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    info.setPpqPosition (22.25);
    info.setPpqPositionOfLastBarStart (21.0);
    info.setIsPlaying (true);
    info.setIsRecording (true);
    info.setIsLooping (true);
    info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 16.0, 24.0 });
    info.setFrameRate (juce::AudioPlayHead::FrameRate().withBaseRate (25));
    processor->setPlayHead (&playHead);

    const std::array<juce::uint8, 10> sysex { 0xf0, 0x7d, 1, 2, 3, 4, 5, 6, 7, 0xf7 };
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 100), 100);
    midi.addEvent (sysex.data(), (int) sysex.size(), 200);
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), probeBlock);
    buffer.clear();
    processor->processBlock (buffer, midi);
    processor->setPlayHead (nullptr);

    const auto& seen = *report (0);
    REQUIRE (seen.blocks == 1);
    REQUIRE (seen.timeInfoBlocks == 1);

    SECTION ("time information")
    {
        const auto& t = seen.time;
        CHECK (t.samplePos == 441000.0);
        CHECK (t.sampleRate == probeRate);
        CHECK (t.tempo == 133.5);
        CHECK (t.ppqPos == 22.25);
        CHECK (t.barStartPos == 21.0);
        CHECK (t.cycleStartPos == 16.0);
        CHECK (t.cycleEndPos == 24.0);
        CHECK (t.timeSigNumerator == 7);
        CHECK (t.timeSigDenominator == 8);

        for (const int flag : { (int) zvTransportPlaying, (int) zvTransportRecording, (int) zvTransportCycleActive,
                                (int) zvPpqPosValid, (int) zvTempoValid, (int) zvBarsValid, (int) zvCyclePosValid,
                                (int) zvTimeSigValid, (int) zvSmpteValid })
        {
            INFO ("flag " << flag);
            CHECK ((t.flags & flag) != 0);
        }

        // 25 frames per second; the offset in 80ths of a frame: 10 s x 25 x 80.
        CHECK (t.smpteFrameRate == zvSmpte25fps);
        CHECK (t.smpteOffset == 20000);
    }

    SECTION ("events")
    {
        REQUIRE (seen.numEvents == 2);

        const auto& note = seen.events[0];
        CHECK (note.type == zvMidiType);
        CHECK (note.byteSize == (int) sizeof (ZvMidiEvent));
        CHECK (note.deltaFrames == 100);
        CHECK ((int) note.midiData[0] == 0x91);
        CHECK ((int) note.midiData[1] == 64);
        CHECK ((int) note.midiData[2] == 100);
        CHECK (note.noteLength == 0);
        CHECK (note.noteOffset == 0);
        CHECK (note.detune == 0);
        CHECK (note.noteOffVelocity == 0);

        const auto& dump = seen.events[1];
        CHECK (dump.type == zvSysexType);
        CHECK (dump.byteSize == (int) sizeof (ZvSysexEvent));
        CHECK (dump.deltaFrames == 200);
        REQUIRE (dump.dumpBytes == (int) sysex.size());
        CHECK (std::memcmp (dump.sysex, sysex.data(), sysex.size()) == 0);
    }
}

namespace vst2layout
{
    /** A host of the tests, laid out as VST2 hosts are: hands out time information
        of exactly the interface's 88 bytes, on the heap, so that a read past it
        is caught by the address checker. */
    struct LayoutHost
    {
        static inline ZvTimeInfo* time = nullptr;

        static intptr_t callback (ZvEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
        {
            switch (opcode)
            {
                case zvMasterVersion:       return 2400;
                case zvMasterGetTime:       return (intptr_t) time;
                case zvMasterGetSampleRate: return (intptr_t) probeRate;
                case zvMasterGetBlockSize:  return probeBlock;
                default:                    return 0;
            }
        }
    };
}

TEST_CASE ("The VST2 plug-in reads a host's time information and events where the interface puts them and nothing past them", "[host][plugin]")
{
    using namespace vst2layout;

    // A process of its own: the plug-in brings its own framework and message thread.
    if (childcase::ranInChild())
        return;

    auto time = std::make_unique<ZvTimeInfo>();
    *time = {};
    time->samplePos = 0.0;
    time->sampleRate = probeRate;
    time->tempo = 90.0;
    time->ppqPos = 0.0;
    time->timeSigNumerator = 3;
    time->timeSigDenominator = 4;
    time->smpteFrameRate = zvSmpte30fps;
    time->flags = zvTransportPlaying | zvPpqPosValid | zvTempoValid | zvBarsValid | zvTimeSigValid | zvSmpteValid;
    LayoutHost::time = time.get();

    juce::DynamicLibrary library;
    REQUIRE (library.open (TestHost::getVst2File().getFullPathName()));
    const auto entry = (ZvEffect* (*) (ZvDispatcher)) library.getFunction ("VSTPluginMain");
    REQUIRE (entry != nullptr);
    ZvEffect* effect = entry (LayoutHost::callback);
    REQUIRE (effect != nullptr);

    // What a host reads of the plug-in's record.
    CHECK (effect->magic == zvMagic);
    CHECK (effect->numOutputs == TestHost::pluginOutputChannels);
    CHECK ((effect->flags & zvFlagIsSynth) != 0);
    CHECK ((effect->flags & zvFlagCanReplacing) != 0);
    CHECK (effect->uniqueID == (('Z' << 24) | ('R' << 16) | ('N' << 8) | '1'));
    REQUIRE (effect->processReplacing != nullptr);

    effect->dispatcher (effect, zvEffOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, zvEffSetSampleRate, 0, 0, nullptr, (float) probeRate);
    effect->dispatcher (effect, zvEffSetBlockSize, 0, probeBlock, nullptr, 0.0f);
    effect->dispatcher (effect, zvEffMainsChanged, 0, 1, nullptr, 0.0f);

    std::vector<std::vector<float>> inputChannels ((size_t) effect->numInputs, std::vector<float> (probeBlock, 0.0f));
    std::vector<std::vector<float>> channels ((size_t) effect->numOutputs, std::vector<float> (probeBlock, 1.0f));
    std::vector<float*> inputs, outputs;

    for (auto& c : inputChannels)
        inputs.push_back (c.data());

    for (auto& c : channels)
        outputs.push_back (c.data());

    // Events as hosts lay them out: the note, then a dump whose byte count is
    // followed by padding that is not zero on x86-64.
    ZvMidiEvent note {};
    note.type = zvMidiType;
    note.byteSize = (int32_t) sizeof (ZvMidiEvent);
    note.deltaFrames = 10;
    note.midiData[0] = 0x90;
    note.midiData[1] = 60;
    note.midiData[2] = 100;

    std::array<unsigned char, 6> dumpBytes { 0xf0, 0x7d, 1, 2, 3, 0xf7 };
    std::array<unsigned char, sizeof (ZvSysexEvent)> dumpRecord;
    dumpRecord.fill (0xee);
    auto* dump = reinterpret_cast<ZvSysexEvent*> (dumpRecord.data());
    dump->type = zvSysexType;
    dump->byteSize = (int32_t) sizeof (ZvSysexEvent);
    dump->deltaFrames = 20;
    dump->flags = 0;
    dump->dumpBytes = (int32_t) dumpBytes.size();
    dump->reserved1 = 0;
    dump->sysexDump = dumpBytes.data();
    dump->reserved2 = 0;

    ZvEvents events {};
    events.numEvents = 2;
    events.events[0] = &note;
    events.events[1] = dump;

    for (int b = 0; b < 8; ++b)
    {
        if (b == 0)
            effect->dispatcher (effect, zvEffProcessEvents, 0, 0, &events, 0.0f);

        effect->processReplacing (effect, inputs.data(), outputs.data(), probeBlock);
        time->samplePos += probeBlock;
        time->ppqPos += probeBlock / probeRate * time->tempo / 60.0;
    }

    for (const auto& c : channels)
        for (const float s : c)
            REQUIRE (std::isfinite (s));

    effect->dispatcher (effect, zvEffMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, zvEffClose, 0, 0, nullptr, 0.0f);
}

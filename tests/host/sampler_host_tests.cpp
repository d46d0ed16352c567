// The plug-in host inside the processor: loading plug-in files into the two
// slots with every refusal, the hosted plug-ins in the render (channel mapping,
// the effect after the instrument, MIDI, busy slot locks, long blocks), and a
// swap while the audio thread plays. Everything loads the real fixture plug-ins
// built with the tests, in both formats, through the processor's own host.

#include <catch2/catch.hpp>

#include "processor/Zorna.h"
#include "support/AllocationCounter.h"
#include "support/BackgroundWorkFixture.h"
#include "support/HostedPluginFixtures.h"
#include "support/LogCapture.h"

#include <atomic>
#include <cmath>
#include <thread>

using hostedfixtures::Format;

namespace
{
    constexpr double rate = 44100.0;
    constexpr int fixtureDelay = 64;

    struct Event
    {
        int sample;
        juce::MidiMessage message;
    };

    /** A prepared processor with all its output buses, and its host. */
    struct HostRig
    {
        std::unique_ptr<Zorna> processor = std::make_unique<Zorna>();

        explicit HostRig (int block = 512)
        {
            processor->setRateAndBufferSizeDetails (rate, block);
            processor->prepareToPlay (rate, block);
        }

        SamplerHost& host() const { return processor->getSamplerHost(); }

        juce::String load (SamplerHost::HostedPluginSlot& slot, const juce::File& file) const
        {
            juce::String error;
            REQUIRE (host().loadHostedPlugin (slot, error, file) == error);
            return error;
        }

        void loadInstrument (const juce::File& file) const  { REQUIRE (load (host().instrumentSlot, file) == ""); }
        void loadEffect (const juce::File& file) const      { REQUIRE (load (host().effectSlot, file) == ""); }

        /** A looped DC zone over every key, so that the processor's own output is known. */
        void addDcZone (float level = 0.5f) const
        {
            auto& zone = processor->getProgramRecord (0)->add_zone();
            REQUIRE (zone.allocate_samples (1, 4410, false));

            for (int i = 0; i < 4410; ++i)
                zone.get_channel_data (0)[i] = level;

            zone.sample_rate = (int) rate;
            zone.loop_mode = 1;
            zone.loop_start = 0;
            zone.loop_end = 4410;
        }

        /** total samples in blocks of blockLength, the events at their absolute samples. */
        juce::AudioBuffer<float> render (int total, const std::vector<Event>& events, int blockLength = 512,
                                         juce::MidiBuffer* lastMidi = nullptr) const
        {
            juce::AudioBuffer<float> out (processor->getTotalNumOutputChannels(), total);
            out.clear();

            for (int start = 0; start < total; start += blockLength)
            {
                const int n = juce::jmin (blockLength, total - start);
                juce::AudioBuffer<float> block (out.getNumChannels(), n);
                juce::MidiBuffer midi;

                for (const auto& e : events)
                    if (e.sample >= start && e.sample < start + n)
                        midi.addEvent (e.message, e.sample - start);

                processor->processBlock (block, midi);

                for (int ch = 0; ch < out.getNumChannels(); ++ch)
                    out.copyFrom (ch, start, block, ch, 0, n);

                if (lastMidi != nullptr)
                    *lastMidi = midi;
            }

            return out;
        }
    };

    /** The fixture instrument's sine for note 69 started at sample 0: 440 Hz at level. */
    float sineAt (int k, float level, double sampleRate = rate)
    {
        return k < 0 ? 0.0f : level * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 / sampleRate * k);
    }

    /** The largest difference between a channel from start on and the expected values. */
    float worstDifference (const juce::AudioBuffer<float>& out, int channel, int start,
                           const std::function<float (int)>& expected)
    {
        float worst = 0.0f;

        for (int i = start; i < out.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (out.getSample (channel, i) - expected (i)));

        return worst;
    }

    const std::vector<Event> noteAt100 { { 100, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) } };

    juce::String formatName (Format f) { return f == Format::vst3 ? "VST3" : "VST2"; }
}

//==============================================================================
TEST_CASE ("Loading refuses what does not fit a slot and keeps the plug-ins that were there", "[host]")
{
    HostRig rig;
    auto& host = rig.host();
    rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSine", Format::vst2));
    rig.loadEffect (hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst2));

    const juce::TemporaryFile text (".txt");
    REQUIRE (text.getFile().replaceWithText ("not a plug-in"));

    // A folder that holds a plug-in is not searched for it.
    const juce::TemporaryFile folder;
    REQUIRE (folder.getFile().createDirectory());
    REQUIRE (hostedfixtures::plugin ("ZornaTestSineMono", Format::vst2)
                 .copyFileTo (folder.getFile().getChildFile ("ZornaTestSineMono.so")));

    struct Case
    {
        const char* what;
        juce::File file;
        bool intoInstrumentSlot;
        juce::String error;
    };

    const Case cases[] = {
        { "a text file", text.getFile(), true, "Selected plugin is invalid" },
        { "a text file as effect", text.getFile(), false, "Selected plugin is invalid" },
        { "a missing file", text.getFile().getSiblingFile ("missing.so"), true, "Selected plugin is invalid" },
        { "a folder holding a plug-in", folder.getFile(), true, "Selected plugin is invalid" },
        { "an effect without MIDI", hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst3), true, "Plugin does not accept midi in" },
        { "a MIDI effect", hostedfixtures::plugin ("ZornaTestMidiFx", Format::vst2), true, "Plugin is not a synth" },
        { "an instrument as effect", hostedfixtures::plugin ("ZornaTestSine", Format::vst3), false, "Plugin is not a effect" },
        { "no outputs as instrument", hostedfixtures::plugin ("ZornaTestNoOutputs", Format::vst2), true, "Plugin does not have audio outputs" },
        { "no outputs as effect", hostedfixtures::plugin ("ZornaTestNoOutputs", Format::vst2), false, "Plugin does not have audio outputs" },
        { "a VST2 that crashes", hostedfixtures::badPlugin ("ZornaTestCrash", Format::vst2), true, "Plugin crashed while loading (signal 11)" },
        { "a VST3 that crashes", hostedfixtures::badPlugin ("ZornaTestCrash", Format::vst3), false, "Plugin crashed while loading (signal 11)" },
        { "a VST2 that hangs", hostedfixtures::badPlugin ("ZornaTestHang", Format::vst2), false, "Plugin did not finish loading within 2 seconds" },
        { "a VST3 that hangs", hostedfixtures::badPlugin ("ZornaTestHang", Format::vst3), true, "Plugin did not finish loading within 2 seconds" },
    };

    for (const auto& c : cases)
    {
        INFO (c.what);
        REQUIRE ((c.file.exists() || c.error == "Selected plugin is invalid"));
        auto& slot = c.intoInstrumentSlot ? host.instrumentSlot : host.effectSlot;
        // Only the plug-ins that hang get a short limit: on a busy machine a good
        // plug-in may take seconds in the scanner.
        host.setScanTimeLimit (c.error.contains ("did not finish") ? 2000 : hostedfixtures::workingPluginScanLimitMs);
        CHECK (rig.load (slot, c.file) == c.error);

        // Both plug-ins are still there and still play: the instrument through the effect.
        CHECK (host.instrumentSlot.instance->getName() == "ZornaTestSine");
        CHECK (host.effectSlot.instance->getName() == "ZornaTestGainDelay");
        const auto out = rig.render (2048, noteAt100);
        CHECK (worstDifference (out, 0, 0, [] (int i) { return sineAt (i - 100 - fixtureDelay, 0.125f); }) < 1.0e-4f);
        rig.render (512, { { 0, juce::MidiMessage::allNotesOff (1) } });
    }
}

TEST_CASE ("Loaded plug-ins replace the ones in their slot, in either format", "[host]")
{
    for (const auto format : { Format::vst2, Format::vst3 })
    {
        INFO (formatName (format));
        HostRig rig;
        REQUIRE (getLogFile().getParentDirectory().createDirectory());
        LogCapture log;

        rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSineMono", Format::vst2));
        rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSine", format));
        rig.loadEffect (hostedfixtures::plugin ("ZornaTestGainDelay", format));

        CHECK (rig.host().instrumentSlot.instance->getName() == "ZornaTestSine");
        CHECK (rig.host().instrumentSlot.instance->getPluginDescription().pluginFormatName
               == (format == Format::vst3 ? "VST3" : "VST"));

        const auto lines = log.linesStartingWith ("Zorna> Host: ");
        const auto swap = lines.indexOf ("Zorna> Host: Releasing ZornaTestSineMono plugin...");
        REQUIRE (swap >= 0);
        CHECK (lines[swap + 1] == "Zorna> Host: Plugin ZornaTestSineMono released correctly...");
        CHECK (lines[swap + 2] == "Zorna> Host: Setting up plugin ZornaTestSine...");
        CHECK (lines[swap + 3] == "Zorna> Host: Plugin ZornaTestSine ready to be processed...");

        // The program list of the hosted instrument.
        rig.host().setInstrumentProgram (1);
        CHECK (rig.processor->getHostedInstrumentProgramName() == "Half");
        rig.host().setInstrumentProgram (3);
        rig.host().setInstrumentProgram (-1);
        CHECK (rig.processor->getHostedInstrumentProgramName() == "Half");
    }
}

TEST_CASE ("The scratch buffer holds 128 channels of one and a half blocks", "[host]")
{
    HostRig rig;
    rig.host().prepareHostedPlugins (44100.0, 512);
    CHECK (rig.host().getScratchBuffer().getNumChannels() == 128);
    CHECK (rig.host().getScratchBuffer().getNumSamples() == 768);
}

//==============================================================================
TEST_CASE ("A hosted instrument's channels are spread over every output channel", "[host]")
{
    struct Case
    {
        const char* name;
        Format format;
        int outputs;
    };

    for (const auto& c : { Case { "ZornaTestSine", Format::vst2, 2 }, Case { "ZornaTestSine", Format::vst3, 2 },
                           Case { "ZornaTestSineMono", Format::vst2, 1 }, Case { "ZornaTestSineTen", Format::vst2, 10 } })
    {
        INFO (c.name << " " << formatName (c.format));
        HostRig rig;
        rig.addDcZone();    // the processor's own sound is replaced, not mixed
        rig.loadInstrument (hostedfixtures::plugin (c.name, c.format));
        REQUIRE (rig.host().instrumentSlot.instance->getTotalNumOutputChannels() == c.outputs);

        const auto out = rig.render (2048, noteAt100);
        REQUIRE (out.getNumChannels() == 10);

        for (int ch = 0; ch < 10; ++ch)
        {
            INFO ("channel " << ch);
            const float level = 0.25f / (float) (ch % c.outputs + 1);
            CHECK (worstDifference (out, ch, 0, [level] (int i) { return sineAt (i - 100, level); }) < 1.0e-4f);
        }
    }
}

TEST_CASE ("The hosted effect works on the instrument's output, and alone changes nothing", "[host]")
{
    SECTION ("instrument and effect")
    {
        HostRig rig;
        rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSine", Format::vst3));
        rig.loadEffect (hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst3));
        const auto out = rig.render (2048, noteAt100);
        CHECK (worstDifference (out, 0, 0, [] (int i) { return sineAt (i - 100 - fixtureDelay, 0.125f); }) < 1.0e-4f);
        CHECK (worstDifference (out, 1, 0, [] (int i) { return sineAt (i - 100 - fixtureDelay, 0.0625f); }) < 1.0e-4f);
    }

    SECTION ("effect alone")
    {
        HostRig plain, withEffect;
        plain.addDcZone();
        withEffect.addDcZone();
        withEffect.loadEffect (hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst2));
        const auto expected = plain.render (2048, noteAt100);
        const auto out = withEffect.render (2048, noteAt100);
        REQUIRE (expected.getMagnitude (0, 0, 2048) > 0.1f);

        for (int ch = 0; ch < 10; ++ch)
            CHECK (worstDifference (out, ch, 0, [&] (int i) { return expected.getSample (ch, i); }) == 0.0f);
    }
}

TEST_CASE ("An effect gets the instrument's output on every input, and the outputs take the effect's channels", "[host]")
{
    // The widening fixture gives channel c of its input times 0.5 / (c + 1); the
    // fixture instruments' channel c carries their sine divided by c + 1.
    struct Case { const char* instrument; float left, right; };
    const Case cases[] = {
        { "ZornaTestSineMono", 0.125f, 0.0625f },    // the one channel on both inputs
        { "ZornaTestSine",     0.125f, 0.03125f },
        { "ZornaTestSineTen",  0.125f, 0.03125f },   // two of ten outputs reach a stereo effect
    };

    for (const auto& c : cases)
    {
        INFO (c.instrument);
        HostRig rig;
        rig.loadInstrument (hostedfixtures::plugin (c.instrument, Format::vst2));
        rig.loadEffect (hostedfixtures::plugin ("ZornaTestWiden", Format::vst2));
        const auto out = rig.render (2048, noteAt100);

        for (int ch = 0; ch < 10; ++ch)
        {
            INFO ("channel " << ch);
            const float level = ch % 2 == 0 ? c.left : c.right;
            CHECK (worstDifference (out, ch, 0, [level] (int i) { return sineAt (i - 100, level); }) < 1.0e-4f);
        }
    }
}

TEST_CASE ("Debian's mono instrument through a stereo reverb keeps the reverb's two sides", "[host][debian]")
{
    const auto kars = hostedfixtures::debianPlugin ("Kars-vst.so");

    if (! kars.existsAsFile())
    {
        WARN ("dpf-plugins-vst is not installed: nothing to host");
        return;
    }

    const std::vector<Event> note { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) },
                                    { 11025, juce::MidiMessage::noteOff (1, 60) } };

    for (const auto* effect : { "MVerb-vst.so", "DragonflyHallReverb-vst.so", "DragonflyRoomReverb-vst.so" })
    {
        const auto file = hostedfixtures::debianPlugin (effect);

        if (! file.existsAsFile())
        {
            WARN (effect << " is not installed");
            continue;
        }

        INFO (effect);
        HostRig rig;
        rig.loadInstrument (kars);
        rig.loadEffect (file);
        REQUIRE (rig.host().instrumentSlot.instance->getTotalNumOutputChannels() == 1);
        const auto out = rig.render (44100, note);

        double difference = 0.0, level = 0.0;

        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            difference += std::pow (out.getSample (0, i) - out.getSample (1, i), 2.0);
            level += std::pow (out.getSample (0, i), 2.0);
        }

        CHECK (level > 1.0e-3);
        CHECK (difference > level * 1.0e-3);
    }
}

TEST_CASE ("Samples from a hosted plug-in that are not numbers are played as silence, and logged once per load", "[host]")
{
    HostRig rig;
    LogCapture log;
    rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSineSampling", Format::vst2));
    rig.host().setInstrumentProgram (6);   // not a number for notes from 96 on
    rig.loadEffect (hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst2));

    // The first block of a failing note: the log line is handed over without allocating.
    juce::AudioBuffer<float> first (10, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 100, (juce::uint8) 127), 0);
    size_t allocations = 0;

    {
        const allocationcounter::Scope counter;
        rig.processor->processBlock (first, midi);
        allocations = counter.getCount();
    }

    CHECK (allocations == 0);

    // It goes on, a clean note follows, then the failing one again: the effect is
    // never given a number it would carry on with.
    const std::vector<Event> events { { 20480, juce::MidiMessage::noteOff (1, 100) },
                                      { 20480, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) },
                                      { 40960, juce::MidiMessage::noteOff (1, 69) },
                                      { 40960, juce::MidiMessage::noteOn (1, 100, (juce::uint8) 127) } };
    const auto out = rig.render (204800, events);
    int nonFinite = 0;

    for (int ch = 0; ch < 10; ++ch)
    {
        for (int i = 0; i < out.getNumSamples(); ++i)
            nonFinite += std::isfinite (out.getSample (ch, i)) ? 0 : 1;

        for (int i = 0; i < first.getNumSamples(); ++i)
            nonFinite += std::isfinite (first.getSample (ch, i)) ? 0 : 1;
    }

    CHECK (nonFinite == 0);
    CHECK (out.getMagnitude (0, 0, 20480) == 0.0f);
    CHECK (out.getMagnitude (0, 20480 + 128, 20480) > 0.05f);   // the clean note comes through the effect
    CHECK (out.getMagnitude (0, 40960 + 128, 204800 - 40960 - 128) == 0.0f);

    const auto lines = log.linesStartingWith ("Zorna> Host: Plugin ZornaTestSineSampling gave invalid samples");
    CHECK (lines == juce::StringArray { "Zorna> Host: Plugin ZornaTestSineSampling gave invalid samples (not a number or infinite), played as silence..." });

    // A new load says it again.
    rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSineSampling", Format::vst2));
    rig.host().setInstrumentProgram (6);
    rig.render (4096, { { 0, juce::MidiMessage::noteOn (1, 100, (juce::uint8) 127) } });
    CHECK (log.linesStartingWith ("Zorna> Host: Plugin ZornaTestSineSampling gave invalid samples").size() == 2);
}

TEST_CASE ("Hosted plug-ins get the block's MIDI, and MIDI thru passes it on", "[host]")
{
    HostRig rig;
    rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSine", Format::vst2));

    SECTION ("the effect gets the block's notes, not what the instrument sent")
    {
        rig.loadEffect (hostedfixtures::plugin ("ZornaTestMidiFx", Format::vst2));
        const auto out = rig.render (2048, noteAt100);
        CHECK (worstDifference (out, 0, 0, [] (int i) { return sineAt (i - 100, 0.25f) + (i >= 100 ? 0.125f : 0.0f); }) < 1.0e-4f);
    }

    SECTION ("MIDI thru")
    {
        rig.processor->setMidiThru (true);
        juce::MidiBuffer midi;
        rig.render (512, noteAt100, 512, &midi);
        REQUIRE (midi.getNumEvents() == 1);
        CHECK ((*midi.begin()).getMessage().isNoteOn());
        CHECK ((*midi.begin()).samplePosition == 100);
    }
}

TEST_CASE ("A busy slot lock passes the processor's output, or the instrument's without the effect", "[host]")
{
    HostRig rig;
    rig.addDcZone();
    rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSine", Format::vst2));
    rig.loadEffect (hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst2));

    HostRig plain;
    plain.addDcZone();
    const auto own = plain.render (1024, noteAt100);

    const bool busyInstrument = GENERATE (true, false);
    auto& slot = busyInstrument ? rig.host().instrumentSlot : rig.host().effectSlot;
    std::atomic<bool> held { false }, done { false };

    std::thread holder ([&]
    {
        const juce::ScopedLock sl (slot.lock);
        held = true;

        while (! done)
            juce::Thread::sleep (1);
    });

    while (! held)
        juce::Thread::sleep (1);

    const auto out = rig.render (1024, noteAt100);
    done = true;
    holder.join();

    if (busyInstrument)
        CHECK (worstDifference (out, 0, 0, [&] (int i) { return own.getSample (0, i); }) == 0.0f);
    else
        CHECK (worstDifference (out, 0, 0, [] (int i) { return sineAt (i - 100, 0.25f); }) < 1.0e-4f);
}

TEST_CASE ("Blocks longer than prepared reach the plug-ins in pieces, without allocating", "[host]")
{
    HostRig rig (64);
    rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSine", Format::vst3));
    rig.loadEffect (hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst2));

    // One host block of 1000 samples, its note in the middle of a later piece.
    const std::vector<Event> events { { 300, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) } };
    const auto out = rig.render (1000, events, 1000);
    CHECK (worstDifference (out, 0, 0, [] (int i) { return sineAt (i - 300 - fixtureDelay, 0.125f); }) < 1.0e-4f);

    juce::AudioBuffer<float> block (10, 1000);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, 69), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 700);
    size_t allocations = 0;

    {
        const allocationcounter::Scope counter;
        rig.processor->processBlock (block, midi);
        allocations = counter.getCount();
    }

    CHECK (allocations == 0);
}

TEST_CASE ("Plug-ins swapped while the audio thread plays", "[host]")
{
    HostRig rig;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (10, 512);
        juce::MidiBuffer midi;

        while (! stop)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + blocks % 12, (juce::uint8) 100), 5);
            rig.processor->processBlock (block, midi);
            ++blocks;
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSineMono", Format::vst2));
        rig.loadEffect (hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst3));
        rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSine", Format::vst3));
        rig.host().releaseHostedPlugin (rig.host().effectSlot);
    }

    const int before = blocks;

    while (blocks < before + 10)
        juce::Thread::sleep (1);

    stop = true;
    audio.join();

    rig.render (512, { { 0, juce::MidiMessage::allNotesOff (1) } });
    const auto out = rig.render (2048, noteAt100);
    CHECK (rig.host().effectSlot.instance == nullptr);
    CHECK (worstDifference (out, 1, 0, [] (int i) { return sineAt (i - 100, 0.125f); }) < 1.0e-4f);
}

//==============================================================================
TEST_CASE ("Debian's plug-ins are hosted where installed", "[host][debian]")
{
    const auto kars = hostedfixtures::debianPlugin ("Kars-vst.so");
    const auto mverb = hostedfixtures::debianPlugin ("MVerb-vst.so");
    const auto dragonfly = hostedfixtures::debianPlugin ("DragonflyRoomReverb-vst.so");

    if (! kars.existsAsFile() || ! mverb.existsAsFile())
    {
        WARN ("dpf-plugins-vst is not installed: nothing to host");
        return;
    }

    const std::vector<Event> note { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) },
                                    { 11025, juce::MidiMessage::noteOff (1, 60) } };

    HostRig dry;
    dry.loadInstrument (kars);
    CHECK (dry.load (dry.host().effectSlot, kars) == "Plugin is not a effect");
    CHECK (dry.load (dry.host().instrumentSlot, mverb) == "Plugin does not accept midi in");
    const auto karsOut = dry.render (44100, note);

    // A mono instrument: every output channel carries its one channel.
    CHECK (karsOut.getMagnitude (0, 0, 11025) > 0.05f);

    for (int ch = 1; ch < 10; ++ch)
        CHECK (worstDifference (karsOut, ch, 0, [&] (int i) { return karsOut.getSample (0, i); }) == 0.0f);

    HostRig wet;
    wet.loadInstrument (kars);
    wet.loadEffect (mverb);
    const auto reverbOut = wet.render (44100, note);
    const auto tail = [] (const juce::AudioBuffer<float>& b) { return b.getRMSLevel (0, 13000, 30000); };
    CHECK (tail (reverbOut) > tail (karsOut) * 2.0f);

    if (dragonfly.existsAsFile())
        wet.loadEffect (dragonfly);
    else
        WARN ("dragonfly-reverb-vst is not installed");
}

TEST_CASE ("A prepare off the message thread prepares a hosted VST2 there, and a hosted VST3 plays on or waits for the message thread", "[host]")
{
    const auto waitForMessageThread = [] (const std::function<bool()>& done)
    {
        for (int i = 0; i < 3000 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    };

    const auto onAnotherThread = [] (const std::function<void()>& call)
    {
        std::thread other (call);
        other.join();
    };

    const auto playsTheSine = [] (HostRig& rig, int blockLength)
    {
        rig.render (blockLength, { { 0, juce::MidiMessage::allNotesOff (1) } }, blockLength);
        const auto out = rig.render (2048, noteAt100, blockLength);
        return worstDifference (out, 0, 0, [] (int i) { return sineAt (i - 100, 0.25f); }) < 1.0e-4f;
    };

    SECTION ("VST2: kept prepared through a release, prepared on the thread that asks at new settings, ready for the next block")
    {
        HostRig rig;
        rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSine", Format::vst2));
        auto& slot = rig.host().instrumentSlot;

        // An activation at the same settings may follow at once: the message
        // thread releases it only once the host has left it released.
        onAnotherThread ([&] { rig.processor->releaseResources(); });
        CHECK (slot.prepared);

        onAnotherThread ([&] { rig.processor->prepareToPlay (48000.0, 256); });
        CHECK (slot.prepared);
        CHECK (slot.preparedBlockSize == 256);
        CHECK (slot.instance->getSampleRate() == 48000.0);

        onAnotherThread ([&] { rig.processor->prepareToPlay (rate, 256); });
        CHECK (playsTheSine (rig, 256));
    }

    SECTION ("VST3: a new block size alone plays on in pieces of the one it was prepared for")
    {
        HostRig rig;
        rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSine", Format::vst3));
        auto& slot = rig.host().instrumentSlot;

        onAnotherThread ([&] { rig.processor->releaseResources(); rig.processor->prepareToPlay (rate, 1024); });
        CHECK (slot.prepared);
        CHECK (slot.preparedBlockSize == 512);
        CHECK (playsTheSine (rig, 1024));

        // Nor does the message thread prepare it anew, which would cut a render's
        // notes: it keeps playing in pieces.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        CHECK (slot.prepared);
        CHECK (slot.preparedBlockSize == 512);
        CHECK (playsTheSine (rig, 1024));
    }

    SECTION ("VST3: released by the message thread, it sits out a prepare until the message thread prepares it")
    {
        HostRig rig;
        rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSine", Format::vst3));
        auto& slot = rig.host().instrumentSlot;

        // Released from another thread: the instance keeps its resources until the
        // message thread releases them, once the host has left it released.
        onAnotherThread ([&] { rig.processor->releaseResources(); });
        CHECK (slot.prepared);
        waitForMessageThread ([&] { return ! slot.prepared; });
        CHECK_FALSE (slot.prepared);

        onAnotherThread ([&] { rig.processor->prepareToPlay (rate, 256); });

        // Until the message thread has prepared it, the instrument sits out.
        CHECK_FALSE (slot.prepared);
        CHECK (rig.render (512, noteAt100, 256).getMagnitude (0, 512) == 0.0f);

        waitForMessageThread ([&] { return slot.prepared; });
        REQUIRE (slot.prepared);
        CHECK (slot.preparedBlockSize == 256);
        CHECK (playsTheSine (rig, 256));
    }
}

TEST_CASE ("An offline render that begins before the message thread has prepared the hosted plug-ins waits for it and plays them from the first block", "[host]")
{
    // The host releases and prepares on a thread of its own and renders offline at
    // once; the message thread serves nothing until the render has begun (it says
    // in the log that it waits or, if it never does, its first block is done).
    struct Case
    {
        const char* name;
        juce::File instrument, effect;
        double bounceRate;
        bool releaseServedFirst;   // the message thread took up the release before the prepare came
        float level;
        int delay;
    };

    const Case cases[] = {
        { "a VST3 instrument at a new rate", hostedfixtures::plugin ("ZornaTestSine", Format::vst3), {},
          48000.0, false, 0.25f, 0 },
        { "a VST3 instrument released by the message thread, at the same rate", hostedfixtures::plugin ("ZornaTestSine", Format::vst3), {},
          rate, true, 0.25f, 0 },
        { "a VST2 instrument through a VST3 effect at a new rate", hostedfixtures::plugin ("ZornaTestSine", Format::vst2),
          hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst3), 96000.0, false, 0.125f, fixtureDelay },
    };

    constexpr int bounceBlock = 1024, blocks = 6, noteAt = 100;

    // Waits without turning the message loop; the limit only catches a render that never ends.
    const auto waitUntil = [] (const std::function<bool()>& done)
    {
        for (const auto start = juce::Time::getMillisecondCounter(); ! done() && juce::Time::getMillisecondCounter() - start < 60000;)
            juce::Thread::sleep (1);
    };

    for (const auto& c : cases)
    {
        INFO (c.name);
        HostRig rig;
        rig.loadInstrument (c.instrument);

        if (c.effect != juce::File())
            rig.loadEffect (c.effect);

        LogCapture log;
        auto& processor = *rig.processor;
        auto& slot = rig.host().instrumentSlot;
        juce::AudioBuffer<float> out (processor.getTotalNumOutputChannels(), bounceBlock * blocks);
        std::atomic<bool> released { false }, releaseServed { false }, firstBlockDone { false }, finished { false };

        std::thread bounce ([&]
        {
            processor.releaseResources();
            released = true;

            if (c.releaseServedFirst)
                waitUntil ([&] { return releaseServed.load(); });

            processor.setNonRealtime (true);
            processor.setRateAndBufferSizeDetails (c.bounceRate, bounceBlock);
            processor.prepareToPlay (c.bounceRate, bounceBlock);

            for (int b = 0; b < blocks; ++b)
            {
                juce::AudioBuffer<float> block (out.getNumChannels(), bounceBlock);
                juce::MidiBuffer midi;

                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), noteAt);

                processor.processBlock (block, midi);

                for (int ch = 0; ch < out.getNumChannels(); ++ch)
                    out.copyFrom (ch, b * bounceBlock, block, ch, 0, bounceBlock);

                firstBlockDone = true;
            }

            finished = true;
        });

        if (c.releaseServedFirst)
        {
            waitfor::messageLoopUntil ([&] { return released && ! slot.prepared; });
            releaseServed = true;
        }

        waitUntil ([&] { return firstBlockDone || log.text().contains ("Host: Offline render waits for the message thread"); });

        waitfor::messageLoopUntil ([&] { return finished.load(); });
        bounce.join();
        processor.setNonRealtime (false);

        CHECK (worstDifference (out, 0, 0, [&] (int i) { return sineAt (i - noteAt - c.delay, c.level, c.bounceRate); }) < 1.0e-4f);
        CHECK_FALSE (log.text().contains ("in time"));
    }
}

TEST_CASE ("The sampling estimate follows the instrument's outputs without taking its slot's lock", "[host][sampling]")
{
    HostRig rig;
    const HostSamplingOptions options;      // channels as the instrument has them
    const auto withoutInstrument = rig.host().estimateSamplingBytes (options);

    rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSineMono", Format::vst2));
    const auto mono = rig.host().estimateSamplingBytes (options);
    rig.loadInstrument (hostedfixtures::plugin ("ZornaTestSine", Format::vst2));
    const auto stereo = rig.host().estimateSamplingBytes (options);

    CHECK (mono == withoutInstrument);
    CHECK (stereo == 2 * mono);

    // The page asks on every change; the audio thread only tries the lock and
    // would drop the instrument's block if the page held it.
    if (allocationcounter::Scope::countsLocks())
    {
        const allocationcounter::Scope counter;
        const auto estimate = rig.host().estimateSampling (options);
        CHECK (counter.getLockCount() == 0);
        CHECK (estimate.valid);
    }

    rig.host().releaseHostedPlugin (rig.host().instrumentSlot);
    CHECK (rig.host().estimateSamplingBytes (options) == withoutInstrument);
}

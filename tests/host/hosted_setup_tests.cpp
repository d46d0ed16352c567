// The hosted instrument and effect kept in the host state: saved with their own
// states, restored into a new instance (in this process and through the built
// VST3 in the test host) so that the same notes sound the same; a restore off
// the message thread, a state naming a plug-in that is gone, and a state from
// before the setup was kept.

#include <catch2/catch.hpp>

#include "processor/Zorna.h"
#include "files/ArchiveWriter.h"
#include "files/ZipArchiveReader.h"
#include "support/HostedPluginFixtures.h"
#include "support/LogCapture.h"
#include "support/TestHost.h"
#include "bench/HostStateFormat.h"

#include <cmath>
#include <cstdlib>
#include <thread>

// A namespace of its own: the host tests are compiled as one batch.
namespace hostedsetuptests
{
using hostedfixtures::Format;

namespace
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;
    constexpr int renderLength = 44100;

    struct Rig
    {
        std::unique_ptr<Zorna> processor = std::make_unique<Zorna>();

        Rig()
        {
            processor->setRateAndBufferSizeDetails (rate, block);
            processor->prepareToPlay (rate, block);
        }

        SamplerHost& host() const { return processor->getSamplerHost(); }

        void load (SamplerHost::HostedPluginSlot& slot, const juce::File& file) const
        {
            juce::String error;
            host().loadHostedPlugin (slot, error, file);
            REQUIRE (error == "");
        }

        /** Two notes, the second while the first still sounds, in blocks of the rig's size. */
        juce::AudioBuffer<float> render() const
        {
            // Debian's noise-excited instrument draws its noise from the C library's
            // generator: seeded alike, every render plays the same noise.
            std::srand (1);
            juce::AudioBuffer<float> out (2, renderLength);

            for (int start = 0; start < renderLength; start += block)
            {
                const int n = juce::jmin (block, renderLength - start);
                juce::AudioBuffer<float> piece (processor->getTotalNumOutputChannels(), n);
                piece.clear();
                juce::MidiBuffer midi;

                if (start == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

                if (start <= 11025 && 11025 < start + n)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90), 11025 - start);

                if (start <= 22050 && 22050 < start + n)
                {
                    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 22050 - start);
                    midi.addEvent (juce::MidiMessage::noteOff (1, 67), 22050 - start);
                }

                processor->processBlock (piece, midi);

                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, start, piece, ch, 0, n);
            }

            return out;
        }

        /** One block with note 69 at its start, as the first block of a bounce. */
        juce::AudioBuffer<float> firstBlock() const
        {
            juce::AudioBuffer<float> out (processor->getTotalNumOutputChannels(), block);
            out.clear();
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
            processor->processBlock (out, midi);
            return out;
        }

        juce::MemoryBlock state() const
        {
            juce::MemoryBlock data;
            processor->getStateInformation (data);
            REQUIRE (data.getSize() > 0);
            return data;
        }

        void restore (const juce::MemoryBlock& data) const
        {
            processor->setStateInformation (data.getData(), (int) data.getSize());
        }

        juce::StringArray parameterValues (SamplerHost::HostedPluginSlot& slot) const
        {
            const juce::ScopedLock sl (slot.lock);
            juce::StringArray values;

            if (slot.instance != nullptr)
                for (auto* parameter : slot.instance->getParameters())
                    values.add (juce::String (parameter->getValue(), 4));

            return values;
        }

        juce::String slotName (SamplerHost::HostedPluginSlot& slot) const
        {
            const juce::ScopedLock sl (slot.lock);
            return slot.instance != nullptr ? slot.instance->getName() : juce::String();
        }
    };

    const char* const noteFile = "0 note-on 1 60 100\n11025 note-on 1 67 90\n22050 note-off 1 60\n22050 note-off 1 67\n";

    double correlation (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB)
    {
        double ab = 0.0, aa = 0.0, bb = 0.0;

        for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
        {
            const double x = a.getSample (channelA, i), y = b.getSample (channelB, i);
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }

        return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
    }

    double levelRatioDb (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB)
    {
        const int n = juce::jmin (a.getNumSamples(), b.getNumSamples());
        return juce::Decibels::gainToDecibels ((double) b.getRMSLevel (channelB, 0, n), -200.0)
             - juce::Decibels::gainToDecibels ((double) a.getRMSLevel (channelA, 0, n), -200.0);
    }

    /** The same notes sound the same: the fixtures play the same samples, and
        the noise-excited instrument the same noise (render() seeds it). */
    void checkSameSound (const juce::AudioBuffer<float>& first, const juce::AudioBuffer<float>& again)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            INFO ("channel " << ch);
            CHECK (first.getRMSLevel (ch, 0, renderLength) > 0.001f);
            CHECK (correlation (first, ch, again, ch) > 0.99);
            CHECK (std::abs (levelRatioDb (first, ch, again, ch)) < 0.5);
        }
    }

    /** The built plug-in of the format in the test host: restores the state, renders
        length samples of the notes in the rig's blocks, and does what the further
        arguments ask. */
    TestHost::RunResult runBuilt (Format format, const juce::MemoryBlock& state, const juce::File& folder,
                                  const juce::String& notes, int length, const juce::StringArray& further)
    {
        const bool vst2 = format == Format::vst2;
        const auto stateFile = folder.getChildFile ("state.bin");
        const auto midiFile = folder.getChildFile ("notes.txt");
        const auto wrapped = vst2 ? hoststate::wrapForVst2 (state, 0x5a524e31, 0x10800, Zorna::numPrograms)
                                  : hoststate::wrapForVst3 (state);
        REQUIRE (stateFile.replaceWithData (wrapped.getData(), wrapped.getSize()));
        REQUIRE (midiFile.replaceWithText (notes));

        juce::StringArray arguments { (vst2 ? TestHost::getVst2File() : TestHost::getVst3File()).getFullPathName(),
                                      "--load-state", stateFile.getFullPathName(),
                                      "--render", juce::String (length), "--block", juce::String (block),
                                      "--midi", midiFile.getFullPathName() };
        arguments.addArray (further);
        return TestHost::run (arguments);
    }

    /** The state restored into a built plug-in in the test host, which renders
        the notes and saves the state again: the archive the plug-in gives back. */
    juce::MemoryBlock resaveThrough (Format format, const juce::MemoryBlock& state, const juce::String& name)
    {
        const auto folder = TestHost::getScratchFolder ("hosted_setup").getNonexistentChildFile (name, "", false);
        REQUIRE (folder.createDirectory().wasOk());
        const auto savedFile = folder.getChildFile ("saved.bin");
        const auto result = runBuilt (format, state, folder, noteFile, renderLength, { "--save-state", savedFile.getFullPathName() });
        INFO (result.describe());
        REQUIRE (result.succeeded());

        juce::MemoryBlock saved;
        REQUIRE (savedFile.loadFileAsData (saved));
        auto archive = hoststate::unwrap (saved, format == Format::vst2);
        REQUIRE (archive.has_value());
        folder.deleteRecursively();
        return *archive;
    }

    HostedSetup setupOf (const juce::MemoryBlock& state)
    {
        juce::MemoryInputStream in (state, false);
        ZipArchiveReader reader (in);
        juce::String error;
        auto setup = HostedSetup::readFrom (reader, error);
        CHECK (error == "");
        return setup;
    }

    /** Both slots name the same plug-ins with the same states. */
    void checkSameSetup (const HostedSetup& expected, const HostedSetup& kept)
    {
        REQUIRE (kept.present);

        for (const auto& [before, after] : { std::pair { &expected.instrument, &kept.instrument },
                                             std::pair { &expected.effect, &kept.effect } })
        {
            CHECK (after->hasPlugin);
            CHECK (after->path == before->path);
            CHECK (after->description.name == before->description.name);
            CHECK (after->description.pluginFormatName == before->description.pluginFormatName);
            CHECK (after->state == before->state);
        }
    }

    /** A looped DC zone on every key of program 0, so that the bank alone plays. */
    void addDcZone (Zorna& processor)
    {
        auto& zone = processor.getProgramRecord (0)->add_zone();
        REQUIRE (zone.allocate_samples (1, 4410, false));

        for (int i = 0; i < 4410; ++i)
            zone.get_channel_data (0)[i] = 0.5f;

        zone.sample_rate = (int) rate;
        zone.loop_mode = 1;
        zone.loop_start = 0;
        zone.loop_end = 4410;
    }

    /** The archive with every entry but the hosted setup's, as a state written
        before the setup was kept. */
    juce::MemoryBlock withoutHostedEntries (const juce::MemoryBlock& state)
    {
        juce::MemoryInputStream in (state, false);
        ZipArchiveReader reader (in);
        REQUIRE (reader.isValid());
        REQUIRE (reader.indexOf ("hosted.xml") >= 0);
        ArchiveWriter writer;

        for (int i = 0; i < reader.getNumEntries(); ++i)
        {
            const auto name = reader.getEntryName (i);

            if (name.startsWith ("hosted"))
                continue;

            juce::MemoryBlock bytes;
            REQUIRE (reader.readEntry (i, bytes, (juce::int64) 1 << 30).wasOk());
            writer.addEntry (name, bytes, 9, juce::Time (2000, 0, 1, 0, 0, 0, 0, true));
        }

        juce::MemoryBlock older;
        juce::MemoryOutputStream out (older, false);
        REQUIRE (writer.writeTo (out).wasOk());
        return older;
    }

    void runMessageLoopUntil (const std::function<bool()>& done)
    {
        for (int i = 0; i < 500 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

//==============================================================================
TEST_CASE ("A host state brings back the hosted instrument and effect with their states, in a new instance and through the built VST3", "[host][state]")
{
    struct Case
    {
        const char* name;
        juce::File instrument, effect;
        std::function<void (Rig&)> setUp;
    };

    // The fixture instrument's state is its program: "Half" plays twice as loud as
    // the first program, which a restore without the state would play.
    const auto halfProgram = [] (Rig& rig) { rig.host().setInstrumentProgram (1); };

    const Case cases[] = {
        { "fixtures VST3", hostedfixtures::plugin ("ZornaTestSine", Format::vst3),
          hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst3), halfProgram },
        { "fixtures VST2", hostedfixtures::plugin ("ZornaTestSine", Format::vst2),
          hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst2), halfProgram },
        { "Kars through MVerb", hostedfixtures::debianPlugin ("Kars-vst.so"), hostedfixtures::debianPlugin ("MVerb-vst.so"),
          [] (Rig& rig)
          {
              // Every parameter of the reverb away from where a new instance has it.
              const juce::ScopedLock sl (rig.host().effectSlot.lock);

              for (auto* parameter : rig.host().effectSlot.instance->getParameters())
                  parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.3f : 0.7f);
          } },
    };

    for (const auto& c : cases)
    {
        INFO (c.name);

        if (! c.instrument.exists() || ! c.effect.exists())
        {
            WARN (c.name << ": not installed, skipped");
            continue;
        }

        Rig first;
        first.load (first.host().instrumentSlot, c.instrument);
        first.load (first.host().effectSlot, c.effect);
        c.setUp (first);
        first.processor->getProgramRecord (0)->set_name ("With plug-ins");
        const auto state = first.state();
        const auto firstOut = first.render();

        Rig again;
        again.restore (state);
        CHECK (again.processor->getProgramName (0) == "With plug-ins");
        CHECK (again.slotName (again.host().instrumentSlot) == first.slotName (first.host().instrumentSlot));
        CHECK (again.slotName (again.host().effectSlot) == first.slotName (first.host().effectSlot));
        CHECK (again.parameterValues (again.host().effectSlot) == first.parameterValues (first.host().effectSlot));
        checkSameSound (firstOut, again.render());

        // Restored into the built VST3 and saved there again, the state keeps the
        // setup, and it plays the same once more.
        const auto resaved = resaveThrough (Format::vst3, state, c.name);
        checkSameSetup (setupOf (state), setupOf (resaved));

        Rig third;
        third.restore (resaved);
        checkSameSound (firstOut, third.render());
    }
}

TEST_CASE ("A host state restored off the message thread leaves the hosted plug-ins to the message thread, and plays silence until they are loaded", "[host][state]")
{
    Rig first;
    addDcZone (*first.processor);
    first.load (first.host().instrumentSlot, hostedfixtures::plugin ("ZornaTestSine", Format::vst3));
    first.host().setInstrumentProgram (1);
    const auto state = first.state();
    const auto firstOut = first.render();

    Rig again;
    std::thread restoring ([&] { again.restore (state); });
    restoring.join();
    CHECK (again.slotName (again.host().instrumentSlot) == "");

    // Neither the bank's zones nor anything else where the project has its instrument.
    CHECK (again.firstBlock().getMagnitude (0, block) == 0.0f);

    runMessageLoopUntil ([&] { return again.slotName (again.host().instrumentSlot).isNotEmpty(); });
    CHECK (again.slotName (again.host().instrumentSlot) == "ZornaTestSine");
    checkSameSound (firstOut, again.render());
}

TEST_CASE ("A state naming a hosted plug-in that is gone restores the bank, plays it and says so once", "[host][state]")
{
    const auto folder = TestHost::getScratchFolder ("hosted_setup").getNonexistentChildFile ("gone", "", false);
    REQUIRE (folder.createDirectory().wasOk());
    const auto copy = folder.getChildFile ("ZornaTestSineGone.so");
    REQUIRE (hostedfixtures::plugin ("ZornaTestSine", Format::vst2).copyFileTo (copy));

    juce::MemoryBlock state;
    {
        Rig first;
        first.load (first.host().instrumentSlot, copy);
        first.load (first.host().effectSlot, hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst3));
        first.processor->getProgramRecord (0)->set_name ("Kept");
        addDcZone (*first.processor);
        state = first.state();
    }

    REQUIRE (copy.deleteFile());

    // The instance held an instrument of its own: the project's slot stays empty
    // rather than playing something else.
    Rig again;
    again.load (again.host().instrumentSlot, hostedfixtures::plugin ("ZornaTestSine", Format::vst3));
    REQUIRE (getLogFile().getParentDirectory().createDirectory());
    LogCapture log;
    again.restore (state);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    CHECK (again.processor->getProgramName (0) == "Kept");
    CHECK (again.slotName (again.host().instrumentSlot) == "");
    CHECK (again.slotName (again.host().effectSlot) == "ZornaTestGainDelay");
    CHECK (again.render().getMagnitude (0, 0, renderLength) > 0.1f);

    // Said once in the log, and no window without an editor.
    const auto text = log.text();
    CHECK (text.contains ("Cannot restore the hosted plugins"));
    CHECK (text.indexOf ("Cannot restore the hosted plugins") == text.lastIndexOf ("Cannot restore the hosted plugins"));
    CHECK (text.contains (copy.getFullPathName()));
    CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);

    folder.deleteRecursively();
}

TEST_CASE ("A state from before the hosted plug-ins were kept restores its bank and leaves the slots as they were", "[host][state]")
{
    Rig first;
    first.load (first.host().instrumentSlot, hostedfixtures::plugin ("ZornaTestSine", Format::vst3));
    first.processor->getProgramRecord (3)->set_name ("Older");
    const auto state = first.state();
    const auto older = withoutHostedEntries (state);

    // What a reader of the bank sees is the same with the setup and without it.
    for (const auto* data : { &state, &older })
    {
        Zorna reader;
        juce::MemoryInputStream in (*data, false);
        REQUIRE (reader.loadBank (&in, false).wasOk());
        CHECK (reader.getProgramName (3) == "Older");
    }

    Rig again;
    again.load (again.host().instrumentSlot, hostedfixtures::plugin ("ZornaTestSine", Format::vst2));
    again.load (again.host().effectSlot, hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst3));
    again.restore (older);
    CHECK (again.processor->getProgramName (3) == "Older");
    CHECK (again.slotName (again.host().instrumentSlot) == "ZornaTestSine");
    CHECK (again.slotName (again.host().effectSlot) == "ZornaTestGainDelay");
}
}

namespace hostedsetuptests
{
TEST_CASE ("The first block after a restore on the message thread sounds the hosted instrument, in either format", "[host][state]")
{
    for (const auto format : { Format::vst3, Format::vst2 })
    {
        INFO ((format == Format::vst3 ? "VST3" : "VST2"));
        juce::MemoryBlock state;

        {
            // The bank plays a DC zone on every key: what the render plays instead
            // of the instrument shows.
            Rig first;
            addDcZone (*first.processor);
            first.load (first.host().instrumentSlot, hostedfixtures::plugin ("ZornaTestSine", format));
            first.host().setInstrumentProgram (1);
            state = first.state();
        }

        Rig again;
        again.restore (state);
        const auto out = again.firstBlock();

        // The fixture's "Half" program: a 440 Hz sine at 0.5 from the block's start,
        // divided by the channel's number on its later channels.
        for (int ch = 0; ch < 2; ++ch)
        {
            INFO ("channel " << ch);
            const float level = 0.5f / (float) (ch + 1);
            float worst = 0.0f;

            for (int i = 0; i < block; ++i)
                worst = juce::jmax (worst, std::abs (out.getSample (ch, i)
                                                     - level * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 / rate * i)));

            CHECK (worst < 1.0e-4f);
        }
    }
}

TEST_CASE ("A state saved from another thread waits for nothing and holds the hosted plug-ins' states as they are", "[host][state]")
{
    for (const auto format : { Format::vst3, Format::vst2 })
    {
        INFO ((format == Format::vst3 ? "VST3" : "VST2"));
        Rig rig;
        rig.load (rig.host().instrumentSlot, hostedfixtures::plugin ("ZornaTestSine", format));
        rig.load (rig.host().effectSlot, hostedfixtures::plugin ("ZornaTestGainDelay", format));

        // A change of program the message thread has seen: the kept state follows it.
        rig.host().setInstrumentProgram (2);
        runMessageLoopUntil ([&] { return ! rig.host().instrumentSlot.keptStale.load(); });
        const auto expected = setupOf (rig.state());
        REQUIRE (expected.instrument.hasPlugin);

        // Saved from a host's worker thread while the message thread runs no loop
        // (it may be waiting in the host for that very call).
        std::atomic<bool> done { false };
        juce::MemoryBlock saved;
        std::thread saving ([&] { rig.processor->getStateInformation (saved); done = true; });

        for (int i = 0; i < 1000 && ! done; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        CHECK (done.load());

        // Without that the call would wait on: the loop lets it end before the check.
        runMessageLoopUntil ([&] { return done.load(); });
        saving.join();

        checkSameSetup (expected, setupOf (saved));

        Rig again;
        again.restore (saved);
        CHECK (again.host().instrumentSlot.instance->getCurrentProgram() == 2);
    }
}

TEST_CASE ("A hosted plug-in missing at a restore is kept: saved again unchanged in either format, named in the slot until unloaded, and restored with its state once its file is back", "[host][state]")
{
    const auto scratch = TestHost::getScratchFolder ("hosted_setup").getNonexistentChildFile ("missing", "", false);
    const auto folder = scratch.getChildFile ("plugins");
    const auto away = scratch.getChildFile ("away");
    REQUIRE (folder.createDirectory().wasOk());
    const auto instrumentFile = folder.getChildFile ("ZornaTestSineKept.so");
    const auto effectFile = folder.getChildFile ("ZornaTestGainDelay.vst3");
    REQUIRE (hostedfixtures::plugin ("ZornaTestSine", Format::vst2).copyFileTo (instrumentFile));
    REQUIRE (hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst3).copyDirectoryTo (effectFile));

    juce::MemoryBlock state;
    juce::AudioBuffer<float> firstOut;

    {
        Rig first;
        first.load (first.host().instrumentSlot, instrumentFile);
        first.load (first.host().effectSlot, effectFile);
        first.host().setInstrumentProgram (1);
        addDcZone (*first.processor);
        state = first.state();
        firstOut = first.render();
    }

    const auto original = setupOf (state);
    REQUIRE (original.instrument.path == instrumentFile.getFullPathName());
    REQUIRE (original.effect.path == effectFile.getFullPathName());

    REQUIRE (folder.moveFileTo (away));

    // Through the VST2, then the VST3: each restores the bank without the plug-ins
    // and writes back what the state held for them.
    const auto throughVst2 = resaveThrough (Format::vst2, state, "missing-vst2");
    checkSameSetup (original, setupOf (throughVst2));
    const auto throughBoth = resaveThrough (Format::vst3, throughVst2, "missing-vst3");
    checkSameSetup (original, setupOf (throughBoth));

    {
        Rig again;
        again.restore (throughBoth);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        CHECK (again.slotName (again.host().instrumentSlot) == "");
        CHECK (again.host().instrumentSlot.getMissingPath() == instrumentFile.getFullPathName());
        CHECK (again.host().effectSlot.getMissingPath() == effectFile.getFullPathName());

        // The bank plays meanwhile, and a save from another thread keeps them too.
        CHECK (again.render().getMagnitude (0, 0, renderLength) > 0.1f);
        checkSameSetup (original, setupOf (again.state()));
        juce::MemoryBlock saved;
        std::thread saving ([&] { again.processor->getStateInformation (saved); });
        saving.join();
        checkSameSetup (original, setupOf (saved));

        // Unloaded by the musician, or replaced by another plug-in: gone for good.
        again.host().releaseHostedPlugin (again.host().effectSlot);
        again.load (again.host().instrumentSlot, hostedfixtures::plugin ("ZornaTestSine", Format::vst3));
        const auto replaced = setupOf (again.state());
        CHECK (replaced.instrument.path == hostedfixtures::plugin ("ZornaTestSine", Format::vst3).getFullPathName());
        CHECK_FALSE (replaced.effect.hasPlugin);
        CHECK (again.host().instrumentSlot.getMissingPath() == "");
        CHECK (again.host().effectSlot.getMissingPath() == "");
    }

    // The files back: the next restore brings the plug-ins back with their states.
    REQUIRE (away.moveFileTo (folder));
    Rig back;
    back.restore (throughBoth);
    CHECK (back.slotName (back.host().instrumentSlot) == "ZornaTestSine");
    CHECK (back.slotName (back.host().effectSlot) == "ZornaTestGainDelay");
    CHECK (back.host().instrumentSlot.getMissingPath() == "");
    checkSameSetup (original, setupOf (back.state()));
    checkSameSound (firstOut, back.render());

    scratch.deleteRecursively();
}
}

namespace hostedsetuptests
{
TEST_CASE ("A bounce right after a restore in the built plug-ins plays the hosted instrument or silence, never the bank's own zones", "[host][state]")
{
    juce::MemoryBlock state;

    {
        Rig first;
        addDcZone (*first.processor);
        first.load (first.host().instrumentSlot, hostedfixtures::plugin ("ZornaTestSine", Format::vst3));
        state = first.state();
    }

    // A note every 100 ms, so that the instrument sounds once it is there.
    juce::String notes;

    for (int start = 0; start < 2 * renderLength; start += 4410)
        notes << start << " note-on 1 69 100\n" << (start + 4000) << " note-off 1 69\n";

    for (const auto format : { Format::vst3, Format::vst2 })
    {
        INFO ((format == Format::vst2 ? "VST2" : "VST3"));
        const auto folder = TestHost::getScratchFolder ("hosted_setup").getNonexistentChildFile ("bounce", "", false);
        REQUIRE (folder.createDirectory().wasOk());
        const auto wavFile = folder.getChildFile ("out.wav");

        // The host restores on its own thread and renders at once, giving the
        // plug-in's message thread no time of its own.
        const auto result = runBuilt (format, state, folder, notes, 2 * renderLength,
                                      { "--idle-ms", "0", "--out", wavFile.getFullPathName() });
        INFO (result.describe());
        REQUIRE (result.succeeded());
        const auto wav = TestHost::readWav (wavFile);
        REQUIRE (wav.has_value());

        // The bank's DC zone would move a block's mean by far more than a sine's
        // partial period can.
        int sounding = 0, worstBlock = -1;
        double worstMean = 0.0;

        for (int start = 0; start + block <= wav->samples.getNumSamples(); start += block)
        {
            double sum = 0.0;

            for (int i = start; i < start + block; ++i)
                sum += wav->samples.getSample (0, i);

            if (std::abs (sum / block) > worstMean)
            {
                worstMean = std::abs (sum / block);
                worstBlock = start / block;
            }

            if (wav->samples.getMagnitude (0, start, block) > 0.1f)
                ++sounding;
        }

        INFO ("worst block " << worstBlock << ", " << sounding << " blocks sounding");
        CHECK (worstMean < 0.05);
        folder.deleteRecursively();
    }
}
}

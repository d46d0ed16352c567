// The render entry and the master chain: MIDI cutting blocks at its own samples,
// voices reaching the right buses, controllers, program changes and MIDI thru,
// blocks longer than prepared, the host's tempo and denormal flags, and the master
// chain's order and limits. First on a processor in this process, then through the
// built plug-ins loaded by the test host.
#include <catch2/catch.hpp>
#include "support/TestHost.h"
#include "processor/Zorna.h"
#include "bench/HostStateFormat.h"

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <xmmintrin.h>

namespace
{
    // The hand-worked sample counts below rest on this rate: 441 Hz is 100 samples a period, and a
    // delay of 0.01 s is 441 samples.
    constexpr double testRate = 44100.0;
    // The tests also use an eighth of this turn: cos (twoPi / 8) = 0.7071, the gain of a centre
    // pan on one side.
    constexpr double twoPi = 6.283185307179586;

    struct TimedEvent
    {
        // Counted from the start of one render() call, not of a host block. An event outside
        // 0..total - 1 is dropped without notice.
        int sample;
        juce::MidiMessage message;
    };

    /** A prepared processor with program 0 for the tests to fill. */
    struct RenderRig
    {
        std::unique_ptr<Zorna> processor = std::make_unique<Zorna>();
        int blockSize = 512;

        // The processor is prepared at once, so a test that needs an unprepared one has to build
        // its own Zorna.
        explicit RenderRig (int block = 512, double rate = testRate)
        {
            prepare (rate, block);
        }

        void prepare (double rate, int block)
        {
            blockSize = block;
            // The details go in before prepareToPlay, the order JUCE hosts keep, so that
            // getSampleRate() and getBlockSize() already answer correctly inside it.
            processor->setRateAndBufferSizeDetails (rate, block);
            processor->prepareToPlay (rate, block);
        }

        // The reference belongs to the current processor and dies with it when a test puts another
        // one into the rig.
        Program& program (int index = 0)    { return *processor->getProgramRecord (index); }

        /** A looped mono zone over every key, root key 69, filled by fill (frame). */
        Zone& addZone (int frames, const std::function<float (int)>& fill, int programIndex = 0)
        {
            auto& zone = program (programIndex).add_zone();
            // REQUIRE ends the test here if the allocation fails, before the loop below writes
            // through the channel pointer.
            REQUIRE (zone.allocate_samples (1, frames, false));

            for (int i = 0; i < frames; ++i)
                zone.get_channel_data (0)[i] = fill (i);

            // The zone's rate equals the default render rate and the root key is 69, so key 69
            // reads one frame per output sample. A sine of 100 frames a period therefore sounds at
            // 44100 / 100 = 441 Hz.
            zone.sample_rate = (int) testRate;
            zone.midi_root_key = 69;
            zone.loop_mode = 1;
            zone.loop_start = 0;
            zone.loop_end = frames;
            return zone;
        }

        /** 441 Hz: exactly 100 samples a period, so the loop joins seamlessly. */
        Zone& addSineZone (int programIndex = 0)
        {
            return addZone (44100, [] (int i) { return (float) (0.5 * std::sin (twoPi * i / 100.0)); }, programIndex);
        }

        // With every frame equal, an output sample shows the total gain directly: level 0.5 read
        // as 0.25 means a gain of 0.5. The loop has no seam to hear either.
        Zone& addDcZone (float level = 0.5f)
        {
            return addZone (4410, [level] (int) { return level; });
        }

        /** Renders total samples in host blocks of blockLength (default: the prepared
            size), the events at their absolute samples. */
        juce::AudioBuffer<float> render (int total, const std::vector<TimedEvent>& events = {},
                                         int blockLength = 0)
        {
            // A length longer than the prepared size is passed on as it is; the test for oversized
            // blocks relies on that.
            const int block = blockLength > 0 ? blockLength : blockSize;
            // The channel count follows the processor's bus layout, so a disabled stereo bus makes
            // the result two channels narrower.
            juce::AudioBuffer<float> out (processor->getTotalNumOutputChannels(), total);
            out.clear();

            for (int start = 0; start < total; start += block)
            {
                // The last block may be short: 4410 samples in blocks of 512 are eight full blocks
                // and one of 314.
                const int n = juce::jmin (block, total - start);
                // JUCE leaves a new buffer's samples uninitialised, so the checks for exact
                // silence also need the render to write or clear every channel itself.
                juce::AudioBuffer<float> buffer (out.getNumChannels(), n);
                juce::MidiBuffer midi;

                for (auto& e : events)
                    if (e.sample >= start && e.sample < start + n)
                        midi.addEvent (e.message, e.sample - start);

                // Voices, controllers and effect tails live on in the processor, so a second
                // render() call goes on where the first one ended. The MIDI left in the buffer
                // afterwards is thrown away here.
                processor->processBlock (buffer, midi);

                for (int ch = 0; ch < out.getNumChannels(); ++ch)
                    out.copyFrom (ch, start, buffer, ch, 0, n);
            }

            return out;
        }
    };

    // The range is start up to but not including end, and a negative end means the end of the
    // buffer. An empty range gives 0. A NaN never wins the comparison in std::max, so finiteness
    // needs its own check.
    double peak (const juce::AudioBuffer<float>& b, int channel, int start = 0, int end = -1)
    {
        end = end < 0 ? b.getNumSamples() : end;
        double p = 0.0;

        for (int i = start; i < end; ++i)
            p = std::max (p, (double) std::abs (b.getSample (channel, i)));

        return p;
    }

    bool allFinite (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (ch, i)))
                    return false;

        return true;
    }

    /** Frequency from the rising zero crossings of a stretch, interpolated. */
    double measureFrequency (const float* x, int n, double rate)
    {
        // Both are interpolated times in samples, with -1 for no crossing yet. A single crossing
        // spans no period, so it gives the result 0, as does a constant signal.
        double first = -1.0, last = -1.0;
        int crossings = 0;

        for (int i = 1; i < n; ++i)
        {
            // Zero counts as positive, so a sample that is exactly 0 is taken as one crossing and
            // not as two.
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                // The crossing lies where the straight line between the two samples meets 0. For
                // -0.02 and 0.06 that is 0.02 / 0.08 = a quarter of a sample after i - 1. The
                // divisor cannot be 0, because the two have different signs or only the later one
                // is 0.
                const double t = (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);

                // The first crossing opens the span and is not counted, so crossings is the number
                // of whole periods up to last. With 39 periods over 3900 samples the result is 39
                // x 44100 / 3900 = 441 Hz.
                if (first < 0.0)
                    first = t;
                else
                    ++crossings;

                last = t;
            }
        }

        return crossings > 0 ? crossings * rate / (last - first) : 0.0;
    }

    // The order is number, value, channel, while JUCE's own factory takes the channel first.
    juce::MidiMessage controller (int number, int value, int channel = 1)
    {
        return juce::MidiMessage::controllerEvent (channel, number, value);
    }
}

//==============================================================================
TEST_CASE ("A note on any channel plays the zone's pitch on the main bus only", "[render]")
{
    juce::AudioBuffer<float> reference;

    // Channel 1 has to come first, because its output becomes the reference for the others.
    for (int channel : { 1, 2, 10, 16 })
    {
        // A new rig for each channel keeps voices and effect tails of the last pass out of the
        // comparison, which is exact to the sample.
        RenderRig rig;
        rig.addSineZone();
        const auto out = rig.render (8192, { { 0, juce::MidiMessage::noteOn (channel, 69, (juce::uint8) 127) } });

        INFO ("MIDI channel " << channel);
        // The first 2048 samples are left out so that the start of the note does not disturb the
        // measurement. The tolerance of 0.002 is about 0.9 Hz.
        CHECK (measureFrequency (out.getReadPointer (0, 2048), 4096, testRate) == Approx (441.0).epsilon (0.002));
        CHECK (peak (out, 0) > 0.1);
        CHECK (peak (out, 1) > 0.1);

        // The comparison with exactly 0 also catches a leak far too quiet to hear.
        for (int ch = 2; ch < TestHost::pluginOutputChannels; ++ch)
            CHECK (peak (out, ch) == 0.0);

        if (channel == 1)
        {
            reference.makeCopyOf (out);
        }
        else
        {
            for (int ch = 0; ch < TestHost::pluginOutputChannels; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    REQUIRE (out.getSample (ch, i) == reference.getSample (ch, i));
        }
    }
}

TEST_CASE ("A zone sounds on the bus it is routed to", "[render]")
{
    SECTION ("\"Out B\" only, unscaled by any master effect")
    {
        RenderRig rig;
        auto& zone = rig.addDcZone();
        // Bus 2 is the third stereo pair, so with the full layout the zone belongs on channels 4
        // and 5.
        zone.audio_out = 2;
        zone.efx_rev_lev.value = 1.0f;   // its send still reaches the main bus's reverb
        // With the reverb running, the zone's send would put a tail on channels 0 and 1 and break
        // the check for silence there.
        rig.program().efx_rev = 0;
        const auto out = rig.render (2048, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) } });

        for (int ch = 0; ch < TestHost::pluginOutputChannels; ++ch)
        {
            INFO ("channel " << ch);
            // One check covers both directions: the pair must sound, and each other channel must
            // be exactly silent.
            CHECK ((peak (out, ch) > 0.0) == (ch == 4 || ch == 5));
        }

        // DC 0.5 through the zone's and the master's centre pans.
        CHECK (out.getSample (4, 1000) == Approx (0.25).margin (1e-6));
        CHECK (out.getSample (5, 1000) == Approx (0.25).margin (1e-6));
    }

    SECTION ("a disabled \"Out B\" sends the zone to the main bus")
    {
        // The layout has to be settled before the processor is prepared, and the rig prepares its
        // own in the constructor. So this one is built apart and moved in.
        auto processor = std::make_unique<Zorna>();
        auto layout = processor->getBusesLayout();
        layout.outputBuses.getReference (2) = juce::AudioChannelSet::disabled();
        // setBusesLayout returns false when the processor refuses the layout; without this check
        // the test would go on with the bus still enabled.
        REQUIRE (processor->setBusesLayout (layout));

        RenderRig rig;
        // This destroys the processor the rig made for itself. The rig must be prepared again, and
        // zones may be added only afterwards, since they belong to the program of the processor in
        // place.
        rig.processor = std::move (processor);
        rig.prepare (testRate, 512);
        rig.addDcZone().audio_out = 2;
        const auto out = rig.render (2048, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) } });

        // A disabled bus has no channels, so the buses behind it move down by two. All that lies
        // past the main pair is expected to be silent below.
        REQUIRE (out.getNumChannels() == TestHost::pluginOutputChannels - 2);
        CHECK (out.getSample (0, 1000) == Approx (0.25).margin (1e-6));

        for (int ch = 2; ch < out.getNumChannels(); ++ch)
            CHECK (peak (out, ch) == 0.0);
    }

    SECTION ("a host buffer that holds only the main pair gets the zone there")
    {
        RenderRig rig;
        rig.addDcZone().audio_out = 2;
        // render() gives the processor all its output channels, so the narrow buffer has to be
        // passed by hand. Channels 4 and 5, where the zone would go, do not exist in it.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
        rig.processor->processBlock (buffer, midi);
        CHECK (buffer.getSample (0, 400) == Approx (0.25).margin (1e-6));
        CHECK (buffer.getSample (1, 400) == Approx (0.25).margin (1e-6));
    }
}

TEST_CASE ("The voices' sum reaches the main bus through the master gains", "[render]")
{
    // Catch runs the test case from the top for each section, so each one starts with a new rig
    // and no sounding voice.
    RenderRig rig;
    rig.addDcZone();

    SECTION ("centre pan: 0.5 x 0.7071 x 0.7071 on both sides")
    {
        const auto out = rig.render (2048, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) } });
        CHECK (out.getSample (0, 1500) == Approx (0.25).margin (1e-6));
        CHECK (out.getSample (1, 1500) == Approx (0.25).margin (1e-6));
    }

    SECTION ("pan hard left: the right side is silent, the left holds the voices' sum")
    {
        // Parameter 1 is the master pan, from 0 at hard left to 1 at hard right. It is set before
        // the first block, so the right side must be 0 from sample 0.
        rig.processor->setParameter (1, 0.0f);
        const auto out = rig.render (2048, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) } });
        CHECK (peak (out, 1) == 0.0);
        // Hard left leaves the master's left gain at 1 and only the zone's own centre pan remains:
        // 0.5 x 0.7071 = 0.3536.
        CHECK (out.getSample (0, 1500) == Approx (0.5 * std::cos (twoPi / 8.0)).margin (1e-6));
    }
}

TEST_CASE ("A controller takes effect at its own sample", "[render]")
{
    RenderRig rig (256);
    rig.addDcZone();
    // Four blocks bring the held note to its steady 0.25 before a controller comes. The note keeps
    // sounding into the render of the section.
    rig.render (1024, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) } });

    SECTION ("CC 7 at sample 100 sets the level from sample 100 on")
    {
        const auto out = rig.render (256, { { 100, controller (7, 0) } });

        // REQUIRE stops at the first wrong sample, where CHECK would report each one of the
        // stretch.
        for (int i = 0; i < 100; ++i)
            REQUIRE (out.getSample (0, i) == Approx (0.25).margin (1e-6));

        // The level must be exactly 0 from sample 100 itself, so a smoothed fade of the master
        // level would fail here.
        for (int i = 100; i < 256; ++i)
            REQUIRE (out.getSample (0, i) == 0.0f);

        // The controller also moves host parameter 0, so the host and the live input agree on the
        // level.
        CHECK (rig.processor->getParameter (0) == 0.0f);
    }

    SECTION ("CC 10 at sample 100 pans from sample 100 on")
    {
        // Value 127 is 127 / 127 = 1, hard right. The right side then holds 0.5 x 0.7071 = 0.3536,
        // while the left is allowed a tiny rest, unlike the exact silence asked for at hard left.
        const auto out = rig.render (256, { { 100, controller (10, 127) } });
        CHECK (out.getSample (1, 99) == Approx (0.25).margin (1e-6));
        CHECK (out.getSample (1, 100) == Approx (0.5 * std::cos (twoPi / 8.0)).margin (1e-6));
        CHECK (std::abs (out.getSample (0, 100)) < 1e-6);
    }
}

TEST_CASE ("MIDI messages act on the live input, the parameters and the voices", "[render]")
{
    RenderRig rig;
    rig.addSineZone();
    auto& p = *rig.processor;
    const auto noteOn = [] (int key, int velocity = 127) { return juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity); };

    SECTION ("controllers that drive host parameters store value / 127")
    {
        // A controller number and the index of the host parameter it drives. The indices are those
        // the host sees, so a new parameter in their midst would shift the table.
        struct Row { int cc; int parameter; };
        const Row rows[] = { { 1, 3 }, { 7, 0 }, { 8, 57 }, { 10, 1 }, { 102, 8 }, { 105, 11 } };

        for (auto& row : rows)
        {
            rig.render (64, { { 10, controller (row.cc, 100) } });
            INFO ("CC " << row.cc);
            // The live input keeps the raw 100, while the parameter holds 100 / 127 = 0.7874.
            CHECK (p.getLiveInput().controllers[row.cc] == 100);
            CHECK (p.getParameter (row.parameter) == Approx (100.0f / 127.0f).margin (1e-6));
        }

        // CC 8 drives parameter 57, which the program stores in degrees: 180 x 0.7874 - 90 =
        // 51.73. So 0..1 covers -90 to 90 degrees.
        CHECK (rig.program().efx_stereo_rotation == Approx (180.0 * 100.0 / 127.0 - 90.0).margin (1e-3));
    }

    SECTION ("pitch bend: 00 40 is the centre, the top bends two semitones up")
    {
        // 8192 is the low byte 00 and the high byte 40 hex. It arrives on channel 3, so the bend
        // is not tied to channel 1.
        rig.render (64, { { 0, juce::MidiMessage::pitchWheel (3, 8192) } });
        CHECK (p.getParameter (2) == 0.5f);
        CHECK (p.getLiveInput().pitch_bend == 0);

        // The bend follows the note at the same sample and must reach the voice already started.
        // The live value is signed around the centre: 16383 - 8192 = 8191, hence the check for
        // more than 8180.
        const auto out = rig.render (16384, { { 0, noteOn (69) }, { 0, juce::MidiMessage::pitchWheel (1, 16383) } });
        CHECK (p.getLiveInput().pitch_bend > 8180);
        // Two semitones up from 441 Hz are 441 x 1.1225 = 495 Hz. The second half of the render is
        // measured, well after the start of the note.
        CHECK (measureFrequency (out.getReadPointer (0, 8192), 8192, testRate)
               == Approx (441.0 * std::pow (2.0, 2.0 / 12.0)).epsilon (0.003));
    }

    SECTION ("velocity 0 releases like a note-off; keys above 119 play as 119")
    {
        // Key 125 is held as 119, so the held-note list shows the limited key and not the one
        // sent.
        rig.render (512, { { 0, noteOn (125) }, { 0, noteOn (60) } });
        REQUIRE (p.getActiveVoices().size() == 2);
        CHECK (p.getNumHeldNotes() == 2);
        CHECK (p.getHeldNoteKey (0) == 119);

        // The note-off names key 125, yet it must release the note held as 119. The same limit
        // therefore has to apply to note-offs, or the note would hang.
        rig.render (512, { { 0, juce::MidiMessage::noteOff (1, 125) }, { 0, noteOn (60, 0) } });
        CHECK (p.getNumHeldNotes() == 0);

        // A voice may already be past its release stage after 512 samples, so later stages count
        // as released too.
        for (auto* voice : p.getActiveVoices())
            CHECK (voice->getAmpStage() >= Envelope::releaseStage);

        // Without new events the releases run out, and each voice has to return to the free stack.
        // Its full size shows that none was lost on the way.
        rig.render (16384);
        CHECK (p.getActiveVoices().isEmpty());
        CHECK (p.getFreeVoices().size() == Zorna::numVoices);
    }

    SECTION ("CC 120 silences at once, CC 123 releases, CC 121 zeroes only the controllers")
    {
        // The note, CC 11, the bend and the pressure all get values away from rest first, so that
        // what CC 121 clears and what it leaves can be told apart.
        rig.render (512, { { 0, noteOn (69) }, { 0, controller (11, 90) }, { 0, juce::MidiMessage::pitchWheel (1, 12000) },
                           { 0, juce::MidiMessage::channelPressureChange (1, 33) } });

        rig.render (64, { { 0, controller (121, 0) } });
        CHECK (p.getLiveInput().controllers[11] == 0);
        CHECK (p.getLiveInput().pitch_bend != 0);
        CHECK (p.getLiveInput().channel_pressure == 33);
        CHECK (p.getActiveVoices().size() == 1);

        rig.render (64, { { 0, controller (123, 0) } });
        // The one key played so far is 69, so the 60 comes from a reset and not from the note.
        CHECK (p.getLiveInput().last_note == 60);
        CHECK (p.getLiveInput().last_velocity == 127);
        // After just 64 samples the voice is still within its release, so the stage can be
        // compared exactly.
        CHECK (p.getActiveVoices().getFirst()->getAmpStage() == Envelope::releaseStage);

        // The earlier voice is already releasing, so a new held note is started for CC 120 to
        // stop.
        rig.render (512, { { 0, noteOn (69) } });
        const auto out = rig.render (4410, { { 0, controller (120, 0) } });
        // Only the last 100 of the 4410 samples must be silent, which leaves room for a short fade
        // at the stop.
        CHECK (peak (out, 0, 4410 - 100) == 0.0);
        CHECK (p.getActiveVoices().isEmpty());
    }

    SECTION ("a program change selects the program at once and stops the voices")
    {
        rig.render (512, { { 0, noteOn (69) } });
        // JUCE counts programs from 0, so this selects index 3. The old voice stops at sample 100,
        // and the note at sample 200 already goes to the new program.
        const auto out = rig.render (4410, { { 100, juce::MidiMessage::programChange (5, 3) },
                                             { 200, noteOn (69) } });
        CHECK (p.getCurrentProgram() == 3);
        CHECK (peak (out, 0, 0, 100) > 0.1);
        CHECK (peak (out, 0, 4410 - 100) == 0.0);    // program 3 has no zones
    }

    SECTION ("MIDI thru passes the block's events on; otherwise the output MIDI is empty")
    {
        for (bool thru : { false, true })
        {
            p.setMidiThru (thru);
            // render() drops the MIDI that comes out, so this block is passed to the processor
            // directly.
            juce::AudioBuffer<float> buffer (TestHost::pluginOutputChannels, 256);
            juce::MidiBuffer midi;
            midi.addEvent (noteOn (69), 3);
            midi.addEvent (controller (74, 5), 20);
            // A key of the editor's keyboard is merged into the block's MIDI. With thru on it
            // comes out beside the two events above, which makes three.
            p.getKeyboardState().noteOn (1, 72, 0.5f);
            p.processBlock (buffer, midi);

            INFO ("thru " << (int) thru);
            CHECK (midi.getNumEvents() == (thru ? 3 : 0));
            p.getKeyboardState().allNotesOff (1);
            // This block takes up the release from the editor's keyboard, so it is not counted
            // among the events of the next pass.
            rig.render (64);
        }

        p.setMidiThru (false);
    }
}

TEST_CASE ("A block longer than prepared plays with all its events", "[render]")
{
    RenderRig rig (512);
    rig.addSineZone();

    // The whole 4096 samples go in as one block, eight times the prepared 512. All the events but
    // the first lie beyond the first 512 samples and would be lost if the rest of the block were
    // ignored.
    const auto out = rig.render (4096, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) },
                                         { 1000, juce::MidiMessage::noteOn (1, 81, (juce::uint8) 127) },
                                         { 3000, juce::MidiMessage::noteOff (1, 69) },
                                         { 3000, juce::MidiMessage::noteOff (1, 81) } },
                                 4096);

    CHECK (peak (out, 0, 0, 1000) > 0.1);
    // The stretch from 100 to 899 ends before the second note at 1000, so it holds one pitch. It
    // has about eight periods, hence a wider tolerance than elsewhere.
    CHECK (measureFrequency (out.getReadPointer (0, 100), 800, testRate) == Approx (441.0).epsilon (0.005));
    // Both note-offs at sample 3000 must have been taken, although they lie deep in the oversized
    // block.
    CHECK (rig.processor->getNumHeldNotes() == 0);

    for (auto* voice : rig.processor->getActiveVoices())
        CHECK (voice->getAmpStage() >= Envelope::releaseStage);

    // The same notes in 512-sample blocks give the same sound.
    RenderRig same (512);
    same.addSineZone();
    // Without a block length the rig renders in its prepared size, here eight blocks of 512.
    const auto reference = same.render (4096, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) },
                                                { 1000, juce::MidiMessage::noteOn (1, 81, (juce::uint8) 127) },
                                                { 3000, juce::MidiMessage::noteOff (1, 69) },
                                                { 3000, juce::MidiMessage::noteOff (1, 81) } });

    // A small margin is allowed, since the two runs divide the same events into different host
    // blocks.
    for (int i = 0; i < 4096; ++i)
        REQUIRE (out.getSample (0, i) == Approx (reference.getSample (0, i)).margin (1e-4));
}

TEST_CASE ("Blocks that cannot be rendered are silent and drop their MIDI", "[render]")
{
    SECTION ("before prepareToPlay")
    {
        auto processor = std::make_unique<Zorna>();
        juce::AudioBuffer<float> buffer (TestHost::pluginOutputChannels, 256);
        buffer.applyGain (0.0f);
        // A sample that is not 0 goes in, so silence afterwards proves that the block was cleared
        // and not just left alone.
        buffer.setSample (0, 0, 1.0f);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        // Even with thru on, the events of a block that is not rendered must not come out.
        processor->setMidiThru (true);
        processor->processBlock (buffer, midi);
        CHECK (buffer.getMagnitude (0, 256) == 0.0f);
        CHECK (midi.isEmpty());
        // The note must not be stored for later either, or it would start with the first block
        // after the preparation.
        CHECK (processor->getNumHeldNotes() == 0);
        processor->setMidiThru (false);
    }

    SECTION ("a buffer without the main pair")
    {
        RenderRig rig;
        rig.addDcZone();
        // One channel cannot hold the stereo main pair. The buffer starts uninitialised, so the
        // silence has to come from the processor.
        juce::AudioBuffer<float> buffer (1, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        rig.processor->processBlock (buffer, midi);
        CHECK (buffer.getMagnitude (0, 256) == 0.0f);
        CHECK (midi.isEmpty());
    }

    SECTION ("an empty block")
    {
        RenderRig rig;
        // The event sits at sample 0 of a block without samples, so there is no place to play it.
        // It still has to be removed from the host's buffer.
        juce::AudioBuffer<float> buffer (TestHost::pluginOutputChannels, 0);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        rig.processor->processBlock (buffer, midi);
        CHECK (midi.isEmpty());
    }
}

namespace
{
    /** Reports a fixed tempo, or no tempo at all. */
    struct FixedPlayHead final : juce::AudioPlayHead
    {
        std::optional<double> bpm;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;

            // Without a tempo the position is still returned, just with no bpm in it. That is a
            // different case from a host without a play head.
            if (bpm.has_value())
                info.setBpm (*bpm);

            return info;
        }
    };

    /** The sample of the first echo of a click through a synced delay at a quarter note. */
    int firstEchoWithTempo (std::optional<double> bpm)
    {
        RenderRig rig;
        auto& zone = rig.addZone (4410, [] (int i) { return i < 64 ? 0.5f : 0.0f; });
        // Looped, the click would come back every 4410 samples and be taken for the echo, which is
        // due only at about 5512 at 120 bpm.
        zone.loop_mode = 0;
        zone.efx_del_lev.value = 1.0f;
        auto& program = rig.program();
        // With chorus and reverb off, the delay alone can lift the output over the threshold after
        // the click.
        program.efx_chr = 0;
        program.efx_rev = 0;
        program.efx_del_syn_l = program.efx_del_syn_r = 1;
        program.efx_del_del_l = program.efx_del_del_r = 0.25f;    // one sixteenth
        // No feedback leaves a single echo on each side.
        program.efx_del_fdb_l = program.efx_del_fdb_r = 0.0f;

        FixedPlayHead head;
        head.bpm = bpm;
        rig.processor->setPlayHead (&head);
        const auto out = rig.render (40000, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) } });
        // The processor holds a plain pointer to head, and head goes out of scope before rig. It
        // has to be taken back before the function returns.
        rig.processor->setPlayHead (nullptr);

        // The results -1 for a non-finite output and 0 for no echo cannot be mistaken for an echo,
        // as the search starts at sample 200.
        if (! allFinite (out))
            return -1;

        // The dry click is over after its 64 samples.
        for (int i = 200; i < out.getNumSamples(); ++i)
            if (std::abs (out.getSample (0, i)) > 1e-3f)
                return i;

        return 0;
    }
}

TEST_CASE ("A tempo the host cannot give counts as 120 bpm, limited to 1..1000", "[render]")
{
    // A synced sixteenth is sampleRate x 15 / tempo samples long.
    const int at120 = firstEchoWithTempo (120.0);
    // A quarter of a beat at 120 bpm is 0.25 x 60 / 120 = 0.125 s, or 5512.5 samples. The margin
    // covers the rounding and the first samples of the click.
    CHECK (at120 == Approx (44100.0 * 15.0 / 120.0).margin (3));
    CHECK (firstEchoWithTempo (std::nullopt) == at120);

    // 0 and -60 must count as 120 and not be raised to the limit of 1 bpm. At 1 bpm the echo would
    // come after 661500 samples, past the end of the render, and the result would be 0.
    for (double bpm : { 0.0, -60.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        INFO ("tempo " << bpm);
        CHECK (firstEchoWithTempo (bpm) == at120);
    }

    // At 1000 bpm the echo comes after 661.5 samples. Without the limit, 5000 bpm would put it at
    // 132, so an equal result shows that the limit holds.
    const int at1000 = firstEchoWithTempo (1000.0);
    CHECK (at1000 == Approx (44100.0 * 15.0 / 1000.0).margin (3));
    CHECK (firstEchoWithTempo (5000.0) == at1000);
}

TEST_CASE ("The render leaves the host thread's floating-point flags as they were", "[render]")
{
    RenderRig rig;
    rig.addSineZone();
    // This switches on another stage of the master chain, so its work is covered by the comparison
    // of the flags too.
    rig.program().efx_rck = 1;

    // Passing false switches denormals on for this thread. If they were off beforehand, a render
    // that forgot to restore them could go unnoticed.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
    // This is the whole SSE control and status register, with the rounding mode and the exception
    // bits as well as the two denormal flags. Equality means that all of it is back.
    const auto before = _mm_getcsr();
    rig.render (2048, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) } });
    CHECK (_mm_getcsr() == before);

    // volatile keeps the compiler from working out the product in advance. 1e-41 lies below the
    // smallest normal float, about 1.18e-38, so it would come out as 0 with flushing on.
    volatile float tiny = 1.0e-38f;
    CHECK (tiny * 0.001f != 0.0f);    // denormals still work on this thread
}

TEST_CASE ("Finished voices go back to the free stack, the last active voice taking their slot", "[render]")
{
    RenderRig rig;
    rig.addSineZone();
    auto& p = *rig.processor;

    rig.render (512, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) },
                       { 0, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 127) },
                       { 0, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 127) } });
    REQUIRE (p.getActiveVoices().size() == 3);
    // The pointer is kept for its identity: the same voice object must turn up in another slot.
    auto* last = p.getActiveVoices()[2];

    rig.render (8192, { { 0, juce::MidiMessage::noteOff (1, 60) } });
    REQUIRE (p.getActiveVoices().size() == 2);
    // The voice of key 60 leaves slot 0 and the last one moves in, so the order becomes 67, 64.
    // The slots of the active voices therefore say nothing about the order in which the notes
    // began.
    CHECK (p.getActiveVoices()[0] == last);
    CHECK (p.getFreeVoices().size() == Zorna::numVoices - 2);
    // The end of the free list is the top of the stack, here the voice just released. A zone index
    // of -1 marks it as playing nothing.
    CHECK (p.getFreeVoices().getLast()->getZoneIndex() == -1);
}

TEST_CASE ("A key of the editor's keyboard let go before the block that takes its press still sounds, then ends", "[render][keys]")
{
    // A quick tap: press and release both wait for the same block.
    for (const int block : { 32, 512 })
    {
        INFO ("blocks of " << block);
        RenderRig rig (block);
        rig.addSineZone();
        auto& p = *rig.processor;

        p.getKeyboardState().noteOn (1, 69, 1.0f);
        p.getKeyboardState().noteOff (1, 69, 0.0f);
        // Even 32 samples are enough to pass 0.1, because the sine reaches its top at frame 25 of
        // its 100-frame period.
        const auto tap = rig.render (block);
        CHECK (peak (tap, 0) > 0.1);

        // Released from the next block on: the looping zone falls silent.
        const auto after = rig.render (44100);
        CHECK (p.getNumHeldNotes() == 0);
        CHECK (p.getActiveVoices().isEmpty());
        // The last 1000 samples must be exactly 0. If the release were lost, the looped zone would
        // still sound there.
        CHECK (peak (after, 0, 44100 - 1000) == 0.0);

        // Two taps of one key, then a third key held: every note in turn.
        p.getKeyboardState().noteOn (1, 69, 1.0f);
        p.getKeyboardState().noteOff (1, 69, 0.0f);
        p.getKeyboardState().noteOn (1, 69, 1.0f);
        p.getKeyboardState().noteOff (1, 69, 0.0f);
        p.getKeyboardState().noteOn (1, 72, 1.0f);
        const auto first = rig.render (block);
        CHECK (peak (first, 0) > 0.1);
        // After each of the three blocks one key is held: first 69, then 69 again for the second
        // tap, then 72. A release and the next press may share a block, but a press and its own
        // release may not.
        CHECK (p.getNumHeldNotes() == 1);
        rig.render (block);
        CHECK (p.getNumHeldNotes() == 1);
        rig.render (block);
        CHECK (p.getNumHeldNotes() == 1);
        // A released voice is still fading beside the held one, so the taps really sounded and did
        // not replace each other without a trace.
        CHECK (p.getActiveVoices().size() >= 2);
        p.getKeyboardState().noteOff (1, 72, 0.0f);
        rig.render (44100);
        CHECK (p.getNumHeldNotes() == 0);
        CHECK (p.getActiveVoices().isEmpty());
    }
}

//==============================================================================
namespace
{
    // The master chain by itself, without voices or MIDI. The tests write straight to the main
    // pair and the sends, and the switches come from a Program of its own.
    struct ChainRig
    {
        std::unique_ptr<MasterEffectsState> chain = std::make_unique<MasterEffectsState>();
        std::unique_ptr<Program> program = std::make_unique<Program>();
        // Three stereo pairs, one for each send effect; channels 2 and 3 are the delay's. The
        // length of 4096 is also the longest stretch that may be passed to the chain at a time.
        juce::AudioBuffer<float> sends { 6, 4096 };

        ChainRig()
        {
            // Every stage off.
            program->efx_chr = program->efx_del = program->efx_rev = 0;
            // This is needed because the buffer starts uninitialised and clearSends leaves out the
            // sends of effects that are off.
            sends.clear();
        }

        void run (std::vector<float>& left, std::vector<float>& right, float tempo = 120.0f)
        {
            // Longer signals are cut to fit the sends. Filters and delays keep their state in
            // chain, so the pieces join up. The work is done in place, and both sides must have
            // the same length.
            for (size_t start = 0; start < left.size(); start += 4096)
            {
                const int n = (int) std::min<size_t> (4096, left.size() - start);
                float* s[6];

                for (int ch = 0; ch < 6; ++ch)
                    s[ch] = sends.getWritePointer (ch);

                // Sends are added to by their writers, so they are cleared before a block is mixed
                // and read by process afterwards. Nothing is written here in between, which leaves
                // the send effects with silent input.
                chain->clearSends (*program, s, n);
                chain->process (*program, left.data() + start, right.data() + start, s, n, (float) testRate, tempo);
            }
        }
    };
}

TEST_CASE ("Soft clip: unchanged within 0.85, bending towards 1 beyond", "[render][chain]")
{
    struct Row { double in, out; };
    // With d as the excess over 0.85, the rows fit 0.85 + d / (1 + d / 0.15), with the sign put
    // back. For 0.9, d is 0.05 and 0.05 / 1.3333 = 0.0375, giving 0.8875. For -2, d is 1.15,
    // giving -0.98269.
    const Row rows[] = { { 0.9, 0.8875 }, { 0.5, 0.5 }, { -2.0, -0.98269 }, { 0.85, 0.85 }, { 100.0, 0.99977 } };

    for (auto& row : rows)
        CHECK (MasterEffectsState::softClip (row.in, 0.85, 1.0) == Approx (row.out).margin (1e-5));

    ChainRig rig;
    rig.program->efx_softclip = 1;
    std::vector<float> left { 0.9f, 0.5f, -2.0f, 1.0e9f }, right { -0.9f, 0.0f, 2.0f, -1.0e9f };
    rig.run (left, right);
    CHECK (left[0] == Approx (0.8875f));
    CHECK (left[1] == 0.5f);
    CHECK (right[2] == Approx (0.98269f).margin (1e-5));
    // The curve only approaches 1, but in float an input of 1e9 may round to exactly 1, so the
    // limit itself is allowed.
    CHECK (left[3] <= 1.0f);
    CHECK (right[3] >= -1.0f);
}

TEST_CASE ("The master chain runs its stages in order, each only when switched on", "[render][chain]")
{
    ChainRig rig;
    auto& p = *rig.program;

    SECTION ("with every stage off the main pair passes unchanged")
    {
        std::vector<float> left { 0.1f, -0.7f, 3.0f }, right { 0.2f, 0.4f, -5.0f };
        // run() works in place, so the input is copied first. The samples 3 and -5 show that
        // nothing clips the pair while the stages are off.
        const auto l0 = left, r0 = right;
        rig.run (left, right);
        CHECK (left == l0);
        CHECK (right == r0);
    }

    SECTION ("rotation 0 is skipped; 90 degrees turns (1, 0) into (0, -1)")
    {
        std::vector<float> left { 1.0f, 0.0f }, right { 0.0f, 1.0f };
        // The two frames, (1, 0) and (0, 1), each show one column of the turn. At 90 degrees the
        // new left is the old right, and the new right is the old left negated.
        p.efx_stereo_rotation = 90.0f;
        rig.run (left, right);
        CHECK (left[0] == Approx (0.0f).margin (1e-7));
        CHECK (right[0] == Approx (-1.0f));
        CHECK (left[1] == Approx (1.0f));
    }

    SECTION ("a stage in \"Pre\" runs before the send effects, in \"Post\" after them")
    {
        // One bit: the quantiser leaves only multiples of 0.5. The delay's echo of a
        // click arrives after the stage in "Pre", so it is not quantised then.
        p.efx_bitsreducer = 1;
        p.efx_bitsreducer_bits = 0.0f;
        p.efx_del = 1;
        // Without sync the delay time is in seconds: 0.01 x 44100 = 441, the index read below.
        p.efx_del_syn_l = p.efx_del_syn_r = 0;
        p.efx_del_del_l = p.efx_del_del_r = 0.01f;
        p.efx_del_fdb_l = p.efx_del_fdb_r = 0.0f;

        for (int position : { 0, 1 })
        {
            p.efx_bitsreducer_pre = position;
            // Both passes share one chain. Without this the click of the first pass would still be
            // in the delay line during the second.
            rig.chain->delay.clear();
            std::vector<float> left (2048, 0.1f), right (2048, 0.1f);
            rig.sends.clear();

            float* s[6];
            for (int ch = 0; ch < 6; ++ch)
                s[ch] = rig.sends.getWritePointer (ch);

            // The clearing has to come before the click is written. The delay is on, so its send
            // would be wiped otherwise.
            rig.chain->clearSends (p, s, 2048);
            s[2][0] = s[3][0] = 0.3f;    // a click on the delay send
            rig.chain->process (p, left.data(), right.data(), s, 2048, (float) testRate, 120.0f);

            // "Pre": the quiet main signal quantises to 0 and the echo arrives
            // untouched; "Post": the echo is quantised too.
            INFO ("position " << position);

            // In "Pre", 0.1 becomes 0 and the echo adds 0.3. In "Post" the sum 0.1 + 0.3 = 0.4
            // goes to the nearest multiple of 0.5, which is 0.5.
            if (position == 0)
                CHECK (left[441] == Approx (0.3f).margin (1e-6));
            else
                CHECK (left[441] == 0.5f);

            // No echo has come by sample 100, so in either position the quantiser turns 0.1 into
            // 0.
            CHECK (left[100] == 0.0f);
        }
    }

    SECTION ("a stage with a position other than 0 and 1 runs in neither")
    {
        p.efx_softsat = 1;
        // Only 0 and 1 name a place in the chain, so the switch alone does not make the stage run.
        p.efx_softsat_pre = 2;
        std::vector<float> left { 0.5f }, right { 0.5f };
        rig.run (left, right);
        CHECK (left[0] == 0.5f);
    }

    SECTION ("the sends of switched-off effects are not cleared or used")
    {
        rig.sends.clear();
        // The value is a marker: it must survive clearSends, and it must not reach the main pair.
        // What a send holds has a meaning only while its effect is on.
        rig.sends.setSample (0, 0, 0.7f);
        float* s[6];
        for (int ch = 0; ch < 6; ++ch)
            s[ch] = rig.sends.getWritePointer (ch);

        std::vector<float> left { 0.0f }, right { 0.0f };
        rig.chain->clearSends (p, s, 1);
        rig.chain->process (p, left.data(), right.data(), s, 1, (float) testRate, 120.0f);
        CHECK (rig.sends.getSample (0, 0) == 0.7f);
        CHECK (left[0] == 0.0f);
    }
}

TEST_CASE ("Every stage of the master chain stays finite and bounded at extreme settings", "[render][chain]")
{
    // The two ends of the usual 0..1 range, one value beyond each end, and NaN, against which
    // every comparison is false and which a plain limit can therefore let through.
    const float extremes[] = { 0.0f, 1.0f, 5.0f, -3.0f, std::numeric_limits<float>::quiet_NaN() };

    for (int stage = 0; stage < 9; ++stage)
    {
        for (float v : extremes)
        {
            // Each of the 45 pairs of stage and value starts from a new chain, so one that blows
            // up cannot spoil the next.
            ChainRig rig;
            auto& p = *rig.program;
            p.efx_chr_del = p.efx_chr_fdb = p.efx_chr_rat = p.efx_chr_dep = p.efx_chr_pha = v;
            p.efx_del_del_l = p.efx_del_del_r = p.efx_del_fdb_l = p.efx_del_fdb_r = p.efx_del_frq = p.efx_del_res = v;
            p.efx_rev_dam = p.efx_rev_den = p.efx_rev_frq = p.efx_rev_dec = p.efx_rev_pre = p.efx_rev_siz = p.efx_rev_ear = v;
            p.efx_dft_frq = p.efx_softsat_drv = p.efx_bitsreducer_bits = v;
            // Rotation has no switch and runs whenever the angle is not 0, so it joins in with the
            // other stages too. The values reach 5000 degrees, many full turns.
            p.efx_stereo_rotation = 1000.0f * v;

            switch (stage)
            {
                case 0: p.efx_chr = 1; break;
                case 1: p.efx_del = 1; break;
                case 2: p.efx_rev = 1; break;
                case 3: p.efx_dft = 1; break;
                case 4: p.efx_softsat = 1; break;
                case 5: p.efx_bitsreducer = 1; break;
                case 6: break;                              // rotation alone
                case 7: p.efx_rck = 1; break;
                default: p.efx_softclip = 1; break;
            }

            // Full-scale noise on the main pair and on every send, for two seconds.
            std::mt19937 random (7);
            // The generator above has a fixed seed, so each pair gets the same noise and a failure
            // can be repeated.
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            std::vector<float> left (88200), right (88200);
            double peaks[2] = { 0.0, 0.0 };     // first and second second
            bool finite = true;

            // 88200 is 200 blocks of 441, so no shorter block is left at the end.
            for (int start = 0; start < 88200; start += 441)
            {
                float* s[6];

                for (int ch = 0; ch < 6; ++ch)
                    s[ch] = rig.sends.getWritePointer (ch);

                // The sends of effects that are off are not cleared, so the noise added below
                // piles up in them. That has no effect on the result as long as the chain does not
                // read them.
                rig.chain->clearSends (p, s, 441);

                for (int ch = 0; ch < 6; ++ch)
                    for (int i = 0; i < 441; ++i)
                        s[ch][i] += noise (random);

                for (int i = start; i < start + 441; ++i)
                {
                    left[(size_t) i] = noise (random);
                    right[(size_t) i] = noise (random);
                }

                rig.chain->process (p, left.data() + start, right.data() + start, s, 441, (float) testRate, 120.0f);
            }

            for (size_t i = 0; i < left.size(); ++i)
            {
                // Once false, finite stays false, so one bad sample anywhere in the two seconds is
                // enough.
                finite = finite && std::isfinite (left[i]) && std::isfinite (right[i]);
                auto& p2 = peaks[i < left.size() / 2 ? 0 : 1];
                p2 = std::max ({ p2, (double) std::abs (left[i]), (double) std::abs (right[i]) });
            }

            // A chorus fed back at 0.999 rings loud on noise, but settles: nothing
            // keeps growing.
            INFO ("stage " << stage << " value " << v << " peaks " << peaks[0] << " " << peaks[1]);
            CHECK (finite);
            CHECK (peaks[1] < 100.0);
            // The second second may be at most half as loud again as the first. The added 1 leaves
            // slack for quiet stages: a first peak of 1 allows up to 2.5.
            CHECK (peaks[1] < 1.5 * peaks[0] + 1.0);
        }
    }
}

TEST_CASE ("A non-finite sample does not poison the phaser or the equaliser for good", "[render][chain]")
{
    ChainRig rig;
    rig.program->efx_dft = 1;
    rig.program->efx_rck = 1;

    std::vector<float> left (4096), right (4096);

    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = 0.3f * (float) std::sin (twoPi * 441.0 * (double) i / testRate);

    // NaN and infinity hit different sides at different samples. Inside a filter that feeds back,
    // either would stay in the state for good unless it is caught.
    left[10] = std::numeric_limits<float>::quiet_NaN();
    right[20] = std::numeric_limits<float>::infinity();
    // The output of this run is not checked, since the bad samples themselves may come through.
    // What counts is the next run.
    rig.run (left, right);

    std::vector<float> l2 (4096), r2 (4096);

    for (size_t i = 0; i < l2.size(); ++i)
        l2[i] = r2[i] = 0.3f * (float) std::sin (twoPi * 441.0 * (double) i / testRate);

    // The same chain goes on with the state the first run left, which is the point of the test.
    rig.run (l2, r2);

    bool finite = true;
    double level = 0.0;

    for (size_t i = 0; i < l2.size(); ++i)
    {
        finite = finite && std::isfinite (l2[i]) && std::isfinite (r2[i]);
        // A chain that fell silent for good would be finite too, so a level is required as well.
        level = std::max (level, (double) std::abs (l2[i]));
    }

    CHECK (finite);
    CHECK (level > 0.1);
}

//==============================================================================
// Through the built plug-ins, in the test host.
namespace
{
    /** The processor's state as the host stores it for the plug-in file's format. */
    juce::File writeHostState (Zorna& processor, const juce::String& name, const juce::File& plugin)
    {
        juce::MemoryBlock bank;
        processor.getStateInformation (bank);
        REQUIRE (bank.getSize() > 0);

        // The file extension decides the wrapper: .so is the VST2 build, and anything else is
        // taken as VST3. The bank inside is the same for both.
        const bool vst2 = plugin.hasFileExtension ("so");
        const auto state = vst2 ? hoststate::wrapForVst2 (bank, 0x5a524e31, 0x10800, Zorna::numPrograms)
                                : hoststate::wrapForVst3 (bank);

        // The extension differs by format, so the two states of one name lie side by side. A
        // second state with the same name and format replaces the first.
        auto file = TestHost::getScratchFolder ("render_tests").getChildFile (name + (vst2 ? ".fxb" : ".vst3state"));
        REQUIRE (file.replaceWithData (state.getData(), state.getSize()));
        return file;
    }

    /** A host state whose program 0 holds the 441 Hz sine zone, shaped by setUp. */
    juce::File writeSineState (const juce::String& name, const juce::File& plugin,
                               const std::function<void (Program&, Zone&)>& setUp = {})
    {
        RenderRig rig;
        auto& zone = rig.addSineZone();

        // The default is an empty std::function, which would throw if it were called. The set-up
        // comes last, so it can override whatever the rig gave the zone.
        if (setUp)
            setUp (rig.program(), zone);

        return writeHostState (*rig.processor, name, plugin);
    }

    // One event a line: the absolute sample, the kind of event, the channel and then its values,
    // as in "0 note-on 1 69 127".
    juce::File writeMidi (const juce::String& name, const juce::StringArray& lines)
    {
        auto file = TestHost::getScratchFolder ("render_tests").getChildFile (name + ".txt");
        REQUIRE (file.replaceWithText (lines.joinIntoString ("\n") + "\n"));
        return file;
    }

    /** Renders through the plug-in file with the state and MIDI; returns the WAV. */
    TestHost::WavFile renderInHost (const juce::File& plugin, const juce::File& state, const juce::File& midi,
                                    int numSamples, juce::StringArray extra = {})
    {
        // A plug-in that has not been built is reported as such, not as an obscure failure of the
        // host.
        if (! plugin.exists())
            FAIL ("The plug-in has not been built: " << plugin.getFullPathName());

        // The WAV is named after the MIDI file and the plug-in's format, so a later render with
        // the same MIDI overwrites it. By then its samples have been read into memory.
        auto wav = TestHost::getScratchFolder ("render_tests").getChildFile (midi.getFileNameWithoutExtension() + "-" + plugin.getFileExtension().substring (1) + ".wav");
        juce::StringArray args { plugin.getFullPathName(), "--load-state", state.getFullPathName(),
                                 "--midi", midi.getFullPathName(), "--render", juce::String (numSamples),
                                 "--rate", "44100", "--block", "512", "--out", wav.getFullPathName() };
        args.addArray (extra);

        const auto result = TestHost::run (args);
        INFO (result.describe());
        REQUIRE (result.succeeded());

        auto read = TestHost::readWav (wav);
        REQUIRE (read.has_value());
        // The tests index the channels by number, so a file with another channel count must stop
        // here.
        REQUIRE (read->samples.getNumChannels() == TestHost::pluginOutputChannels);
        return std::move (*read);
    }
}

TEST_CASE ("In a host, a note on any MIDI channel plays the zone's pitch on the main bus only", "[render][plugin]")
{
    for (auto& plugin : { TestHost::getVst3File(), TestHost::getVst2File() })
    {
        // The name is made at run time, which gives each plug-in in the loop its own section and
        // its own line in the report.
        DYNAMIC_SECTION (plugin.getFileName())
        {
            const auto state = writeSineState ("sine", plugin);
            const auto one = renderInHost (plugin, state, writeMidi ("channel1", { "0 note-on 1 69 127", "8000 note-off 1 69" }), 12000);
            const auto sixteen = renderInHost (plugin, state, writeMidi ("channel16", { "0 note-on 16 69 127", "8000 note-off 16 69" }), 12000);

            const auto& out = one.samples;
            // The stretch from 1000 to 6999 ends before the note-off at 8000, so a steady note is
            // measured.
            CHECK (measureFrequency (out.getReadPointer (0, 1000), 6000, 44100.0) == Approx (441.0).epsilon (0.002));
            CHECK (peak (out, 0) > 0.1);
            // The last 1000 samples begin 3000 after the note-off, time enough for the release to
            // end.
            CHECK (peak (out, 0, 11000) < 1e-6);     // released

            for (int ch = 2; ch < TestHost::pluginOutputChannels; ++ch)
                CHECK (peak (out, ch) == 0.0);

            // The two renders are separate runs of the host, so exact equality also needs the
            // plug-in to render the same way each time.
            for (int ch = 0; ch < TestHost::pluginOutputChannels; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    REQUIRE (sixteen.samples.getSample (ch, i) == out.getSample (ch, i));
        }
    }
}

TEST_CASE ("In a host, resetting every parameter to its default on a fresh instance changes nothing it renders", "[render][plugin]")
{
    for (auto& plugin : { TestHost::getVst3File(), TestHost::getVst2File() })
    {
        DYNAMIC_SECTION (plugin.getFileName())
        {
            // The zone feeds the three send effects, so their settings are heard too.
            const auto state = writeSineState ("reset", plugin, [] (Program&, Zone& zone)
            {
                zone.efx_chr_lev.value = 0.8f;
                zone.efx_del_lev.value = 0.8f;
                zone.efx_rev_lev.value = 0.8f;
            });

            // The two notes overlap and differ in velocity, and 8000 samples follow the last
            // note-off, so the tails of the effects are compared too.
            const juce::StringArray notes { "0 note-on 1 69 127", "6000 note-on 1 76 90", "9000 note-off 1 69", "12000 note-off 1 76" };
            const auto plain = renderInHost (plugin, state, writeMidi ("reset-plain", notes), 20000);
            // The one difference is the reset. A default that does not turn back into the exact
            // value held by the program would show up as a differing sample.
            const auto reset = renderInHost (plugin, state, writeMidi ("reset-all", notes), 20000, { "--reset-params" });

            // Two silent renders would be equal as well, so the plain one must be heard.
            CHECK (peak (plain.samples, 0) > 0.1);

            for (int ch = 0; ch < TestHost::pluginOutputChannels; ++ch)
                for (int i = 0; i < plain.samples.getNumSamples(); ++i)
                    REQUIRE (reset.samples.getSample (ch, i) == plain.samples.getSample (ch, i));
        }
    }
}

TEST_CASE ("In a host, a zone routed to \"Out B\" sounds there only", "[render][plugin]")
{
    const auto state = writeSineState ("outb", TestHost::getVst3File(), [] (Program&, Zone& zone) { zone.audio_out = 2; });
    const auto wav = renderInHost (TestHost::getVst3File(), state, writeMidi ("outb", { "0 note-on 1 69 127" }), 4096);

    for (int ch = 0; ch < TestHost::pluginOutputChannels; ++ch)
    {
        INFO ("channel " << ch);
        CHECK ((peak (wav.samples, ch) > 0.1) == (ch == 4 || ch == 5));
    }
}

TEST_CASE ("In a host, CC 7 at sample 100 of a block changes the level from that sample", "[render][plugin]")
{
    // A constant zone makes the level plain to read. The controller comes at sample
    // 100 of the second block.
    RenderRig rig;
    rig.addDcZone();
    // 612 = 512 + 100, sample 100 of the second block of 512.
    const auto midi = writeMidi ("cc7", { "0 note-on 1 69 127", "612 cc 1 7 0" });

    SECTION ("VST2: the event keeps its sample")
    {
        const auto plugin = TestHost::getVst2File();
        const auto wav = renderInHost (plugin, writeHostState (*rig.processor, "dc", plugin), midi, 1024);

        // The first 100 samples are left out as the start of the note; from there the level must
        // hold right up to the controller.
        for (int i = 100; i < 612; ++i)
            REQUIRE (wav.samples.getSample (0, i) == Approx (0.25).margin (1e-5));

        CHECK (peak (wav.samples, 0, 612) == 0.0);
    }

    SECTION ("VST3: the level changes within that block")
    {
        // JUCE 7's VST3 hosting code, which the test host uses, hands a controller
        // to the plug-in as a parameter change at the start of its block, so the
        // sample within the block is lost before the plug-in sees it.
        const auto plugin = TestHost::getVst3File();
        const auto wav = renderInHost (plugin, writeHostState (*rig.processor, "dc", plugin), midi, 1024);

        // Sample 511 is the last one of the first block and must still be at full level. From 512
        // to 611 either level would do, and from 612 on the output must be silent.
        CHECK (wav.samples.getSample (0, 511) == Approx (0.25).margin (1e-5));
        CHECK (peak (wav.samples, 0, 612) == 0.0);
    }
}

TEST_CASE ("In a host, each master effect switched on alone changes the signal and stays bounded", "[render][plugin]")
{
    // The zone feeds every send; all effects start off.
    const auto state = writeSineState ("effects", TestHost::getVst3File(), [] (Program& p, Zone& zone)
    {
        zone.efx_chr_lev.value = zone.efx_del_lev.value = zone.efx_rev_lev.value = 1.0f;
        zone.set_mp_gain (6);    // hot enough to reach the soft clip
        // The zone goes on feeding the sends, but nothing answers them, so the dry render is a
        // baseline against which one effect at a time can be heard.
        p.efx_chr = p.efx_del = p.efx_rev = 0;
    });
    const auto midi = writeMidi ("effects", { "0 note-on 1 69 127", "0 note-on 1 76 127", "30000 note-off 1 69", "30000 note-off 1 76" });

    // Catch runs the test case again for each section, so this baseline is rendered anew for each
    // effect.
    const auto dry = renderInHost (TestHost::getVst3File(), state, midi, 44100);

    struct Row { const char* name; juce::StringArray params; };
    // Each pair sets a host parameter by index to a value from 0 to 1. Rotation at 1 is 180 x 1 -
    // 90 = 90 degrees: a centred signal (x, x) becomes (x, -x), so the right side changes sign.
    // The soft clip also gets parameter 0, the level, at its top.
    const Row rows[] = {
        { "chorus",       { "--param", "25=1" } },
        { "delay",        { "--param", "31=1", "--param", "34=1", "--param", "35=1" } },
        { "reverb",       { "--param", "40=1", "--param", "44=1", "--param", "42=0" } },
        { "phaser",       { "--param", "48=1", "--param", "50=1" } },
        { "saturation",   { "--param", "51=1", "--param", "53=1" } },
        { "bit reducer",  { "--param", "54=1", "--param", "56=0" } },
        { "rotation",     { "--param", "57=1" } },
        { "equaliser",    { "--param", "58=1" } },
        { "soft clip",    { "--param", "59=1", "--param", "0=1" } },
    };

    for (auto& row : rows)
    {
        DYNAMIC_SECTION (row.name)
        {
            const auto wet = renderInHost (TestHost::getVst3File(), state, midi, 44100, row.params);

            double difference = 0.0, level = 0.0;

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < 44100; ++i)
                {
                    // Absolute differences are summed, so deviations up and down cannot cancel
                    // out.
                    difference += std::abs (wet.samples.getSample (ch, i) - dry.samples.getSample (ch, i));
                    level = std::max (level, (double) std::abs (wet.samples.getSample (ch, i)));
                }
            }

            // 88200 is two channels of 44100 samples, so this is the mean difference per sample.
            // An effect that changed just a few samples slightly would not pass.
            CHECK (difference / 88200.0 > 1e-3);
            CHECK (level < 8.0);

            // The effects may write to the main pair alone, even though their sends are fed at
            // full level.
            for (int ch = 2; ch < TestHost::pluginOutputChannels; ++ch)
                CHECK (peak (wet.samples, ch) == 0.0);
        }
    }
}

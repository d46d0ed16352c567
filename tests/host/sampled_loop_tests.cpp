// Sampled programs played back on the processor's own voices: with the default
// crossfade loop every held note keeps its level, for the fixture instruments
// and for Debian's instruments where installed; and the loop-end choice on
// zones made here, where the period of the note is known.

#include <catch2/catch.hpp>

#include "processor/Zorna.h"
#include "engine/records/Modes.h"
#include "host/sampling/ZoneRecorder.h"
#include "support/BackgroundWorkFixture.h"
#include "support/HostedPluginFixtures.h"

#include <cmath>
#include <cstdlib>

using hostedfixtures::Format;

namespace sampledloops
{
    constexpr double rate = 44100.0;
    constexpr int rmsWindow = 882;          // 20 ms, or whole periods of notes longer than that
    constexpr int heldSamples = 3 * 44100;  // long enough for several passes of every loop

    struct HeldLevel
    {
        double lowestDb = 0.0, highestDb = 0.0;
        double swing() const { return highestDb - lowestDb; }
    };

    /** Samples the instrument file into program 0 with the default options (the
        crossfade loop), leaving the processor's own voices to play it. */
    std::unique_ptr<Zorna> sampledProcessor (const juce::File& instrument, int hostedProgram,
                                             const std::function<void (HostSamplingOptions&)>& change = {},
                                             const juce::String& holdParameter = {})
    {
        // Debian's noise-excited instrument draws its noise from the C library's
        // generator, from its loading on: seeded, every run samples the same
        // strings, and the verdict on its loops does not depend on how the noise
        // fell this time (now and then a string trembles beyond what is allowed).
        std::srand (2);
        auto processor = std::make_unique<Zorna>();
        processor->setRateAndBufferSizeDetails (rate, 512);
        processor->prepareToPlay (rate, 512);
        auto& host = processor->getSamplerHost();
        host.setScanTimeLimit (hostedfixtures::workingPluginScanLimitMs);
        juce::String error;
        REQUIRE (host.loadHostedPlugin (host.instrumentSlot, error, instrument) == "");
        host.setInstrumentProgram (hostedProgram);

        if (holdParameter.isNotEmpty())
        {
            const juce::ScopedLock sl (host.instrumentSlot.lock);
            bool found = false;

            for (auto* parameter : host.instrumentSlot.instance->getParameters())
                if (parameter->getName (64) == holdParameter)
                    parameter->setValueNotifyingHost (1.0f), found = true;

            REQUIRE (found);
        }

        HostSamplingOptions options;
        options.unload = true;

        if (change)
            change (options);

        REQUIRE (waitfor::runSampling (host, options, SamplerHost::SamplingWindows::none).outcome == SamplingResult::Outcome::finished);
        REQUIRE (processor->getProgramRecord (0)->get_num_zones() > 0);
        return processor;
    }

    /** The 20 ms RMS levels, in dB, of the zone's root key held on the processor,
        from the loop start on (the loop is where a held note spends its time).
        Notes below 50 Hz are measured over whole periods: 20 ms of them would
        swing by themselves. */
    HeldLevel heldLevel (Zorna& processor, const Zone& zone)
    {
        const int key = zone.midi_root_key;
        const int from = zone.loop_start;
        const double period = rate / juce::MidiMessage::getMidiNoteInHertz (key);
        const int window = (int) std::lround (std::ceil ((double) rmsWindow / period) * period);
        juce::AudioBuffer<float> out (processor.getTotalNumOutputChannels(), heldSamples);
        out.clear();

        for (int start = 0; start < heldSamples; start += 512)
        {
            juce::AudioBuffer<float> block (out.getNumChannels(), 512);
            block.clear();
            juce::MidiBuffer midi;

            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 127), 0);

            processor.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, start, block, ch, 0, juce::jmin (512, heldSamples - start));
        }

        // The note ends before the next one starts.
        for (int i = 0; i < 200; ++i)
        {
            juce::AudioBuffer<float> block (out.getNumChannels(), 512);
            juce::MidiBuffer midi;

            if (i == 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, key), 0);

            processor.processBlock (block, midi);
        }

        HeldLevel level { 1000.0, -1000.0 };

        // A constant offset is not heard: each window's mean is left out.
        const auto acPower = [&] (int channel, int first)
        {
            const float* y = out.getReadPointer (channel, first);
            double sum = 0.0, squares = 0.0;

            for (int k = 0; k < window; ++k)
            {
                sum += y[k];
                squares += (double) y[k] * y[k];
            }

            return juce::jmax (0.0, squares / window - (sum / window) * (sum / window));
        };

        for (int i = from; i + window <= heldSamples; i += window)
        {
            const double rms = std::sqrt ((acPower (0, i) + acPower (1, i)) / 2.0);
            const double db = 20.0 * std::log10 (juce::jmax (rms, 1.0e-9));
            level.lowestDb = juce::jmin (level.lowestDb, db);
            level.highestDb = juce::jmax (level.highestDb, db);
        }

        return level;
    }

    /** The level in dB, offset left out, of the zone's channel 0 over [from, from + length). */
    double recordedLevel (const Zone& zone, int from, int length)
    {
        const float* x = zone.get_channel_data (0);
        double sum = 0.0, squares = 0.0;

        for (int i = from; i < from + length; ++i)
        {
            sum += x[i];
            squares += (double) x[i] * x[i];
        }

        const double power = squares / length - (sum / length) * (sum / length);
        return 10.0 * std::log10 (juce::jmax (power, 1.0e-18));
    }

    /** Every zone of program 0 holds its level within 1.5 dB. An instrument
        that is not known to hold its notes (Kars's strings die away even with
        its sustain, the higher the faster, down to nothing but an offset) may
        also change by as much as its own recording changed from the loop start
        to the loop end, which no loop can undo; notes that die (by more than
        3 dB over the loop, or below -60 dB) have nothing to hold. */
    void checkEveryZoneHolds (Zorna& processor, const juce::String& what, bool holdsEveryNote)
    {
        const auto& program = *processor.getProgramRecord (0);
        int checked = 0;

        for (int z = 0; z < program.get_num_zones(); ++z)
        {
            const auto& zone = program.get_zone_unchecked (z);
            double ownChange = 0.0;

            if (! holdsEveryNote)
            {
                const int length = 4096;
                const double atStart = recordedLevel (zone, zone.loop_start, length);
                const double atEnd = recordedLevel (zone, zone.loop_end - length, length);
                ownChange = std::abs (atStart - atEnd);

                // A note that has died away (or nearly) says nothing of the loop.
                if (ownChange > 3.0 || juce::jmax (atStart, atEnd) < -40.0)
                    continue;
            }

            ++checked;
            const auto level = heldLevel (processor, zone);
            INFO (what << ", zone " << z << " (root " << zone.midi_root_key << ", loop " << zone.loop_start << ".."
                       << zone.loop_end << "): " << level.lowestDb << " .. " << level.highestDb << " dB, the recording's own change "
                       << ownChange << " dB");
            CHECK (zone.loop_mode == (int) LoopMode::Crossfade);
            CHECK (level.highestDb > -40.0);
            // An instrument that plays each note differently (noise-excited strings)
            // is allowed its own unsteadiness besides: a trembling loop swings by
            // ten or more dB.
            CHECK (level.swing() <= 1.5 + ownChange + (holdsEveryNote ? 0.0 : 1.5));
        }

        INFO (what);
        CHECK (checked >= 3);
    }

    /** A stereo zone of a steady tone with the run's default loop (22014 .. 44028),
        its channel 1 at half the level. */
    void makeToneZone (Zone& zone, double period, bool crossfade, const std::function<float (double)>& wave)
    {
        zone.init();
        REQUIRE (zone.allocate_samples (2, 44032, true));
        zone.sample_rate = (int) rate;

        for (int i = 0; i < 44032; ++i)
        {
            const float v = wave (std::fmod ((double) i / period, 1.0));
            zone.get_channel_data (0)[i] = v;
            zone.get_channel_data (1)[i] = 0.5f * v;
        }

        zone.loop_start = 22014;
        zone.loop_end = 44028;
        zone.loop_mode = crossfade ? (int) LoopMode::Crossfade : (int) LoopMode::Forward;
        zone.loop_crossfade_len = 0.0f;
    }
}

//==============================================================================
TEST_CASE ("Held notes of a program sampled with the crossfade loop keep their level on every zone", "[host][sampling]")
{
    using namespace sampledloops;

    SECTION ("the fixture's sine, every twelve keys")
    {
        auto processor = sampledProcessor (hostedfixtures::plugin ("ZornaTestSine", Format::vst2), 0);
        checkEveryZoneHolds (*processor, "sine", true);
    }

    SECTION ("the fixture's lopsided wave, every seven keys from 20, normalised")
    {
        auto processor = sampledProcessor (hostedfixtures::plugin ("ZornaTestSineSampling", Format::vst2), 4,
                                           [] (HostSamplingOptions& o)
                                           {
                                               o.note_min = 20;
                                               o.note_max = 110;
                                               o.note_step = 7;
                                               o.normalize_mode = 2;
                                           });
        checkEveryZoneHolds (*processor, "lopsided", true);
    }
}

TEST_CASE ("Held notes of Debian's instruments sampled with the crossfade loop keep their level", "[host][sampling][debian]")
{
    using namespace sampledloops;

    // Kars plucks a string that dies away unless its sustain holds it.
    struct Case { const char* file; const char* package; int step; const char* holdParameter; };
    const Case cases[] = {
        { "Kars-vst.so",     "dpf-plugins-vst", 12, "Sustain" },
        { "ZynAddSubFX.so",  "zynaddsubfx-dpf", 12, "" },
    };

    for (const auto& c : cases)
    {
        const auto file = hostedfixtures::debianPlugin (c.file);

        if (! file.existsAsFile())
        {
            WARN (c.package << " is not installed: " << c.file << " not sampled");
            continue;
        }

        DYNAMIC_SECTION (c.file)
        {
            auto processor = sampledProcessor (file, 0, [&] (HostSamplingOptions& o) { o.note_step = c.step; }, c.holdParameter);
            checkEveryZoneHolds (*processor, c.file, false);
        }
    }
}

TEST_CASE ("The loop end moves to the rising crossing where the loop holds whole periods of the note", "[host][sampling]")
{
    using namespace sampledloops;

    const auto sine = [] (double phase) { return (float) std::sin (juce::MathConstants<double>::twoPi * phase); };
    const auto rich = [] (double phase)
    {
        const double w = juce::MathConstants<double>::twoPi * phase;
        return (float) (0.5 * std::sin (w) + 0.3 * std::sin (3.0 * w + 0.4) + 0.2 * std::sin (5.0 * w + 1.1));
    };

    struct Case { const char* what; double period; bool crossfade; std::function<float (double)> wave; };
    const Case cases[] = {
        { "sine of 100 samples, crossfade",         100.0,  true,  sine },
        { "sine of 4046 samples, crossfade",        4046.0, true,  sine },
        { "sine of 37.3 samples, crossfade",        37.3,   true,  sine },
        { "three partials of 251 samples, crossfade", 251.0, true, rich },
        { "sine of 100.5 samples, forward",         100.5,  false, sine },
    };

    for (const auto& c : cases)
    {
        Zone zone;
        makeToneZone (zone, c.period, c.crossfade, c.wave);
        ZoneRecorder::snapLoopToZeroCrossings (zone);
        const int snappedStart = zone.loop_start;
        ZoneRecorder::matchLoopEndToStart (zone);
        INFO (c.what << ": loop " << zone.loop_start << ".." << zone.loop_end);

        const float* x = zone.get_channel_data (0);
        CHECK (zone.loop_start == snappedStart);
        CHECK ((x[zone.loop_end - 1] <= 0.0f && x[zone.loop_end] >= 0.0f));
        CHECK ((zone.loop_end <= 44028 && zone.loop_end >= 44028 - (44028 - snappedStart) / 2));

        // What the loop joins lies whole periods apart (to a sample and a half: the
        // crossings are whole samples).
        const int fade = c.crossfade ? zone.get_loop_crossfade_length() : 0;
        const double jump = (double) (zone.loop_end - zone.loop_start - fade);
        const double periods = jump / c.period;
        CHECK (std::abs (periods - std::round (periods)) * c.period <= 1.5);
    }
}

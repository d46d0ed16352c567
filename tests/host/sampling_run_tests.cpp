// The sampling run through the processor's own plug-in host, with the fixture
// instruments built with the tests: the grid of zones, their lengths, loops,
// levels, channel layouts and pitch by measurement; cancel, failure, silence,
// refusals, the memory check, append, unload and undo; the progress window and
// the summary in real windows.

#include "support/BackgroundWorkFixture.h"
#include <catch2/catch.hpp>

#include "processor/Zorna.h"
#include "host/sampling/HalfBandDecimator.h"
#include "host/sampling/ZornaHostSamplingProgressWindow.h"
#include "support/GuiFixture.h"
#include "support/MenuDriver.h"
#include "support/HostedPluginFixtures.h"
#include "support/LogCapture.h"

#include <atomic>
#include <cmath>
#include <thread>

using hostedfixtures::Format;
using Outcome = SamplingResult::Outcome;
using Windows = SamplerHost::SamplingWindows;

namespace
{
    // Indices handed to setInstrumentProgram, so they have to match the program order inside the
    // fixture plug-ins. The quarter program is used with ZornaTestSine, the other four with
    // ZornaTestSineSampling.
    enum FixtureProgram { quarter = 0, velocity = 3, lopsided = 4, silentLow = 5, failingHigh = 6 };

    /** A prepared processor whose program 0 holds one marker zone, with a fixture instrument hosted. */
    struct SamplingRig
    {
        // Owns the host, the slots and the program that the accessors below return references to,
        // so none of those references may outlive the rig.
        std::unique_ptr<Zorna> processor = std::make_unique<Zorna>();

        // Prepares the processor first, then loads the instrument and selects its program, and
        // last fills program 0 with the state that programIsUntouched() looks for.
        explicit SamplingRig (const juce::String& plugin = "ZornaTestSine", Format format = Format::vst2,
                              int program = quarter, double rate = 44100.0)
        {
            // prepareToPlay does not store the rate in the JUCE base class, so it is set there
            // separately, with the same values.
            processor->setRateAndBufferSizeDetails (rate, 512);
            processor->prepareToPlay (rate, 512);
            host().setScanTimeLimit (hostedfixtures::workingPluginScanLimitMs);
            juce::String error;
            REQUIRE (host().loadHostedPlugin (host().instrumentSlot, error, hostedfixtures::plugin (plugin, format)) == "");
            host().setInstrumentProgram (program);

            auto& own = *processor->getProgramRecord (0);
            own.set_name ("Own");
            // The marker is a mono zone of 1000 samples. A run that replaces the program removes
            // it, an appending run keeps it as zone 0.
            REQUIRE (own.add_zone().allocate_samples (1, 1000, true));
            own.get_zone_unchecked (0).set_name ("Marker");
        }

        SamplerHost& host() const     { return processor->getSamplerHost(); }
        Program& program() const      { return *processor->getProgramRecord (0); }

        // Runs to the end and returns the result without opening windows, so a test using it has
        // no dialog to answer.
        SamplingResult run (const HostSamplingOptions& options) const
        {
            return waitfor::runSampling (host(), options, Windows::none);
        }

        // Compares the program's name, the zone count and the marker's name. The names matter
        // because a run over one key also leaves exactly one zone.
        bool programIsUntouched() const
        {
            return program().get_name() == "Own" && program().get_num_zones() == 1
                    && program().get_zone_unchecked (0).get_name() == "Marker";
        }
    };

    /** One key (60, one zone), short notes. */
    HostSamplingOptions oneKey (double seconds = 0.25)
    {
        HostSamplingOptions o;
        o.note_min = 60;
        // Zones start on keys below note_max, so 61 is the smallest upper key that still gives a
        // zone at 60.
        o.note_max = 61;
        o.note_step = 1;
        o.duration = seconds;
        // Keeps the instrument loaded, so that a test can run the same rig again or look at its
        // slot afterwards.
        o.unload = false;
        return o;
    }

    // Largest absolute sample in [from, to) of one channel; a negative end means the end of the
    // zone. Asking for a channel the zone does not have ends the test instead of reading through a
    // null pointer.
    float peak (const Zone& zone, int channel, int from = 0, int to = -1)
    {
        const auto* x = zone.get_channel_data (channel);
        REQUIRE (x != nullptr);
        float p = 0.0f;
        for (int i = from; i < (to < 0 ? zone.get_num_samples() : to); ++i)
            p = juce::jmax (p, std::abs (x[i]));
        return p;
    }

    /** Frequency from the rising zero crossings of [from, to), each placed between
        its two samples by linear interpolation. */
    double measuredFrequency (const Zone& zone, int from, int to)
    {
        const auto* x = zone.get_channel_data (0);
        double first = -1.0, last = -1.0;
        int crossings = 0;

        // Stops one sample early because each step also reads x[i + 1].
        for (int i = from; i + 1 < to; ++i)
        {
            // Strictly below zero on the left and at or above it on the right: a sample of exactly
            // 0 is counted once, and the difference divided by below is positive.
            if (x[i] < 0.0f && x[i + 1] >= 0.0f)
            {
                // With samples of -0.25 and 0.75 the crossing lies a quarter of the way, at i +
                // 0.25.
                const double at = i + (double) -x[i] / (double) (x[i + 1] - x[i]);
                if (first < 0.0) first = at;
                last = at;
                ++crossings;
            }
        }

        // N crossings enclose N - 1 periods: 101 crossings over 10000 samples give 100 / 10000 *
        // 44100 = 441 Hz. Fewer than two enclose none and give 0. The rate is fixed, so this holds
        // only for zones recorded at 44100.
        return crossings < 2 ? 0.0 : (crossings - 1) / (last - first) * 44100.0;
    }

    // Distance from the equal-tempered pitch of the zone's own root key, with key 69 at 440 Hz and
    // 100 cents to a semitone; root 60 expects 261.63 Hz. A zone without a measurable pitch gives
    // minus infinity, which fails the callers' limit of 1 cent.
    double centsFromRoot (const Zone& zone, int from, int to)
    {
        const double expected = 440.0 * std::pow (2.0, (zone.midi_root_key - 69) / 12.0);
        return 1200.0 * std::log2 (measuredFrequency (zone, from, to) / expected);
    }
}

//==============================================================================
TEST_CASE ("The decimator's impulse response is the half-band filter's taps, its DC gain 0.99995", "[host][sampling]")
{
    const auto& c = HalfBandDecimator::coefficients;
    // The coefficients from 1 to 9 are used twice, mirrored around the middle, which makes 18 side
    // taps.
    const float expected[] = { c[9], c[8], c[7], c[6], c[5], c[4], c[3], c[2], c[1], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9] };

    // Two impulses are needed because only every second output is kept: one at an even index meets
    // the side taps, one at an odd index meets only the centre tap.
    std::vector<float> even (64, 0.0f), odd (64, 0.0f);
    even[0] = 1.0f;
    odd[1] = 1.0f;
    HalfBandDecimator a, b;
    // Works in place: 64 samples go in and the 32 results land in the first half of the same
    // buffer.
    a.process (even.data(), 64);
    b.process (odd.data(), 64);

    for (int j = 0; j < 32; ++j)
    {
        INFO ("output " << j);
        CHECK (even[(size_t) j] == Approx (j < 18 ? expected[j] : 0.0f).margin (1.0e-7));
        // Every other tap of a half-band filter apart from the centre is zero, so the odd impulse
        // appears once, as 0.5 at output 9.
        CHECK (odd[(size_t) j] == Approx (j == 9 ? 0.5f : 0.0f).margin (1.0e-7));
    }

    // The state carries over from block to block: DC settles at the filter's gain.
    HalfBandDecimator dc;
    for (int block = 0; block < 4; ++block)
    {
        // Filled anew for each block, since process() writes its output over the input. The
        // settled value is the sum of the taps: 0.5 plus twice the coefficients 1 to 9.
        std::vector<float> ones (64, 1.0f);
        dc.process (ones.data(), 64);
        if (block == 3)
            CHECK (ones[31] == Approx (0.99995f).margin (1.0e-6));
    }
}

TEST_CASE ("The default run records ten zones over the keyboard, each at its root's pitch, looped on zero crossings", "[host][sampling]")
{
    // Both formats have to give the same numbers, so the whole set of checks is repeated with a
    // new rig for each.
    for (const auto format : { Format::vst2, Format::vst3 })
    {
        DYNAMIC_SECTION ((format == Format::vst3 ? "VST3" : "VST2"))
        {
            SamplingRig rig ("ZornaTestSine", format);
            LogCapture log;
            HostSamplingOptions options;
            // The instrument has to stay loaded, because its slot is examined at the end of the
            // section.
            options.unload = false;
            REQUIRE (rig.host().estimateSampling (options).text == "Sampling operation will take 3.4MB for 10 samples");

            const auto result = rig.run (options);
            REQUIRE (result.outcome == Outcome::finished);
            CHECK (result.zonesRecorded == 10);
            CHECK (result.silentZones.isEmpty());

            auto& program = rig.program();
            // Ten and not eleven: without append the marker zone is gone. Stopping here also keeps
            // the loop from indexing zones that do not exist.
            REQUIRE (program.get_num_zones() == 10);
            // A replaced program takes its name from the instrument's current program, and the
            // zones add their number to it.
            CHECK (program.get_name() == "Quarter");

            for (int z = 0; z < 10; ++z)
            {
                const auto& zone = program.get_zone_unchecked (z);
                INFO ("zone " << z);
                CHECK (zone.get_name() == "Quarter " + juce::String (z));
                CHECK (zone.lo_input_range.midi_key == 12 * z);
                CHECK (zone.hi_input_range.midi_key == juce::jmin (12 * z + 11, 119));
                CHECK (zone.midi_root_key == 12 * z + 5);
                CHECK ((zone.lo_input_range.midi_vel == 0 && zone.hi_input_range.midi_vel == 127));
                CHECK (zone.get_num_channels() == 2);
                // One second in whole blocks, 86 * 512; with the crossfade on no tail is added.
                CHECK (zone.get_num_samples() == 44032);
                CHECK (zone.loop_mode == 5);

                // Snapped from 22014 and 44028 onto rising crossings, never out of the search ranges.
                const auto* x = zone.get_channel_data (0);
                // The end is first placed 4 samples before the end of the zone, 44032 - 4 = 44028,
                // and the start half of that earlier, at 22014. Snapping moves the start only
                // forwards and the end only backwards, so they must still keep at least 16 samples
                // between them.
                CHECK ((zone.loop_start >= 22014 && zone.loop_start <= 44028 - 16));
                CHECK ((zone.loop_end <= 44028 && zone.loop_end >= zone.loop_start + 16));
                // The start is the last sample before a rising crossing and the end the first one
                // after it, so the jump back from end to start continues a rising wave.
                CHECK ((x[zone.loop_start] <= 0.0f && x[zone.loop_start + 1] >= 0.0f));
                CHECK ((x[zone.loop_end - 1] <= 0.0f && x[zone.loop_end] >= 0.0f));

                // "Off" keeps levels below full scale: the fixture's 0.25, half of it on the right.
                CHECK (peak (zone, 0) == Approx (0.25f).margin (1.0e-3));
                CHECK (peak (zone, 1) == Approx (0.125f).margin (1.0e-3));
                // Measured from sample 4096 on, leaving out the beginning of the note.
                CHECK (std::abs (centsFromRoot (zone, 4096, 44032)) < 1.0);
            }

            const auto text = log.text();
            CHECK (text.contains ("Zorna> Host: Freezing program 0 - Quarter..."));
            CHECK (text.contains ("Zorna> Host: Freezing zone 0 (C-0 / B-0 - 0 to 127 velocity)..."));
            CHECK (text.contains ("Zorna> Host: Freezing plugin done..."));
            // The whole run is a single undo step, whatever its number of zones.
            CHECK (rig.processor->getUndoDescription() == "sample instrument");

            // The hosted instrument plays again, at the processor's rate.
            const juce::ScopedLock sl (rig.host().instrumentSlot.lock);
            CHECK (rig.host().instrumentSlot.isReady());
            CHECK (rig.host().instrumentSlot.instance->getSampleRate() == 44100.0);
            CHECK_FALSE (rig.host().instrumentSlot.instance->isNonRealtime());
        }
    }
}

TEST_CASE ("Loop points stay where they were placed without snapping, and the loop length follows its percentage", "[host][sampling]")
{
    // The end is the zone length less 4, and the start lies the given percentage of that before
    // it. At 50 percent 44028 gives 22014 and 88060 gives 44030. The loop keeps at least 100
    // samples, so 0 percent starts at 44028 - 100 = 43928, and the start never goes below 100.
    struct Case { bool crossfade; double percent; int start, end, samples; };
    const Case cases[] = {
        { true,  50.0,  22014, 44028, 44032 },
        { false, 50.0,  44030, 88060, 88064 },   // 1 s of note and 1 s of tail
        { true,  0.0,   43928, 44028, 44032 },
        { true,  100.0, 100,   44028, 44032 },   // longer than the zone: from 100 on
    };
    // One rig serves all rows: each run replaces the program, so zone 0 is always the latest
    // recording.
    SamplingRig rig;

    for (const auto& c : cases)
    {
        auto options = oneKey (1.0);
        options.crossfade = c.crossfade;
        options.default_loop_length = c.percent;
        // Snapping would move both points by an amount that depends on the wave, and the exact
        // numbers could not be compared.
        options.snap_loop_to_zero = false;
        REQUIRE (rig.run (options).outcome == Outcome::finished);
        const auto& zone = rig.program().get_zone_unchecked (0);
        INFO (c.crossfade << " " << c.percent);
        CHECK (zone.get_num_samples() == c.samples);
        CHECK (zone.loop_start == c.start);
        CHECK (zone.loop_end == c.end);
    }
}

TEST_CASE ("Velocity layers play their highest velocity, lengths in ticks follow the tempo", "[host][sampling]")
{
    SECTION ("four layers")
    {
        SamplingRig rig ("ZornaTestSineSampling", Format::vst2, velocity);
        auto options = oneKey();
        // Four layers of 32 velocities each on the one key.
        options.velo_step = 4;
        REQUIRE (rig.run (options).outcome == Outcome::finished);
        REQUIRE (rig.program().get_num_zones() == 4);
        const int lows[] = { 0, 32, 64, 96 }, highs[] = { 31, 63, 95, 127 };

        for (int z = 0; z < 4; ++z)
        {
            const auto& zone = rig.program().get_zone_unchecked (z);
            INFO ("layer " << z);
            CHECK (zone.lo_input_range.midi_vel == lows[z]);
            CHECK (zone.hi_input_range.midi_vel == highs[z]);
            // This program's level follows the velocity, so the peak tells which velocity was
            // played: layer 0 gives 0.5 * 31 / 127 = 0.122, its top velocity and not its middle.
            CHECK (peak (zone, 0) == Approx (0.5f * (float) highs[z] / 127.0f).margin (1.0e-3));
        }
    }

    SECTION ("8 ticks of note and 4 of tail at 60 bpm")
    {
        SamplingRig rig;
        auto options = oneKey();
        options.sync = 0;
        // A tick is a quarter of a beat, 0.25 s at this tempo, so 8 ticks are 2 s and 4 ticks are
        // 1 s.
        options.sync_tempo = 60;
        options.duration = 8.0;
        options.duration_sync = 1;
        options.tail = 4.0;
        options.tail_sync = 1;
        // The tail is recorded only while the crossfade is off.
        options.crossfade = false;
        REQUIRE (rig.run (options).outcome == Outcome::finished);
        const auto& zone = rig.program().get_zone_unchecked (0);

        // 2 s and 1 s, each rounded down to whole blocks; the note ends at 88064.
        CHECK (zone.get_num_samples() == 88064 + 44032);
        // The last block before the note-off is still at full level, and from the next sample on
        // there is exact silence. A note-off sent a block early or late would break one of these
        // two checks.
        CHECK (peak (zone, 0, 87552, 88064) == Approx (0.25f).margin (1.0e-3));
        CHECK (peak (zone, 0, 88064) == 0.0f);
        // The counterpart of the default run, where the crossfade gives loop mode 5.
        CHECK (zone.loop_mode != 5);
    }
}

TEST_CASE ("Normalisation scales by the largest absolute value, so a deeper negative half-wave never clips", "[host][sampling]")
{
    SamplingRig rig ("ZornaTestSineSampling", Format::vst2, lopsided);
    // Mode 0 leaves the recorded 0.8 alone. The others are target peaks; 0.707946 is -3 dB, 10 to
    // the power of -3 / 20.
    const std::pair<int, float> modes[] = { { 0, 0.8f }, { 1, 1.0f }, { 2, 0.707946f }, { 3, 0.5f }, { 4, 0.25f } };

    for (const auto& [mode, target] : modes)
    {
        auto options = oneKey();
        options.normalize_mode = mode;
        REQUIRE (rig.run (options).outcome == Outcome::finished);
        const auto& zone = rig.program().get_zone_unchecked (0);
        const auto* x = zone.get_channel_data (0);
        INFO ("mode " << mode);
        CHECK (peak (zone, 0) == Approx (target).margin (2.0e-3));
        // The negative side carries the peak here and has to land on the target. Scaling by the
        // positive maximum instead would put it at four times the target, at 4.0 in mode 1.
        CHECK (-juce::FloatVectorOperations::findMinimum (x, zone.get_num_samples()) == Approx (target).margin (2.0e-3));
        // The positive side stays a quarter of the negative one, so a single factor was applied to
        // the whole wave.
        CHECK (juce::FloatVectorOperations::findMaximum (x, zone.get_num_samples()) == Approx (target / 4.0f).margin (2.0e-3));
    }
}

TEST_CASE ("Every channel mode with one- and two-output instruments, with and without oversampling", "[host][sampling]")
{
    // The fixture's channel c carries its sine divided by c + 1.
    struct Case { const char* plugin; int channels; bool oversample; int zoneChannels; float left, right; };
    // Mode 0 keeps the channels the instrument has, 1 takes their mean, 2 the left, 3 the right,
    // and 4 always gives two. The mean of 0.25 and 0.125 is 0.1875. With a mono instrument the
    // mean is the channel itself, and mode 4 puts it on both sides.
    const Case cases[] = {
        { "ZornaTestSine",     0, false, 2, 0.25f,   0.125f },
        { "ZornaTestSine",     1, false, 1, 0.1875f, 0.0f },
        { "ZornaTestSine",     2, false, 1, 0.25f,   0.0f },
        { "ZornaTestSine",     3, false, 1, 0.125f,  0.0f },
        { "ZornaTestSine",     4, false, 2, 0.25f,   0.125f },
        { "ZornaTestSineMono", 0, false, 1, 0.25f,   0.0f },
        { "ZornaTestSineMono", 1, false, 1, 0.25f,   0.0f },
        { "ZornaTestSineMono", 2, false, 1, 0.25f,   0.0f },
        { "ZornaTestSineMono", 3, false, 1, 0.25f,   0.0f },   // no right channel: the only one
        { "ZornaTestSineMono", 4, false, 2, 0.25f,   0.25f },
        { "ZornaTestSine",     3, true,  1, 0.125f,  0.0f },   // the decimated right channel
        { "ZornaTestSineMono", 4, true,  2, 0.25f,   0.25f },
    };

    for (const auto& c : cases)
    {
        // A new rig for each row, since the rows differ in the instrument loaded.
        SamplingRig rig (c.plugin);
        auto options = oneKey();
        options.channels = c.channels;
        options.oversample = c.oversample;
        REQUIRE (rig.run (options).outcome == Outcome::finished);
        const auto& zone = rig.program().get_zone_unchecked (0);
        INFO (c.plugin << " mode " << c.channels << (c.oversample ? " oversampled" : ""));
        REQUIRE (zone.get_num_channels() == c.zoneChannels);
        // 0.25 s is 11025 samples, or 21 whole blocks. An oversampled run records twice as many
        // and halves them again.
        CHECK (zone.get_num_samples() == 10752);   // 0.25 s at 44100 in whole blocks, also oversampled
        CHECK (peak (zone, 0) == Approx (c.left).margin (1.0e-3));
        // The right column means something only for stereo zones; on a mono zone peak() would end
        // the test.
        if (c.zoneChannels == 2)
            CHECK (peak (zone, 1) == Approx (c.right).margin (1.0e-3));
        // Also guards the oversampled rows: a recording left at the doubled rate would sound an
        // octave away from its root.
        CHECK (std::abs (centsFromRoot (zone, 2048, 10752)) < 1.0);
    }
}

TEST_CASE ("A mono instrument through a stereo effect records the effect's two channels", "[host][sampling]")
{
    // The widening fixture gives channel c of its input times 0.5 / (c + 1).
    for (const int channels : { 0, 4 })
    {
        SamplingRig rig ("ZornaTestSineMono");
        juce::String error;
        REQUIRE (rig.host().loadHostedPlugin (rig.host().effectSlot, error, hostedfixtures::plugin ("ZornaTestWiden", Format::vst2)) == "");
        auto options = oneKey();
        options.channels = channels;
        INFO ("mode " << channels);
        // 10752 samples in two channels of floats are 86016 bytes, 0.08 MB, shown as 0.1. Counting
        // only the instrument's one channel would give 0.04 and show as 0.0.
        CHECK (rig.host().estimateSampling (options).text == "Sampling operation will take 0.1MB for 1 sample");
        REQUIRE (rig.run (options).outcome == Outcome::finished);
        const auto& zone = rig.program().get_zone_unchecked (0);
        REQUIRE (zone.get_num_channels() == 2);
        // The instrument's 0.25 times 0.5 on the left, and half of that again on the right.
        CHECK (peak (zone, 0) == Approx (0.125f).margin (1.0e-3));
        CHECK (peak (zone, 1) == Approx (0.0625f).margin (1.0e-3));
    }

    const auto kars = hostedfixtures::debianPlugin ("Kars-vst.so");
    const auto hall = hostedfixtures::debianPlugin ("DragonflyHallReverb-vst.so");

    // These plug-ins come from system packages. Without them the rest is passed over with a
    // warning, after the fixture checks above have already run.
    if (! kars.existsAsFile() || ! hall.existsAsFile())
    {
        WARN ("dpf-plugins-vst or dragonfly-reverb-vst is not installed: Kars through Dragonfly Hall not sampled");
        return;
    }

    SamplingRig rig;
    juce::String error;
    REQUIRE (rig.host().loadHostedPlugin (rig.host().instrumentSlot, error, kars) == "");
    REQUIRE (rig.host().loadHostedPlugin (rig.host().effectSlot, error, hall) == "");
    auto options = oneKey (1.0);
    options.channels = 4;
    REQUIRE (rig.run (options).outcome == Outcome::finished);
    const auto& zone = rig.program().get_zone_unchecked (0);
    REQUIRE (zone.get_num_channels() == 2);

    // Sums of squares over the zone: the left channel's own energy, and the energy of left minus
    // right.
    double difference = 0.0, level = 0.0;

    for (int i = 0; i < zone.get_num_samples(); ++i)
    {
        difference += std::pow (zone.get_channel_data (0)[i] - zone.get_channel_data (1)[i], 2.0);
        level += std::pow (zone.get_channel_data (0)[i], 2.0);
    }

    CHECK (level > 1.0e-3);
    // The channels must differ by more than a thousandth of the left one's energy. One mono signal
    // copied to both sides would give a difference of 0.
    CHECK (difference > level * 1.0e-3);
}

TEST_CASE ("Options that give no zone are refused before anything changes, others are clamped", "[host][sampling]")
{
    // Shared by all the refused rows on purpose: if one of them changed the program, the untouched
    // check would fail.
    SamplingRig rig;
    LogCapture log;

    struct Case { const char* what; std::function<void (HostSamplingOptions&)> change; const char* text; };
    const Case cases[] = {
        { "a key step of 0",      [] (auto& o) { o.note_step = 0; },                      "Invalid Key Range/Step Settings" },
        { "one key at step 12",   [] (auto& o) { o.note_min = 60; o.note_max = 61; },     "Invalid Key Range/Step Settings" },
        { "an upside-down range", [] (auto& o) { o.note_min = 100; o.note_max = 50; },    "Invalid Key Range/Step Settings" },
        { "a layer step of 0",    [] (auto& o) { o.velo_step = 0; },                      "Invalid Velocity Range/Step Settings" },
        { "an empty layer range", [] (auto& o) { o.velo_min = 64; o.velo_max = 64; },     "Invalid Total Number of Samples" },
    };

    for (const auto& c : cases)
    {
        HostSamplingOptions options;
        c.change (options);
        INFO (c.what);
        // The estimate and the run have to give the same reason, so the text shown beforehand is
        // also the text of the refusal.
        const auto estimate = rig.host().estimateSampling (options);
        CHECK_FALSE (estimate.valid);
        CHECK (estimate.text == c.text);

        const auto result = rig.run (options);
        CHECK (result.outcome == Outcome::refused);
        CHECK (result.error == c.text);
        CHECK (rig.programIsUntouched());
    }

    CHECK (log.text().contains ("Zorna> Host: Invalid range when trying to freeze plugin..."));
    // A refused run must not leave an undo step that would do nothing.
    CHECK (rig.processor->getUndoDescription().isEmpty());

    // Lengths beyond the page's range are brought back into it: 30 s at most.
    auto options = oneKey (1.0e9);
    // The percentage comes down to 100, which would place the start at 0, and the lower limit for
    // the start then makes it 100.
    options.default_loop_length = 1.0e6;
    options.snap_loop_to_zero = false;
    REQUIRE (rig.run (options).outcome == Outcome::finished);
    const auto& zone = rig.program().get_zone_unchecked (0);
    // 30 s are 1323000 samples; the remainder of 504 is dropped, which leaves 2583 blocks or
    // 1322496 samples.
    CHECK (zone.get_num_samples() == 1323000 - 1323000 % 512);
    CHECK (zone.loop_start == 100);
}

TEST_CASE ("Without a hosted instrument nothing is sampled and the log says why", "[host][sampling]")
{
    // A bare processor instead of the rig, because the rig would load an instrument.
    Zorna processor;
    LogCapture log;
    const auto result = waitfor::runSampling (processor.getSamplerHost(), HostSamplingOptions(), Windows::none);
    CHECK (result.outcome == Outcome::refused);
    // The two arguments say whether the run appended and whether undo is on; neither shows in the
    // text of a run that did not start.
    CHECK (result.summary (false, false) == "Sampling did not start: no instrument plugin is loaded.");
    CHECK (log.text().contains ("Zorna> Host: No plugin instance to freeze..."));
    CHECK (processor.getCurrentProgramRecord()->get_num_zones() == 0);
}

TEST_CASE ("A run that needs more than half of the machine's memory is refused before it starts", "[host][sampling]")
{
    SamplingRig rig;
    HostSamplingOptions options;
    options.note_min = 0;
    options.note_max = 119;
    options.note_step = 1;
    // With 119 keys, about a dozen layers and 50 s of stereo for each zone, this comes to more
    // than 20 GB.
    options.velo_step = 12;
    options.duration = 30.0;
    options.tail = 20.0;
    options.crossfade = false;
    options.channels = 4;

    // Widened before multiplying: from 2048 MB upwards the number of bytes no longer fits a 32-bit
    // int.
    const auto memory = (juce::int64) juce::SystemStats::getMemorySizeInMegabytes() * 1048576;
    // Has to stop the test if it fails: on a machine with enough memory the run below would really
    // start and record for hours of audio.
    REQUIRE (rig.host().estimateSamplingBytes (options) > memory / 2);

    const auto result = rig.run (options);
    CHECK (result.outcome == Outcome::refused);
    CHECK (result.error.contains ("more than half of this machine's memory"));
    CHECK (rig.programIsUntouched());
    const juce::ScopedLock sl (rig.host().instrumentSlot.lock);
    CHECK (rig.host().instrumentSlot.isReady());
}

TEST_CASE ("A plug-in failing mid-run leaves the program and the slots as they were", "[host][sampling]")
{
    SamplingRig rig ("ZornaTestSineSampling", Format::vst2, failingHigh);
    LogCapture log;
    auto options = oneKey();
    options.note_min = 84;
    options.note_max = 119;
    options.note_step = 12;   // keys 84, 96 (fails) and 108
    // Asks for unloading, so that the last check can show that a failed run ignores it.
    options.unload = true;

    const auto result = rig.run (options);
    CHECK (result.outcome == Outcome::failed);
    // Zones are counted from 0, so zone 1 is the one at key 96.
    CHECK (result.error.contains ("zone 1"));
    CHECK (result.summary (false, true).contains ("The program was not changed."));
    // Zone 0 had been recorded by the time of the failure, yet nothing of it may show in the
    // program.
    CHECK (rig.programIsUntouched());
    CHECK (rig.processor->getUndoDescription().isEmpty());
    CHECK (log.text().contains ("Zorna> Host: Plugin failed while freezing zone 1..."));

    // Not unloaded: only a finished run unloads.
    const juce::ScopedLock sl (rig.host().instrumentSlot.lock);
    CHECK (rig.host().instrumentSlot.isReady());
}

TEST_CASE ("Zones that recorded silence are named in the log and the summary, and are not raised to full scale", "[host][sampling]")
{
    SamplingRig rig ("ZornaTestSineSampling", Format::vst2, silentLow);
    LogCapture log;
    auto options = oneKey();
    options.note_min = 0;
    options.note_max = 48;
    // Zones start at 0, 12, 24 and 36, each with its root 5 keys higher; the two lowest roots stay
    // silent in this program.
    options.note_step = 12;   // roots 5, 17 (silent), 29, 41
    // Raises each zone's peak to full scale, which has no meaningful factor for a zone whose peak
    // is 0.
    options.normalize_mode = 1;

    const auto result = rig.run (options);
    REQUIRE (result.outcome == Outcome::finished);
    CHECK (result.silentZones == juce::StringArray { "Silent low 0", "Silent low 1" });
    CHECK (result.summary (false, true).contains ("2 zones recorded silence (below -90 dBFS): Silent low 0, Silent low 1."));
    CHECK (log.text().contains ("Zorna> Host: Zone 1 (Silent low 1) recorded silence (below -90 dBFS)..."));
    // The silent zone stays at exactly 0, while zone 2 in the same run is raised to 1.0.
    CHECK (peak (rig.program().get_zone_unchecked (0), 0) == 0.0f);
    CHECK (peak (rig.program().get_zone_unchecked (2), 0) == Approx (1.0f).margin (1.0e-3));
}

TEST_CASE ("Append keeps the program's zones, undo takes the run back out, redo puts it in again", "[host][sampling]")
{
    for (const bool append : { false, true })
    {
        DYNAMIC_SECTION ((append ? "append" : "replace"))
        {
            SamplingRig rig;
            auto options = oneKey();
            // Zones start at 60, 61 and 62.
            options.note_max = 63;   // three zones
            options.append = append;
            REQUIRE (rig.run (options).outcome == Outcome::finished);

            auto& program = rig.program();
            // Appended zones go behind the marker, which stays zone 0, so the new ones are found
            // one index higher.
            REQUIRE (program.get_num_zones() == (append ? 4 : 3));
            // An appending run keeps the program's own name, and only the zones are named after
            // the instrument's program.
            CHECK (program.get_name() == (append ? "Own" : "Quarter"));
            CHECK (program.get_zone_unchecked (append ? 1 : 0).get_name() == "Quarter 0");

            // One undo has to take back the name and all three zones together.
            rig.processor->undoLastAction();
            CHECK (rig.programIsUntouched());

            REQUIRE (rig.processor->getUndoManager().redo());
            CHECK (program.get_num_zones() == (append ? 4 : 3));
            // The last of the three zones starts on key 62, and at a step of 1 the root is that
            // same key.
            CHECK (program.get_zone_unchecked (append ? 3 : 2).midi_root_key == 62);
        }
    }
}

TEST_CASE ("The closing summary names the program the zones went to", "[host][sampling]")
{
    for (const bool append : { false, true })
    {
        SamplingRig rig;
        auto options = oneKey();
        options.append = append;
        const auto result = rig.run (options);
        REQUIRE (result.outcome == Outcome::finished);
        INFO ((append ? "append" : "replace"));
        CHECK (result.programName == rig.program().get_name());
        // The summary counts programs from 1, so record 0 is called program 1. The juce::String on
        // the right makes the plus join text, since two plain C strings cannot be added.
        CHECK (result.summary (append, true) == (append ? "Recorded 1 zone behind the zones of program 1 \"Own\".\n"
                                                        : "Recorded 1 zone into program 1 \"Quarter\".\n")
                                                 + juce::String ("No zone recorded silence.\nUndo brings back the program as it was."));
    }
}

TEST_CASE ("Unload releases both plug-ins after a finished run, otherwise they play again at the processor's rate", "[host][sampling]")
{
    for (const bool unload : { false, true })
    {
        DYNAMIC_SECTION ((unload ? "unload" : "keep"))
        {
            // A rate and a program other than the usual ones, so that returning to a fixed 44100
            // or to program 0 would be noticed.
            SamplingRig rig ("ZornaTestSine", Format::vst2, 2, 48000.0);
            juce::String error;
            REQUIRE (rig.host().loadHostedPlugin (rig.host().effectSlot, error,
                                                  hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst2)) == "");
            auto options = oneKey();
            options.unload = unload;
            // Makes the run prepare the plug-ins at a rate they must not be left at.
            options.oversample = true;
            REQUIRE (rig.run (options).outcome == Outcome::finished);

            // Through the effect: half the level, delayed by 64 samples at the doubled rate.
            CHECK (peak (rig.program().get_zone_unchecked (0), 0) == Approx (0.0625f).margin (1.0e-3));

            // Both locks are held while the instances are examined, until the end of the section.
            const juce::ScopedLock il (rig.host().instrumentSlot.lock);
            const juce::ScopedLock el (rig.host().effectSlot.lock);

            if (unload)
            {
                CHECK (rig.host().instrumentSlot.instance == nullptr);
                CHECK (rig.host().effectSlot.instance == nullptr);
            }
            else
            {
                for (auto* slot : { &rig.host().instrumentSlot, &rig.host().effectSlot })
                {
                    // Ends the test before the instance is used if the slot is not ready.
                    REQUIRE (slot->isReady());
                    CHECK (slot->instance->getSampleRate() == 48000.0);
                    CHECK (slot->preparedBlockSize == 512);
                }

                // The run changes the rate and back again, and the program chosen before it must
                // still be selected.
                CHECK (rig.host().instrumentSlot.instance->getCurrentProgram() == 2);
            }
        }
    }
}

//==============================================================================
TEST_CASE ("Cancel in the progress window stops the run within a block and leaves the program as it was", "[host][sampling][gui]")
{
    SamplingRig rig;
    LogCapture log;
    HostSamplingOptions options;
    options.note_min = 0;
    options.note_max = 119;
    options.note_step = 1;
    options.duration = 6.0;   // 119 zones of 6 s: far longer than the wait for the first progress
    // One channel halves the memory needed: 119 zones of 6 s in mono are about 126 MB.
    options.channels = 2;

    guitest::ModalDriver driver;
    // Stays negative if Cancel was never clicked, and then fails the range check after the run.
    double progressAtCancel = -1.0;

    // Meanwhile a host renders offline on a thread of its own: it passes the slots
    // the run holds over, as a real-time render does, and never waits for the run.
    std::unique_ptr<std::thread> hostRender;
    // Atomic because the render thread sets it while the window's handler reads it.
    std::atomic<bool> hostRendered { false };

    // The handlers answer the windows in the order they are added: first the progress window, then
    // the closing summary. This one is asked again each time it returns notYet.
    driver.answer ([&] (juce::Component& modal)
    {
        auto* window = dynamic_cast<ZornaHostSamplingProgressWindow*> (&modal);

        if (window == nullptr)
            return 0;

        CHECK (window->getName() == "Zorna - Sampler Host");

        // Some progress shows that the run is under way, so the render and the click below really
        // meet a run at work.
        if (window->getShownProgress() <= 0.0)
            return guitest::ModalDriver::notYet;

        // The handler is called many times, but the render is started only once.
        if (hostRender == nullptr)
        {
            hostRender = std::make_unique<std::thread> ([&]
            {
                // Marks the render as offline, the case in which a processor might be tempted to
                // wait for its plug-ins.
                rig.processor->setNonRealtime (true);
                juce::AudioBuffer<float> block (rig.processor->getTotalNumOutputChannels(), 512);
                juce::MidiBuffer midi;
                rig.processor->processBlock (block, midi);
                hostRendered = true;
            });
        }

        // Cancel is held back until the render has returned. The run is still going at that point,
        // so the render cannot have waited for its end.
        if (! hostRendered)
            return guitest::ModalDriver::notYet;

        // Read before the click, because the window may be gone after it.
        progressAtCancel = window->getShownProgress();
        auto& cancel = window->getCancelButton();
        guitest::clickOnScreen (cancel, cancel.getLocalBounds().getCentre());
        // The click on Cancel has to close the window, so the driver must not dismiss it itself.
        return guitest::ModalDriver::closesItself;
    });

    guitest::AlertSeen summary;
    driver.answer (guitest::answerAlert (1, &summary));

    const auto result = waitfor::runSampling (rig.host(), options, Windows::shown);

    // Destroying a thread that was not joined ends the program. The pointer is null if the
    // progress window never reached the point of starting it.
    if (hostRender != nullptr)
        hostRender->join();

    rig.processor->setNonRealtime (false);
    CHECK (hostRendered);
    CHECK (result.outcome == Outcome::cancelled);
    // Below one half shows that the run was stopped early and did not simply finish before the
    // click.
    CHECK ((progressAtCancel > 0.0 && progressAtCancel < 0.5));
    CHECK (summary.title == "Zorna - Sampler Host");
    CHECK (summary.message == "Sampling cancelled: the program was not changed.");
    CHECK (rig.programIsUntouched());
    CHECK (rig.processor->getUndoDescription().isEmpty());

    const auto text = log.text();
    CHECK (text.contains ("Zorna> Host: User cancelled operation..."));
    CHECK (text.contains ("Zorna> Host: Sampling thread finished correctly "));
    // This line belongs to finished runs, whereas the one about the thread also appears after a
    // cancel.
    CHECK_FALSE (text.contains ("Zorna> Host: Freezing plugin done..."));

    // Cancelled runs never unload, and the instrument plays again.
    const juce::ScopedLock sl (rig.host().instrumentSlot.lock);
    CHECK (rig.host().instrumentSlot.isReady());
}

TEST_CASE ("A finished run in windows closes with its summary, with undo off it asks before replacing", "[host][sampling][gui]")
{
    guitest::EditorFixture fixture;
    auto& host = fixture.processor->getSamplerHost();
    // The same preparation as in the rig, done by hand because the editor fixture brings a
    // processor of its own.
    host.setScanTimeLimit (hostedfixtures::workingPluginScanLimitMs);
    fixture.processor->setRateAndBufferSizeDetails (44100.0, 512);
    fixture.processor->prepareToPlay (44100.0, 512);
    juce::String error;
    REQUIRE (host.loadHostedPlugin (host.instrumentSlot, error, hostedfixtures::plugin ("ZornaTestSine", Format::vst2)) == "");
    auto& program = *fixture.processor->getProgramRecord (fixture.processor->getCurrentProgram());
    // Gives the program a zone that could be lost. It has no samples, which tells it apart from a
    // recorded one later.
    program.add_zone();
    auto options = oneKey();

    SECTION ("undo on: the summary says how to have the old program back")
    {
        fixture.processor->setUndoEnabled (true);
        guitest::ModalDriver driver;
        guitest::AlertSeen summary;
        driver.answer (guitest::answerAlert (1, &summary));

        // Started as the page would start it, without waiting for the result; the loop below runs
        // until the run has closed.
        host.sampleInstrument (options);
        // Both conditions are needed, because the summary is answered before the run is completely
        // closed. A count of exactly 1 also means that no question came first.
        waitfor::messageLoopUntil ([&] { return driver.getNumAnswered() == 1 && ! host.isSamplingRunOpen(); });
        CHECK (summary.message == "Recorded 1 zone into program 1 \"Quarter\".\nNo zone recorded silence.\n"
                          "Undo brings back the program as it was.");
        CHECK (program.get_num_zones() == 1);
        CHECK (program.get_name() == "Quarter");
    }

    SECTION ("undo off: Cancel to the question keeps the program")
    {
        fixture.processor->setUndoEnabled (false);
        guitest::ModalDriver driver;
        guitest::AlertSeen question;
        // Button 2 is the second one, Cancel; the list of buttons is checked below.
        driver.answer (guitest::answerAlert (2, &question));

        const auto result = waitfor::runSampling (host, options, Windows::shown);
        // Declining the question counts as refused and not as cancelled, because nothing had
        // started.
        CHECK (result.outcome == Outcome::refused);
        CHECK (question.message.startsWith ("Replace the current program and all its zones"));
        CHECK (question.buttons == juce::StringArray { "Replace", "Cancel" });
        CHECK (program.get_num_zones() == 1);
        // The count would be 1 after a replacement too. Only the missing samples show that this is
        // still the old, empty zone.
        CHECK (program.get_zone_unchecked (0).get_num_samples() == 0);
    }
}

TEST_CASE ("The sampled program plays on the processor's own voices once the plug-in is gone", "[host][sampling]")
{
    SamplingRig rig ("ZornaTestSine", Format::vst2, quarter, 48000.0);
    auto options = oneKey (1.0);
    options.note_min = 48;
    options.note_max = 72;
    // Two zones, starting at 48 and 60; the note played below falls into the second.
    options.note_step = 12;
    // With the plug-in unloaded, anything heard below can only come from the recorded zones.
    options.unload = true;
    REQUIRE (rig.run (options).outcome == Outcome::finished);

    juce::AudioBuffer<float> block (rig.processor->getTotalNumOutputChannels(), 512);
    float loudest = 0.0f;

    // 40 blocks of 512 at 48000 are about 0.43 s, with the note-on in the first block only.
    for (int b = 0; b < 40; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        // The same buffer is used for every block, so the previous output is cleared before it is
        // passed in again.
        block.clear();
        rig.processor->processBlock (block, midi);
        loudest = juce::jmax (loudest, block.getMagnitude (0, 0, 512));
    }

    CHECK (loudest > 0.05f);
}

#include "host/sampling/ZoneRecorder.h"
#include "host/HostedChannels.h"
#include "engine/records/Modes.h"
#include "engine/records/Zone.h"

#include <cmath>
#include <vector>

namespace
{
    using Channels = HostSamplingOptions::Channels;

    float targetPeak (int mode) noexcept
    {
        switch (mode)
        {
            case 2:  return 0.707946f;
            case 3:  return 0.5f;
            case 4:  return 0.25f;
            default: return 1.0f;
        }
    }


    bool allFinite (const float* data, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (data[i]))
                return false;

        return true;
    }
}

ZoneRecorder::ZoneRecorder (const Setup& s)
    : setup (s),
      oversampling (s.options.oversample ? 2 : 1),
      outputs (chainOutputsOf (s.instrument, s.effect))
{
    // Room for every channel either plug-in reads or writes: the effect works in
    // place on the instrument's output, and the stereo modes read two channels.
    int channels = juce::jmax (2, hostedChannelsOf (s.instrument));

    if (s.effect != nullptr)
        channels = juce::jmax (channels, hostedChannelsOf (*s.effect));

    work.setSize (channels, zoneBlock * oversampling);
    midi.ensureSize (4096);
}

juce::Array<int> ZoneRecorder::channelsRead() const
{
    const int usable = juce::jmin (juce::jmax (1, outputs), 2);

    switch ((Channels) setup.options.channels)
    {
        case Channels::monoLeft:   return { 0 };
        case Channels::monoRight:  return { outputs >= 2 ? 1 : 0 };   // a mono instrument has no channel 1
        case Channels::automatic:
        case Channels::monoMix:
        case Channels::stereo:     return usable == 2 ? juce::Array<int> { 0, 1 } : juce::Array<int> { 0 };
    }

    return {};
}

void ZoneRecorder::renderBlock (juce::MidiBuffer& events, bool withEffect)
{
    setup.instrument.processBlock (work, events);

    if (withEffect && setup.effect != nullptr)
    {
        feedEffectInputs (work.getArrayOfWritePointers(), setup.instrument.getTotalNumOutputChannels(),
                          juce::jmin (setup.effect->getTotalNumInputChannels(), work.getNumChannels()), work.getNumSamples());
        setup.effect->processBlock (work, events);
    }
}

void ZoneRecorder::copyBlockInto (Zone& zone, int position)
{
    const auto read = channelsRead();
    const int zoneChannels = zone.get_num_channels();

    if (oversampling > 1)
        for (const int ch : read)
            decimators[(size_t) ch].process (work.getWritePointer (ch), work.getNumSamples());

    auto target = [&] (int channel) { return zone.get_channel_data (channel) + position; };

    switch ((Channels) setup.options.channels)
    {
        case Channels::monoMix:
        {
            // Each of the (at most two) channels taken counts 1 / n.
            const float share = 1.0f / (float) read.size();
            for (const int ch : read)
                juce::FloatVectorOperations::addWithMultiply (target (0), work.getReadPointer (ch), share, zoneBlock);
            break;
        }

        case Channels::monoLeft:
        case Channels::monoRight:
            juce::FloatVectorOperations::copy (target (0), work.getReadPointer (read[0]), zoneBlock);
            break;

        case Channels::automatic:
        case Channels::stereo:
            // A mono instrument fills both channels of a stereo zone.
            for (int k = 0; k < zoneChannels; ++k)
                juce::FloatVectorOperations::copy (target (k), work.getReadPointer (read[juce::jmin (k, read.size() - 1)]), zoneBlock);
            break;
    }
}

ZoneRecorder::Outcome ZoneRecorder::record (Zone& zone, ZornaHostSamplingProgressDirector& director)
{
    failure.clear();
    recordedPeak = 0.0f;

    const int total = zone.get_num_samples();
    const int key = zone.midi_root_key & 0x7f;
    const int velocity = juce::jlimit (1, 127, zone.hi_input_range.midi_vel);
    const bool withEffect = setup.effect != nullptr;

    setup.instrument.reset();

    if (withEffect)
        setup.effect->reset();

    for (auto& d : decimators)
        d.reset();

    for (int i = 0; i < warmUpBlocks; ++i)
    {
        if (director.threadShouldExit())
            return Outcome::cancelled;

        midi.clear();
        work.clear();
        setup.instrument.processBlock (work, midi);

        if (withEffect)
        {
            midi.clear();
            work.clear();
            setup.effect->processBlock (work, midi);
        }
    }

    bool noteOffSent = false;

    for (int p = 0; p < total; p += zoneBlock)
    {
        if (director.threadShouldExit())
            return Outcome::cancelled;

        work.clear();
        midi.clear();

        if (p == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), 0);
        else if (! setup.options.crossfade && p >= setup.noteSamples && ! noteOffSent)
        {
            midi.addEvent (juce::MidiMessage::noteOff (1, key, (juce::uint8) 0), 0);
            noteOffSent = true;
        }

        renderBlock (midi, withEffect);

        // A plug-in that gives no numbers has failed: nothing of it is kept.
        for (const int ch : channelsRead())
        {
            if (! allFinite (work.getReadPointer (ch), work.getNumSamples()))
            {
                failure = "The plugin gave invalid samples (not a number or infinite) at zone sample "
                          + juce::String (p);
                return Outcome::failed;
            }
        }

        copyBlockInto (zone, p);
    }

    // The note must end before the next zone: a held note would sound into it.
    if (! noteOffSent)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOff (1, key, (juce::uint8) 0), 0);
        setup.instrument.processBlock (work, midi);
    }

    if (setup.options.snap_loop_to_zero)
    {
        snapLoopToZeroCrossings (zone);
        matchLoopEndToStart (zone);
    }

    recordedPeak = peakOf (zone);
    normalise (zone, setup.options.normalize_mode);
    return Outcome::recorded;
}

void ZoneRecorder::snapLoopToZeroCrossings (Zone& zone)
{
    const float* x = zone.get_channel_data (0);
    const int n = zone.get_num_samples();

    if (x == nullptr || n < 2)
        return;

    // Start: the last sample at or below zero before a rise, searched forwards.
    for (int j = juce::jmax (0, zone.loop_start); j <= zone.loop_end - 16 && j < n - 1; ++j)
    {
        if (x[j] <= 0.0f && x[j + 1] >= 0.0f)
        {
            zone.loop_start = j;
            break;
        }
    }

    // End: the first sample at or above zero after a rise, searched backwards.
    for (int k = juce::jmin (zone.loop_end, n - 1); k >= zone.loop_start + 16 && k >= 1; --k)
    {
        if (x[k - 1] <= 0.0f && x[k] >= 0.0f)
        {
            zone.loop_end = k;
            break;
        }
    }
}

namespace
{
    /** How many samples the loop-end search compares at each candidate: a few
        periods of the lowest notes. */
    constexpr int matchWindow = 8192;

    /** A crossing that matches within this of the best counts as good as it. */
    constexpr double matchTolerance = 1.0e-3;

    /** The normalised correlation, over every channel, of the samples [from, to)
        with those lag samples later; -2 when either stretch is silent. */
    double correlationAt (const Zone& zone, int from, int to, int lag) noexcept
    {
        double cross = 0.0, early = 0.0, late = 0.0;

        for (int ch = 0; ch < zone.get_num_channels(); ++ch)
        {
            const float* x = zone.get_channel_data (ch);

            if (x == nullptr)
                continue;

            for (int i = from; i < to; ++i)
            {
                const double a = x[i], b = x[i + lag];
                cross += a * b;
                early += a * a;
                late += b * b;
            }
        }

        const double energy = std::sqrt (early * late);
        return energy > 0.0 ? cross / energy : -2.0;
    }
}

void ZoneRecorder::matchLoopEndToStart (Zone& zone)
{
    const float* x = zone.get_channel_data (0);
    const int n = zone.get_num_samples();
    const int start = zone.loop_start;
    const int placedEnd = zone.loop_end;

    if (x == nullptr || start < 0 || placedEnd > n - 1 || placedEnd - start < 32)
        return;

    const bool crossfades = zone.loop_mode == (int) LoopMode::Crossfade;
    const int lowest = juce::jmax (start + 16, placedEnd - (placedEnd - start) / 2);
    int chosen = placedEnd;
    double best = -2.0;
    std::vector<std::pair<int, double>> scores;

    for (int end = placedEnd; end >= lowest && end >= 1; --end)
    {
        if (! (x[end - 1] <= 0.0f && x[end] >= 0.0f))
            continue;

        // The loop plays on one jump after the loop start: with the crossfade the
        // stretch after the start is blended with the one a jump later; without
        // it the loop end follows on from the audio before the start.
        zone.loop_end = end;
        const int fade = crossfades ? zone.get_loop_crossfade_length() : 0;
        const int jump = (end - start) - fade;
        const int centre = start + fade / 2;
        const int window = fade > 0 ? juce::jmin (fade, matchWindow) : matchWindow;
        const int from = juce::jmax (0, centre - window / 2);
        const int to = juce::jmin (n - jump, centre + window / 2);

        if (jump <= 0 || to - from < 16)
            continue;

        const double score = correlationAt (zone, from, to, jump);
        scores.emplace_back (end, score);
        best = juce::jmax (best, score);
    }

    // The scores run from the placed end backwards: the first good one is the nearest.
    for (const auto& [end, score] : scores)
    {
        if (score > -2.0 && score >= best - matchTolerance)
        {
            chosen = end;
            break;
        }
    }

    zone.loop_end = chosen;
}

float ZoneRecorder::peakOf (const Zone& zone)
{
    float peak = 0.0f;

    for (int ch = 0; ch < zone.get_num_channels(); ++ch)
        if (const auto* data = zone.get_channel_data (ch))
            peak = juce::jmax (peak, juce::FloatVectorOperations::findMaximum (data, zone.get_num_samples()),
                               -juce::FloatVectorOperations::findMinimum (data, zone.get_num_samples()));

    return peak;
}

void ZoneRecorder::normalise (Zone& zone, int normalizeMode)
{
    const float peak = peakOf (zone);
    const int mode = juce::isPositiveAndBelow (normalizeMode, 5) ? normalizeMode : 0;

    if (peak < silenceLevel || (mode == 0 && peak < 1.0f))
        return;

    const float gain = targetPeak (mode) / peak;

    for (int ch = 0; ch < zone.get_num_channels(); ++ch)
        if (auto* data = zone.get_channel_data (ch))
            juce::FloatVectorOperations::multiply (data, gain, zone.get_num_samples());
}

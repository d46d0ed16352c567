#pragma once

/*  The recording of one zone of a sampling run: the hosted instrument (through
    the hosted effect, when one is loaded) plays the zone's root key at its
    highest velocity, block by block into the zone's sample memory, in the
    channel layout the options ask for; then the loop points move to rising zero
    crossings, the loop end to the one where the loop holds whole periods of the
    note, and the zone is normalised.

    The recorder owns the work buffer, the MIDI buffer and the decimators of a
    run, made before the first block. With oversampling the plug-ins run at twice
    the base rate in blocks of 1024 samples, each decimated to 512 zone samples,
    so lengths stay those of the base rate. The stop request is checked before
    every block. Sampling thread, with both slot locks held.
*/

#include "host/sampling/HalfBandDecimator.h"
#include "host/sampling/HostSamplingOptions.h"
#include "host/sampling/ZornaHostSamplingProgressDirector.h"

#include <juce_audio_processors/juce_audio_processors.h>

class Zone;

class ZoneRecorder
{
public:
    /** Samples below this peak (-90 dBFS) count as silence. */
    static constexpr float silenceLevel = 3.1622777e-5f;

    static constexpr int numDecimators = 16;

    /** Zone samples per block. */
    static constexpr int zoneBlock = 512;

    /** Blocks rendered and dropped after each reset, before the note. */
    static constexpr int warmUpBlocks = 16;

    struct Setup
    {
        juce::AudioPluginInstance& instrument;
        juce::AudioPluginInstance* effect;   // null without one
        HostSamplingOptions options;
        int noteSamples;                     // D: zone samples until the note-off
    };

    /** Makes the buffers of the run; throws std::bad_alloc when memory ran out. */
    explicit ZoneRecorder (const Setup&);

    enum class Outcome { recorded, cancelled, failed };

    /** Records the zone (its samples allocated and cleared, its loop points, key
        ranges and root key set). A failure leaves the reason in getFailure(). */
    Outcome record (Zone& zone, ZornaHostSamplingProgressDirector& director);

    /** The zone's peak (largest absolute sample) before normalisation, of the
        last recorded zone. */
    float getRecordedPeak() const noexcept           { return recordedPeak; }

    const juce::String& getFailure() const noexcept  { return failure; }

    /** Moves both loop points onto rising zero crossings of channel 0. */
    static void snapLoopToZeroCrossings (Zone&);

    /** Moves the loop end back among the rising zero crossings of channel 0, at
        most half the loop, to the one where the audio the loop blends (or joins,
        without a crossfade) matches best: the largest normalised correlation,
        over every channel, of the audio after the loop start with the audio one
        loop jump later. Without it a crossfade can blend the note with itself
        half a period out of phase, and the held note swells and cancels. The
        nearest of the crossings that match about as well as the best wins. */
    static void matchLoopEndToStart (Zone&);

    /** The largest absolute sample value over every channel. */
    static float peakOf (const Zone&);

    /** Scales the zone to the mode's target peak ("Off" only brings a peak of 1.0
        or more down to 1.0); a zone quieter than silenceLevel is left alone, so
        that its noise is not raised to full scale. */
    static void normalise (Zone&, int normalizeMode);

private:
    void renderBlock (juce::MidiBuffer& midi, bool withEffect);
    void copyBlockInto (Zone& zone, int position);
    juce::Array<int> channelsRead() const;

    Setup setup;
    const int oversampling;
    const int outputs;   // the channels the plug-ins give: the effect's when one is loaded
    juce::AudioBuffer<float> work;
    juce::MidiBuffer midi;
    std::array<HalfBandDecimator, numDecimators> decimators;
    float recordedPeak = 0.0f;
    juce::String failure;
};

#pragma once

#include "engine/voices/BusDecimator.h"
#include "engine/voices/SamplerVoice.h"
#include "engine/voices/VoiceRandom.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

/** Plays one SamplerVoice on a program of generated zones, the way the block
    render drives it: chunks of at most one host block, effect sends cleared
    before each chunk, output added into host-rate buffers. */
class VoiceHarness
{
public:
    struct Output
    {
        std::vector<float> left, right;
    };

    // Values handed to every render call.
    float bend = 0.0f;
    float modWheel = 0.0f;
    bool sustain = false;
    float tempo = 120.0f;
    int quality = SamplerVoice::high;

    // Which of "Out A" .. "Out D" have buffers (the others are passed as null).
    std::array<bool, 4> auxEnabled { false, false, false, false };

    Program program;
    std::unique_ptr<SamplerVoice> voice = std::make_unique<SamplerVoice>();

    // More voices rendered into the same outputs after the first (addVoice).
    std::vector<std::unique_ptr<SamplerVoice>> moreVoices;

    // Oversampled, the voices add at the internal rate and each bus and send is
    // decimated once, as in the processor; false: every voice decimates itself.
    bool decimatePerBus = false;
    BusDecimator busDecimator;

    // When set, the voices hand steady filtering to a batch, as in the processor.
    bool batchFilters = false;
    VoiceFilterBatch filterBatch;

    // The voices keep their block set-up while this says their zone is unchanged,
    // as in the processor.
    ZoneSettingsWatch zoneWatch;

    explicit VoiceHarness (double rate = 44100.0, int oversampling = 1, int block = 256)
    {
        prepare (rate, oversampling, block);
    }

    void prepare (double rate, int oversampling, int block)
    {
        hostRate = rate;
        factor = oversampling;
        hostBlock = block;
        work.setSize (10, block * factor + 16);
        work.clear();
        voice->set_sample_rate (rate * factor, block * factor, factor);

        for (auto& v : moreVoices)
            v->set_sample_rate (rate * factor, block * factor, factor);

        busDecimator.prepare (rate * factor, block * factor, factor);
        filterBatch.prepare (block * factor);
    }

    /** Another voice, prepared like the first; returns its index for startVoice. */
    int addVoice()
    {
        moreVoices.push_back (std::make_unique<SamplerVoice>());
        moreVoices.back()->set_sample_rate (hostRate * factor, hostBlock * factor, factor);
        return (int) moreVoices.size();
    }

    SamplerVoice& voiceAt (int index)   { return index == 0 ? *voice : *moreVoices[(size_t) index - 1]; }

    /** Adds a zone of the given shape, every frame from fill (channel, frame). The
        zone plays at its root key 60 on every key, amplitude envelope at its
        defaults (1 ms attack, sustain 1). */
    Zone& addZone (int channels, int frames, const std::function<float (int, int)>& fill,
                   int sampleRate = 44100)
    {
        auto& z = program.add_zone();
        REQUIRE (z.allocate_samples (channels, frames, false));

        for (int c = 0; c < channels; ++c)
        {
            auto* data = z.get_channel_data (c);

            for (int i = 0; i < frames; ++i)
                data[i] = fill (c, i);
        }

        z.sample_rate = sampleRate;
        z.midi_root_key = 60;
        z.loop_start = 0;
        z.loop_end = frames;
        return z;
    }

    Zone& zone (int index = 0)    { return program.get_zone_unchecked (index); }

    void start (int key, int velocity = 127, int zoneIndex = 0, int fromKey = -1,
                int legato = 0, int trigger = 0, int voiceIndex = 0)
    {
        voiceAt (voiceIndex).start (&program, zoneIndex, key, velocity, fromKey < 0 ? key : fromKey,
                                    velocity, legato, trigger, age++);
    }

    /** Renders numSamples host samples; returns them and keeps the sends and aux
        buses of the same stretch in sends[] and aux[]. */
    Output render (int numSamples)
    {
        Output out;
        out.left.assign ((size_t) numSamples, 0.0f);
        out.right.assign ((size_t) numSamples, 0.0f);

        for (auto& s : sends)
            s.assign ((size_t) numSamples, 0.0f);

        for (auto& a : aux)
            a.assign ((size_t) numSamples, 0.0f);

        for (int done = 0; done < numSamples;)
        {
            const int chunk = std::min (hostBlock, numSamples - done);

            for (int ch = 2; ch < 8; ++ch)
                work.clear (ch, 0, chunk);

            float* outputs[SamplerVoice::numOutputSlots] {};
            outputs[0] = out.left.data() + done;
            outputs[1] = out.right.data() + done;

            for (int bus = 0; bus < 4; ++bus)
            {
                if (auxEnabled[(size_t) bus])
                {
                    outputs[2 + 2 * bus] = aux[(size_t) (2 * bus)].data() + done;
                    outputs[3 + 2 * bus] = aux[(size_t) (2 * bus + 1)].data() + done;
                }
            }

            for (int ch = 0; ch < 10; ++ch)
                outputs[10 + ch] = work.getWritePointer (ch);

            float* const* oversampled = decimatePerBus ? busDecimator.begin (chunk * factor, BusDecimator::pairsInUseFor (program, outputs)) : nullptr;

            for (int ch = 0; ch < BusDecimator::numChannels; ++ch)
                outputs[SamplerVoice::oversampledFirst + ch] = oversampled != nullptr ? oversampled[ch] : nullptr;

            VoiceFilterBatch* const batch = batchFilters ? &filterBatch : nullptr;

            if (batch != nullptr)
                batch->begin (outputs, chunk * factor);

            zoneWatch.beginPiece();
            voice->render (program, outputs, &live, chunk * factor, bend, modWheel, sustain,
                           tempo, quality, factor, batch, &zoneWatch);

            for (auto& v : moreVoices)
                v->render (program, outputs, &live, chunk * factor, bend, modWheel, sustain,
                           tempo, quality, factor, batch, &zoneWatch);

            if (batch != nullptr)
                batch->flush();

            if (oversampled != nullptr)
            {
                float* destinations[BusDecimator::numChannels];
                std::copy (outputs, outputs + 10, destinations);
                std::copy (outputs + SamplerVoice::chorusSend, outputs + SamplerVoice::chorusSend + 6, destinations + 10);
                busDecimator.finish (destinations, chunk);
            }

            for (int s = 0; s < 6; ++s)
                std::copy (work.getReadPointer (2 + s), work.getReadPointer (2 + s) + chunk,
                           sends[(size_t) s].begin() + done);

            done += chunk;
        }

        return out;
    }

    double hostRate = 44100.0;
    int factor = 1;
    int hostBlock = 256;
    int age = 0;
    LiveInputState live;
    juce::AudioBuffer<float> work;
    std::array<std::vector<float>, 6> sends;    // chorus, delay, reverb; left and right
    std::array<std::vector<float>, 8> aux;      // "Out A" .. "Out D"; left and right
};

//==============================================================================
namespace VoiceTestSignals
{
    constexpr double pi = 3.141592653589793;

    /** Frequency from the rising zero crossings in [from, to), linearly interpolated. */
    inline double measureFrequency (const std::vector<float>& x, int from, int to, double rate)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;

        for (int i = std::max (from, 1); i < to; ++i)
        {
            const double a = x[(size_t) i - 1], b = x[(size_t) i];

            if (a < 0.0 && b >= 0.0)
            {
                const double t = (double) (i - 1) + a / (a - b);

                if (first < 0.0)
                    first = t;

                last = t;
                ++crossings;
            }
        }

        if (crossings < 2)
            return 0.0;

        return (double) (crossings - 1) / (last - first) * rate;
    }

    inline double rms (const std::vector<float>& x, int from, int to)
    {
        double sum = 0.0;

        for (int i = from; i < to; ++i)
            sum += (double) x[(size_t) i] * (double) x[(size_t) i];

        return std::sqrt (sum / std::max (to - from, 1));
    }

    inline double peak (const std::vector<float>& x, int from, int to)
    {
        double m = 0.0;

        for (int i = from; i < to; ++i)
            m = std::max (m, (double) std::abs (x[(size_t) i]));

        return m;
    }

    inline bool allFinite (const std::vector<float>& x)
    {
        for (auto v : x)
            if (! std::isfinite (v))
                return false;

        return true;
    }

    /** Amplitude of the component at frequency f (Hann-windowed correlation). */
    inline double amplitudeAt (const std::vector<float>& x, int from, int to, double f, double rate)
    {
        double re = 0.0, im = 0.0, windowSum = 0.0;
        const int n = to - from;

        for (int i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (i + 0.5) / n);
            const double phase = 2.0 * pi * f * (double) i / rate;
            re += w * x[(size_t) (from + i)] * std::cos (phase);
            im += w * x[(size_t) (from + i)] * std::sin (phase);
            windowSum += w;
        }

        return 2.0 * std::sqrt (re * re + im * im) / windowSum;
    }

    /** A sine of the given frequency at the given sample rate, for addZone. */
    inline std::function<float (int, int)> sine (double frequency, double rate, float amplitude = 1.0f)
    {
        return [=] (int, int frame) { return amplitude * (float) std::sin (2.0 * pi * frequency * frame / rate); };
    }

    /** The centre pan gain of a voice: cos (pi / 4) in single precision. */
    inline float centreGain()
    {
        return std::cos (0.5f * 1.5707963267948966f);
    }
}

#include "engine/voices/SamplerVoice.h"
#include "engine/voices/VoiceRandom.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr float halfPi = 1.5707963267948966f;

    inline float limit01 (float v) noexcept
    {
        // NaN gives 0: nothing from a broken control may reach a filter or a gain.
        return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    }

    inline double limitRange (double v, double lo, double hi) noexcept
    {
        return v > lo ? (v < hi ? v : hi) : lo;
    }

    /** A SensedValue under the modulation amount w: the value moved by w times
        its velocity sense, limited to 0..1. */
    inline float evaluate (const SensedValue& p, float w) noexcept
    {
        if (w == 0.0f)
            return p.value;

        return limit01 (p.value + w * p.sense);
    }

    inline float flush (float v) noexcept
    {
        return (v + 0.1f) - 0.1f;
    }

    /** The flag slot of a destination: slot k for index k = 1..12, slot 0 for 13. */
    inline int flagSlot (int destination) noexcept
    {
        return destination == 13 ? 0 : destination;
    }

    inline float flagOf (const ModDestination& d, int destination) noexcept
    {
        return d.flags[flagSlot (destination)];
    }

    // White-key index of each step of an octave, -1 for a black key.
    constexpr int whiteKeyIndex[12] = { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };

    // Frames per internal sample beyond this are meaningless and would only make
    // the loop arithmetic lose precision.
    constexpr double maxIncrement = 256.0;

    /** The loop a voice plays for the rest of a block, once its modulated
        start and end are known. */
    struct LoopShape
    {
        int mode = 0;
        double start = 0.0, end = 0.0, span = 0.0, crossfadeLength = 0.0, numFrames = 0.0;
    };

    /** Splits a position into a frame index and a fraction, both kept inside the
        data (the last frame with fraction 1 past its end). */
    inline void splitPosition (double pos, int numFrames, int& idx, float& frac) noexcept
    {
        idx = pos > 0.0 ? (int) pos : 0;
        frac = (float) (pos - (double) idx);

        if (idx > numFrames - 1)
        {
            idx = numFrames - 1;
            frac = 1.0f;
        }

        if (! (frac >= 0.0f))
            frac = 0.0f;
        else if (frac > 1.0f)
            frac = 1.0f;
    }

    // One reader per quality, so that a steady run has no quality switch inside.
    struct PolynomialRead
    {
        const float* left; const float* right; bool mono; int numFrames; int factor;

        void operator() (double pos, float, float& l, float& r) const noexcept
        {
            int idx; float frac;
            splitPosition (pos, numFrames, idx, frac);
            l = tarn::interpolatePolynomial (idx, frac, left, factor);
            r = mono ? l : tarn::interpolatePolynomial (idx, frac, right, factor);
        }
    };

    struct SincTableRead
    {
        const float* left; const float* right; bool mono; int numFrames;

        void operator() (double pos, float, float& l, float& r) const noexcept
        {
            int idx; float frac;
            splitPosition (pos, numFrames, idx, frac);
            l = tarn::interpolateSincTable (idx, frac, left);
            r = mono ? l : tarn::interpolateSincTable (idx, frac, right);
        }
    };

    struct WindowedSincRead
    {
        const float* left; const float* right; bool mono; int numFrames;
        tarn::WindowedSincInterpolator* interpolator;

        void operator() (double pos, float increment, float& l, float& r) const noexcept
        {
            int idx; float frac;
            splitPosition (pos, numFrames, idx, frac);
            interpolator->prepare (frac, increment);
            l = interpolator->apply (idx, left);
            r = mono ? l : interpolator->apply (idx, right);
        }
    };

    /** Wraps a position that passed the top of a loop back into it:
        position - span normally, a remainder when the step is several spans long. */
    inline double wrapDown (double position, double top, double span, double base) noexcept
    {
        position -= span;

        if (position >= top)
            position = base + std::fmod (position - base, span);

        return position;
    }

    /** A step longer than a bidirectional loop: the raw position folded into
        the loop. True when it lands in the first half of the loop's cycle. */
    inline bool foldBidirectional (double raw, double start, double span, double& position) noexcept
    {
        double t = std::fmod (raw - start, 2.0 * span);

        if (t < 0.0)
            t += 2.0 * span;

        position = t < span ? start + t : start + 2.0 * span - t;
        return t < span;
    }

    /** Reads both channels at the position (with the loop's cross-fade blend) and
        moves the position one step through the loop. direction is the loop's
        travel (0 forward, 1 backward); released says the amplitude envelope is
        in its release stage. True when a one-shot has run past the end of the
        data: its amplitude envelope must finish. */
    template <typename Read>
    inline bool readAndAdvance (const Read& read, double& position, int& direction, double increment,
                                float fIncrement, const LoopShape& loop, bool released,
                                float& left, float& right) noexcept
    {
        const double p = loop.start, q = loop.end, span = loop.span;
        read (position, fIncrement, left, right);

        if (loop.mode == 5 && loop.crossfadeLength > 0.0 && position >= q - loop.crossfadeLength)
        {
            const double d = position - (q - loop.crossfadeLength);
            float l2, r2;
            read (p + d, fIncrement, l2, r2);
            const float b = limit01 ((float) (d / loop.crossfadeLength));
            left = b * l2 + (1.0f - b) * left;
            right = b * r2 + (1.0f - b) * right;
        }

        switch (loop.mode)
        {
            case 1:     // Forward
                position += increment;

                if (position >= q)
                    position = wrapDown (position, q, span, p);

                return false;

            case 2:     // Bidirectional
            case 3:     // Backward: forward to the first reflection, then backward
            {
                if (direction == 0)
                {
                    const double raw = position + increment;
                    position = raw;

                    if (raw >= q)
                    {
                        position = q - (raw - q);
                        direction = 1;

                        // A step longer than the loop: fold into it.
                        if (position < p)
                        {
                            if (loop.mode == 2)
                                direction = foldBidirectional (raw, p, span, position) ? 0 : 1;
                            else
                            {
                                position = p + std::fmod (position - p, span);

                                if (position < p)
                                    position += span;
                            }
                        }
                    }
                }
                else if (loop.mode == 2)
                {
                    const double raw = position - increment;
                    position = raw;

                    if (raw <= p)
                    {
                        position = p + (p - raw);
                        direction = 0;

                        if (position > q)
                            direction = foldBidirectional (raw, p, span, position) ? 1 : 0;
                    }
                }
                else
                {
                    position -= increment;

                    if (position < p)
                    {
                        position += span;

                        if (position < p)
                        {
                            position = p + std::fmod (position - p, span);

                            if (position < p)
                                position += span;
                        }
                    }
                }

                position = limitRange (position, 0.0, loop.numFrames);
                return false;
            }

            case 4:     // Sustained: loops until released, then plays to the end
                position += increment;

                if (! released)
                {
                    if (position >= q)
                        position = wrapDown (position, q, span, p);

                    return false;
                }

                return position >= loop.numFrames;

            case 5:     // Crossfade: the wrap lands where the blend ended
            {
                position += increment;

                if (position >= q)
                {
                    const double jump = span - loop.crossfadeLength;
                    position = wrapDown (position, q, jump, q - jump);
                }

                return false;
            }

            case 6:     // Static
                position += increment;

                if (position >= q)
                    position = q;

                return false;

            case 0:     // OneShot
            default:
                position += increment;
                return position >= loop.numFrames;
        }
    }

    /** Zeroes frames from .. count - 1 of left and, when there is one, right. */
    inline void silenceFrom (float* left, float* right, int from, int count) noexcept
    {
        for (int i = from; i < count; ++i)
        {
            left[i] = 0.0f;

            if (right != nullptr)
                right[i] = 0.0f;
        }
    }

    /** A steady run: reads count frames at a fixed increment into left and right
        (right may be null for mono data). Frames at or past playEnd are silent.
        Returns the frame at which a one-shot ran out of data, or -1; numRead
        is the number of frames read (the rest are silent). */
    template <typename Read>
    int readSteadyRun (const Read& read, double& position, int& direction, double increment,
                       const LoopShape& loop, double playEnd, float* left, float* right, int count,
                       int& numRead) noexcept
    {
        const float fIncrement = (float) increment;
        int i = 0;
        int ended = -1;

        for (; i < count; ++i)
        {
            if (! (position < playEnd))
                break;

            float l, r;
            const bool finished = readAndAdvance (read, position, direction, increment, fIncrement,
                                                  loop, false, l, r);
            left[i] = l;

            if (right != nullptr)
                right[i] = r;

            if (finished)
            {
                ended = i++;
                break;
            }
        }

        numRead = i;
        silenceFrom (left, right, i, count);
        return ended;
    }

    /** out = flush (gain x level x in) on both channels (mono: the right from
        the left data); a pair holding a non-finite value becomes silence. True
        when there was such a pair. Written to vectorise. */
    bool applyLevels (float* left, float* right, bool mono, float gainLeft, float gainRight,
                      const float* levels, int count) noexcept
    {
        constexpr float largest = std::numeric_limits<float>::max();
        int nonFinite = 0;

        for (int i = 0; i < count; ++i)
        {
            const float l = left[i];
            const float r = mono ? l : right[i];
            const bool finite = std::abs (l) <= largest && std::abs (r) <= largest;
            nonFinite |= finite ? 0 : 1;
            left[i] = flush (gainLeft * levels[i] * (finite ? l : 0.0f));
            right[i] = flush (gainRight * levels[i] * (finite ? r : 0.0f));
        }

        return nonFinite != 0;
    }

    /** readSteadyRun for the "Normal" and "High" qualities away from
        cross-fading loops: the positions of a stretch are worked out first, then
        the kernel runs over the whole stretch at once (evaluate (index, fraction,
        data, out, n)). Same values, same return. */
    template <typename Evaluate>
    int readSteadyStretches (const Evaluate& evaluate, const float* leftData, const float* rightData, int numFrames,
                             double& position, int& direction, double increment,
                             const LoopShape& loop, double playEnd, float* left, float* right, int count,
                             int& numRead) noexcept
    {
        constexpr int stretch = 64;
        int index[stretch];
        float fraction[stretch];
        int slot = 0;

        // Stands in for a read: keeps where it would have read.
        const auto record = [&] (double pos, float, float&, float&)
        {
            splitPosition (pos, numFrames, index[slot], fraction[slot]);
        };

        const float fIncrement = (float) increment;
        int i = 0;
        int ended = -1;
        bool silent = false;

        while (i < count && ! silent && ended < 0)
        {
            const int todo = std::min (stretch, count - i);

            for (slot = 0; slot < todo; ++slot)
            {
                if (! (position < playEnd))
                {
                    silent = true;
                    break;
                }

                float l, r;

                if (readAndAdvance (record, position, direction, increment, fIncrement, loop, false, l, r))
                {
                    ended = i + slot++;
                    break;
                }
            }

            evaluate (index, fraction, leftData, left + i, slot);

            if (right != nullptr)
                evaluate (index, fraction, rightData, right + i, slot);

            i += slot;
        }

        numRead = i;
        silenceFrom (left, right, i, count);
        return ended;
    }
}

//==============================================================================
SamplerVoice::SamplerVoice()
{
    tarn::buildSincTableOnce();

    // Take the process's time seed now rather than on the audio thread.
    VoiceRandom::getTimeSeed();
    publish();
}

SamplerVoice::~SamplerVoice() = default;

void SamplerVoice::set_sample_rate (double internalRate, int internalBlockSize, int factor)
{
    factor = std::max (factor, 1);
    rate = internalRate > 0.0 ? internalRate : 44100.0;
    blockSize = internalBlockSize;

    for (auto& d : decimation)
    {
        d.setOversampling ((double) factor);
        d.setSampleRate (rate);
    }

    smoothingCoefficient = 1.0f / ((float) rate * 0.02f);

    for (auto& u : unison)
        u.prepare (rate / factor, internalBlockSize / factor);
}

//==============================================================================
void SamplerVoice::start (Program* newProgram, int newZoneIndex, int newKey, int newVelocity,
                          int newFromKey, int newFromVelocity, int legato, int trigger, int age) noexcept
{
    program = newProgram;

    if (newProgram == nullptr || (unsigned) newZoneIndex >= (unsigned) newProgram->get_num_zones())
        return;

    const Zone& z = newProgram->get_zone_unchecked (newZoneIndex);
    const int numCues = std::clamp (z.num_cues, 0, Zone::maxCues);
    int newSlice = -1;

    if (numCues > 0)
    {
        int d = newKey - z.midi_root_key;

        if (numCues == 1)
        {
            newSlice = 0;
        }
        else
        {
            if (z.cue_white != 0 && d >= 0)
            {
                const int octave = d / 12;
                const int step = d % 12;
                const int white = whiteKeyIndex[step];

                if (white >= 0)
                {
                    d = octave * 7 + white;
                }
                else
                {
                    // A black key between slices sounds nothing. The slice is
                    // left alone: a sounding voice goes on with its own note.
                    if (octave * 7 + whiteKeyIndex[step - 1] < numCues)
                        return;

                    d = -1;
                }
            }

            newSlice = d < -1 ? -1 : std::min (d, numCues);
        }
    }

    slice = newSlice;
    velocity = newVelocity;
    fromKey = newFromKey;
    fromVelocity = newFromVelocity;
    releaseTrigger = trigger;
    ageStamp = age;
    legatoFlag = legato;
    key = newKey;
    crossfadePosition = -1.0;
    renderedSamples = 0;
    crossfadeGain = 0.0f;
    pitchMode = z.pitch_mode;
    zoneIndex = newZoneIndex;

    if (ampEnvelope.stage == Envelope::idle)
    {
        loopDirection = 0;

        for (auto& d : decimation)
            d.reset();

        filter1.reset();
        filter2.reset();

        for (auto& u : unison)
            u.configure (z.unison_voices, 0.25f, z.unison_detune);

        // A voice freed while it was smoothing must not carry the old zone's
        // snapshot into this note.
        smoothingCountdown = 0;
        refresh = true;
        snapshotValid = false;
        lastLfo1Output = lastLfo2Output = lastModEnvOutput = lastAmpEnvOutput = 0.0f;

        setPositions (z);
        startEnvelopes (false);
    }
    else if (newProgram->ply_mode == 1)
    {
        startEnvelopes (true);
    }
    else
    {
        crossfadePosition = position;
        smoothingCountdown = 0;
        refresh = true;
        loopDirection = 0;
        crossfadeGain = 1.0f;
        setPositions (z);
        startEnvelopes (true);
    }

    publish();
}

void SamplerVoice::setPositions (const Zone& z) noexcept
{
    const int n = z.num_samples;
    const int numCues = std::clamp (z.num_cues, 0, Zone::maxCues);
    const auto* c = z.cue_pos;

    if (numCues == 0)
    {
        position = 0.0;
        endPosition = n - 1;
    }
    else if (numCues == 1)
    {
        position = c[0];
        endPosition = n - 1;
    }
    else if (slice >= 0 && slice < numCues)
    {
        position = c[slice];
        endPosition = slice + 1 < numCues ? c[slice + 1] : n - 1;
    }
    else
    {
        position = 0.0;
        endPosition = n - 1;
    }

    position = limitRange (position, 0.0, std::max ((double) n, 0.0));
}

void SamplerVoice::startEnvelopes (bool keep) noexcept
{
    float modStart, ampStart;

    if (releaseTrigger == 0)
    {
        if (keep)
        {
            modStart = modEnvelope.lastValue;
            ampStart = ampEnvelope.lastValue;
        }
        else
        {
            modEnvelope.lastValue = ampEnvelope.lastValue = 0.0f;
            modStart = ampStart = 0.0f;
        }

        modEnvelope.start (modStart, 0.0f);
        ampEnvelope.start (ampStart, 0.0f);
    }
    else
    {
        if (keep)
        {
            modStart = modEnvelope.lastValue;
            ampStart = ampEnvelope.lastValue;
        }
        else
        {
            modEnvelope.lastValue = ampEnvelope.lastValue = 1.0f;
            modStart = ampStart = 1.0f;
        }

        modEnvelope.start (modStart, 1.0f);
        ampEnvelope.start (ampStart, 1.0f);
        modEnvelope.release();
        ampEnvelope.release();
    }
}

//==============================================================================
void SamplerVoice::release() noexcept
{
    modEnvelope.release();
    ampEnvelope.release();
    publish();
}

void SamplerVoice::fastRelease() noexcept
{
    modEnvelope.fastRelease();
    ampEnvelope.fastRelease();
    publish();
}

void SamplerVoice::stop() noexcept
{
    zoneIndex = -1;
    ampEnvelope.clear();
    modEnvelope.clear();
    publish();
}

void SamplerVoice::rearmSmoothing() noexcept
{
    smoothingRequested.store (true, std::memory_order_release);
}

void SamplerVoice::endVoice() noexcept
{
    ampEnvelope.stage = Envelope::idle;
    ampEnvelope.phase = 0.0f;
    ampEnvelope.lastValue = 0.0f;
    publish();
}

void SamplerVoice::publish() noexcept
{
    shownStage.store (ampEnvelope.stage, std::memory_order_relaxed);
    shownZoneIndex.store (zoneIndex, std::memory_order_relaxed);
    shownPosition.store (position, std::memory_order_relaxed);
}

//==============================================================================
SamplerVoice::Controls SamplerVoice::evaluateControls (const ZoneSettings& z, float w) noexcept
{
    Controls c;
    c.glide = evaluate (z.glide, w);
    c.cut1 = evaluate (z.flt1_cut_frq, w);
    c.res1 = evaluate (z.flt1_res_amt, w);
    c.drv1 = evaluate (z.flt1_drv_amt, w);
    c.cut2 = evaluate (z.flt2_cut_frq, w);
    c.res2 = evaluate (z.flt2_res_amt, w);
    c.drv2 = evaluate (z.flt2_drv_amt, w);
    c.ampAmount = evaluate (z.amp_env_amt, w);
    c.ampDest1Amount = evaluate (z.amp_env_dest1amt, w);
    c.ampDest2Amount = evaluate (z.amp_env_dest2amt, w);
    c.modAmount = evaluate (z.mod_env_amt, w);
    c.modDest1Amount = evaluate (z.mod_env_dest1amt, w);
    c.modDest2Amount = evaluate (z.mod_env_dest2amt, w);
    c.lfo1Delay = evaluate (z.mod_lfo1_del, w);
    c.lfo1Rate = evaluate (z.mod_lfo1_rat, w);
    c.lfo1Amount = evaluate (z.mod_lfo1_amt, w);
    c.lfo2Delay = evaluate (z.mod_lfo2_del, w);
    c.lfo2Rate = evaluate (z.mod_lfo2_rat, w);
    c.lfo2Amount = evaluate (z.mod_lfo2_amt, w);
    return c;
}

void SamplerVoice::smoothingStep (const ZoneSettings& live, float liveBend, float liveModWheel,
                                  Controls& controls) noexcept
{
    const float c = smoothingCoefficient;

    smoothedBend += (liveBend - smoothedBend) * c;
    smoothedModWheel += (liveModWheel - smoothedModWheel) * c;

    snapshot.vel_mod += (live.vel_mod - snapshot.vel_mod) * c;
    snapshot.vel_amp += (live.vel_amp - snapshot.vel_amp) * c;

    auto follow = [c] (SensedValue& s, const SensedValue& l)
    {
        s.value = flush (s.value + (l.value - s.value) * c);
        s.sense = l.sense;
    };

    follow (snapshot.glide, live.glide);
    follow (snapshot.flt1_cut_frq, live.flt1_cut_frq);
    follow (snapshot.flt1_res_amt, live.flt1_res_amt);
    follow (snapshot.flt1_drv_amt, live.flt1_drv_amt);
    follow (snapshot.flt2_cut_frq, live.flt2_cut_frq);
    follow (snapshot.flt2_res_amt, live.flt2_res_amt);
    follow (snapshot.flt2_drv_amt, live.flt2_drv_amt);
    follow (snapshot.amp_env_amt, live.amp_env_amt);
    follow (snapshot.amp_env_dest1amt, live.amp_env_dest1amt);
    follow (snapshot.amp_env_dest2amt, live.amp_env_dest2amt);
    follow (snapshot.mod_env_amt, live.mod_env_amt);
    follow (snapshot.mod_env_dest1amt, live.mod_env_dest1amt);
    follow (snapshot.mod_env_dest2amt, live.mod_env_dest2amt);
    follow (snapshot.mod_lfo1_del, live.mod_lfo1_del);
    follow (snapshot.mod_lfo1_rat, live.mod_lfo1_rat);
    follow (snapshot.mod_lfo1_amt, live.mod_lfo1_amt);
    follow (snapshot.mod_lfo2_del, live.mod_lfo2_del);
    follow (snapshot.mod_lfo2_rat, live.mod_lfo2_rat);
    follow (snapshot.mod_lfo2_amt, live.mod_lfo2_amt);

    const float q = limit01 ((float) velocity / 127.0f * snapshot.vel_mod + smoothedModWheel);
    controls = evaluateControls (snapshot, q);
    --smoothingCountdown;
}

//==============================================================================
void SamplerVoice::render (const Program& prog, float* const* outputs, const LiveInputState*,
                           int count, float bend, float modWheel, bool sustain, float tempo,
                           int interpolation, int factor) noexcept
{
    //==============================================================================
    // Set-up. An idle voice (a start that found nothing to play) has nothing to
    // add; its unison lines may still hold an earlier note.
    if (ampEnvelope.stage == Envelope::idle || (unsigned) zoneIndex >= (unsigned) prog.get_num_zones())
    {
        endVoice();
        return;
    }

    const Zone& z = prog.get_zone_unchecked (zoneIndex);
    const int n = z.num_samples;
    const float* const leftData = z.get_channel_data (0);

    // Without sample data there is nothing to play. Voices of a zone with another
    // pitch mode end at once too: their playback is not defined, and a voice that
    // never ends would hold its slot for ever.
    if (leftData == nullptr || n <= 0 || pitchMode != 0)
    {
        endVoice();
        return;
    }

    const float* const rightData = z.num_channels >= 2 && z.get_channel_data (1) != nullptr
                                       ? z.get_channel_data (1) : leftData;
    const bool mono = rightData == leftData;

    if (factor != 2 && factor != 4)
        factor = 1;

    if (interpolation < normal || interpolation > extreme)
        interpolation = normal;

    if (! (tempo > 0.0f) || ! std::isfinite (tempo))
        tempo = 120.0f;

    tempo = std::clamp (tempo, 1.0f, 1000.0f);
    count = std::max (count, 0);
    const int hostCount = count / factor;
    const double numFrames = (double) n;

    // Sample edits can shorten a zone under a playing voice.
    position = limitRange (position, 0.0, numFrames);
    endPosition = limitRange (endPosition, 0.0, numFrames);

    if (crossfadePosition >= numFrames)
        crossfadePosition = -1.0;

    const float velocityGain = [&]
    {
        const float v = 1.0f - (1.0f - (float) velocity / 127.0f) * z.vel_amp;
        return v * v * z.mp_gain_linear;
    }();

    const float w = limit01 ((float) velocity / 127.0f * z.vel_mod + modWheel);

    if (smoothingRequested.load (std::memory_order_relaxed)
         && smoothingRequested.exchange (false, std::memory_order_acquire))
    {
        refresh = true;
        smoothingCountdown = (int) std::lround (rate * 0.02);
    }

    // A fresh note always starts from its own zone, even when a smoothing
    // request came in before its first render.
    if ((smoothingCountdown == 0 && refresh) || ! snapshotValid)
    {
        smoothedBend = bend;
        smoothedModWheel = modWheel;
        snapshot = static_cast<const ZoneSettings&> (z);
        refresh = false;
        snapshotValid = true;
    }

    Controls controls = evaluateControls (z, w);
    const float keyCents = (float) z.midi_keycents;

    if (renderedSamples == 0)
    {
        if (! (legatoFlag != 0 && prog.ply_mode == 1))
        {
            VoiceRandom::seed (lfo1.startNote (evaluate (z.mod_lfo1_phs, w)));
            VoiceRandom::seed (lfo2.startNote (evaluate (z.mod_lfo2_phs, w)));
        }

        const bool glides = controls.glide > 0.0f && (legatoFlag != 0 || z.glide_auto == 0);
        glidePitch = keyCents * (float) (glides ? fromKey : key) / 1200.0f;
        keyInterval = (float) (key - fromKey);
    }

    const float fRate = (float) rate;

    auto setUpEnvelope = [&] (Envelope& env, const SensedValue& att, const SensedValue& attShape,
                              const SensedValue& dec, const SensedValue& decShape, const SensedValue& sus,
                              const SensedValue& rel, const SensedValue& relShape)
    {
        env.setRate (fRate);
        env.setAttack (Envelope::timeInSamples (evaluate (att, w), fRate), evaluate (attShape, w));
        env.setDecay (Envelope::timeInSamples (evaluate (dec, w), fRate), evaluate (decShape, w));
        env.setRelease (Envelope::timeInSamples (evaluate (rel, w), fRate), evaluate (relShape, w));
        env.setSustain (evaluate (sus, w));
    };

    setUpEnvelope (modEnvelope, z.mod_env_att, z.mod_env_att_shp, z.mod_env_dec, z.mod_env_dec_shp,
                   z.mod_env_sus, z.mod_env_rel, z.mod_env_rel_shp);
    setUpEnvelope (ampEnvelope, z.amp_env_att, z.amp_env_att_shp, z.amp_env_dec, z.amp_env_dec_shp,
                   z.amp_env_sus, z.amp_env_rel, z.amp_env_rel_shp);

    lfo1.updateCoefficients (controls.lfo1Rate, controls.lfo1Delay, z.mod_lfo1_syn, rate, tempo);
    lfo2.updateCoefficients (controls.lfo2Rate, controls.lfo2Delay, z.mod_lfo2_syn, rate, tempo);

    const float velocityNorm = (float) velocity / 127.0f;
    const float keyNorm = (float) key / 127.0f;
    const float tracking1 = z.flt1_kbd_trk * z.flt1_kbd_trk * keyNorm + z.flt1_vel_trk * z.flt1_vel_trk * velocityNorm;
    const float tracking2 = z.flt2_kbd_trk * z.flt2_kbd_trk * keyNorm + z.flt2_vel_trk * z.flt2_vel_trk * velocityNorm;

    // Pitch in octaves.
    const float targetPitch = keyCents * (float) key / 1200.0f;
    const float pitchOffset = (float) z.midi_coarse_tune / 12.0f + (float) z.midi_fine_tune / 1200.0f
                                - keyCents * (float) z.midi_root_key / 1200.0f;
    const float bendRange = 2.0f * z.sys_pit_rng;

    auto glideStepFor = [&] (float glide)
    {
        const float x = 0.55f + 0.4f * glide;
        const float g = x <= 0.0f ? 1.0f : 0.01f * std::exp2 (-14.0f * x);
        return g * keyInterval * (44100.0f / fRate);
    };

    double baseRatio = (double) z.sample_rate / 44100.0 * (44100.0 / rate);

    if (z.mp_synchro != 0 && z.mp_num_ticks > 0)
        baseRatio = ((double) n / (double) z.mp_num_ticks) / (rate * 15.0 / (double) tempo);

    const int numCues = std::clamp (z.num_cues, 0, Zone::maxCues);
    const bool sliceStops = slice != -1 && z.cue_stop == 1 && numCues > 1;
    const double playEnd = sliceStops ? endPosition : numFrames;

    int loopMode = z.loop_mode >= 0 && z.loop_mode < Zone::numLoopModes ? z.loop_mode : 0;

    if (sliceStops)
        loopMode = 0;
    else if (slice >= 0 && slice < numCues && z.cue_pos[slice] > z.loop_end)
        loopMode = 0;

    const double loopStart = (double) z.loop_start;
    const double loopEnd = (double) z.loop_end;
    const double loopSpan = loopEnd - loopStart;
    const double crossfadeFraction = 0.1 + 0.4 * (1.0 - (double) z.loop_crossfade_len);

    const float chorusLevel = evaluate (z.efx_chr_lev, w);
    const float delayLevel = evaluate (z.efx_del_lev, w);
    const float reverbLevel = evaluate (z.efx_rev_lev, w);

    // Modulation routing. Weights of the envelopes' outputs per destination;
    // they depend on the destination amounts, which smoothing can move.
    float lfo1Flags[14], lfo2Flags[14], modWeights[14], ampWeights[14];
    float glideStep = 0.0f;

    auto applyControls = [&]
    {
        for (int k = 1; k < 14; ++k)
        {
            modWeights[k] = (controls.modDest1Amount - 0.5f) * flagOf (z.mod_env_dest1, k)
                          + (controls.modDest2Amount - 0.5f) * flagOf (z.mod_env_dest2, k);
            ampWeights[k] = (controls.ampDest1Amount - 0.5f) * flagOf (z.amp_env_dest1, k)
                          + (controls.ampDest2Amount - 0.5f) * flagOf (z.amp_env_dest2, k);
        }

        glideStep = std::abs (glideStepFor (controls.glide));
    };

    for (int k = 1; k < 14; ++k)
    {
        lfo1Flags[k] = flagOf (z.mod_lfo1_dest, k);
        lfo2Flags[k] = flagOf (z.mod_lfo2_dest, k);
    }

    applyControls();

    const bool lfo1Active = z.mod_lfo1_dest.index != 0;
    const bool lfo2Active = z.mod_lfo2_dest.index != 0;
    const bool modEnvActive = z.mod_env_dest1.index != 0 || z.mod_env_dest2.index != 0;
    const float lfo1AmpFlag = lfo1Flags[1];
    const float lfo2AmpFlag = lfo2Flags[1];
    const int filter2Parallel = z.flt2_mode == 1;

    float* const workLeft = outputs[work0];
    float* const workRight = outputs[work1];

    float lastPanControl = -1.0f;
    float panLeft = 0.0f, panRight = 0.0f;

    // One read of both channels at a position, in the chosen quality.
    const PolynomialRead polynomialRead { leftData, rightData, mono, n, factor };
    const SincTableRead sincTableRead { leftData, rightData, mono, n };
    const WindowedSincRead windowedSincRead { leftData, rightData, mono, n, &sincInterpolator };

    auto read = [&] (double pos, float increment, float& l, float& r)
    {
        switch (interpolation)
        {
            case high:      sincTableRead (pos, increment, l, r); break;
            case extreme:   windowedSincRead (pos, increment, l, r); break;
            case normal:
            default:        polynomialRead (pos, increment, l, r); break;
        }
    };

    auto loopFor = [&] (double p, double q)
    {
        LoopShape loop;
        loop.mode = loopMode;
        loop.start = p;
        loop.end = q;
        loop.span = q - p;
        loop.crossfadeLength = loop.span * crossfadeFraction;
        loop.numFrames = numFrames;
        return loop;
    };

    auto incrementFor = [&] (float e)
    {
        if (e != pitchExponent)
        {
            pitchRatio = std::exp2 (e);
            pitchExponent = e;
        }

        double increment = baseRatio * (double) pitchRatio;

        if (! (increment <= maxIncrement))
            increment = increment > maxIncrement ? maxIncrement : 0.0;

        return increment;
    };

    auto updatePan = [&] (float panControl)
    {
        if (panControl != lastPanControl)
        {
            lastPanControl = panControl;
            const float a = panControl * halfPi;
            panLeft = std::cos (a);
            panRight = std::sin (a);
        }
    };

    // Restart cross-fade: the previous note fades out over 20 ms, blended into
    // the sample just read.
    auto crossfadeStep = [&] (double increment, float& left, float& right)
    {
        if (crossfadePosition >= 0.0 && crossfadePosition < playEnd)
        {
            float oldLeft, oldRight;
            read (crossfadePosition, (float) increment, oldLeft, oldRight);

            const float g = crossfadeGain;
            crossfadePosition += increment;

            if (crossfadePosition >= numFrames)
                crossfadePosition = -1.0;

            crossfadeGain = g - smoothingCoefficient;
            left = g * oldLeft + (1.0f - g) * left;
            right = g * oldRight + (1.0f - g) * right;

            if (crossfadeGain <= 1.0e-12f)
                crossfadePosition = -1.0;
        }
    };

    // Both filters (designed beforehand) on one stereo sample. A NaN or infinity
    // (from sample data or a runaway control) would stay in the filter states for
    // ever: such a sample is dropped and the filters start afresh.
    const bool filter1On = z.flt1_type != 0;
    const bool filter2On = z.flt2_type != 0;

    auto applyFilters = [&] (float left, float right, float& outLeft, float& outRight)
    {
        outLeft = left;
        outRight = right;

        if (filter1On)
        {
            outLeft = filter1.process (left, 0);
            outRight = filter1.process (right, 1);
        }

        if (filter2On)
        {
            if (filter2Parallel)
            {
                outLeft = (outLeft + filter2.process (left, 0)) / 2.0f;
                outRight = (outRight + filter2.process (right, 1)) / 2.0f;
            }
            else
            {
                outLeft = filter2.process (outLeft, 0);
                outRight = filter2.process (outRight, 1);
            }
        }

        if (! std::isfinite (outLeft) || ! std::isfinite (outRight))
        {
            outLeft = outRight = 0.0f;
            filter1.reset();
            filter2.reset();
        }
    };

    //==============================================================================
    // A steady block: nothing modulates the pitch, loop, filters, pan or level
    // from sample to sample, so the reads run in a tight loop of their own and
    // the level and filters follow in a second pass. The result is the same as
    // the per-sample loop below.
    bool steady = smoothingCountdown == 0 && ! lfo1Active && ! lfo2Active && ! modEnvActive
                   && glidePitch == targetPitch
                   && ! (loopMode == 4 && ampEnvelope.stage == Envelope::releaseStage);

    for (int k = 1; k < 14 && steady; ++k)
        steady = ampWeights[k] == 0.0f;

    if (steady)
    {
        double p = limitRange (loopStart, 0.0, numFrames);
        double q = limitRange (loopEnd, 0.0, numFrames);

        if (loopMode != 0 && p == q)
            loopMode = 6;

        if (p > q)
            std::swap (p, q);

        if (loopMode != 0 && q - p < 1.0)
            loopMode = 6;

        const LoopShape loop = loopFor (p, q);
        const double increment = incrementFor (bendRange * smoothedBend + glidePitch + pitchOffset);
        float* const readRight = mono ? nullptr : workRight;
        int ended = -1;
        int numRead = 0;

        switch (interpolation)
        {
            case high:
                ended = loop.mode == 5 ? readSteadyRun (sincTableRead, position, loopDirection, increment, loop, playEnd, workLeft, readRight, count, numRead)
                                       : readSteadyStretches (tarn::interpolateSincTableRun, leftData, rightData, n, position,
                                                              loopDirection, increment, loop, playEnd, workLeft, readRight, count, numRead);
                break;

            case extreme:
                ended = readSteadyRun (windowedSincRead, position, loopDirection, increment, loop, playEnd, workLeft, readRight, count, numRead);
                break;

            case normal:
            default:
            {
                const auto polynomial = [factor] (const int* index, const float* fraction, const float* data, float* out, int num)
                {
                    tarn::interpolatePolynomialRun (index, fraction, data, factor, out, num);
                };

                ended = loop.mode == 5 ? readSteadyRun (polynomialRead, position, loopDirection, increment, loop, playEnd, workLeft, readRight, count, numRead)
                                       : readSteadyStretches (polynomial, leftData, rightData, n, position,
                                                              loopDirection, increment, loop, playEnd, workLeft, readRight, count, numRead);
                break;
            }
        }

        // A restart cross-fade blends into the frames that were read.
        for (int i = 0; i < numRead && crossfadePosition >= 0.0; ++i)
        {
            float right = mono ? workLeft[i] : workRight[i];
            crossfadeStep (increment, workLeft[i], right);

            if (! mono)
                workRight[i] = right;
        }

        if (filter1On)
        {
            const float c = limit01 (controls.cut1 + tracking1);
            filter1.design (z.flt1_type, (double) (c * c * 22030.0f + 20.0f), rate,
                            limit01 (controls.res1), limit01 (controls.drv1), z.flt1_boost == 0);
        }

        if (filter2On)
        {
            const float c = limit01 (controls.cut2 + tracking2);
            filter2.design (z.flt2_type, (double) (c * c * 22030.0f + 20.0f), rate,
                            limit01 (controls.res2), limit01 (controls.drv2), z.flt2_boost == 0);
        }

        updatePan (limit01 (z.mp_pan_position));

        const float a1 = 1.0f - (controls.lfo1Amount * lfo1AmpFlag / 2.0f) * (1.0f + lfo1.value);
        const float a2 = 1.0f - (controls.lfo2Amount * lfo2AmpFlag / 2.0f) * (1.0f + lfo2.value);
        const float gainLeft = panLeft * velocityGain;
        const float gainRight = panRight * velocityGain;
        float amp = 0.0f;

        // Mono data through filters whose channels agree: the right channel's
        // filtering would repeat the left's exactly, so it is left out and its
        // state copied over afterwards.
        const bool filterLeftOnly = mono && (filter1On || filter2On)
                                     && filter1.channelsMatch() && filter2.channelsMatch();

        // Held at the sustain level the envelope does not move: one step stands
        // for all of them.
        const bool constantLevel = ampEnvelope.stage == Envelope::sustainStage && ended < 0;

        if (constantLevel && count > 0)
        {
            ampEnvelope.step (sustain);
            amp = controls.ampAmount * ampEnvelope.lastValue * a1 * a2;
        }

        // The level of each sample for a stretch at a time, then the filters and
        // the gains.
        constexpr int stretch = 64;
        float levels[stretch];

        for (int from = 0; from < count; from += stretch)
        {
            const int num = std::min (stretch, count - from);

            if (constantLevel)
            {
                std::fill (levels, levels + num, amp);
            }
            else
            {
                // A one-shot that ran out of data finishes its envelope after the
                // sample at which it did.
                const bool endsHere = ended >= from && ended < from + num;
                const int finishAfter = endsHere ? ended - from + 1 : num;
                ampEnvelope.render (levels, finishAfter, sustain);

                if (endsHere)
                    ampEnvelope.finish();

                ampEnvelope.render (levels + finishAfter, num - finishAfter, sustain);

                for (int j = 0; j < num; ++j)
                    levels[j] = controls.ampAmount * levels[j] * a1 * a2;

                amp = levels[num - 1];
            }

            float* const left = workLeft + from;
            float* const right = workRight + from;

            if (! filter1On && ! filter2On)
            {
                if (applyLevels (left, right, mono, gainLeft, gainRight, levels, num))
                {
                    filter1.reset();
                    filter2.reset();
                }

                continue;
            }

            for (int j = 0; j < num; ++j)
            {
                const float in = left[j];
                float outLeft = in, outRight = mono ? in : right[j];

                if (filterLeftOnly)
                {
                    if (filter1On)
                        outLeft = filter1.process (in, 0);

                    if (filter2On)
                        outLeft = filter2Parallel ? (outLeft + filter2.process (in, 0)) / 2.0f
                                                  : filter2.process (outLeft, 0);

                    outRight = outLeft;

                    if (! std::isfinite (outLeft))
                    {
                        outLeft = outRight = 0.0f;
                        filter1.reset();
                        filter2.reset();
                    }
                }
                else
                {
                    applyFilters (in, outRight, outLeft, outRight);
                }

                left[j] = flush (gainLeft * levels[j] * outLeft);
                right[j] = flush (gainRight * levels[j] * outRight);
            }
        }

        if (filterLeftOnly)
        {
            filter1.copyLeftToRight();
            filter2.copyLeftToRight();
        }

        if (count > 0)
        {
            lastLfo1Output = lastLfo2Output = lastModEnvOutput = 0.0f;
            lastAmpEnvOutput = amp;
        }
    }

    //==============================================================================
    // Per internal sample, when something modulates
    const int modulatedCount = steady ? 0 : count;

    // One LFO step, its rate moved by the modulation of destination k from
    // the LFO 1 output given and the others' previous outputs; the LFO's output.
    auto stepLfo = [&] (VoiceLfo& lfo, int k, float lfo1Output, int type, int sync,
                        float rateControl, float delay, float amount)
    {
        const float m = lfo1Output * lfo1Flags[k] + lastLfo2Output * lfo2Flags[k]
                      + lastModEnvOutput * modWeights[k] + lastAmpEnvOutput * ampWeights[k];
        lfo.step (type, sync, limit01 (rateControl + m), delay, rate, tempo);
        return lfo.value * (amount - 0.5f);
    };

    for (int i = 0; i < modulatedCount; ++i)
    {
        if (smoothingCountdown > 0)
        {
            smoothingStep (z, bend, modWheel, controls);
            applyControls();
        }

        // LFO 1, rate modulated by the previous sample's outputs.
        const float o1 = lfo1Active ? stepLfo (lfo1, 9, lastLfo1Output, z.mod_lfo1_type, z.mod_lfo1_syn,
                                               controls.lfo1Rate, controls.lfo1Delay, controls.lfo1Amount)
                                    : 0.0f;

        // LFO 2 sees LFO 1's new output.
        const float o2 = lfo2Active ? stepLfo (lfo2, 10, o1, z.mod_lfo2_type, z.mod_lfo2_syn,
                                               controls.lfo2Rate, controls.lfo2Delay, controls.lfo2Amount)
                                    : 0.0f;

        float om = 0.0f;

        if (modEnvActive)
            om = controls.modAmount * modEnvelope.step();

        ampEnvelope.step (sustain);

        const float a1 = 1.0f - (controls.lfo1Amount * lfo1AmpFlag / 2.0f) * (1.0f + lfo1.value);
        const float a2 = 1.0f - (controls.lfo2Amount * lfo2AmpFlag / 2.0f) * (1.0f + lfo2.value);
        const float amp = controls.ampAmount * ampEnvelope.lastValue * a1 * a2;
        const float oa = amp;

        lastLfo1Output = o1;
        lastLfo2Output = o2;
        lastModEnvOutput = om;
        lastAmpEnvOutput = oa;

        auto mod = [&] (int k)
        {
            return o1 * lfo1Flags[k] + o2 * lfo2Flags[k] + om * modWeights[k] + oa * ampWeights[k];
        };

        //==============================================================================
        float left = 0.0f, right = 0.0f;

        if (position < playEnd)
        {
            double p = limitRange (loopStart + (double) mod (11) * loopSpan, 0.0, numFrames);
            double q = limitRange (loopEnd + (double) mod (12) * loopSpan, 0.0, numFrames);

            if (loopMode != 0 && p == q)
                loopMode = 6;

            if (p > q)
                std::swap (p, q);

            const double span = q - p;

            // A loop shorter than a frame cannot be played as one.
            if (loopMode != 0 && span < 1.0)
                loopMode = 6;

            // Glide towards the target by the step's size, whatever its sign.
            if (glideStep == 0.0f)
                glidePitch = targetPitch;
            else if (targetPitch > glidePitch)
                glidePitch = std::min (glidePitch + glideStep, targetPitch);
            else if (targetPitch < glidePitch)
                glidePitch = std::max (glidePitch - glideStep, targetPitch);

            const double increment = incrementFor (4.0f * mod (2) + bendRange * smoothedBend + glidePitch + pitchOffset);
            const float fIncrement = (float) increment;

            const bool released = ampEnvelope.stage == Envelope::releaseStage;

            if (readAndAdvance (read, position, loopDirection, increment, fIncrement,
                                loopFor (p, q), released, left, right))
                ampEnvelope.finish();

            crossfadeStep (increment, left, right);
        }

        //==============================================================================
        // Filters
        if (filter1On)
        {
            const float c = limit01 (controls.cut1 + mod (3) + tracking1);
            const float r = limit01 (controls.res1 + mod (4));
            const float d = limit01 (controls.drv1 + mod (5));
            filter1.design (z.flt1_type, (double) (c * c * 22030.0f + 20.0f), rate, r, d, z.flt1_boost == 0);
        }

        if (filter2On)
        {
            const float c = limit01 (controls.cut2 + mod (6) + tracking2);
            const float r = limit01 (controls.res2 + mod (7));
            const float d = limit01 (controls.drv2 + mod (8));
            filter2.design (z.flt2_type, (double) (c * c * 22030.0f + 20.0f), rate, r, d, z.flt2_boost == 0);
        }

        float outLeft, outRight;
        applyFilters (left, right, outLeft, outRight);

        //==============================================================================
        // Pan and level
        updatePan (limit01 (z.mp_pan_position + mod (13)));

        workLeft[i] = flush (panLeft * velocityGain * amp * outLeft);
        workRight[i] = flush (panRight * velocityGain * amp * outRight);
    }

    //==============================================================================
    // Back to the host rate, unison, bus and sends
    if (factor > 1)
        tarn::BiquadCascade::decimateStereo (decimation[0], decimation[1], workLeft, workRight,
                                             workLeft, workRight, hostCount, factor);

    if (z.unison_enable != 0)
    {
        unison[0].process (workLeft, workLeft, hostCount);
        unison[1].process (workRight, workRight, hostCount);
    }

    float* busLeft = outputs[mainLeft];
    float* busRight = outputs[mainRight];

    if (z.audio_out >= 1 && z.audio_out <= 4)
    {
        float* l = outputs[auxFirst + 2 * (z.audio_out - 1)];
        float* r = outputs[auxFirst + 2 * (z.audio_out - 1) + 1];

        if (l != nullptr && r != nullptr)
        {
            busLeft = l;
            busRight = r;
        }
    }

    if (hostCount > 0)
    {
        if (busLeft != nullptr && busRight != nullptr)
        {
            juce::FloatVectorOperations::add (busLeft, workLeft, hostCount);
            juce::FloatVectorOperations::add (busRight, workRight, hostCount);
        }

        auto send = [&] (int slot, int programSwitch, int zoneSwitch, float level)
        {
            if (programSwitch != 0 && zoneSwitch != 0 && level > 0.0f
                 && outputs[slot] != nullptr && outputs[slot + 1] != nullptr)
            {
                juce::FloatVectorOperations::addWithMultiply (outputs[slot], workLeft, level, hostCount);
                juce::FloatVectorOperations::addWithMultiply (outputs[slot + 1], workRight, level, hostCount);
            }
        };

        send (chorusSend, prog.efx_chr, z.efx_chr_enable, chorusLevel);
        send (delaySend, prog.efx_del, z.efx_del_enable, delayLevel);
        send (reverbSend, prog.efx_rev, z.efx_rev_enable, reverbLevel);
    }

    // Only "is this the first render" is ever asked; stop counting before the
    // counter could wrap round to 0.
    renderedSamples = renderedSamples < std::numeric_limits<int>::max() - count
                        ? renderedSamples + count : std::numeric_limits<int>::max();

    publish();
}

#include "engine/voices/SamplerVoice.h"
#include "engine/voices/VoiceOutputMix.h"
#include "engine/records/Modes.h"
#include "engine/voices/SampleReading.h"
#include "engine/voices/VoiceRandom.h"
#include "tarn/RelaxedAccess.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

/*  The render is a list of stages over the block: controls (beginBlock,
    setUpModulation, setUpPlayback), then either the steady path (reading a
    whole run, then level and filters a stretch at a time) or the per-sample
    path (modulation, reading, filters, level and pan per internal sample),
    then the routing to the host rate, buses and sends. Both paths share the
    filter design, the filtering, the pan, the pitch step and the restart
    cross-fade, so they give the same samples when nothing modulates.
*/

using namespace SampleReading;

// The stages a steady block runs once each are inlined into the render: with
// small host blocks the calls and the block's trips through memory between
// them cost more than the stages' own work.
#define ZORNA_BLOCK_STAGE [[gnu::always_inline]] inline

namespace
{
    using Sensed = SensedValue ZoneSettings::*;
    using DestinationField = ModDestination ZoneSettings::*;

    /** The fields of one of the two filters, LFOs or envelopes. */
    struct FilterFields
    {
        int ZoneSettings::* type;
        Sensed cutoff, resonance, drive;
        float ZoneSettings::* keyTracking;
        float ZoneSettings::* velocityTracking;
        int ZoneSettings::* boost;
    };

    struct LfoFields
    {
        int ZoneSettings::* shape;
        int ZoneSettings::* sync;
        DestinationField destination;
        Sensed delay, phase, rate, amount;
    };

    struct EnvelopeFields
    {
        Sensed attack, attackShape, decay, decayShape, sustain, release, releaseShape, amount;
        DestinationField destination[2];
        Sensed destinationAmount[2];
    };

    using Z = ZoneSettings;

    constexpr FilterFields filterFields[2] =
    {
        { &Z::flt1_type, &Z::flt1_cut_frq, &Z::flt1_res_amt, &Z::flt1_drv_amt, &Z::flt1_kbd_trk, &Z::flt1_vel_trk, &Z::flt1_boost },
        { &Z::flt2_type, &Z::flt2_cut_frq, &Z::flt2_res_amt, &Z::flt2_drv_amt, &Z::flt2_kbd_trk, &Z::flt2_vel_trk, &Z::flt2_boost }
    };

    constexpr LfoFields lfoFields[2] =
    {
        { &Z::mod_lfo1_type, &Z::mod_lfo1_syn, &Z::mod_lfo1_dest, &Z::mod_lfo1_del, &Z::mod_lfo1_phs, &Z::mod_lfo1_rat, &Z::mod_lfo1_amt },
        { &Z::mod_lfo2_type, &Z::mod_lfo2_syn, &Z::mod_lfo2_dest, &Z::mod_lfo2_del, &Z::mod_lfo2_phs, &Z::mod_lfo2_rat, &Z::mod_lfo2_amt }
    };

    constexpr EnvelopeFields modEnvelopeFields
    {
        &Z::mod_env_att, &Z::mod_env_att_shp, &Z::mod_env_dec, &Z::mod_env_dec_shp, &Z::mod_env_sus,
        &Z::mod_env_rel, &Z::mod_env_rel_shp, &Z::mod_env_amt,
        { &Z::mod_env_dest1, &Z::mod_env_dest2 }, { &Z::mod_env_dest1amt, &Z::mod_env_dest2amt }
    };

    constexpr EnvelopeFields ampEnvelopeFields
    {
        &Z::amp_env_att, &Z::amp_env_att_shp, &Z::amp_env_dec, &Z::amp_env_dec_shp, &Z::amp_env_sus,
        &Z::amp_env_rel, &Z::amp_env_rel_shp, &Z::amp_env_amt,
        { &Z::amp_env_dest1, &Z::amp_env_dest2 }, { &Z::amp_env_dest1amt, &Z::amp_env_dest2amt }
    };

    /** The modulation sources, in the order their outputs are summed. */
    enum Source { lfo1Source = 0, lfo2Source = 1, modEnvSource = 2, ampSource = 3, numSources = 4 };

    // The sources of a block without modulation.
    constexpr float noSources[numSources] = {};

    /** A field of the live zone. The editor and automation write the zone's
        settings in place on other threads, so the render reads each of them
        with one relaxed load (never torn, and no lock). */
    template <typename T>
    inline T liveField (const T& field) noexcept
    {
        return tarn::loadRelaxed (field);
    }

    /** A SensedValue under the modulation amount w: the value moved by w times
        its velocity sense, limited to 0..1. */
    inline float evaluate (const SensedValue& p, float w) noexcept
    {
        const float value = tarn::loadRelaxed (p.value);

        if (w == 0.0f)
            return value;

        return tarn::clampUnit (value + w * tarn::loadRelaxed (p.sense));
    }

    /** The flag slot of a destination: slot k for index k = 1..12, slot 0 for 13. */
    inline int flagSlot (int destination) noexcept
    {
        return destination == (int) ModTarget::Pan ? 0 : destination;
    }

    inline float flagOf (const ModDestination& d, int destination) noexcept
    {
        return tarn::loadRelaxed (d.flags[flagSlot (destination)]);
    }

    // White-key index of each step of an octave, -1 for a black key.
    constexpr int whiteKeyIndex[12] = { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };

    /** The filter's cutoff in Hz for a cutoff control of 0..1. */
    inline double cutoffHz (float control) noexcept
    {
        return (double) (control * control * 22030.0f + 20.0f);
    }

    /** out = flush (gain x level x in) on both channels (mono: the right from
        the left data); a pair holding a non-finite value becomes silence. True
        when there was such a pair. The channels and the levels are separate
        buffers, so the loop vectorises; a level that holds over the stretch
        (levels null) is folded into the gains, which multiplies in the same
        order. */
    template <bool mono, bool heldLevel>
    bool applyLevelsTo (float* __restrict left, float* __restrict right, float gainLeft, float gainRight,
                        const float* __restrict levels, float level, int count) noexcept
    {
        constexpr float largest = std::numeric_limits<float>::max();
        const float heldLeft = gainLeft * level, heldRight = gainRight * level;
        int nonFinite = 0;

        for (int i = 0; i < count; ++i)
        {
            const float l = left[i];
            const float r = mono ? l : right[i];
            const bool finite = std::abs (l) <= largest && std::abs (r) <= largest;
            nonFinite |= finite ? 0 : 1;
            const float scaleLeft = heldLevel ? heldLeft : gainLeft * levels[i];
            const float scaleRight = heldLevel ? heldRight : gainRight * levels[i];
            left[i] = tarn::flush (scaleLeft * (finite ? l : 0.0f));
            right[i] = tarn::flush (scaleRight * (finite ? r : 0.0f));
        }

        return nonFinite != 0;
    }

    bool applyLevels (float* left, float* right, bool mono, float gainLeft, float gainRight,
                      const float* levels, float level, int count) noexcept
    {
        if (levels == nullptr)
            return mono ? applyLevelsTo<true, true> (left, right, gainLeft, gainRight, nullptr, level, count)
                        : applyLevelsTo<false, true> (left, right, gainLeft, gainRight, nullptr, level, count);

        return mono ? applyLevelsTo<true, false> (left, right, gainLeft, gainRight, levels, level, count)
                    : applyLevelsTo<false, false> (left, right, gainLeft, gainRight, levels, level, count);
    }

    /** One read of both channels at a position, in the block's quality. */
    struct Readers
    {
        PolynomialRead polynomial;
        SincTableRead sincTable;
        WindowedSincRead windowedSinc;
        int quality;

        void operator() (double pos, float increment, float& l, float& r) const noexcept
        {
            switch (quality)
            {
                case SamplerVoice::high:      sincTable (pos, increment, l, r); break;
                case SamplerVoice::extreme:   windowedSinc (pos, increment, l, r); break;
                case SamplerVoice::normal:
                default:                      polynomial (pos, increment, l, r); break;
            }
        }
    };
}

//==============================================================================
/** What the block's set-up works out from the zone, the note and the render's
    settings; a voice keeps the last one and takes it again while none of those
    has changed (see SetupCache). */
struct SamplerVoice::BlockSetup
{
    // Controls: the modulation amount from velocity and wheel, and what it gives.
    float amount = 0.0f;
    float velocityGain = 0.0f;
    Controls controls;

    // Modulation: the weight of each source's output per target.
    float weights[numSources][numModTargets] {};
    bool lfoActive[2] {};
    bool modEnvActive = false;
    bool ampEnvelopeRouted = false;     // the amplitude envelope moves a target
    float glideStep = 0.0f;

    // Reading: pitch in octaves, the loop and where playing stops.
    float targetPitch = 0.0f, pitchOffset = 0.0f, bendRange = 0.0f;
    double baseRatio = 1.0;
    double playEnd = 0.0;
    LoopMode loopMode = LoopMode::OneShot;
    double loopStart = 0.0, loopEnd = 0.0, loopSpan = 0.0, crossfadeFraction = 0.0;

    // Filters.
    bool filterOn[2] {};
    bool filter2Parallel = false;
    float tracking[2] {};

    // Sends.
    float sendLevel[3] {};
};

/** Everything besides the zone's settings that the set-up reads: plain fields
    without padding, compared as bytes (so -0 and NaN count as changes, which
    only costs a fresh set-up). */
struct SamplerVoice::SetupKey
{
    const Zone* zone;
    const float* leftData;
    const float* rightData;
    double rate, endPosition;
    float tempo, modWheel, keyInterval;
    int factor, interpolation, velocity, key, slice, cueAtSlice;
};

/** The set-up the voice's blocks work in, and what it was last worked out from:
    the key and the number the zone watch gave the zone's settings. */
struct SamplerVoice::SetupCache
{
    bool valid = false;
    SetupKey key {};
    juce::uint64 generation = 0;
    BlockSetup setup;

    bool matches (const SetupKey& k, juce::uint64 settingsGeneration) const noexcept
    {
        return valid && settingsGeneration != 0 && generation == settingsGeneration && sameKey (key, k);
    }

    /** The keys compared field by field, each as its bits (a NaN tempo matches
        itself, as a copy of the bytes would). Not as wide words: the new key is
        made a field at a time just before, and reading it back wider than it was
        written stalls every block of every voice. */
    static bool sameKey (const SetupKey& a, const SetupKey& b) noexcept
    {
        return a.zone == b.zone && a.leftData == b.leftData && a.rightData == b.rightData
            && bitsOf (a.rate) == bitsOf (b.rate) && bitsOf (a.endPosition) == bitsOf (b.endPosition)
            && bitsOf (a.tempo) == bitsOf (b.tempo) && bitsOf (a.modWheel) == bitsOf (b.modWheel)
            && bitsOf (a.keyInterval) == bitsOf (b.keyInterval)
            && a.factor == b.factor && a.interpolation == b.interpolation && a.velocity == b.velocity
            && a.key == b.key && a.slice == b.slice && a.cueAtSlice == b.cueAtSlice;
    }

    static std::uint32_t bitsOf (float x) noexcept     { std::uint32_t u; std::memcpy (&u, &x, sizeof (u)); return u; }
    static std::uint64_t bitsOf (double x) noexcept    { std::uint64_t u; std::memcpy (&u, &x, sizeof (u)); return u; }

    void store (const SetupKey& k, juce::uint64 settingsGeneration) noexcept
    {
        key = k;
        generation = settingsGeneration;
        valid = settingsGeneration != 0;
    }
};

SamplerVoice::SamplerVoice()
    : setupCache (std::make_unique<SetupCache>())
{
    tarn::buildSincTableOnce();

    // Take the process's time seed now rather than on the audio thread.
    VoiceRandom::getTimeSeed();
    publish();
}

SamplerVoice::~SamplerVoice() = default;

void SamplerVoice::set_sample_rate (double internalRate, int internalBlockSize, int factor,
                                    UnisonModulator::Line unisonLines)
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
        u.prepare (rate / factor, internalBlockSize / factor, unisonLines);
}

//==============================================================================
void SamplerVoice::start (Program* newProgram, int newZoneIndex, int newKey, int newVelocity,
                          int newFromKey, int newFromVelocity, int legato, int trigger, int age) noexcept
{
    program = newProgram;

    if (newProgram == nullptr || (unsigned) newZoneIndex >= (unsigned) newProgram->get_num_zones())
        return;

    const Zone& z = newProgram->get_zone_unchecked (newZoneIndex);
    const int numCues = std::clamp (liveField (z.num_cues), 0, Zone::maxCues);
    int newSlice = -1;

    if (numCues > 0)
    {
        int d = newKey - liveField (z.midi_root_key);

        if (numCues == 1)
        {
            newSlice = 0;
        }
        else
        {
            if (liveField (z.cue_white) != 0 && d >= 0)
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
    pitchMode = liveField (z.pitch_mode);
    zoneIndex = newZoneIndex;
    setupCache->valid = false;

    if (ampEnvelope.stage == Envelope::idle)
    {
        loopDirection = 0;

        for (auto& d : decimation)
            d.reset();

        for (auto& f : filters)
            f.reset();

        filterTuned = false;

        for (auto& u : unison)
            u.configure (liveField (z.unison_voices), 0.25f, liveField (z.unison_detune));

        // A voice freed while it was smoothing must not carry the old zone's
        // snapshot into this note.
        smoothingCountdown = 0;
        refresh = true;
        snapshotValid = false;
        std::fill (std::begin (lastSources), std::end (lastSources), 0.0f);

        setPositions (z);
        startEnvelopes (false);
    }
    else if (playModeOf (liveField (newProgram->ply_mode)) == PlayMode::Legato)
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
    const int n = liveField (z.num_samples);
    const int numCues = std::clamp (liveField (z.num_cues), 0, Zone::maxCues);
    const auto* c = z.cue_pos;

    if (numCues == 0)
    {
        position = 0.0;
        endPosition = n - 1;
    }
    else if (numCues == 1)
    {
        position = liveField (c[0]);
        endPosition = n - 1;
    }
    else if (slice >= 0 && slice < numCues)
    {
        position = liveField (c[slice]);
        endPosition = slice + 1 < numCues ? liveField (c[slice + 1]) : n - 1;
    }
    else
    {
        position = 0.0;
        endPosition = n - 1;
    }

    position = tarn::clampRange (position, 0.0, std::max ((double) n, 0.0));
}

void SamplerVoice::startEnvelopes (bool keep) noexcept
{
    // A release trigger starts at full level, in its release; keep goes on from
    // the envelopes' present levels.
    const float start = releaseTrigger == 0 ? 0.0f : 1.0f;

    if (! keep)
        modEnvelope.lastValue = ampEnvelope.lastValue = start;

    modEnvelope.start (modEnvelope.lastValue, start);
    ampEnvelope.start (ampEnvelope.lastValue, start);

    if (releaseTrigger != 0)
    {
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
    shownProgram.store (program, std::memory_order_relaxed);
}

//==============================================================================
SamplerVoice::Controls SamplerVoice::evaluateControls (const ZoneSettings& z, float w) noexcept
{
    Controls c;
    c.glide = evaluate (z.glide, w);
    c.ampAmount = evaluate (z.*ampEnvelopeFields.amount, w);
    c.modAmount = evaluate (z.*modEnvelopeFields.amount, w);

    for (int n = 0; n < 2; ++n)
    {
        const auto& f = filterFields[n];
        c.cutoff[n] = evaluate (z.*f.cutoff, w);
        c.resonance[n] = evaluate (z.*f.resonance, w);
        c.drive[n] = evaluate (z.*f.drive, w);

        const auto& l = lfoFields[n];
        c.lfoDelay[n] = evaluate (z.*l.delay, w);
        c.lfoRate[n] = evaluate (z.*l.rate, w);
        c.lfoAmount[n] = evaluate (z.*l.amount, w);

        c.ampDestAmount[n] = evaluate (z.*ampEnvelopeFields.destinationAmount[n], w);
        c.modDestAmount[n] = evaluate (z.*modEnvelopeFields.destinationAmount[n], w);
    }

    return c;
}

void SamplerVoice::smoothingStep (const ZoneSettings& live, float liveBend, float liveModWheel,
                                  Controls& controls) noexcept
{
    const float c = smoothingCoefficient;

    smoothedBend += (liveBend - smoothedBend) * c;
    smoothedModWheel += (liveModWheel - smoothedModWheel) * c;

    snapshot.vel_mod += (liveField (live.vel_mod) - snapshot.vel_mod) * c;
    snapshot.vel_amp += (liveField (live.vel_amp) - snapshot.vel_amp) * c;

    // Every field evaluateControls reads follows the live zone.
    auto follow = [&] (Sensed field)
    {
        SensedValue& s = snapshot.*field;
        const SensedValue& l = live.*field;
        s.value = tarn::flush (s.value + (liveField (l.value) - s.value) * c);
        s.sense = liveField (l.sense);
    };

    follow (&Z::glide);
    follow (ampEnvelopeFields.amount);
    follow (modEnvelopeFields.amount);

    for (int n = 0; n < 2; ++n)
        for (auto field : { filterFields[n].cutoff, filterFields[n].resonance, filterFields[n].drive,
                            lfoFields[n].delay, lfoFields[n].rate, lfoFields[n].amount,
                            ampEnvelopeFields.destinationAmount[n], modEnvelopeFields.destinationAmount[n] })
            follow (field);

    const float q = tarn::clampUnit ((float) velocity / 127.0f * snapshot.vel_mod + smoothedModWheel);
    controls = evaluateControls (snapshot, q);
    --smoothingCountdown;
}

//==============================================================================
struct SamplerVoice::Block
{
    // Only what every block sets is set here: the readers are filled by
    // beginBlock, and zeroing them first would cost small blocks for nothing.
    Block (BlockSetup& setup, const Program& p, const Zone& z) noexcept
        : s (setup), program (p), zone (z) {}

    // The set-up lives in the voice's cache, so that an unchanged one costs
    // neither a copy nor a fresh start; a block that changes it (a loop that
    // cannot play, smoothing) says so, and the next block works it out again.
    BlockSetup& s;
    const Program& program;
    const Zone& zone;
    bool setupChanged = false;

    int count = 0, hostCount = 0, factor = 1, interpolation = normal;
    float tempo = 120.0f, bend = 0.0f, modWheel = 0.0f;
    bool sustain = false;

    // The sample data; a mono zone reads its one channel for both.
    const float* leftData = nullptr;
    const float* rightData = nullptr;
    bool mono = true;
    int numSamples = 0;
    double numFrames = 0.0;
    Readers read;

    // Pan: the voice's last pan control and its gains.
    float lastPanControl = -1.0f;
    float panLeft = 0.0f, panRight = 0.0f;

    float* workLeft = nullptr;
    float* workRight = nullptr;

    /** The sum of the sources' outputs routed to a target. */
    float routed (const float* sources, ModTarget target) const noexcept
    {
        const int k = (int) target;
        const auto& w = s.weights;
        return sources[lfo1Source] * w[lfo1Source][k] + sources[lfo2Source] * w[lfo2Source][k]
             + sources[modEnvSource] * w[modEnvSource][k] + sources[ampSource] * w[ampSource][k];
    }

    float panControl (const float* sources) const noexcept
    {
        return tarn::clampUnit (liveField (zone.mp_pan_position) + routed (sources, ModTarget::Pan));
    }

    /** The loop with its points moved by the given offsets (in loop lengths). A
        loop whose points meet, or one shorter than a frame, cannot be played
        as one: the rest of the block holds at its end. */
    LoopShape loopFor (float startOffset, float endOffset) noexcept
    {
        double p = tarn::clampRange (s.loopStart + (double) startOffset * s.loopSpan, 0.0, numFrames);
        double q = tarn::clampRange (s.loopEnd + (double) endOffset * s.loopSpan, 0.0, numFrames);

        if (p > q)
            std::swap (p, q);

        if (s.loopMode != LoopMode::OneShot && s.loopMode != LoopMode::Static && q - p < 1.0)
        {
            s.loopMode = LoopMode::Static;
            setupChanged = true;
        }

        LoopShape loop;
        loop.mode = s.loopMode;
        loop.start = p;
        loop.end = q;
        loop.span = q - p;
        loop.crossfadeLength = loop.span * s.crossfadeFraction;
        loop.numFrames = numFrames;
        return loop;
    }
};

//==============================================================================
void SamplerVoice::render (const Program& prog, float* const* outputs, const LiveInputState*,
                           int count, float bend, float modWheel, bool sustain, float tempo,
                           int interpolation, int factor, VoiceFilterBatch* batch,
                           ZoneSettingsWatch* watch) noexcept
{
    // An idle voice (a start that found nothing to play) has nothing to add;
    // its unison lines may still hold an earlier note.
    if (ampEnvelope.stage == Envelope::idle || (unsigned) zoneIndex >= (unsigned) prog.get_num_zones())
    {
        endVoice();
        return;
    }

    Block b { setupCache->setup, prog, prog.get_zone_unchecked (zoneIndex) };
    b.count = std::max (count, 0);
    b.sustain = sustain;
    b.workLeft = outputs[work0];
    b.workRight = outputs[work1];
    b.lastPanControl = pan.control;
    b.panLeft = pan.left;
    b.panRight = pan.right;

    if (! beginBlock (b, bend, modWheel, tempo, interpolation, factor))
    {
        endVoice();
        return;
    }

    // Between notes and edits the set-up of one block is the next one's: small
    // host blocks would spend more on working it out than on the samples.
    const juce::uint64 settingsGeneration = watch != nullptr ? watch->generationOf (b.zone) : 0;

    if (renderedSamples != 0 && setupCache->matches (setupKeyOf (b), settingsGeneration))
    {
        // An LFO that stepped moved its coefficients with its modulated rate.
        for (int n = 0; n < 2; ++n)
            if (b.s.lfoActive[n])
                updateLfoCoefficients (b, n);
    }
    else
    {
        b.s = BlockSetup();
        evaluateBlockControls (b);
        setUpModulation (b);
        setUpPlayback (b);
        setupCache->store (setupKeyOf (b), settingsGeneration);
    }

    const bool waits = isSteady (b) ? renderSteady (b, batch) : (renderModulated (b), false);

    if (! waits)
    {
        // The voices waiting for the batch add into the buses before this one,
        // so the buses sum in the voices' order.
        if (batch != nullptr)
            batch->flush();

        routeOutput (routeOf (b), outputs);
    }

    pan = { b.lastPanControl, b.panLeft, b.panRight };

    if (b.setupChanged)
        setupCache->valid = false;

    // Only "is this the first render" is ever asked; stop counting before the
    // counter could wrap round to 0.
    renderedSamples = renderedSamples < std::numeric_limits<int>::max() - b.count
                        ? renderedSamples + b.count : std::numeric_limits<int>::max();

    publish();
}

//==============================================================================
// Controls

ZORNA_BLOCK_STAGE bool SamplerVoice::beginBlock (Block& b, float bend, float modWheel, float tempo,
                               int interpolation, int factor) noexcept
{
    const Zone& z = b.zone;
    b.numSamples = liveField (z.num_samples);
    b.leftData = z.get_channel_data (0);

    // Without sample data there is nothing to play. Voices of a zone with another
    // pitch mode end at once too: their playback is not defined, and a voice that
    // never ends would hold its slot for ever.
    if (b.leftData == nullptr || b.numSamples <= 0 || pitchMode != 0)
        return false;

    b.rightData = liveField (z.num_channels) >= 2 && z.get_channel_data (1) != nullptr ? z.get_channel_data (1) : b.leftData;
    b.mono = b.rightData == b.leftData;
    b.factor = factor == 2 || factor == 4 ? factor : 1;
    b.interpolation = interpolation < normal || interpolation > extreme ? normal : interpolation;

    if (! (tempo > 0.0f) || ! std::isfinite (tempo))
        tempo = 120.0f;

    b.tempo = std::clamp (tempo, 1.0f, 1000.0f);
    b.bend = bend;
    b.modWheel = modWheel;
    b.hostCount = b.count / b.factor;
    b.numFrames = (double) b.numSamples;
    b.read = { { b.leftData, b.rightData, b.mono, b.numSamples, b.factor },
               { b.leftData, b.rightData, b.mono, b.numSamples },
               { b.leftData, b.rightData, b.mono, b.numSamples, &sincInterpolator },
               b.interpolation };

    // Sample edits can shorten a zone under a playing voice.
    position = tarn::clampRange (position, 0.0, b.numFrames);
    endPosition = tarn::clampRange (endPosition, 0.0, b.numFrames);

    if (crossfadePosition >= b.numFrames)
        crossfadePosition = -1.0;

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
        tarn::copyRelaxed (&snapshot, static_cast<const ZoneSettings*> (&z), sizeof (ZoneSettings));
        refresh = false;
        snapshotValid = true;
    }

    return true;
}

/** The controls of the block, and on a note's first render what they start. */
void SamplerVoice::evaluateBlockControls (Block& b) noexcept
{
    const Zone& z = b.zone;
    const float v = 1.0f - (1.0f - (float) velocity / 127.0f) * liveField (z.vel_amp);
    b.s.velocityGain = v * v * liveField (z.mp_gain_linear);
    b.s.amount = tarn::clampUnit ((float) velocity / 127.0f * liveField (z.vel_mod) + b.modWheel);
    b.s.controls = evaluateControls (z, b.s.amount);

    if (renderedSamples == 0)
    {
        if (! (legatoFlag != 0 && playModeOf (liveField (b.program.ply_mode)) == PlayMode::Legato))
            for (int n = 0; n < 2; ++n)
                VoiceRandom::seed (lfos[n].startNote (evaluate (z.*lfoFields[n].phase, b.s.amount)));

        const float keyCents = (float) liveField (z.midi_keycents);
        const bool glides = b.s.controls.glide > 0.0f && (legatoFlag != 0 || liveField (z.glide_auto) == 0);
        glidePitch = keyCents * (float) (glides ? fromKey : key) / 1200.0f;
        keyInterval = (float) (key - fromKey);
    }
}

ZORNA_BLOCK_STAGE SamplerVoice::SetupKey SamplerVoice::setupKeyOf (const Block& b) const noexcept
{
    SetupKey k;
    k.zone = &b.zone;
    k.leftData = b.leftData;
    k.rightData = b.rightData;
    k.rate = rate;
    k.endPosition = endPosition;
    k.tempo = b.tempo;
    k.modWheel = b.modWheel;
    k.keyInterval = keyInterval;
    k.factor = b.factor;
    k.interpolation = b.interpolation;
    k.velocity = velocity;
    k.key = key;
    k.slice = slice;
    k.cueAtSlice = slice >= 0 && slice < Zone::maxCues ? liveField (b.zone.cue_pos[slice]) : 0;
    return k;
}

void SamplerVoice::updateLfoCoefficients (const Block& b, int n) noexcept
{
    lfos[n].updateCoefficients (b.s.controls.lfoRate[n], b.s.controls.lfoDelay[n], liveField (b.zone.*lfoFields[n].sync), rate, b.tempo);
}

void SamplerVoice::setUpModulation (Block& b) noexcept
{
    const Zone& z = b.zone;
    const float fRate = (float) rate;
    const float w = b.s.amount;

    for (auto [env, f] : { std::pair (&modEnvelope, &modEnvelopeFields), std::pair (&ampEnvelope, &ampEnvelopeFields) })
    {
        env->setRate (fRate);
        env->setAttack (Envelope::timeInSamples (evaluate (z.*f->attack, w), fRate), evaluate (z.*f->attackShape, w));
        env->setDecay (Envelope::timeInSamples (evaluate (z.*f->decay, w), fRate), evaluate (z.*f->decayShape, w));
        env->setRelease (Envelope::timeInSamples (evaluate (z.*f->release, w), fRate), evaluate (z.*f->releaseShape, w));
        env->setSustain (evaluate (z.*f->sustain, w));
    }

    for (int n = 0; n < 2; ++n)
    {
        const ModDestination& destination = z.*lfoFields[n].destination;
        updateLfoCoefficients (b, n);
        b.s.lfoActive[n] = liveField (destination.index) != (int) ModTarget::None;

        for (int k = 1; k < numModTargets; ++k)
            b.s.weights[n][k] = flagOf (destination, k);
    }

    b.s.modEnvActive = liveField (z.mod_env_dest1.index) != (int) ModTarget::None || liveField (z.mod_env_dest2.index) != (int) ModTarget::None;
    updateRouting (b);
}

/** The envelopes' weights per target and the glide step: they depend on
    controls that smoothing can move. */
void SamplerVoice::updateRouting (Block& b) noexcept
{
    const Controls& c = b.s.controls;

    for (auto [source, f] : { std::pair (modEnvSource, &modEnvelopeFields), std::pair (ampSource, &ampEnvelopeFields) })
    {
        const float* amounts = source == modEnvSource ? c.modDestAmount : c.ampDestAmount;

        for (int k = 1; k < numModTargets; ++k)
            b.s.weights[source][k] = (amounts[0] - 0.5f) * flagOf (b.zone.*f->destination[0], k)
                                 + (amounts[1] - 0.5f) * flagOf (b.zone.*f->destination[1], k);
    }

    b.s.ampEnvelopeRouted = false;

    for (int k = 1; k < numModTargets; ++k)
        b.s.ampEnvelopeRouted = b.s.ampEnvelopeRouted || b.s.weights[ampSource][k] != 0.0f;

    const float x = 0.55f + 0.4f * c.glide;
    const float g = x <= 0.0f ? 1.0f : 0.01f * std::exp2 (-14.0f * x);
    b.s.glideStep = std::abs (g * keyInterval * (44100.0f / (float) rate));
}

void SamplerVoice::setUpPlayback (Block& b) noexcept
{
    const Zone& z = b.zone;
    const float velocityNorm = (float) velocity / 127.0f;
    const float keyNorm = (float) key / 127.0f;

    for (int n = 0; n < 2; ++n)
    {
        const auto& f = filterFields[n];
        const float keyTracking = liveField (z.*f.keyTracking), velocityTracking = liveField (z.*f.velocityTracking);
        b.s.tracking[n] = keyTracking * keyTracking * keyNorm + velocityTracking * velocityTracking * velocityNorm;
        b.s.filterOn[n] = liveField (z.*f.type) != VoiceFilter::off;
    }

    b.s.filter2Parallel = liveField (z.flt2_mode) == 1;

    const float keyCents = (float) liveField (z.midi_keycents);
    b.s.targetPitch = keyCents * (float) key / 1200.0f;
    b.s.pitchOffset = (float) liveField (z.midi_coarse_tune) / 12.0f + (float) liveField (z.midi_fine_tune) / 1200.0f
                      - keyCents * (float) liveField (z.midi_root_key) / 1200.0f;
    b.s.bendRange = 2.0f * liveField (z.sys_pit_rng);
    b.s.baseRatio = (double) liveField (z.sample_rate) / 44100.0 * (44100.0 / rate);

    if (liveField (z.mp_synchro) != 0 && liveField (z.mp_num_ticks) > 0)
        b.s.baseRatio = ((double) b.numSamples / (double) liveField (z.mp_num_ticks)) / (rate * 15.0 / (double) b.tempo);

    const int numCues = std::clamp (liveField (z.num_cues), 0, Zone::maxCues);
    const bool sliceStops = slice != -1 && liveField (z.cue_stop) == 1 && numCues > 1;
    b.s.playEnd = sliceStops ? endPosition : b.numFrames;
    b.s.loopMode = loopModeOf (liveField (z.loop_mode));

    if (sliceStops || (slice >= 0 && slice < numCues && liveField (z.cue_pos[slice]) > liveField (z.loop_end)))
        b.s.loopMode = LoopMode::OneShot;

    b.s.loopStart = (double) liveField (z.loop_start);
    b.s.loopEnd = (double) liveField (z.loop_end);
    b.s.loopSpan = b.s.loopEnd - b.s.loopStart;
    b.s.crossfadeFraction = 0.1 + 0.4 * (1.0 - (double) liveField (z.loop_crossfade_len));

    b.s.sendLevel[0] = evaluate (z.efx_chr_lev, b.s.amount);
    b.s.sendLevel[1] = evaluate (z.efx_del_lev, b.s.amount);
    b.s.sendLevel[2] = evaluate (z.efx_rev_lev, b.s.amount);
}

//==============================================================================
// Stages shared by both paths

double SamplerVoice::incrementFor (float exponent, double baseRatio) noexcept
{
    if (exponent != pitchExponent)
    {
        pitchRatio = std::exp2 (exponent);
        pitchExponent = exponent;
    }

    double increment = baseRatio * (double) pitchRatio;

    if (! (increment <= maxIncrement))
        increment = increment > maxIncrement ? maxIncrement : 0.0;

    return increment;
}

/** Restart cross-fade: the previous note fades out over 20 ms, blended into
    the sample just read. */
void SamplerVoice::crossfadeStep (const Block& b, double increment, float& left, float& right) noexcept
{
    if (! (crossfadePosition >= 0.0 && crossfadePosition < b.s.playEnd))
        return;

    float oldLeft, oldRight;
    b.read (crossfadePosition, (float) increment, oldLeft, oldRight);

    const float g = crossfadeGain;
    crossfadePosition += increment;

    if (crossfadePosition >= b.numFrames)
        crossfadePosition = -1.0;

    crossfadeGain = g - smoothingCoefficient;
    left = g * oldLeft + (1.0f - g) * left;
    right = g * oldRight + (1.0f - g) * right;

    if (crossfadeGain <= 1.0e-12f)
        crossfadePosition = -1.0;
}

void SamplerVoice::designFilters (const Block& b, const float* sources) noexcept
{
    for (int n = 0; n < 2; ++n)
    {
        if (! b.s.filterOn[n])
            continue;

        const float c = tarn::clampUnit (b.s.controls.cutoff[n] + b.routed (sources, cutoffTarget (n)) + b.s.tracking[n]);
        const float r = tarn::clampUnit (b.s.controls.resonance[n] + b.routed (sources, resonanceTarget (n)));
        const float d = tarn::clampUnit (b.s.controls.drive[n] + b.routed (sources, driveTarget (n)));
        filters[n].design (liveField (b.zone.*filterFields[n].type), cutoffHz (c), rate, r, d, liveField (b.zone.*filterFields[n].boost) == 0);
        filterTuned = true;
    }
}

SamplerVoice::FilterRouting SamplerVoice::filteringOf (const Block& b) noexcept
{
    FilterRouting f;
    f.on[0] = b.s.filterOn[0];
    f.on[1] = b.s.filterOn[1];
    f.parallel = b.s.filter2Parallel;
    return f;
}

float SamplerVoice::filterChannel (const FilterRouting& filtering, float x, int channel) noexcept
{
    float out = x;

    if (filtering.on[0])
        out = filters[0].process (x, channel);

    if (filtering.on[1])
        out = filtering.parallel ? (out + filters[1].process (x, channel)) / 2.0f
                                 : filters[1].process (out, channel);

    return out;
}

/** Both filters (designed beforehand) on one stereo sample; leftOnly gives the
    right channel the left's result. A NaN or infinity (from sample data or a
    runaway control) would stay in the filter states for ever: such a sample is
    dropped and the filters start afresh. */
void SamplerVoice::filterSample (const FilterRouting& filtering, float left, float right, bool leftOnly,
                                 float& outLeft, float& outRight) noexcept
{
    outLeft = filterChannel (filtering, left, 0);
    outRight = leftOnly ? outLeft : filterChannel (filtering, right, 1);

    if (! std::isfinite (outLeft) || ! std::isfinite (outRight))
    {
        outLeft = outRight = 0.0f;

        for (auto& f : filters)
            f.reset();
    }
}

/** The level factor of LFO n routed to the amplitude: 1 - amount / 2 x (1 + value). */
float SamplerVoice::lfoAmpFactor (const Block& b, int n) const noexcept
{
    return 1.0f - (b.s.controls.lfoAmount[n] * b.s.weights[n][(int) ModTarget::Amp] / 2.0f) * (1.0f + lfos[n].value);
}

void SamplerVoice::updatePan (Block& b, float panControl) noexcept
{
    if (panControl != b.lastPanControl)
    {
        b.lastPanControl = panControl;
        const float a = panControl * tarn::halfPiF;
        b.panLeft = std::cos (a);
        b.panRight = std::sin (a);
    }
}

//==============================================================================
// The steady path: nothing modulates the pitch, loop, filters, pan or level
// from sample to sample, so the reads run in a tight loop of their own and the
// level and filters follow a stretch at a time. The result is the same as the
// per-sample path's.

ZORNA_BLOCK_STAGE bool SamplerVoice::isSteady (const Block& b) const noexcept
{
    if (smoothingCountdown != 0 || b.s.lfoActive[0] || b.s.lfoActive[1] || b.s.modEnvActive
         || ! (glidePitch == b.s.targetPitch)
         || (b.s.loopMode == LoopMode::Sustained && ampEnvelope.stage == Envelope::releaseStage))
        return false;

    return ! b.s.ampEnvelopeRouted;
}

/** Returns true when the voice waits for the batch to filter it. */
ZORNA_BLOCK_STAGE bool SamplerVoice::renderSteady (Block& b, VoiceFilterBatch* batch) noexcept
{
    if (b.s.filterOn[0] || b.s.filterOn[1])
        designFilters (b, noSources);

    // A voice that waits reads into a slot of its own: the work channels are
    // the next voice's.
    const VoiceFilterBatch::Slot* slot = batch != nullptr && canWait (b) ? batch->acquire (*this, b.count) : nullptr;

    if (slot != nullptr)
    {
        b.workLeft = slot->input[0];
        b.workRight = slot->input[1];
    }

    int numRead = 0;
    const int ended = readSteady (b, numRead);

    updatePan (b, b.panControl (noSources));

    if (slot != nullptr)
    {
        waitForBatch (b, ended, *batch, *slot);
        return true;
    }

    levelAndFilterSteady (b, ended);
    return false;
}

/** Reads the block at one increment, restart cross-fade included. Returns the
    frame at which a one-shot ran out of data, or -1. */
ZORNA_BLOCK_STAGE int SamplerVoice::readSteady (Block& b, int& numRead) noexcept
{
    const LoopShape loop = b.loopFor (0.0f, 0.0f);
    const double increment = incrementFor (b.s.bendRange * smoothedBend + glidePitch + b.s.pitchOffset, b.s.baseRatio);
    float* const left = b.workLeft;
    float* const right = b.mono ? nullptr : b.workRight;
    const bool crossfades = loop.mode == LoopMode::Crossfade;
    const int count = b.count;
    int ended = -1;

    switch (b.interpolation)
    {
        case high:
            ended = crossfades ? readSteadyRun (b.read.sincTable, position, loopDirection, increment, loop, b.s.playEnd, left, right, count, numRead)
                               : readSteadyStretches (tarn::interpolateSincTableRun, b.leftData, b.rightData, b.numSamples, position,
                                                      loopDirection, increment, loop, b.s.playEnd, left, right, count, numRead);
            break;

        case extreme:
            ended = readSteadyRun (b.read.windowedSinc, position, loopDirection, increment, loop, b.s.playEnd, left, right, count, numRead);
            break;

        case normal:
        default:
        {
            const auto polynomial = [factor = b.factor] (const int* index, const float* fraction, const float* data, float* out, int num)
            {
                tarn::interpolatePolynomialRun (index, fraction, data, factor, out, num);
            };

            ended = crossfades ? readSteadyRun (b.read.polynomial, position, loopDirection, increment, loop, b.s.playEnd, left, right, count, numRead)
                               : readSteadyStretches (polynomial, b.leftData, b.rightData, b.numSamples, position,
                                                      loopDirection, increment, loop, b.s.playEnd, left, right, count, numRead);
            break;
        }
    }

    // A restart cross-fade blends into the frames that were read.
    for (int i = 0; i < numRead && crossfadePosition >= 0.0; ++i)
    {
        float r = b.mono ? b.workLeft[i] : b.workRight[i];
        crossfadeStep (b, increment, b.workLeft[i], r);

        if (! b.mono)
            b.workRight[i] = r;
    }

    return ended;
}

/** The level's set-up for the block: held at the sustain level the envelope
    does not move, and one step stands for all of them. */
ZORNA_BLOCK_STAGE SamplerVoice::SteadyLevel SamplerVoice::beginSteadyLevels (Block& b, int ended) noexcept
{
    SteadyLevel level;
    level.ampAmount = b.s.controls.ampAmount;
    level.lfoFactors[0] = lfoAmpFactor (b, 0);
    level.lfoFactors[1] = lfoAmpFactor (b, 1);
    level.constant = ampEnvelope.stage == Envelope::sustainStage && ended < 0;

    if (level.constant && b.count > 0)
    {
        ampEnvelope.step (b.sustain);
        level.amp = level.ampAmount * ampEnvelope.lastValue * level.lfoFactors[0] * level.lfoFactors[1];
    }

    return level;
}

/** The levels of samples from .. from + num of the block (at most one stretch). */
void SamplerVoice::steadyLevels (Block& b, SteadyLevel& level, int ended, int from, int num, float* levels) noexcept
{
    if (level.constant)
    {
        std::fill (levels, levels + num, level.amp);
        return;
    }

    // A one-shot that ran out of data finishes its envelope after the sample at
    // which it did.
    const bool endsHere = ended >= from && ended < from + num;
    const int finishAfter = endsHere ? ended - from + 1 : num;
    ampEnvelope.render (levels, finishAfter, b.sustain);

    if (endsHere)
        ampEnvelope.finish();

    ampEnvelope.render (levels + finishAfter, num - finishAfter, b.sustain);

    for (int j = 0; j < num; ++j)
        levels[j] = level.ampAmount * levels[j] * level.lfoFactors[0] * level.lfoFactors[1];

    level.amp = levels[num - 1];
}

ZORNA_BLOCK_STAGE void SamplerVoice::endSteadyLevels (const Block& b, const SteadyLevel& level) noexcept
{
    if (b.count > 0)
    {
        std::fill (lastSources, lastSources + ampSource, 0.0f);
        lastSources[ampSource] = level.amp;
    }
}

/** The amplitude envelope a stretch at a time, then the filters and the gains. */
ZORNA_BLOCK_STAGE void SamplerVoice::levelAndFilterSteady (Block& b, int ended) noexcept
{
    const float gainLeft = b.panLeft * b.s.velocityGain;
    const float gainRight = b.panRight * b.s.velocityGain;
    const bool anyFilter = b.s.filterOn[0] || b.s.filterOn[1];
    const FilterRouting filtering = filteringOf (b);

    // Mono data through filters whose channels agree: the right channel's
    // filtering would repeat the left's exactly, so it is left out and its
    // state copied over afterwards.
    const bool leftOnly = b.mono && anyFilter && filters[0].channelsMatch() && filters[1].channelsMatch();

    SteadyLevel level = beginSteadyLevels (b, ended);
    constexpr int stretch = 64;
    float levels[stretch];

    for (int from = 0; from < b.count; from += stretch)
    {
        const int num = std::min (stretch, b.count - from);
        float* const left = b.workLeft + from;
        float* const right = b.workRight + from;

        if (! anyFilter)
        {
            // A held level needs no buffer of copies.
            const float* const stretchLevels = level.constant ? nullptr : levels;

            if (! level.constant)
                steadyLevels (b, level, ended, from, num, levels);

            if (applyLevels (left, right, b.mono, gainLeft, gainRight, stretchLevels, level.amp, num))
                for (auto& f : filters)
                    f.reset();

            continue;
        }

        steadyLevels (b, level, ended, from, num, levels);

        for (int j = 0; j < num; ++j)
        {
            float outLeft, outRight;
            filterSample (filtering, left[j], b.mono ? left[j] : right[j], leftOnly, outLeft, outRight);
            left[j] = tarn::flush (gainLeft * levels[j] * outLeft);
            right[j] = tarn::flush (gainRight * levels[j] * outRight);
        }
    }

    if (leftOnly)
        for (auto& f : filters)
            f.copyLeftToRight();

    endSteadyLevels (b, level);
}

//==============================================================================
// Filtering in a batch with other voices

VoiceFilterBatch::Shape SamplerVoice::batchShape (const FilterRouting& filtering) noexcept
{
    if (filtering.on[0] && filtering.on[1])
        return filtering.parallel ? VoiceFilterBatch::Shape::parallel : VoiceFilterBatch::Shape::serial;

    return VoiceFilterBatch::Shape::single;
}

/** The batch runs filters without drive, one or both, or filter 2 alone after
    nothing; the rest (filter 2 alone beside the dry signal) filters here. */
bool SamplerVoice::canWait (const Block& b) const noexcept
{
    if (! b.s.filterOn[0] && ! (b.s.filterOn[1] && ! b.s.filter2Parallel))
        return false;

    for (int n = 0; n < 2; ++n)
        if (b.s.filterOn[n] && filters[n].driveCache > 0.0)
            return false;

    return true;
}

void SamplerVoice::waitForBatch (Block& b, int ended, VoiceFilterBatch& batch, const VoiceFilterBatch::Slot& slot) noexcept
{
    SteadyLevel level = beginSteadyLevels (b, ended);
    constexpr int stretch = 64;

    for (int from = 0; from < b.count; from += stretch)
        steadyLevels (b, level, ended, from, std::min (stretch, b.count - from), slot.levels + from);

    endSteadyLevels (b, level);

    Waiting& w = waiting;
    w.filtering = filteringOf (b);
    w.mono = b.mono;
    w.leftOnly = b.mono && filters[0].channelsMatch() && filters[1].channelsMatch();
    w.gainLeft = b.panLeft * b.s.velocityGain;
    w.gainRight = b.panRight * b.s.velocityGain;
    w.saved[0] = filters[0];
    w.saved[1] = filters[1];
    w.route = routeOf (b);
    w.route.left = slot.output[0];
    w.route.right = slot.output[1];

    const auto shape = batchShape (w.filtering);
    VoiceFilter& first = w.filtering.on[0] ? filters[0] : filters[1];
    batch.addChannel (shape, first, filters[1], 0, slot.input[0], slot.output[0]);

    if (! w.leftOnly)
        batch.addChannel (shape, first, filters[1], 1, b.mono ? slot.input[0] : slot.input[1], slot.output[1]);
}

void SamplerVoice::finishFiltered (const VoiceFilterBatch::Slot& slot, float* const* outputs) noexcept
{
    const Waiting& w = waiting;
    const int count = w.route.count;
    float* const left = slot.output[0];
    float* const right = slot.output[1];

    const float* const levels = slot.levels;
    constexpr float largest = std::numeric_limits<float>::max();
    int nonFinite = 0;

    auto applyLevels = [&] (int j, float l, float r) noexcept
    {
        left[j] = tarn::flush (w.gainLeft * levels[j] * l);
        right[j] = tarn::flush (w.gainRight * levels[j] * r);
    };

    // One pass for the usual case: the levels, and a look for anything not
    // finite on the way. A voice filtered on its left channel alone gives its
    // right channel the same filtered signal.
    for (int j = 0; j < count; ++j)
    {
        const float l = left[j];
        const float r = w.leftOnly ? l : right[j];
        nonFinite |= std::abs (l) <= largest && std::abs (r) <= largest ? 0 : 1;
        applyLevels (j, l, r);
    }

    if (nonFinite != 0)
    {
        // A NaN or infinity: filter again from where the block started, sample by
        // sample, so the filters start afresh exactly where it appeared.
        filters[0] = w.saved[0];
        filters[1] = w.saved[1];
        const float* const inRight = w.mono ? slot.input[0] : slot.input[1];

        for (int j = 0; j < count; ++j)
        {
            float l, r;
            filterSample (w.filtering, slot.input[0][j], inRight[j], w.leftOnly, l, r);
            applyLevels (j, l, r);
        }
    }

    if (w.leftOnly)
        for (auto& f : filters)
            f.copyLeftToRight();

    routeOutput (w.route, outputs);
}

//==============================================================================
// The per-sample path, when something modulates

void SamplerVoice::renderModulated (Block& b) noexcept
{
    // A window of filterHold samples at a time: modulation and reading for each
    // sample, then the filters designed once, for the window's last sample, and
    // run with coefficients that move there from the previous design in equal
    // steps. A tangent per sample costs more than the filtering, and steps this
    // small follow the modulation closely without a staircase.
    for (int from = 0; from < b.count; from += filterHold)
    {
        const int num = std::min (filterHold, b.count - from);
        float amps[maxFilterHold], pans[maxFilterHold], lefts[maxFilterHold], rights[maxFilterHold];
        float sources[numSources] {};

        for (int j = 0; j < num; ++j)
        {
            if (smoothingCountdown > 0)
            {
                smoothingStep (b.zone, b.bend, b.modWheel, b.s.controls);
                updateRouting (b);
                b.setupChanged = true;
            }

            amps[j] = stepModulation (b, sources);
            lefts[j] = rights[j] = 0.0f;

            if (position < b.s.playEnd)
                readModulated (b, sources, lefts[j], rights[j]);

            pans[j] = b.panControl (sources);
        }

        // A note's first design has nothing to move from.
        const bool tuned = filterTuned;
        const VoiceFilter::Tuning before[2] = { filters[0].getTuning(), filters[1].getTuning() };
        designFilters (b, sources);
        const VoiceFilter::Tuning after[2] = { filters[0].getTuning(), filters[1].getTuning() };
        bool glides[2];

        for (int n = 0; n < 2; ++n)
            glides[n] = b.s.filterOn[n] && tuned && num > 1 && before[n].canGlideTo (after[n]);

        const FilterRouting filtering = filteringOf (b);

        for (int j = 0; j < num; ++j)
        {
            for (int n = 0; n < 2; ++n)
                if (glides[n])
                    filters[n].setTuning (j == num - 1 ? after[n] : VoiceFilter::Tuning::between (before[n], after[n], (double) (j + 1) / (double) num));

            float outLeft, outRight;
            filterSample (filtering, lefts[j], rights[j], false, outLeft, outRight);

            updatePan (b, pans[j]);
            const int i = from + j;
            b.workLeft[i] = tarn::flush (b.panLeft * b.s.velocityGain * amps[j] * outLeft);
            b.workRight[i] = tarn::flush (b.panRight * b.s.velocityGain * amps[j] * outRight);
        }
    }
}

/** One step of both LFOs and both envelopes; their outputs go into sources
    (and are kept for the next step). Returns the amplitude level. */
float SamplerVoice::stepModulation (Block& b, float* sources) noexcept
{
    // Each LFO's rate is moved by the previous outputs, LFO 2's by LFO 1's new one.
    std::copy (lastSources, lastSources + numSources, sources);

    for (int n = 0; n < 2; ++n)
    {
        float out = 0.0f;

        if (b.s.lfoActive[n])
        {
            const auto& f = lfoFields[n];
            const float m = b.routed (sources, lfoRateTarget (n));
            lfos[n].step (liveField (b.zone.*f.shape), liveField (b.zone.*f.sync), tarn::clampUnit (b.s.controls.lfoRate[n] + m),
                          b.s.controls.lfoDelay[n], rate, b.tempo);
            out = lfos[n].value * (b.s.controls.lfoAmount[n] - 0.5f);
        }

        sources[n] = out;
    }

    sources[modEnvSource] = b.s.modEnvActive ? b.s.controls.modAmount * modEnvelope.step() : 0.0f;
    ampEnvelope.step (b.sustain);
    sources[ampSource] = b.s.controls.ampAmount * ampEnvelope.lastValue * lfoAmpFactor (b, 0) * lfoAmpFactor (b, 1);

    std::copy (sources, sources + numSources, lastSources);
    return sources[ampSource];
}

/** One sample read at the modulated pitch and loop; the position moves on. */
void SamplerVoice::readModulated (Block& b, const float* sources, float& left, float& right) noexcept
{
    const LoopShape loop = b.loopFor (b.routed (sources, ModTarget::LoopStart), b.routed (sources, ModTarget::LoopEnd));

    // Glide towards the target by the step's size, whatever its sign.
    if (b.s.glideStep == 0.0f)
        glidePitch = b.s.targetPitch;
    else if (b.s.targetPitch > glidePitch)
        glidePitch = std::min (glidePitch + b.s.glideStep, b.s.targetPitch);
    else if (b.s.targetPitch < glidePitch)
        glidePitch = std::max (glidePitch - b.s.glideStep, b.s.targetPitch);

    const double increment = incrementFor (4.0f * b.routed (sources, ModTarget::Pitch) + b.s.bendRange * smoothedBend
                                             + glidePitch + b.s.pitchOffset, b.s.baseRatio);
    const bool released = ampEnvelope.stage == Envelope::releaseStage;

    if (readAndAdvance (b.read, position, loopDirection, increment, (float) increment, loop, released, left, right))
        ampEnvelope.finish();

    crossfadeStep (b, increment, left, right);
}

//==============================================================================
// Routing: back to the host rate, unison, bus and sends

ZORNA_BLOCK_STAGE SamplerVoice::Route SamplerVoice::routeOf (const Block& b) noexcept
{
    Route r;
    r.program = &b.program;
    r.zone = &b.zone;
    r.left = b.workLeft;
    r.right = b.workRight;
    r.count = b.count;
    r.hostCount = b.hostCount;
    r.factor = b.factor;
    std::copy (std::begin (b.s.sendLevel), std::end (b.s.sendLevel), r.sendLevel);
    return r;
}

ZORNA_BLOCK_STAGE void SamplerVoice::routeOutput (const Route& b, float* const* outputs) noexcept
{
    const Zone& z = *b.zone;
    float* const workLeft = b.left;
    float* const workRight = b.right;

    // Unison runs at the host rate, after the decimation: such a voice, and every
    // voice when the bus buffers are not given, decimates its own signal.
    const bool toOversampledBuses = b.factor > 1 && liveField (z.unison_enable) == 0 && outputs[oversampledFirst] != nullptr;
    const int count = toOversampledBuses ? b.count : b.hostCount;

    if (! toOversampledBuses)
    {
        if (b.factor > 1)
            tarn::BiquadCascade::decimateStereo (decimation[0], decimation[1], workLeft, workRight,
                                                 workLeft, workRight, b.hostCount, b.factor);

        if (liveField (z.unison_enable) != 0)
        {
            unison[0].process (workLeft, workLeft, b.hostCount);
            unison[1].process (workRight, workRight, b.hostCount);
        }
    }

    if (b.hostCount <= 0)
        return;

    // The host-rate slots decide where the signal goes; oversampled, it goes into
    // their internal-rate counterparts.
    auto target = [&] (int hostSlot)
    {
        if (! toOversampledBuses)
            return outputs[hostSlot];

        return outputs[oversampledFirst + (hostSlot < work0 ? hostSlot : hostSlot - 2)];
    };

    int busSlot = mainLeft;

    if (liveField (z.audio_out) >= 1 && liveField (z.audio_out) <= 4)
    {
        const int aux = auxFirst + 2 * (liveField (z.audio_out) - 1);

        if (outputs[aux] != nullptr && outputs[aux + 1] != nullptr)
            busSlot = aux;
    }

    voiceoutputmix::Destination destinations[voiceoutputmix::maxDestinations];
    int numDestinations = 0;

    if (outputs[busSlot] != nullptr && outputs[busSlot + 1] != nullptr)
        destinations[numDestinations++] = { target (busSlot), target (busSlot + 1), 1.0f };

    const int slots[] = { chorusSend, delaySend, reverbSend };
    const int programSwitches[] = { liveField (b.program->efx_chr), liveField (b.program->efx_del), liveField (b.program->efx_rev) };
    const int zoneSwitches[] = { liveField (z.efx_chr_enable), liveField (z.efx_del_enable), liveField (z.efx_rev_enable) };

    for (int n = 0; n < 3; ++n)
    {
        const int slot = slots[n];

        if (programSwitches[n] != 0 && zoneSwitches[n] != 0 && b.sendLevel[n] > 0.0f
             && outputs[slot] != nullptr && outputs[slot + 1] != nullptr)
            destinations[numDestinations++] = { target (slot), target (slot + 1), b.sendLevel[n] };
    }

    voiceoutputmix::add (workLeft, workRight, count, destinations, numDestinations);
}

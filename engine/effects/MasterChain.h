#pragma once

#include <atomic>

#include "engine/effects/EffectBitReducer.h"
#include "engine/effects/EffectChorus.h"
#include "engine/effects/EffectDelay.h"
#include "engine/effects/EffectEqualiser.h"
#include "engine/effects/EffectPhaser.h"
#include "engine/effects/EffectReverb.h"
#include "engine/records/Program.h"

/**
    The master effects of the main bus, owned by the processor and run once per
    rendered piece by the block render, in this order: the stages in "Pre"
    position (bit reducer, phaser, saturation), the three send effects (chorus,
    delay, reverb) added to the main bus, the stages in "Post" position, stereo
    rotation, the equaliser/dynamics stage and the soft clip.

    Every switch and setting is read from the program at each call, so automation
    takes effect at the next piece. Switching a stage off stops its processing and
    keeps its state. Nothing here allocates except prepare().
*/
class MasterEffectsState
{
public:
    /** The work-buffer channels of the three effect sends, in this order. */
    enum SendChannel
    {
        chorusLeft = 0, chorusRight,
        delayLeft, delayRight,
        reverbLeft, reverbRight,
        numSendChannels
    };

    /** reverbLines: when the reverb gets its lines (see ReverbUnit::Lines). */
    explicit MasterEffectsState (ReverbUnit::Lines reverbLines = ReverbUnit::Lines::now);

    /** Sizes the chorus rings and designs the equaliser/dynamics stages for the
        host rate. Allocates: call it only while the render is not running. */
    void prepare (double hostSampleRate);

    /** All sound off: restarts the chorus and the reverb, silences the delay and
        the saturation's history and filters. The phaser, the equaliser/dynamics
        stage, the bit reducer and the rotation keep their state. */
    void reset() noexcept;

    /** Clears the sends of the send effects the program has switched on; the voices
        then add into them. sends holds numSendChannels pointers. */
    void clearSends (const Program& program, float* const* sends, int numSamples) noexcept;

    /** Runs the program's master chain on the main pair in place. The send effects
        process their sends in place before adding them to the main pair. */
    void process (const Program& program, float* left, float* right, float* const* sends,
                  int numSamples, float sampleRate, float tempo) noexcept;

    /** True when the reverb was switched on in a program while its lines were not
        there yet (it plays silence then); the call clears it. The message thread
        then gives the reverb its lines (ReverbUnit::allocateLines()). */
    bool takeReverbLinesWanted() noexcept   { return reverbLinesWanted.exchange (false, std::memory_order_relaxed); }

    /** The soft clip of one sample: unchanged within the threshold, then bending
        smoothly towards the ceiling. */
    static double softClip (double x, double threshold, double ceiling) noexcept;

    // The soft clip's limits, left then right; fixed at construction.
    const double clipCeilingLeft = 1.0, clipCeilingRight = 1.0;
    const double clipThresholdLeft = 0.85, clipThresholdRight = 0.85;

    // The units, in the order the processor owns them.
    ChorusUnit chorus;
    DelayUnit delay;
    ReverbUnit reverb;                  // its lines may come later: see ReverbUnit::Lines
    PhaserStage phaserLeft { false }, phaserRight { true };
    EqualiserDynamics equaliserLeft, equaliserRight;
    SoftSaturation saturation;
    BitReducer bitReducer;
    StereoRotation rotation;

private:
    /** The bit reducer, the phaser and the saturation, each when it is switched on
        and its position field equals position (0 "Pre", 1 "Post"). */
    void runInsertStages (const Program&, int position, float* left, float* right,
                          int numSamples, float sampleRate) noexcept;

    void softClip (float* left, float* right, int numSamples) const noexcept;

    std::atomic<bool> reverbLinesWanted { false };

    JUCE_DECLARE_NON_COPYABLE (MasterEffectsState)
};

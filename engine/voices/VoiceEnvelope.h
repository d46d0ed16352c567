#pragma once

/** A voice's amplitude or modulation envelope.

    The phase runs 0..1 through each stage along a curve whose bend is set by the
    stage's shape (0.5 straight, lower values slow-then-fast for the attack,
    higher fast-then-slow); the output follows the phase between the start,
    sustain and zero levels. Coefficients are recomputed only when a stage's time
    or shape changes. Everything runs on the audio thread and never allocates.
*/
class Envelope
{
public:
    enum Stage
    {
        idle = 0,
        attackStage = 1,
        decayStage = 2,
        sustainStage = 3,
        releaseStage = 4,
        fastReleaseStage = 5,
        finishingStage = 6
    };

    Envelope() noexcept;

    //==============================================================================
    /** Sample rate the times and the fast release refer to. */
    void setRate (float newRate) noexcept;

    /** Stage time in samples and shape 0..1; coefficients change only when the
        pair differs from the cached one. */
    void setAttack (float timeInSamples, float shape) noexcept;
    void setDecay (float timeInSamples, float shape) noexcept;
    void setRelease (float timeInSamples, float shape) noexcept;
    void setSustain (float level) noexcept;

    /** Stage time in samples for a normalised time control v: v^4 x 15.999 + 0.001
        seconds (1 ms for v <= 0) at the given rate. */
    static float timeInSamples (float control, float rate) noexcept;

    //==============================================================================
    /** Enters the attack at the given phase, rising from startLevel. */
    void start (float startLevel, float startPhase) noexcept;

    /** Release from the current output, unless idle or finishing. */
    void release() noexcept;

    /** The same with the 4 ms fast-release stage. */
    void fastRelease() noexcept;

    /** Ends the sound at once: the finishing countdown (80 ms) starts with a zero
        output, unless the envelope is already finishing. */
    void finish() noexcept;

    /** Idle with phase and output 0. */
    void clear() noexcept;

    /** One sample of the law; a release stage does not move while holdRelease is
        true (the sustain pedal). Returns lastValue. */
    float step (bool holdRelease = false) noexcept;

    /** count steps, each output into out: the same values as count calls of
        step(), straight stages several steps at a time. */
    void render (float* out, int count, bool holdRelease = false) noexcept;

    bool is_working() const noexcept        { return stage != idle; }
    int getStage() const noexcept           { return stage; }

    //==============================================================================
    int stage = idle;
    float rate = 44100.0f;
    float attackTime = 1.0f, attackShape = 0.5f;
    float decayTime = 1.0f, decayShape = 0.5f;
    float releaseTime = 1.0f, releaseShape = 0.5f;
    float sustainLevel = 1.0f, oneMinusSustain = 0.0f;

    // Kept in double: for long, gently curved stages the multiplier differs from
    // 1 by less than single precision can hold.
    double attackMultiplier = 1.0, decayMultiplier = 1.0, releaseMultiplier = 1.0, fastReleaseMultiplier = 1.0;
    double attackIncrement = 1.0, decayIncrement = -1.0, releaseIncrement = -1.0, fastReleaseIncrement = -1.0;

    // In double so that a stage whose per-sample step is far below single
    // precision (long, strongly curved stages) still moves; wherever the flushed
    // single-precision step moves it, the phase holds exactly that value.
    double phase = 0.0;
    float lastValue = 0.0f;
    float startLevel = 0.0f;
    int countdown = 0;

private:
    enum class Direction { rising, falling };

    static void computeCoefficients (float time, float shape, Direction direction,
                                     double& multiplier, double& increment) noexcept;
    void updateFastRelease() noexcept;
    void enterFinishing() noexcept;

    /** One step of the phase recurrence; false when the phase can no longer move
        towards the stage's end (the stage must end). */
    static bool advance (double& phase, double multiplier, double increment, bool rising) noexcept;

    /** Steps of a straight attack, decay or release within the stage, into out
        (at most count), guessing that each moves the phase by step; returns
        how many, 0 when the stage is not straight. */
    int renderStraight (float* out, int count, double step) noexcept;
};

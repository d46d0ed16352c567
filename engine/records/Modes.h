#pragma once

/*  The modes a zone or program stores as plain integers. The records and files
    keep the integers (their values are the file values); code that acts on them
    converts once with the ...Of functions, which map values from outside the
    range to the mode that a damaged file should get.
*/

/** How a voice moves through its zone's loop ("loop_mode"). */
enum class LoopMode
{
    OneShot = 0,        // the whole sample once
    Forward = 1,        // start to end, then from the loop start again
    Bidirectional = 2,  // back and forth between the loop points
    Backward = 3,       // forward to the loop end once, then backwards through the loop
    Sustained = 4,      // loops while the key is held, plays to the end after release
    Crossfade = 5,      // forward, the loop end blended into the loop start
    Static = 6          // holds at the loop end
};

constexpr int numLoopModes = 7;

/** An unknown loop mode from a file plays the sample once. */
constexpr LoopMode loopModeOf (int stored) noexcept
{
    return stored >= 0 && stored < numLoopModes ? static_cast<LoopMode> (stored) : LoopMode::OneShot;
}

/** How a program shares its voices among held keys ("ply_mode"). */
enum class PlayMode
{
    Mono = 0,           // one note; a new key restarts it with a cross-fade
    Legato = 1,         // one note; a new key continues it
    Poly = 2            // a voice per note
};

constexpr int numPlayModes = 3;

constexpr PlayMode playModeOf (int stored) noexcept
{
    return stored >= 0 && stored < numPlayModes ? static_cast<PlayMode> (stored) : PlayMode::Poly;
}

/** Where an envelope or LFO output goes (a ModDestination's index). */
enum class ModTarget
{
    None = 0,
    Amp = 1,
    Pitch = 2,
    Filter1Cutoff = 3,
    Filter1Resonance = 4,
    Filter1Drive = 5,
    Filter2Cutoff = 6,
    Filter2Resonance = 7,
    Filter2Drive = 8,
    Lfo1Rate = 9,
    Lfo2Rate = 10,
    LoopStart = 11,
    LoopEnd = 12,
    Pan = 13
};

constexpr int numModTargets = 14;

constexpr ModTarget modTargetOf (int stored) noexcept
{
    return stored > 0 && stored < numModTargets ? static_cast<ModTarget> (stored) : ModTarget::None;
}

/** The filter targets of filter n (0 or 1) and the rate target of LFO n. */
constexpr ModTarget cutoffTarget (int filter) noexcept      { return filter == 0 ? ModTarget::Filter1Cutoff : ModTarget::Filter2Cutoff; }
constexpr ModTarget resonanceTarget (int filter) noexcept   { return filter == 0 ? ModTarget::Filter1Resonance : ModTarget::Filter2Resonance; }
constexpr ModTarget driveTarget (int filter) noexcept       { return filter == 0 ? ModTarget::Filter1Drive : ModTarget::Filter2Drive; }
constexpr ModTarget lfoRateTarget (int lfo) noexcept        { return lfo == 0 ? ModTarget::Lfo1Rate : ModTarget::Lfo2Rate; }

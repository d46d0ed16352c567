#pragma once

#include "engine/records/Program.h"

struct ParameterNameList;

/*  The facts of the 60 host parameters, one row each: name, what the value
    drives, the kind a host is shown (switch, list, continuous or reserved) with
    its number of steps, the text law, and the value a fresh instance holds. The
    processor's parameter interface, the parameter objects hosts see and the
    tests all read this one table.

    Program fields are named by member; their fresh values are the program
    record's defaults, so the table does not repeat them.
*/

/** What a host is told about a parameter's values. */
enum class HostParameterKind
{
    continuous,     // any value 0..1
    list,           // one of numSteps entries
    toggle,         // a switch: two states
    reserved        // holds 0 and drives nothing
};

/** What setting the parameter changes. */
enum class HostParameterTarget
{
    none,
    masterVolume,   // the processor's own values, not part of any program
    masterPan,
    pitchWheel,
    modWheel,
    maxPolyphony,
    macro,          // macro (index - 8) of the current program
    playMode,       // the current program's ply_mode
    programSwitch,  // an int field 0/1 of the current program
    programValue,   // a float field 0..1 of the current program, taken as is
    rotation        // efx_stereo_rotation, -90..90 degrees
};

/** Targets whose value is a field of the current program's record. */
constexpr bool isProgramField (HostParameterTarget target) noexcept
{
    return target == HostParameterTarget::macro || target == HostParameterTarget::playMode
        || target == HostParameterTarget::programSwitch || target == HostParameterTarget::programValue
        || target == HostParameterTarget::rotation;
}

/** How the value is shown and how a typed text is read back. */
enum class HostParameterText
{
    none,           // "-"; a typed text reads as a percentage that goes nowhere
    gain,           // decibels
    pan,            // "C", "25.000 L"
    wheel,          // the MIDI value as "%d"; typed as a percentage
    polyphony,      // the voice count as "%d"
    percent,
    names,          // an entry of the row's name list
    chorusDelay,    // "%.1f Ms" of 100 v^2
    rate,           // the rate curve in hertz
    delayTime,      // ticks when the row's sync field is on, else milliseconds
    bits,           // "%d bits"
    degrees         // "%.2f" and the degree sign
};

struct HostParameterInfo
{
    const char* name;                           // null: the name of the current program's macro
    HostParameterKind kind;
    HostParameterTarget target;
    HostParameterText text;
    int numSteps;                               // switches 2, lists their entries, else the host default
    int ProgramSettings::* intField = nullptr;      // playMode and programSwitch
    float ProgramSettings::* floatField = nullptr;  // programValue and rotation
    const ParameterNameList* names = nullptr;   // the shown entries of lists and switches
    int ProgramSettings::* syncField = nullptr; // delayTime: the switch that selects ticks
};

/** The processor's own values of a fresh instance (no program holds them). */
namespace HostParameterDefaults
{
    constexpr float masterVolume = 1.0f;
    constexpr float masterPan = 0.5f;
    constexpr int maxPolyphony = 64;
}

namespace HostParameters
{
    constexpr int numParameters = 60;
    constexpr int firstMacro = 8;

    /** The row of a parameter; indices outside 0..59 get a reserved row. */
    const HostParameterInfo& get (int index) noexcept;

    /** The setting a normalised value x (limited to 0..1 first) gives: the MIDI
        value of the wheels, the voice count, the list entry, the switch state, the
        degrees; x itself for the others. */
    float fieldForValue (const HostParameterInfo&, float x) noexcept;

    /** The normalised value that selects a setting: the inverse of fieldForValue. */
    float valueForField (const HostParameterInfo&, float field) noexcept;

    /** The setting a fresh instance holds. */
    float freshField (const HostParameterInfo&) noexcept;

    /** The normalised value of a fresh instance: what a host's "reset to default"
        sets, and which changes nothing on a fresh instance. */
    float defaultValue (int index) noexcept;
}

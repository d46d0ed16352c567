#pragma once

#include <juce_core/juce_core.h>

struct ModDestination;

/*  Display texts of normalised parameter values (0..1) and the parsing of typed
    texts back into normalised values, shared by the host parameters, the zone
    parameters, the knobs and the value bubbles.

    Every function is pure and independent of the process locale: numbers are
    printed and read with a '.' decimal point whatever LC_NUMERIC says, and a typed
    number that is not finite ("nan", "inf") counts as 0. They build strings, so
    they belong on the message thread, never on the audio thread.
*/

//==============================================================================
/** printf-style formatting of one number in the "C" locale. */
juce::String formatParameterText (const char* printfPattern, double value);
juce::String formatParameterText (const char* printfPattern, int value);

//==============================================================================
// Value to text
juce::String gainToText (float linearGain);
juce::String panToText (float position);
juce::String rateToText (float value);
juce::String envelopeTimeToText (float value);
juce::String lfoDelayToText (float value);
juce::String lfoPhaseToText (float value);
juce::String modAmountToText (const ModDestination& destination, float amount);
juce::String noteToText (int key);

/** "%d%%" of trunc(100 v). */
juce::String percentToText (float value);

/** A filter cutoff control in hertz by the law the voice uses: v x v x 22050. */
juce::String cutoffToText (float value);

/** The rate in hertz that rateToText shows: 220.5 x 2^(-14 (1 - v)). */
float rateToHertz (float value) noexcept;

//==============================================================================
// Text to value
float textToGain (const juce::String&);
float textToPercent (const juce::String&);
float textToPan (const juce::String&);
float textToRate (const juce::String&);
float textToEnvelopeTime (const juce::String&);
float textToLfoDelay (const juce::String&);
float textToLfoPhase (const juce::String&);
float textToCents (const juce::String&);
float textToDetune (const juce::String&);
float textToCutoff (const juce::String&);
float textToSense (const juce::String&);
float textToChorusDelay (const juce::String&);
float textToDelayTime (const juce::String&);
float textToBits (const juce::String&);
float textToPolyphony (const juce::String&);
float textToRotation (const juce::String&);

/** The number at the start of a text as juce::String::getFloatValue reads it
    (leading white space skipped, trailing text ignored), 0 when there is none or
    when it is not finite. */
float readLeadingNumber (const juce::String&) noexcept;

/** The decimal integer at the start of a text, 0 when there is none. */
int readLeadingInteger (const juce::String&) noexcept;

//==============================================================================
/** A list of names selected by a normalised value: entry i owns the band
    i / size .. (i + 1) / size. Each entry has the name that is shown and up to
    one more name that parsing also accepts.
*/
struct ParameterNameList
{
    int size;
    const char* const* names;          // shown
    const char* const* alternatives;   // also accepted when parsing; null or null entries: none

    /** The shown name of entry i; entry 0 when i lies outside the list. */
    juce::String getName (int i) const;

    /** Position of the first entry whose name or alternative equals the trimmed
        text (ignoring case), -1 when none does. */
    int find (const juce::String& text) const;

    /** (i + 0.5) / size for the entry the text names; with i = -1 when it names none. */
    float parse (const juce::String& text) const;

    /** The entry a value selects: min(trunc(size x), size - 1), x limited to 0..1. */
    int indexForValue (float x) const noexcept;

    /** The middle of entry i's band: (i + 0.5) / size. */
    float valueForIndex (int i) const noexcept    { return ((float) i + 0.5f) / (float) size; }
};

namespace ParameterNameLists
{
    extern const ParameterNameList loopModes;       // 7
    extern const ParameterNameList glideModes;      // "Free", "Auto"
    extern const ParameterNameList outputs;         // "Main", "Out A".."Out D"
    extern const ParameterNameList filterTypes;     // 7, short names with the long ones
    extern const ParameterNameList filterRouting;   // "Ser"/"Serial", "Par"/"Parallel"
    extern const ParameterNameList lfoShapes;       // 5
    extern const ParameterNameList lfoSync;         // shows "Free"/"Sync"; parse with switches
    extern const ParameterNameList switches;        // "Off", "On"
    extern const ParameterNameList destinations;    // 14 modulation destinations
    extern const ParameterNameList playModes;       // "Mono", "Legato", "Poly"
    extern const ParameterNameList preOrPost;       // "Pre", "Post"
}

/*
 * Turns normalised control values into display strings and typed strings back into values. All
 * number printing passes through one helper that switches the calling thread to the C locale for a
 * single snprintf, and all number parsing passes through two leading-number readers, so each law
 * below only handles its own limits and scaling. Most printing functions have a parsing partner
 * further down that undoes the same law; changing one side alone makes a typed text select a
 * different value from the one shown. The name lists at the end are constant tables, searched by
 * text and selected by equal bands of the 0..1 range.
 */
#include "engine/parameters/ParameterTexts.h"
#include "engine/records/Modes.h"
#include "engine/records/Zone.h"
#include "tarn/RelaxedAccess.h"
#include "tarn/TarnMath.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>

namespace
{
    /** Hosts (Qt and GTK ones in particular) switch LC_NUMERIC, which would turn
        "0.50 dB" into "0,50 dB": the texts are always printed in the C locale. */
    locale_t getCLocale() noexcept
    {
        // A function-local static is initialised once, on first use, even when several threads
        // arrive together. The handle is kept for the life of the process because formatting can
        // happen at any time.
        static const locale_t c = newlocale (LC_ALL_MASK, "C", (locale_t) nullptr);
        return c;
    }

    // The pattern must fit Value, %d for int and %f for double, since snprintf cannot check a
    // pattern passed at run time.
    template <typename Value>
    juce::String formatInCLocale (const char* pattern, Value value)
    {
        char buffer[128];
        // uselocale affects the calling thread only, unlike setlocale, so the host's other threads
        // keep their decimal comma. The previous locale must be put back before any return.
        const auto previous = uselocale (getCLocale());
        const int length = std::snprintf (buffer, sizeof (buffer), pattern, value);
        uselocale (previous);

        if (length < 0)
            return {};

        // snprintf returns the length the full text would have had, which may exceed the buffer;
        // the limit of 127 keeps the read inside what was written.
        return juce::String::fromUTF8 (buffer, juce::jmin (length, (int) sizeof (buffer) - 1));
    }

    float finiteOrZero (float v) noexcept
    {
        return std::isfinite (v) ? v : 0.0f;
    }

    // Rounds toward zero. The limits are the largest floats that fit an int, because converting a
    // float beyond the int range is undefined behaviour.
    int truncToInt (float v) noexcept
    {
        if (! std::isfinite (v))
            return 0;

        return (int) juce::jlimit (-2147483520.0f, 2147483520.0f, v);
    }

    bool startsWithWord (const juce::String& text, const char* word)
    {
        return text.trimStart().startsWithIgnoreCase (word);
    }

    float clampTo (float v, float lo, float hi) noexcept
    {
        return juce::jlimit (lo, hi, v);
    }
}

//==============================================================================
juce::String formatParameterText (const char* printfPattern, double value)
{
    return formatInCLocale (printfPattern, value);
}

juce::String formatParameterText (const char* printfPattern, int value)
{
    return formatInCLocale (printfPattern, value);
}

float readLeadingNumber (const juce::String& text) noexcept
{
    return finiteOrZero (text.getFloatValue());
}

int readLeadingInteger (const juce::String& text) noexcept
{
    return text.getIntValue();
}

//==============================================================================
juce::String gainToText (float v)
{
    if (v >= 1.0f)
        return "0.00 dB";

    // Written as a negated comparison so that NaN lands here together with zero and negative
    // gains, ahead of the logarithm.
    if (! (v > 0.0f))
        return "-oo dB";

    const double d = 20.0 * std::log10 ((double) v);

    // Decimals drop as the number gets longer: a gain of 0.5 shows "-6.02 dB" and 0.1 shows "-20.0
    // dB".
    if (d <= -100.0)
        return formatParameterText ("%.0f dB", d);

    if (d <= -10.0)
        return formatParameterText ("%.1f dB", d);

    return formatParameterText ("%.2f dB", d);
}

juce::String panToText (float v)
{
    if (v == 0.5f || ! std::isfinite (v))
        return "C";

    // Distance from the centre on a scale of 50, so 0.25 shows "25.000 L" and 1.0 shows "50.000
    // R".
    const double amount = std::abs ((v - 0.5f) * 100.0f);
    return formatParameterText ("%.3f", amount) + (v < 0.5f ? " L" : " R");
}

float rateToHertz (float v) noexcept
{
    // 44100 / (2 / (2^(-14 (1 - v)) x 0.01)) in single precision: 220.5 Hz at the top
    // whatever the sample rate, fourteen octaves below at 0.
    const float octaves = std::exp2 (-14.0f * (1.0f - finiteOrZero (v)));
    return 44100.0f / (2.0f / (octaves * 0.01f));
}

juce::String rateToText (float v)
{
    // For v in 0..1 the rate ends at 220.5 Hz, so the two kilohertz patterns serve only values
    // above 1. At v = 0.5 the rate is 220.5 / 128 and shows "1.7227 Hz".
    const float f = rateToHertz (v);

    if (f >= 10000.0f) return formatParameterText ("%5.0f Hz", (double) f);
    if (f >= 1000.0f)  return formatParameterText ("%4.1f Hz", (double) f);
    if (f >= 100.0f)   return formatParameterText ("%3.2f Hz", (double) f);
    if (f >= 10.0f)    return formatParameterText ("%2.3f Hz", (double) f);

    return formatParameterText ("%1.4f Hz", (double) f);
}

juce::String envelopeTimeToText (float v)
{
    if (! (v > 0.0f) || ! std::isfinite (v))
        return "Instant";

    // The fourth power gives short times most of the travel: v = 0.5 gives 15.999 x 0.0625 +
    // 0.001, shown as "1.001 s", and v = 1 gives 16 s.
    const float v2 = v * v;
    float seconds = 15.999f * (v2 * v2) + 0.001f;
    seconds = (seconds + 0.1f) - 0.1f;
    return formatParameterText ("%.3f s", (double) seconds);
}

juce::String lfoDelayToText (float v)
{
    if (! (v > 0.0f) || ! std::isfinite (v))
        return "Instant";

    const float v2 = v * v;
    return formatParameterText ("%.3f s", (double) (16.0f * (v2 * v2)));
}

juce::String lfoPhaseToText (float v)
{
    // 0.99725 x 360 is 359.01, so 359 is the highest degree shown and the sliver above it means
    // free running. NaN compares false with everything, hence its own test; it shows 0 degrees.
    if (v <= 0.99725f || std::isnan (v))
        return formatParameterText ("%d Degrees", truncToInt (360.0f * finiteOrZero (v)));

    return "Free Run";
}

juce::String modAmountToText (const ModDestination& destination, float a)
{
    // Targets ordered after Amp are bipolar and the others unipolar, so an amount of 0.75 shows
    // 50% for the former and 75% for the latter. The test depends on the order of the ModTarget
    // values.
    const float percent = modTargetOf (tarn::loadRelaxed (destination.index)) > ModTarget::Amp ? (a - 0.5f) * 200.0f : 100.0f * a;
    return formatParameterText ("%d%%", truncToInt (percent));
}

juce::String noteToText (int key)
{
    static const char names[] = "C-C#D-D#E-F-F#G-G#A-A#B-";
    // The remainder of a negative key is negative in C++, so 12 is added and the remainder taken
    // again. Removing the semitone first makes the octave division exact: key 61 gives semitone 1,
    // octave 5 and "C#5", while key -1 falls in octave -1.
    const int semitone = ((key % 12) + 12) % 12;
    const int octave = (key - semitone) / 12;
    const int position = juce::jmin (2 * semitone, 22);

    juce::String text;
    text << names[position] << names[position + 1] << octave;
    return text;
}

juce::String percentToText (float v)
{
    return formatParameterText ("%d%%", truncToInt (100.0f * v));
}

juce::String cutoffToText (float v)
{
    // The voice sets its filters from the control alone (v x v x 22030 + 20 Hz),
    // whatever the host rate, so the text shows the same 22050 Hz span that
    // textToCutoff reads back.
    return formatParameterText ("%d Hz", truncToInt (v * v * 22050.0f));
}

//==============================================================================
float textToGain (const juce::String& text)
{
    // Must come before the number is read: "-oo" holds no digits, would read as 0 dB and so give
    // full gain.
    if (startsWithWord (text, "-oo"))
        return 0.0f;

    const float d = readLeadingNumber (text);

    // Inverse of 20 log10 (v), capped at unity: -20 gives 0.1 and +6 gives 1. Anything at or below
    // -100 dB becomes silence.
    if (d > -100.0f)
        return juce::jmin (1.0f, std::pow (10.0f, 0.05f * d));

    return 0.0f;
}

float textToPercent (const juce::String& text)
{
    return clampTo (readLeadingNumber (text), 0.0f, 100.0f) / 100.0f;
}

float textToPan (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.equalsIgnoreCase ("C"))
        return 0.5f;

    const float n = readLeadingNumber (trimmed);

    // The last letter picks the side and the number is the distance from the centre: "25 L" gives
    // 0.25, "25 R" gives 0.75. A number without a side falls through to the centre.
    if (trimmed.endsWithIgnoreCase ("L"))
        return clampTo ((50.0f - n) / 100.0f, 0.0f, 1.0f);

    if (trimmed.endsWithIgnoreCase ("R"))
        return clampTo ((50.0f + n) / 100.0f, 0.0f, 1.0f);

    return 0.5f;
}

float textToRate (const juce::String& text)
{
    if (startsWithWord (text, "Instant"))
        return 0.0f;

    float hz = readLeadingNumber (text);

    // Zero and negative rates leave here, as the logarithm below needs a positive argument.
    if (! (hz > 0.0f))
        return 0.0f;

    // The inverse of the curve the text shows (rateToHertz), so that typing a
    // shown rate gives that rate back.
    hz = juce::jmin (hz, 220.5f);
    // 220.5 / 128 Hz lies seven octaves below the top, giving 1 - 7 / 14 = 0.5. Rates more than
    // fourteen octaves down come out negative and are limited to 0.
    const double v = 1.0 + std::log2 ((double) hz / 220.5) / 14.0;
    return clampTo ((float) v, 0.0f, 1.0f);
}

float textToEnvelopeTime (const juce::String& text)
{
    if (startsWithWord (text, "Instant"))
        return 0.0f;

    float n = readLeadingNumber (text);

    if (n < 0.0f)
        return 0.0f;

    n = juce::jmin (n, 16.0f);

    if (n == 0.0f)
        return 0.0f;

    // Raising to 0.001 first keeps the base from going negative, where a fractional power yields
    // NaN. 1.001 s gives 0.0625 to the power 0.25, which is 0.5.
    return std::pow ((juce::jmax (n, 0.001f) - 0.001f) / 15.999f, 0.25f);
}

float textToLfoDelay (const juce::String& text)
{
    // Inverse of 16 v^4. "Instant" needs no test of its own because it holds no number and reads
    // as 0.
    return std::pow (clampTo (readLeadingNumber (text), 0.0f, 16.0f) / 16.0f, 0.25f);
}

float textToLfoPhase (const juce::String& text)
{
    if (startsWithWord (text, "Free"))
        return 1.0f;

    // The two constants cancel to a division by 360, so 180 gives 0.5, and 360 gives about 1,
    // which lies in the free-run zone.
    return (float) juce::jlimit (0, 360, readLeadingInteger (text)) / 359.01f * 0.99725f;
}

float textToCents (const juce::String& text)
{
    return (float) juce::jlimit (0, 2400, readLeadingInteger (text)) / 2400.0f;
}

float textToDetune (const juce::String& text)
{
    // Maps 10..200 onto 0..1, so 105 gives 0.5; a text without a number is raised to 10 and gives
    // 0.
    return (float) (juce::jlimit (10, 200, readLeadingInteger (text)) - 10) / 190.0f;
}

float textToCutoff (const juce::String& text)
{
    // The square root undoes the squared law of cutoffToText; limiting first keeps its argument
    // within 0..1.
    return std::sqrt (clampTo (readLeadingNumber (text), 0.0f, 22050.0f) / 22050.0f);
}

float textToSense (const juce::String& text)
{
    return (clampTo (readLeadingNumber (text), -1.0f, 1.0f) + 1.0f) / 2.0f;
}

float textToChorusDelay (const juce::String& text)
{
    const float n = readLeadingNumber (text);

    if (n < 0.0f)
        return 0.0f;

    return std::sqrt (juce::jmin (n, 100.0f) / 100.0f);
}

float textToDelayTime (const juce::String& text)
{
    return clampTo (readLeadingNumber (text), 0.0f, 1000.0f) / 1000.0f;
}

float textToBits (const juce::String& text)
{
    return (float) (juce::jlimit (1, 16, readLeadingInteger (text)) - 1) / 15.0f;
}

float textToPolyphony (const juce::String& text)
{
    const int n = readLeadingInteger (text);

    if (n <= 0)
        return 0.0f;

    // One voice maps to 0 and 64 voices to 1, so the 64 counts span 63 steps.
    return (float) (juce::jmin (n, 64) - 1) / 63.0f;
}

float textToRotation (const juce::String& text)
{
    return (clampTo (readLeadingNumber (text), -90.0f, 90.0f) + 90.0f) / 180.0f;
}

//==============================================================================
juce::String ParameterNameList::getName (int i) const
{
    return juce::String (names[juce::isPositiveAndBelow (i, size) ? i : 0]);
}

int ParameterNameList::find (const juce::String& text) const
{
    const auto trimmed = text.trim();

    for (int i = 0; i < size; ++i)
    {
        if (trimmed.equalsIgnoreCase (names[i]))
            return i;

        // Each entry's alternative is tried before the next entry's name, so the earliest entry
        // wins. The alternatives table, when present, needs as many elements as the names.
        if (alternatives != nullptr && alternatives[i] != nullptr && trimmed.equalsIgnoreCase (alternatives[i]))
            return i;
    }

    return -1;
}

float ParameterNameList::parse (const juce::String& text) const
{
    return valueForIndex (find (text));
}

int ParameterNameList::indexForValue (float x) const noexcept
{
    const float limited = tarn::clampUnitFinite (x);
    // x = 1 would give size, one past the end, so it joins the last band; with seven entries 0.5
    // gives trunc (3.5) = 3.
    return juce::jmin ((int) ((float) size * limited), size - 1);
}

namespace ParameterNameLists
{
    namespace
    {
        // In these tables the position of a string is the number its selection yields, so
        // reordering or inserting changes what a value selects. A null among the long names marks
        // an entry with one accepted name.
        const char* const loopModeNames[] = { "OneShot", "Forward", "Bidirectional", "Backward", "Sustained", "Crossfade", "Static" };
        const char* const glideModeNames[] = { "Free", "Auto" };
        const char* const outputNames[] = { "Main", "Out A", "Out B", "Out C", "Out D" };
        const char* const filterTypeNames[] = { "Off", "LPF", "HPF", "BP1", "BP2", "NTF", "PKF" };
        const char* const filterTypeLongNames[] = { nullptr, "Lowpass", "Hipass", "Bandpass 1", "Bandpass 2", "Notch", "Peaking" };
        const char* const routingNames[] = { "Ser", "Par" };
        const char* const routingLongNames[] = { "Serial", "Parallel" };
        const char* const lfoShapeNames[] = { "Sin", "Tri", "Saw", "Squ", "Rnd" };
        const char* const lfoShapeLongNames[] = { "Sine", "Triangle", nullptr, "Square", "Random" };
        const char* const lfoSyncNames[] = { "Free", "Sync" };
        const char* const switchNames[] = { "Off", "On" };
        const char* const destinationNames[] = { "None", "Amp", "Pitch", "F1 FQ", "F1 RS", "F1 DR", "F2 FQ", "F2 RS",
                                                 "F2 DR", "L1 RT", "L2 RT", "LoopS", "LoopE", "Pan" };
        const char* const destinationLongNames[] = { nullptr, nullptr, nullptr, "Filter 1 Frequency", "Filter 1 Resonance",
                                                     "Filter 1 Drive", "Filter 2 Frequency", "Filter 2 Resonance",
                                                     "Filter 2 Drive", "Lfo 1 Rate", "Lfo 2 Rate", "Loop Start",
                                                     "Loop End", nullptr };
        const char* const playModeNames[] = { "Mono", "Legato", "Poly" };
        const char* const preOrPostNames[] = { "Pre", "Post" };
    }

    // The sizes are written by hand and must match the arrays, since getName, find and
    // indexForValue trust them as bounds.
    const ParameterNameList loopModes     { 7, loopModeNames, nullptr };
    const ParameterNameList glideModes    { 2, glideModeNames, nullptr };
    const ParameterNameList outputs       { 5, outputNames, nullptr };
    const ParameterNameList filterTypes   { 7, filterTypeNames, filterTypeLongNames };
    const ParameterNameList filterRouting { 2, routingNames, routingLongNames };
    const ParameterNameList lfoShapes     { 5, lfoShapeNames, lfoShapeLongNames };
    const ParameterNameList lfoSync       { 2, lfoSyncNames, nullptr };
    const ParameterNameList switches      { 2, switchNames, nullptr };
    const ParameterNameList destinations  { 14, destinationNames, destinationLongNames };
    const ParameterNameList playModes     { 3, playModeNames, nullptr };
    const ParameterNameList preOrPost     { 2, preOrPostNames, nullptr };
}

/*
 * Turns wave property values into the text shown for them: both functions sanitise the value, cut
 * it to an int, then pick a format by property, textOf from a plain number and bubbleTextOf from
 * the zone's stored one.
 */
#include "sampleeditor/properties/WavePropertyTexts.h"
#include "engine/parameters/ParameterTexts.h"
#include "engine/records/Zone.h"

juce::String wavepropertytexts::textOf (WaveProperty p, double value)
{
    const int v = (int) waveproperties::sanitise (p, value);

    switch (p)
    {
        case WaveProperty::tempoTicks:   return v == 0 ? juce::String ("Off") : juce::String (v) + " beat/s";
        // Gets the raw value instead of v, leaving loopModeOf to settle which mode an unknown
        // number stands for.
        case WaveProperty::loopMode:     return ParameterNameLists::loopModes.getName ((int) loopModeOf ((int) value));
        case WaveProperty::offBy:        return v == 0 ? juce::String ("Off") : juce::String (v);
        case WaveProperty::group:        return v == 0 ? juce::String ("None") : juce::String (v);
        case WaveProperty::rootKey:
        case WaveProperty::lowKey:
        case WaveProperty::highKey:      return noteToText (v);
        default:                         return juce::String (v);
    }
}

juce::String wavepropertytexts::bubbleTextOf (WaveProperty p, const Zone& zone)
{
    const int v = (int) waveproperties::sanitise (p, waveproperties::read (zone, p));

    switch (p)
    {
        case WaveProperty::gain:            return formatParameterText ("%d dB", v);
        // Maps -100..100 onto the 0..1 that panToText takes: 20 becomes 0.6, and 0 the centre,
        // 0.5.
        case WaveProperty::pan:             return panToText ((float) v / 100.0f * 0.5f + 0.5f);
        case WaveProperty::coarseTune:      return formatParameterText ("%d tone/s", v);
        case WaveProperty::fineTune:
        case WaveProperty::keyCents:        return formatParameterText ("%d cent/s", v);
        case WaveProperty::crossfadeLength:
            // Reads the fraction again because v has lost its decimals: 0.255 gives 25.5%, where v
            // would be 0.
            return formatParameterText ("%.1f%%", 100.0 * waveproperties::sanitise (p, zone.loop_crossfade_len));
        default:                            return juce::String (v);
    }
}

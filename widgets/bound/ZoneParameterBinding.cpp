/*
 * Writes control values to the processor's zone parameters and reads their texts back for the
 * bubbles. Ordinary writes and value texts look up the current program and zone at each call,
 * while an edit remembers the pair it began with until its text arrives.
 */
#include "widgets/bound/ZoneParameterBinding.h"
#include "processor/Zorna.h"

void ZoneParameterBinding::writeValue (int which, bool allZones, double normalised)
{
    if (parameterIndex < 0)
        return;

    // Zone -1 addresses all zones. With parameter index 40, which 0 writes slot 40 and which 1
    // writes slot 41.
    const int zone = allZones ? -1 : processor.getCurrentZone();
    const int index = which == 1 ? parameterIndex + 1 : parameterIndex;
    processor.setZoneParameter (processor.getCurrentProgram(), zone, index, (float) normalised, false);
}

void ZoneParameterBinding::writeFrom (const MorphValueControl& control, int which, bool allZones)
{
    if (which == MorphValueControl::morphTarget)
    {
        // With the morph off nothing is written, so the next slot keeps its content.
        if (control.isMorphEnabled())
            writeValue (which, allZones, control.getNormalisedMorphAmount());
    }
    else
    {
        writeValue (which, allZones, control.getValue());
    }
}

void ZoneParameterBinding::showValue (juce::Component& control, int which, bool held)
{
    if (parameterIndex < 0 || provider == nullptr)
        return;

    const int index = which == 1 ? parameterIndex + 1 : parameterIndex;
    // The text comes from the processor, not from the control, so a new value must be written
    // before it can be shown.
    const auto text = processor.getZoneParameterTextAt (processor.getCurrentProgram(), processor.getCurrentZone(), index);
    provider->showValueBubble (control, text, held ? -1 : FloatingBubblesProvider::releasedBubbleMilliseconds);
}

void ZoneParameterBinding::requestEdit (juce::Component& control, SpecialEditableBubbleComponent::Listener* listener)
{
    if (parameterIndex < 0 || provider == nullptr)
        return;

    editProgram = processor.getCurrentProgram();
    editZone = processor.getCurrentZone();
    // Editing uses the value's own slot; the morph amount cannot be typed here.
    const auto text = processor.getZoneParameterTextAt (editProgram, editZone, parameterIndex);
    provider->showEditableBubble (control, text, parameterIndex, 1, listener);
}

void ZoneParameterBinding::applyText (SpecialEditableBubbleComponent& bubble, const juce::String& text)
{
    if (parameterIndex < 0)
        return;

    if (editProgram != processor.getCurrentProgram() || editZone != processor.getCurrentZone())
    {
        bubble.dismiss();
        return;
    }

    if (processor.setZoneParameterText (editProgram, editZone, parameterIndex, text))
        bubble.dismiss();
}

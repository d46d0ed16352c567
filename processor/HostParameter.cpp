/*
 * Turns a host's parameter calls into calls on the processor or look-ups in the HostParameters
 * table, using the index each object was built with; no value is kept here. Values, names and
 * texts come from the processor, kind and step count from the table. The registration at the end
 * builds the objects and hands them over.
 */
#include "processor/HostParameter.h"
#include "processor/Zorna.h"
#include "engine/parameters/HostParameterInfo.h"
#include "tarn/TarnMath.h"

HostParameter::HostParameter (Zorna& owner, int parameterIndex)
    : processor (owner), index (parameterIndex)
{
}

float HostParameter::getValue() const
{
    return processor.getParameterShownToHost (index);
}

void HostParameter::setValue (float newValue)
{
    processor.setParameter (index, newValue);
}

float HostParameter::getDefaultValue() const
{
    return processor.getParameterDefaultValue (index);
}

bool HostParameter::isDiscrete() const
{
    // A toggle counts as discrete as well, so it answers true both here and in isBoolean().
    const auto kind = HostParameters::get (index).kind;
    return kind == HostParameterKind::list || kind == HostParameterKind::toggle;
}

bool HostParameter::isBoolean() const
{
    return HostParameters::get (index).kind == HostParameterKind::toggle;
}

int HostParameter::getNumSteps() const
{
    return HostParameters::get (index).numSteps;
}

juce::String HostParameter::getName (int maximumStringLength) const
{
    return processor.getParameterName (index).substring (0, maximumStringLength);
}

juce::String HostParameter::getLabel() const
{
    return {};
}

juce::String HostParameter::getText (float normalisedValue, int maximumStringLength) const
{
    // Several texts read the program's own field rather than the value the host
    // last set (a switch shows the effect's state), so the current value gets the
    // processor's current text.
    const bool isCurrentValue = std::abs (normalisedValue - getValue()) < 1.0e-6f;
    // With 0.5 as the current value, 0.5000005 still gets the current text, while 0.50001 gets the
    // text for that value.
    const auto text = isCurrentValue ? processor.getParameterText (index)
                                     : processor.getParameterTextForValue (index, normalisedValue);
    return text.substring (0, maximumStringLength);
}

float HostParameter::getValueForText (const juce::String& text) const
{
    return tarn::clampUnitFinite (processor.parseParameterText (index, text));
}

//==============================================================================
Zorna::HostParameterRegistration::HostParameterRegistration (Zorna& owner)
{
    juce::AudioProcessorParameterGroup tree;

    // Ascending order makes an object's place in the tree equal to its index, on which the legacy
    // parameter IDs rest.
    for (int i = 0; i < numHostParameters; ++i)
        tree.addChild (std::make_unique<HostParameter> (owner, i));

    // The processor takes ownership of the objects, so the reference each one holds to it stays
    // valid.
    owner.setParameterTree (std::move (tree));
}

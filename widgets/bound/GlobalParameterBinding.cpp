/*
 * Turns a control's values and typed text into host parameter changes, and its requests to show or
 * edit a value into bubbles. Writes need a parameter index of 0 or more; the bubbles also need a
 * provider, and without these the calls do nothing.
 */
#include "widgets/bound/GlobalParameterBinding.h"
#include "processor/Zorna.h"

void GlobalParameterBinding::setWithGesture (Zorna& processor, int index, float value)
{
    // An index past the end of the list gives null, and no gesture is started.
    if (auto* parameter = processor.getParameters()[index])
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }
}

void GlobalParameterBinding::writeValue (double normalised, bool withLinked)
{
    if (parameterIndex < 0)
        return;

    setWithGesture (processor, parameterIndex, (float) normalised);

    // The linked parameter gets the same value, not the same change, so a difference between the
    // two is lost.
    if (withLinked && linkedIndex >= 0)
        setWithGesture (processor, linkedIndex, (float) normalised);
}

void GlobalParameterBinding::showValue (juce::Component& control, bool held)
{
    if (parameterIndex < 0 || provider == nullptr)
        return;

    provider->showValueBubble (control, processor.getParameterText (parameterIndex),
                               held ? -1 : FloatingBubblesProvider::releasedBubbleMilliseconds);
}

void GlobalParameterBinding::requestEdit (juce::Component& control, SpecialEditableBubbleComponent::Listener* listener)
{
    if (parameterIndex < 0 || provider == nullptr)
        return;

    provider->showEditableBubble (control, processor.getParameterText (parameterIndex), parameterIndex, 0, listener);
}

void GlobalParameterBinding::applyText (SpecialEditableBubbleComponent& bubble, const juce::String& text)
{
    if (parameterIndex < 0)
        return;

    auto* parameter = processor.getParameters()[parameterIndex];

    if (parameter != nullptr)
        parameter->beginChangeGesture();

    // The gesture is closed below even when the text is rejected, so begin and end stay paired.
    const bool accepted = processor.setParameterText (parameterIndex, text);

    if (parameter != nullptr)
        parameter->endChangeGesture();

    if (accepted)
        bubble.dismiss();
}

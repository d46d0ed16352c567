#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class Zorna;

//==============================================================================
/** What a host sees of one of the processor's 60 parameters: a thin object that
    forwards every call to the processor's index-based parameter interface, so the
    processor stays the one place that knows names, values and texts. With legacy
    parameter IDs the host's ID of each object is its index.
*/
class HostParameter final : public juce::AudioProcessorParameter
{
public:
    HostParameter (Zorna& owner, int parameterIndex);

    int getIndex() const noexcept        { return index; }

    float getValue() const override;
    void setValue (float newValue) override;
    /** The value a fresh instance holds, so that a host's "reset to default"
        gives the instrument's initial sound. */
    float getDefaultValue() const override;

    /** Switches are two-state, lists discrete with their number of entries. */
    bool isDiscrete() const override;
    bool isBoolean() const override;
    int getNumSteps() const override;

    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;

    /** The current text for the current value; for any other value the text that
        value would give. */
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    Zorna& processor;
    const int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostParameter)
};

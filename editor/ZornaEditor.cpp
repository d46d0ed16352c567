#include "editor/ZornaEditor.h"
#include "engine/processor/Zorna.h"

ZornaEditor::ZornaEditor (Zorna& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setLookAndFeel (processor.getLookAndFeel());

    const float s = getUIScale();
    setSize ((int) (s * (float) baseWidth), (int) (s * (float) baseHeight));
}

ZornaEditor::~ZornaEditor()
{
    setLookAndFeel (nullptr);
}

SharedUIResources& ZornaEditor::getSharedUIResources() const
{
    return processor.getSharedUIResources();
}

ZornaLookAndFeel& ZornaEditor::getZornaLookAndFeel() const
{
    return *processor.getLookAndFeel();
}

float ZornaEditor::getUIScale() const
{
    return processor.getGuiScale();
}

juce::Rectangle<int> ZornaEditor::scaleRectangle (int x, int y, int w, int h) const
{
    const float s = getUIScale();

    if (s == 1.0f)
        return { x, y, w, h };

    return juce::Rectangle<float> ((float) x, (float) y, (float) w, (float) h)
               .transformedBy (juce::AffineTransform::scale (s))
               .getSmallestIntegerContainer();
}

void ZornaEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (themecolours::backgroundMain));
}

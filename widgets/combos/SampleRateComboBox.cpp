/*
 * Keeps an index into a fixed table of rate texts and shows the entry it selects. The constructor,
 * the arrow steps and the menu picks end in setSelectedIndex, so the stored index stays inside the
 * table. The texts are the single source of the numbers: a rate is parsed back from its text.
 */
#include "widgets/combos/SampleRateComboBox.h"

namespace
{
    constexpr const char* rateTexts[SampleRateComboBox::numRates] = {
        "8000", "11025", "12000", "16000", "22050", "32000", "44100", "48000", "96000"
    };

    bool isValidIndex (int index) { return index >= 0 && index < SampleRateComboBox::numRates; }
}

SampleRateComboBox::SampleRateComboBox (ZornaEditor& owner, int sampleRate)
    : SelfSteppingComboBox (owner, -1)
{
    // Stays at 6, the entry "44100", when no text parses to the requested rate.
    int index = fallbackIndex;

    for (int i = 0; i < numRates; ++i)
        if (getRateText (i).getIntValue() == sampleRate)
            index = i;

    setSelectedIndex (index);
}

juce::String SampleRateComboBox::getRateText (int index)
{
    return rateTexts[isValidIndex (index) ? index : 0];
}

void SampleRateComboBox::setSelectedIndex (int index)
{
    // A bad index falls to entry 0, "8000", unlike an unknown rate in the constructor.
    selectedIndex = isValidIndex (index) ? index : 0;
    setText (getRateText (selectedIndex));
}

int SampleRateComboBox::getSampleRate() const
{
    return getRateText (selectedIndex).getIntValue();
}

void SampleRateComboBox::step (int direction)
{
    // Adding numRates keeps the sum from going negative: back from entry 0 is (0 - 1 + 9) % 9 = 8,
    // "96000".
    setSelectedIndex ((selectedIndex + direction + numRates) % numRates);
}

juce::PopupMenu SampleRateComboBox::createMenu() const
{
    juce::PopupMenu menu;

    for (int i = 0; i < numRates; ++i)
        menu.addItem (i + 1, getRateText (i), true, i == selectedIndex);

    return menu;
}

juce::PopupMenu::Options SampleRateComboBox::getMenuOptions (juce::Button& target) const
{
    return juce::PopupMenu::Options().withTargetComponent (&target);
}

void SampleRateComboBox::applyMenuResult (int result)
{
    if (result >= 1 && result <= numRates)
        setSelectedIndex (result - 1);
}

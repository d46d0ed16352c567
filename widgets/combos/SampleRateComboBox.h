#pragma once

/*  The resample dialog's rate chooser: nine rates, stepped with wrapping, or picked
    from a menu. A rate not in the table selects 44100.
*/

#include "widgets/combos/SelfSteppingComboBox.h"

class SampleRateComboBox : public SelfSteppingComboBox
{
public:
    static constexpr int numRates = 9;
    static constexpr int fallbackIndex = 6;

    /** Selects the entry of the rate, or 44100 when the table does not hold it. */
    SampleRateComboBox (ZornaEditor& owner, int sampleRate);

    /** Selects and shows the entry; an index outside 0..8 selects entry 0. */
    void setSelectedIndex (int index);
    int getSelectedIndex() const noexcept    { return selectedIndex; }

    /** The selected entry's rate in Hz. */
    int getSampleRate() const;

    /** The entry's text ("8000" .. "96000"). */
    static juce::String getRateText (int index);

    juce::PopupMenu createMenu() const override;
    juce::PopupMenu::Options getMenuOptions (juce::Button& target) const override;

protected:
    void step (int direction) override;
    void applyMenuResult (int result) override;

private:
    int selectedIndex = fallbackIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleRateComboBox)
};

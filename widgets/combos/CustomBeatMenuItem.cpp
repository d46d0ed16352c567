#include "widgets/combos/CustomBeatMenuItem.h"

#include <cmath>

namespace ZornaBeatsSync
{
    CustomBeatMenuItem::CustomBeatMenuItem (const juce::String& text, juce::LookAndFeel* lookAndFeel)
        : juce::PopupMenu::CustomComponent (false)
    {
        addAndMakeVisible (textField);
        textField.setTextToShowWhenEmpty ("Custom", juce::Colours::grey);
        textField.setText (text, false);
        textField.addListener (this);

        if (lookAndFeel != nullptr)
        {
            textField.setLookAndFeel (lookAndFeel);
            const auto font = lookAndFeel->getPopupMenuFont();
            textField.setFont (font);
            textField.applyFontToAllText (font);
            // A one-line field centres its text below its top indent: the text shows
            // whole when that indent stays free above and below it, inside the border.
            idealHeight = (int) std::ceil (font.getHeight()) + 2 * textField.getTopIndent()
                        + textField.getBorder().getTopAndBottom();
        }

        setOpaque (false);
    }

    CustomBeatMenuItem::~CustomBeatMenuItem()
    {
        textField.removeListener (this);
        textField.setLookAndFeel (nullptr);
    }

    juce::String CustomBeatMenuItem::getText() const
    {
        return textField.getText();
    }

    void CustomBeatMenuItem::getIdealSize (int& idealWidth, int& height)
    {
        idealWidth = 100;
        height = idealHeight;
    }

    void CustomBeatMenuItem::resized()
    {
        // The tick column at the left stays free, like the other items' ticks.
        const int w = getWidth(), h = getHeight();
        const int x = juce::jmin (w, 5 * h / 4);
        textField.setBounds (x, 0, (w - x) - juce::jmin (w - x, 3), h);
    }

    void CustomBeatMenuItem::paint (juce::Graphics& g)
    {
        if (textField.isEmpty())
            return;

        const int w = getWidth(), h = getHeight();
        const int b = juce::jmin (w, 5 * h / 4);
        auto side = [] (int length) { return length < 3 ? 0 : length - 2; };
        const juce::Rectangle<float> area (1.0f, 1.0f, (float) side (b), (float) side (h));

        auto tick = getLookAndFeel().getTickShape (1.0f);

        if (area.isEmpty() || tick.isEmpty())
            return;

        g.setColour (findColour (juce::PopupMenu::textColourId));
        g.fillPath (tick, tick.getTransformToScaleToFit (area, true, juce::Justification::centred));
    }

    void CustomBeatMenuItem::textEditorReturnKeyPressed (juce::TextEditor&)
    {
        // Only an item shown in a menu has a menu to close.
        if (getItem() == nullptr)
            return;

        triggerMenuItem();
    }

    void CustomBeatMenuItem::textEditorTextChanged (juce::TextEditor&)
    {
        repaint();   // the tick follows the text
    }
}

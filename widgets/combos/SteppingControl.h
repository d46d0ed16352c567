#pragma once

/*  What the three stepping controls (combo box, selector, drawable combo box) share:
    the gradient box behind their buttons, the focus corners drawn over the buttons
    while one of them holds the keyboard focus, the dimming when disabled, and the
    arrow buttons. The controls decide nothing: they report which button was
    clicked, and their owner sets the shown text or entry.
*/

#include "widgets/base/ZornaBaseObject.h"
#include "widgets/buttons/VectorTextButton.h"

class SteppingControl : public juce::Component,
                        public ZornaBaseObject,
                        public juce::Button::Listener
{
public:
    /** The glyphs of the icon font the buttons show. */
    static constexpr juce::juce_wchar leftArrowGlyph  = 0xf104;
    static constexpr juce::juce_wchar rightArrowGlyph = 0xf105;
    static constexpr juce::juce_wchar downArrowGlyph  = 0xf107;

    /** The alpha of a disabled control, its buttons included. */
    static constexpr float disabledAlpha = 0.6f;

    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;

protected:
    explicit SteppingControl (ZornaEditor& owner);

    /** A glyph button of the icon font that takes no keyboard focus, reporting to this control. */
    std::unique_ptr<VectorTextButton> makeGlyphButton (juce::juce_wchar glyph);

    /** The text button of the combo box and the selector: display font, raised text,
        keyboard focus wanted, reporting to this control. */
    std::unique_ptr<VectorTextButton> makeTextButton (const juce::String& text, int maxCharacters);

    /** Places the two arrows of the combo boxes at the right: each round(0.6 h) wide and
        round(0.7 h) high, vertically centred. Returns the arrows' width b. */
    int layoutArrows (juce::Button& left, juce::Button& right);

    /** Adds the button as a visible child with this control as its listener. */
    void adopt (juce::Button&);

private:
    void updateAlpha();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SteppingControl)
};

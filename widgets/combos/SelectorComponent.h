#pragma once

/*  The performance page's program and zone selector: a text, two arrows and a menu
    arrow. Like the combo box it only reports clicks; the owner sets the text.
*/

#include "widgets/combos/SteppingControl.h"
#include "tarn/AsyncListenerList.h"

class SelectorComponent : public SteppingControl
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void selectorTextClicked (SelectorComponent*, juce::Button*) = 0;
        virtual void selectorLeftClicked (SelectorComponent*, juce::Button*) = 0;
        virtual void selectorRightClicked (SelectorComponent*, juce::Button*) = 0;
        virtual void selectorMenuClicked (SelectorComponent*, juce::Button*) = 0;
    };

    /** The selector's text shows at most this many characters (the page uses 34). */
    static constexpr int defaultMaxCharacters = 34;

    /** The text starts as "---". maxCharacters cuts the shown text (below 1: no limit). */
    explicit SelectorComponent (ZornaEditor& owner, int maxCharacters = defaultMaxCharacters);
    ~SelectorComponent() override;

    void addListener (Listener*);
    void removeListener (Listener*);

    /** Shows prefix + the text without white space at either end + suffix. */
    void setTextWithPrefixAndSuffix (const juce::String& text, const juce::String& prefix, const juce::String& suffix);

    juce::String getText() const                        { return textButton->getButtonText(); }

    VectorTextButton& getTextButton() const noexcept    { return *textButton; }
    VectorTextButton& getLeftButton() const noexcept    { return *leftButton; }
    VectorTextButton& getRightButton() const noexcept   { return *rightButton; }
    VectorTextButton& getMenuButton() const noexcept    { return *menuButton; }

    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    tarn::AsyncListenerList<Listener> listeners;
    std::unique_ptr<VectorTextButton> textButton, leftButton, rightButton, menuButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectorComponent)
};

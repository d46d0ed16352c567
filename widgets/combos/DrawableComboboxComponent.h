#pragma once

/*  A combo box whose current entry is a drawing (filter and LFO shapes): a
    transparent button over the drawing catches clicks on it, two arrows step.
    Subclasses draw the entry; the owner sets the index after every change.
*/

#include "widgets/combos/SteppingControl.h"
#include "widgets/buttons/TransparentButton.h"
#include "tarn/AsyncListenerList.h"

class DrawableComboboxComponent : public SteppingControl
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void drawableComboboxClicked (DrawableComboboxComponent*, juce::Button*) = 0;
        virtual void drawableComboboxLeftClicked (DrawableComboboxComponent*, juce::Button*) = 0;
        virtual void drawableComboboxRightClicked (DrawableComboboxComponent*, juce::Button*) = 0;
    };

    explicit DrawableComboboxComponent (ZornaEditor& owner);
    ~DrawableComboboxComponent() override;

    void addListener (Listener*);
    void removeListener (Listener*);

    /** Stores the index (-1: none) and repaints; nobody is told. */
    void setSelectedIndex (int index);
    int getSelectedIndex() const noexcept               { return selectedIndex; }

    /** Draws the entry (-1 when nothing is selected) into the area of the overlay. */
    virtual void drawComboboxItem (juce::Graphics&, int index, juce::Rectangle<int> area) = 0;

    /** Where the entry is drawn: the overlay's area. */
    juce::Rectangle<int> getItemArea() const;

    juce::Button& getOverlayButton() const noexcept     { return *overlayButton; }
    VectorTextButton& getLeftButton() const noexcept    { return *leftButton; }
    VectorTextButton& getRightButton() const noexcept   { return *rightButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    int selectedIndex = -1;
    tarn::AsyncListenerList<Listener> listeners;
    std::unique_ptr<TransparentButton> overlayButton;
    std::unique_ptr<VectorTextButton> leftButton, rightButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableComboboxComponent)
};

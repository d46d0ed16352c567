/*
 * Runs one typing session in a bubble, from show() to dismiss(). show() stores the ids and the
 * target, places the bubble, lays out the field and moves the focus there; Return then sends the
 * text with the stored ids to the listeners. Escape and loss of focus go straight to dismiss(), so
 * the typed text is dropped.
 */
#include "widgets/bubbles/SpecialEditableBubbleComponent.h"
#include "editor/ZornaEditor.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

SpecialEditableBubbleComponent::SpecialEditableBubbleComponent (ZornaEditor& owner)
    : ZornaBaseObject (&owner)
{
    editor.setText ({}, false);
    editor.setPasswordCharacter (0);
    addAndMakeVisible (editor);
    editor.setLookAndFeel (&owner.getZornaLookAndFeel());
    editor.setMultiLine (false, false);
    editor.setPopupMenuEnabled (false);
    editor.addListener (this);
    setAlpha (1.0f);
}

SpecialEditableBubbleComponent::~SpecialEditableBubbleComponent()
{
    editor.removeListener (this);
    editor.setLookAndFeel (nullptr);
}

void SpecialEditableBubbleComponent::getContentSize (int& width, int& height)
{
    const float s = getOwner()->getUIScale();

    if (s == 1.0f)
    {
        width = 128;
        height = 36;
        return;
    }

    // Rounds up to whole pixels: a scale of 1.1 gives 140.8 by 39.6, so the content becomes 141 by
    // 40.
    const auto r = juce::Rectangle<float> (0.0f, 0.0f, 128.0f, 36.0f)
                       .transformedBy (juce::AffineTransform::scale (s))
                       .getSmallestIntegerContainer();
    width = r.getWidth();
    height = r.getHeight();
}

void SpecialEditableBubbleComponent::resized()
{
    const float s = getOwner()->getUIScale();
    const auto area = getContentBounds();
    // Leaves 3 units, scaled, on each side: content of 192 by 54 at scale 1.5 gives a field of 183
    // by 45.
    editor.setSize ((int) ((float) area.getWidth() - 6.0f * s), (int) ((float) area.getHeight() - 6.0f * s));
    editor.setCentrePosition (getLocalBounds().getCentre());

    const auto font = getOwner()->getZornaLookAndFeel().getPopupMenuFont().withHeight (20.0f * s);
    // setFont() affects only text inserted later; text already in the field needs the second call.
    editor.setFont (font);
    editor.applyFontToAllText (font);
}

void SpecialEditableBubbleComponent::show (juce::Component& newTarget, const juce::String& text,
                                           int newId, int newUserValue, Listener* listener)
{
    id = newId;
    reserved = 0;
    userValue = newUserValue;
    target = &newTarget;

    if (listener != nullptr && ! listeners.contains (listener))
        listeners.add (listener);

    setPosition (newTarget);
    // JUCE calls resized() by itself only when the size changes, so a bubble reopened at the same
    // size needs this call.
    resized();
    setVisible (true);
    toFront (true);
    editor.setText (text, true);
    editor.selectAll();
    grabKeyboardFocus();

    if (! editor.hasKeyboardFocus (false))
        editor.grabKeyboardFocus();
}

void SpecialEditableBubbleComponent::dismiss()
{
    listeners.clear();

    // Hiding a focused field can report a loss of focus and so call dismiss() again; the bubble is
    // already invisible then, and the nested call ends here.
    if (! isVisible())
        return;

    setVisible (false);

    // A target deleted meanwhile reads as null, and one that is not on screen cannot take the
    // focus.
    if (auto* t = target.getComponent())
        if (t->isShowing())
            t->grabKeyboardFocus();
}

void SpecialEditableBubbleComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // The list stays as it is: a listener that rejects the text leaves the bubble
    // open, and the corrected text must reach it again.
    // Text for a control that has gone since the bubble opened goes nowhere.
    if (target.getComponent() == nullptr)
    {
        dismiss();
        return;
    }

    const auto text = editor.getText().trim();
    listeners.call (&Listener::editableBubbleTextEntered, this, id, reserved, userValue, text);
}

void SpecialEditableBubbleComponent::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    dismiss();
}

void SpecialEditableBubbleComponent::textEditorFocusLost (juce::TextEditor&)
{
    dismiss();
}

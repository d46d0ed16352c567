#pragma once

#include "widgets/base/ZornaBaseObject.h"

/** An invisible click catcher: placed over a drawing, it turns clicks on the drawing
    into button clicks. It draws nothing. */
class TransparentButton : public juce::Button,
                          public ZornaBaseObject
{
public:
    explicit TransparentButton (ZornaEditor& owner);

protected:
    void enablementChanged() override;
    void paintButton (juce::Graphics&, bool, bool) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentButton)
};

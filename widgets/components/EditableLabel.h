#pragma once

#include "widgets/base/ZornaBaseObject.h"

/** A JUCE label coloured like the combo boxes, for text entry on option pages. Its
    colours are copied from the owner's look-and-feel once, when it is made: a theme
    selected later reaches it only when its page makes it again. */
class EditableLabel : public juce::Label,
                      public ZornaBaseObject
{
public:
    explicit EditableLabel (ZornaEditor& owner);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableLabel)
};

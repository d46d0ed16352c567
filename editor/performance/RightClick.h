#pragma once

#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/buttons/VectorTextButton.h"

/** Whether the click that reached a page was made with the right mouse button,
    which on the pages' choice arrows and switches means "every zone". */
inline bool isRightClick (juce::Button* button)
{
    if (auto* b = dynamic_cast<VectorTextButton*> (button))
        return b->getLastClickModifiers().isRightButtonDown();

    if (auto* b = dynamic_cast<SimpleTextButton*> (button))
        return b->getLastClickModifiers().isRightButtonDown();

    return false;
}

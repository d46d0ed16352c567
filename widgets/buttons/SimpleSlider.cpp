/*
 * Settles text entry and the pop-up once, at construction.
 */
#include "widgets/buttons/SimpleSlider.h"

SimpleSlider::SimpleSlider (ZornaEditor& owner)
    : ZornaBaseObject (&owner)
{
    setTextBoxIsEditable (true);
    setPopupDisplayEnabled (false, false, nullptr);
}

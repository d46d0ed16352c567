/*
 * Holds one note number or AUTO and keeps the shown text in step with it. Arrow steps, menu picks
 * and outside calls go through setNote, which checks the range before it stores and shows the
 * note. Menu ids are the note plus one, so createMenu, getMenuOptions and applyMenuResult must
 * keep the same shift.
 */
#include "widgets/combos/NoteComboBox.h"

namespace
{
    constexpr const char* pitchNames = "C-C#D-D#E-F-F#G-G#A-A#B-";

    bool isNote (int n) { return n >= 0 && n < NoteComboBox::numNotes; }
}

NoteComboBox::NoteComboBox (ZornaEditor& owner, int n)
    : SelfSteppingComboBox (owner, -1)
{
    setNote (n);
}

juce::String NoteComboBox::getNoteText (int n)
{
    if (! isNote (n))
        return TRANS ("AUTO");

    // Each pitch owns two characters of the table: note 61 has pitch 1, characters 2 and 3, and
    // octave 5, which gives "C#5".
    const int pitch = n % 12;
    return juce::String::charToString ((juce::juce_wchar) pitchNames[2 * pitch])
         + juce::String::charToString ((juce::juce_wchar) pitchNames[2 * pitch + 1])
         + juce::String (n / 12);
}

void NoteComboBox::setNote (int n)
{
    note = isNote (n) ? n : autoNote;
    setText (getNoteText (note));
}

// Adding the ring size keeps the left side of % from going negative: back from AUTO is (-1 + 1 - 1
// + 121) % 121 - 1 = 119.
void NoteComboBox::step (int direction)
{
    // -1 (AUTO) .. 119 is one ring of 121 entries.
    setNote ((note + 1 + direction + numNotes + 1) % (numNotes + 1) - 1);
}

juce::PopupMenu NoteComboBox::createMenu() const
{
    juce::PopupMenu menu;

    for (int i = 0; i < numNotes; ++i)
    {
        if (i > 0 && i % 12 == 0)
            menu.addSeparator();

        menu.addItem (i + 1, getNoteText (i), true, i == note);
    }

    return menu;
}

juce::PopupMenu::Options NoteComboBox::getMenuOptions (juce::Button& target) const
{
    return juce::PopupMenu::Options().withTargetComponent (&target)
                                     .withItemThatMustBeVisible (note + 1)
                                     .withMinimumWidth (0)
                                     .withMaximumNumColumns (9);
}

void NoteComboBox::applyMenuResult (int result)
{
    if (result >= 1 && result <= numNotes)
        setNote (result - 1);
}

#pragma once

/*  The drum-spread dialog's start note: "AUTO" (-1) or a note 0..119 named "C-5",
    stepped with wrapping through "AUTO", or picked from a menu of the 120 notes
    (the menu has no "AUTO": the arrows reach it).
*/

#include "widgets/combos/SelfSteppingComboBox.h"

class NoteComboBox : public SelfSteppingComboBox
{
public:
    static constexpr int autoNote = -1;
    static constexpr int numNotes = 120;

    NoteComboBox (ZornaEditor& owner, int note);

    /** Stores and shows the note; anything outside -1..119 counts as "AUTO". */
    void setNote (int note);
    int getNote() const noexcept     { return note; }

    /** "C-0" .. "B-9" for 0..119, the translated "AUTO" otherwise. */
    static juce::String getNoteText (int note);

    juce::PopupMenu createMenu() const override;
    juce::PopupMenu::Options getMenuOptions (juce::Button& target) const override;

protected:
    void step (int direction) override;
    void applyMenuResult (int result) override;

private:
    int note = autoNote;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteComboBox)
};

// The editor's confirmations, renames and the drum-spread question. Each asks in
// a modal alert window and runs one command of the processor only when the user
// confirms. The program and zone a question was asked for may go while it is
// open (the host restores a state, the editor closes): the answer is acted on
// only when the editor and that program and zone still exist.

#include "editor/ZornaEditor.h"
#include "editor/dialogs/EditorAlerts.h"
#include "processor/Zorna.h"
#include "widgets/buttons/VectorTextLabel.h"
#include "widgets/combos/NoteComboBox.h"

namespace
{
    using SafeEditor = juce::Component::SafePointer<ZornaEditor>;

    bool zoneExists (Zorna& processor, int program, int zone)
    {
        const auto* record = processor.getProgramRecord (program);
        return record != nullptr && zone >= 0 && zone < record->get_num_zones();
    }

    bool confirmed (ZornaEditor& editor, const juce::String& action)
    {
        return editoralerts::askOkCancel (editor, editoralerts::titleFor (action), juce::translate ("Are You Sure ?"));
    }

    /** A name box dialog: "New name", a text box "name" holding the text, "Ok" and
        "Cancel". The typed text, or nothing when cancelled. */
    std::optional<juce::String> askForName (ZornaEditor& editor, const juce::String& action, const juce::String& text)
    {
        juce::AlertWindow alert (editoralerts::titleFor (action), juce::translate ("New name"),
                                 juce::MessageBoxIconType::QuestionIcon);
        alert.addTextEditor ("name", text, {});
        alert.addButton (juce::translate ("Ok"), 1, juce::KeyPress (juce::KeyPress::returnKey));
        alert.addButton (juce::translate ("Cancel"), 2, juce::KeyPress (juce::KeyPress::escapeKey));

        if (editoralerts::run (editor, alert) != 1)
            return {};

        return alert.getTextEditorContents ("name");
    }
}

void ZornaEditor::confirmResetBank()
{
    SafeEditor alive (this);
    auto& p = processor;

    if (confirmed (*this, "Reset Bank") && alive != nullptr)
        p.clearBank();
}

void ZornaEditor::confirmResetProgram (int program)
{
    SafeEditor alive (this);
    auto& p = processor;

    if (confirmed (*this, "Reset Program") && alive != nullptr)
        p.clearProgram (program);
}

void ZornaEditor::confirmDuplicateZone (int program, int zone)
{
    SafeEditor alive (this);
    auto& p = processor;

    if (confirmed (*this, "Duplicate Zone") && alive != nullptr && zoneExists (p, program, zone))
        p.duplicateZone (program, zone);
}

void ZornaEditor::confirmDeleteZone (int program, int zone)
{
    SafeEditor alive (this);
    auto& p = processor;

    if (confirmed (*this, "Delete Zone") && alive != nullptr && zoneExists (p, program, zone))
        p.deleteZone (program, zone);
}

void ZornaEditor::confirmDeleteAllZones (int program)
{
    SafeEditor alive (this);
    auto& p = processor;

    if (confirmed (*this, "Delete All Zones") && alive != nullptr)
        p.deleteAllZones (program);
}

void ZornaEditor::showRenameProgramDialog (int program)
{
    const auto* record = processor.getProgramRecord (program);

    if (record == nullptr)
        return;

    SafeEditor alive (this);
    auto& p = processor;
    const auto name = askForName (*this, "Rename Program", juce::String::fromUTF8 (record->name));

    // An emptied box renames the program to an empty name.
    if (name.has_value() && alive != nullptr)
        p.renameProgram (program, *name);
}

void ZornaEditor::showRenameZonesDialog (int program, const juce::SparseSet<int>& zones)
{
    if (processor.getProgramRecord (program) == nullptr)
        return;

    SafeEditor alive (this);
    auto& p = processor;
    const auto pattern = askForName (*this, "Rename Zones", {});

    if (! pattern.has_value() || pattern->isEmpty() || alive == nullptr)
        return;

    // Only the zones that are still there.
    juce::SparseSet<int> existing;

    for (int i = 0; i < zones.size(); ++i)
        if (zoneExists (p, program, zones[i]))
            existing.addRange ({ zones[i], zones[i] + 1 });

    if (! existing.isEmpty())
        p.renameZones (program, existing, *pattern);
}

bool ZornaEditor::showDrumSpreadDialog (int& startNote)
{
    startNote = NoteComboBox::autoNote;

    juce::AlertWindow alert ("Varnex Zorna", juce::translate ("Use Auto-Drum-Machine Spread ?"),
                             juce::MessageBoxIconType::QuestionIcon);
    // The look-and-feel first: the content is drawn with it from the start.
    alert.setLookAndFeel (&getZornaLookAndFeel());

    VectorTextLabel label (*this, juce::translate ("Start from note"), juce::Justification::centredLeft);
    label.setSize (scaleRectangle (0, 0, 400, 30).getWidth(), scaleRectangle (0, 0, 400, 30).getHeight());
    NoteComboBox note (*this, NoteComboBox::autoNote);
    note.setSize (label.getWidth(), label.getHeight());

    alert.addCustomComponent (&label);
    alert.addCustomComponent (&note);
    alert.addButton (juce::translate ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert.addButton (juce::translate ("Cancel"), 2, juce::KeyPress (juce::KeyPress::escapeKey));

    const bool ok = editoralerts::run (*this, alert) == 1;

    // The window lets go of the content before the content goes.
    alert.removeCustomComponent (1);
    alert.removeCustomComponent (0);

    if (ok)
        startNote = note.getNote();

    return ok;
}

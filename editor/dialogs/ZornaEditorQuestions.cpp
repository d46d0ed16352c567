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

    /** "Are You Sure ?"; then, while the editor exists, the action. */
    void whenConfirmed (ZornaEditor& editor, const juce::String& action, std::function<void (Zorna&)> then)
    {
        SafeEditor alive (&editor);
        editoralerts::askOkCancel (editor, editoralerts::titleFor (action), juce::translate ("Are You Sure ?"),
                                   [alive, then = std::move (then)]
                                   {
                                       if (alive != nullptr)
                                           then (alive->getProcessor());
                                   });
    }

    /** A name box dialog: "New name", a text box "name" holding the text, "Ok" and
        "Cancel". The box takes the focus with its text selected, so typing
        replaces it; onName gets the typed text when the user confirms. */
    void askForName (ZornaEditor& editor, const juce::String& action, const juce::String& text,
                     std::function<void (const juce::String&)> onName)
    {
        // The look-and-feel comes before the box: the box takes its text colour when
        // the text goes in.
        auto alert = editoralerts::makeWindow (editor, editoralerts::titleFor (action), juce::translate ("New name"));
        alert->addTextEditor ("name", text, {});
        alert->addButton (juce::translate ("Ok"), 1, juce::KeyPress (juce::KeyPress::returnKey));
        alert->addButton (juce::translate ("Cancel"), 2, juce::KeyPress (juce::KeyPress::escapeKey));

        const juce::Component::SafePointer<juce::AlertWindow> window (alert.get());
        const juce::Component::SafePointer<juce::TextEditor> box (alert->getTextEditor ("name"));
        // The window gives the box the focus first: it selects its text on focus.
        box->setExplicitFocusOrder (1);

        editoralerts::run (editor, std::move (alert), [window, onName = std::move (onName)] (int result)
        {
            if (result == 1 && window != nullptr)
                onName (window->getTextEditorContents ("name"));
        });

    }
}

void ZornaEditor::confirmResetBank()
{
    whenConfirmed (*this, "Reset Bank", [] (Zorna& p) { p.clearBank(); });
}

void ZornaEditor::confirmResetProgram (int program)
{
    whenConfirmed (*this, "Reset Program", [program] (Zorna& p) { p.clearProgram (program); });
}

void ZornaEditor::confirmDuplicateZone (int program, int zone)
{
    whenConfirmed (*this, "Duplicate Zone", [program, zone] (Zorna& p)
    {
        if (zoneExists (p, program, zone))
            p.duplicateZone (program, zone);
    });
}

void ZornaEditor::confirmDeleteZone (int program, int zone)
{
    whenConfirmed (*this, "Delete Zone", [program, zone] (Zorna& p)
    {
        if (zoneExists (p, program, zone))
            p.deleteZone (program, zone);
    });
}

void ZornaEditor::confirmDeleteAllZones (int program)
{
    whenConfirmed (*this, "Delete All Zones", [program] (Zorna& p) { p.deleteAllZones (program); });
}

void ZornaEditor::showRenameProgramDialog (int program)
{
    const auto* record = processor.getProgramRecord (program);

    if (record == nullptr)
        return;

    SafeEditor alive (this);

    // An emptied box renames the program to an empty name.
    askForName (*this, "Rename Program", juce::String::fromUTF8 (record->name), [alive, program] (const juce::String& name)
    {
        if (alive != nullptr)
            alive->getProcessor().renameProgram (program, name);
    });
}

void ZornaEditor::showRenameZonesDialog (int program, const juce::SparseSet<int>& zones)
{
    if (processor.getProgramRecord (program) == nullptr)
        return;

    SafeEditor alive (this);

    askForName (*this, "Rename Zones", {}, [alive, program, zones] (const juce::String& pattern)
    {
        if (pattern.isEmpty() || alive == nullptr)
            return;

        auto& p = alive->getProcessor();

        // Only the zones that are still there.
        juce::SparseSet<int> existing;

        for (int i = 0; i < zones.size(); ++i)
            if (zoneExists (p, program, zones[i]))
                existing.addRange ({ zones[i], zones[i] + 1 });

        if (! existing.isEmpty())
            p.renameZones (program, existing, pattern);
    });
}

void ZornaEditor::showDrumSpreadDialog (std::function<void (bool spread, int startNote)> onAnswered)
{
    auto alert = editoralerts::makeWindow (*this, "Varnex Zorna", juce::translate ("Use Auto-Drum-Machine Spread ?"));

    auto label = std::make_unique<VectorTextLabel> (*this, juce::translate ("Start from note"), juce::Justification::centredLeft);
    const auto size = scaleRectangle (0, 0, 400, 30);
    label->setSize (size.getWidth(), size.getHeight());
    auto note = std::make_unique<NoteComboBox> (*this, NoteComboBox::autoNote);
    note->setSize (size.getWidth(), size.getHeight());

    alert->addOwned (std::move (label));
    const juce::Component::SafePointer<NoteComboBox> chosen (&alert->addOwned (std::move (note)));
    alert->addButton (juce::translate ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert->addButton (juce::translate ("Cancel"), 2, juce::KeyPress (juce::KeyPress::escapeKey));

    editoralerts::run (*this, std::move (alert), [chosen, onAnswered = std::move (onAnswered)] (int result)
    {
        const bool ok = result == 1 && chosen != nullptr;
        onAnswered (ok, ok ? chosen->getNote() : NoteComboBox::autoNote);
    });
}

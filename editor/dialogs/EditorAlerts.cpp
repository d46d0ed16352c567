#include "editor/dialogs/EditorAlerts.h"
#include "editor/dialogs/OpenDialogs.h"
#include "editor/ZornaEditor.h"
#include "processor/Zorna.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

juce::String editoralerts::titleFor (const juce::String& action)
{
    return "Varnex Zorna - " + action;
}

int editoralerts::run (ZornaEditor& editor, juce::AlertWindow& alert)
{
    alert.setLookAndFeel (&editor.getZornaLookAndFeel());
    alert.setAlwaysOnTop (true);

    if (editor.isShowing())
        alert.centreAroundComponent (&editor, alert.getWidth(), alert.getHeight());

    alert.toFront (true);

    const OpenDialogs::Scope open (editor, alert);
    const int result = alert.runModalLoop();
    alert.setLookAndFeel (nullptr);
    return result;
}

bool editoralerts::askOkCancel (ZornaEditor& editor, const juce::String& title, const juce::String& message)
{
    juce::AlertWindow alert (title, message, juce::MessageBoxIconType::QuestionIcon);
    alert.addButton (juce::translate ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert.addButton (juce::translate ("Cancel"), 2, juce::KeyPress (juce::KeyPress::escapeKey));
    return run (editor, alert) == 1;
}

bool editoralerts::askToReplace (ZornaEditor& editor, const juce::String& title, const juce::String& message)
{
    if (editor.getProcessor().isUndoEnabled())
        return true;

    juce::AlertWindow alert (title, message, juce::MessageBoxIconType::WarningIcon);
    alert.addButton (juce::translate ("Replace"), 1);
    alert.addButton (juce::translate ("Cancel"), 2, juce::KeyPress (juce::KeyPress::returnKey),
                     juce::KeyPress (juce::KeyPress::escapeKey));
    return run (editor, alert) == 1;
}

bool editoralerts::askToReplaceBank (ZornaEditor& editor)
{
    return askToReplace (editor, titleFor ("Import Bank"),
                         juce::translate ("Replace the current bank?") + "\n\n"
                             + juce::translate ("Undo is off: the programs of the current bank cannot be brought back."));
}

bool editoralerts::askToReplaceProgram (ZornaEditor& editor)
{
    return askToReplace (editor, titleFor ("Import Program"),
                         juce::translate ("Replace the current program and all its zones?") + "\n\n"
                             + juce::translate ("Undo is off: the program cannot be brought back."));
}

void editoralerts::showError (ZornaEditor& editor, const juce::String& message)
{
    juce::AlertWindow alert (titleFor ("Error"), message, juce::MessageBoxIconType::WarningIcon);
    alert.addButton (juce::translate ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey),
                     juce::KeyPress (juce::KeyPress::escapeKey));
    run (editor, alert);
}

#pragma once

/*  The editor's small modal questions and messages, in the processor's
    look-and-feel, registered with the editor's open dialogs so that closing the
    editor cancels them. Each returns what the user chose; a dialog cancelled
    because the editor closed counts as cancelled. The caller re-checks that the
    editor exists before it touches it again. Message thread only.
*/

#include <juce_gui_basics/juce_gui_basics.h>

class ZornaEditor;

namespace editoralerts
{
    /** "Varnex Zorna - " followed by the action. */
    juce::String titleFor (const juce::String& action);

    /** Sets the look-and-feel, puts the window on top, centres it on the editor,
        runs it and returns its result (0 when it was closed). */
    int run (ZornaEditor&, juce::AlertWindow&);

    /** A question with "OK" (Return, result 1) and "Cancel" (Escape). */
    bool askOkCancel (ZornaEditor&, const juce::String& title, const juce::String& message);

    /** Before the whole bank or all zones of a program are replaced while undo is
        off: "Replace" or "Cancel", Cancel taking both Return and Escape, since
        nothing could bring the old data back. With undo on it asks nothing. */
    bool askToReplace (ZornaEditor&, const juce::String& title, const juce::String& message);

    /** The two questions of that kind: the bank, a program with all its zones. */
    bool askToReplaceBank (ZornaEditor&);
    bool askToReplaceProgram (ZornaEditor&);

    /** "Varnex Zorna - Error" with the message and "OK". */
    void showError (ZornaEditor&, const juce::String& message);
}

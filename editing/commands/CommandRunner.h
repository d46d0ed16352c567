#pragma once

#include "editing/ActionBase.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

class Zorna;

/*  What every command that runs an action does, once. */
namespace editing
{
    /** Writes "Zorna> " + area + ": " + text when logging is on. */
    void logLine (const juce::String& area, const juce::String& text);

    /** "Plugin" lines of the document commands. */
    inline void logPlugin (const juce::String& text)        { logLine ("Plugin", text); }

    /** Program indices are compared unsigned: negative ones fail too. */
    inline bool isValidProgramIndex (int program) noexcept   { return (unsigned) program < 128u; }

    /** With undo on: a new transaction of that name and the undo manager performs
        (and owns) the action. Otherwise the action is performed once and deleted.
        Returns what perform returned. */
    bool runAction (Zorna& processor, std::unique_ptr<ActionBase> action, const juce::String& transactionName);

    /** runAction for the commands that report why an edit failed: the action's
        failure text, empty on success (and for a failure that gives no reason). */
    juce::String runActionForFailure (Zorna& processor, std::unique_ptr<ActionBase> action, const juce::String& transactionName);

    /** runActionForFailure after the action's stage: the long work runs behind the
        progress window, the action is performed on the message thread once it has
        finished, and onDone gets the failure text (empty on success). Without a
        window everything runs before this returns. An action whose window was
        ended with the editor is dropped unperformed: onDone gets the ended text. */
    void runStagedAction (Zorna& processor, std::unique_ptr<ActionBase> action, const juce::String& transactionName,
                          std::function<void (const juce::String& failure)> onDone);
}

/*
 * Decides whether an edit may extend the undo manager's current transaction, and performs such an
 * edit without beginning a new one. The join test has to come first, since the second step checks
 * only for a null action.
 */
#include "editing/commands/GestureRunner.h"
#include "processor/Zorna.h"

bool editing::canJoinCurrentTransaction (Zorna& processor, JoinTest isJoinable)
{
    if (! processor.isUndoEnabled())
        return false;

    auto& undoManager = processor.getUndoManager();

    // Zero also while a new transaction is pending (begun, or after an undo or redo).
    if (undoManager.getNumActionsInCurrentTransaction() <= 0)
        return false;

    juce::Array<const juce::UndoableAction*> actions;
    undoManager.getActionsInCurrentTransaction (actions);

    // A single action that fails the test closes the whole transaction to joining.
    for (int i = actions.size(); --i >= 0;)
        if (actions[i] == nullptr || ! isJoinable (*actions[i]))
            return false;

    return true;
}

bool editing::performInCurrentTransaction (Zorna& processor, std::unique_ptr<ActionBase> action)
{
    if (action == nullptr)
        return false;

    return processor.getUndoManager().perform (action.release());
}

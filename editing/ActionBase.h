#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <functional>
#include <memory>

class Zorna;

/*  Base of every undoable edit of the bank.

    perform and undo run the frame every edit shares: an edit that changes
    program data first lets the sounding voices fade out (when audio is running),
    then suspends audio processing for its whole run and stops the voices inside
    that suspension; an edit of names only suspends processing without stopping
    anything; a view edit does neither. The subclass's apply and revert do the
    edit itself.

    The weight in the undo history is worked out at the end of every successful
    perform and kept until the next one: the undo manager subtracts sizes long
    after it added them, so the value must not drift while the action waits in
    the history (an undone action still holds its weight).

    Message thread only.
*/
class ActionBase : public juce::UndoableAction
{
public:
    explicit ActionBase (Zorna& p) : processor (p) {}

    bool perform() final;
    bool undo() final;

    /** 10 plus the units the action held for undo at the end of its last successful perform. */
    int getSizeInUnits() final                                              { return sizeInUnits; }

    /** Actions are never merged by the undo manager. */
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) final { return nullptr; }

    /** A fresh action that applies the same edit again ("Repeat last action"),
        or null when this kind of edit cannot be repeated. */
    virtual std::unique_ptr<ActionBase> createRepeatAction() { return nullptr; }

    /** Long work the action needs before its first perform (reading a file),
        run behind the processor's progress window: ready (true) follows on the
        message thread once the action can be performed with what the work
        staged, ready (false) when the window was ended with the editor (the
        action is then dropped unperformed). perform itself never waits on a
        window. By default there is nothing to stage and ready (true) follows at once. */
    virtual void stage (std::function<void (bool performNow)> ready)       { ready (true); }

    /** Why the last perform failed, as juce::Result words it; empty after success. */
    const juce::String& getResultText() const noexcept                      { return resultText; }

    /** A failed perform also writes its reason here: the undo manager deletes an
        action whose perform failed, before the command that ran it could ask. */
    void reportFailureTo (std::shared_ptr<juce::String> sink)               { failureSink = std::move (sink); }

protected:
    enum class Frame
    {
        replacesProgramData,    // fade, suspend, stop the voices
        changesNamesOnly,       // suspend only: the audio thread never reads names
        changesMarkersOnly,     // suspend only: sounding voices keep the markers they started with
        viewOnly                // neither: fields the audio thread never reads
    };

    virtual Frame getFrame() const                                          { return Frame::replacesProgramData; }

    /** The edit itself; false when it was not applied (nothing changed). */
    virtual bool apply() = 0;

    /** Reverts the last apply; false when the data no longer fits what was stored. */
    virtual bool revert() = 0;

    /** What the backups hold, in units (sample frames x channels / 1000). */
    virtual int getHeldUnits() const                                        { return 0; }

    /** Stores a failure reason as juce::Result builds it (empty becomes "Unknown Error"). */
    void setFailure (const juce::String& reason)                            { resultText = juce::Result::fail (reason).getErrorMessage(); }

    Zorna& processor;
    juce::String resultText;

private:
    /** Runs apply or revert inside the edit's frame. */
    bool runInFrame (bool (ActionBase::* step)());

    int sizeInUnits = 10;
    std::shared_ptr<juce::String> failureSink;
};

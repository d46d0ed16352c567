#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <memory>

class Zorna;

/** Base of every undoable edit of the bank. */
class ActionBase : public juce::UndoableAction
{
public:
    explicit ActionBase (Zorna& p) : processor (p) {}

    /** A fresh action that applies the same edit again ("Repeat last action"),
        or null when this kind of edit cannot be repeated. */
    virtual std::unique_ptr<ActionBase> createRepeatAction() { return nullptr; }

protected:
    Zorna& processor;
};

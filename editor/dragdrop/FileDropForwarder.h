#pragma once

/*  A page that is a file-drop target of its own (so that drops over it reach the
    editor even where a child would take them) hands every call on to the editor,
    which knows what each kind of file does. */

#include <juce_gui_basics/juce_gui_basics.h>

class FileDropForwarder : public juce::FileDragAndDropTarget
{
public:
    explicit FileDropForwarder (juce::Component& editorToForwardTo) : editorComponent (editorToForwardTo) {}

    bool isInterestedInFileDrag (const juce::StringArray& files) override
    {
        auto* target = getTarget();
        return target != nullptr && target->isInterestedInFileDrag (files);
    }

    void fileDragEnter (const juce::StringArray& files, int x, int y) override
    {
        if (auto* target = getTarget())
            target->fileDragEnter (files, x, y);
    }

    void fileDragMove (const juce::StringArray& files, int x, int y) override
    {
        if (auto* target = getTarget())
            target->fileDragMove (files, x, y);
    }

    void fileDragExit (const juce::StringArray& files) override
    {
        if (auto* target = getTarget())
            target->fileDragExit (files);
    }

    void filesDropped (const juce::StringArray& files, int x, int y) override
    {
        if (auto* target = getTarget())
            target->filesDropped (files, x, y);
    }

private:
    juce::FileDragAndDropTarget* getTarget() const { return dynamic_cast<juce::FileDragAndDropTarget*> (&editorComponent); }

    juce::Component& editorComponent;
};

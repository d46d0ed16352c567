#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ZornaEditor;

/*  What the editor window does with files dragged onto it from the desktop:
    one bank replaces the bank; programs load into the slots from the current
    one on; one sample replaces the current zone's sample (or becomes the first
    zone); several samples become new zones, spread over the keyboard when the
    user asks. A question comes first whenever the drop would replace zones,
    and every error of a load is shown. While files hover over the window a
    frame is drawn around it.

    The loads are the processor's undoable commands; this class owns no
    program data and keeps nothing but the hover flag. The editor forwards its
    juce::FileDragAndDropTarget calls here. Message thread only; the questions
    are modal for the user only, and after each the editor, program and zone are
    looked up again.
*/
class EditorFileDrop
{
public:
    explicit EditorFileDrop (ZornaEditor& editor);

    /** One bank alone; programs without samples; samples without programs. */
    bool isInterestedInFileDrag (const juce::StringArray& files) const;

    void fileDragEnter (const juce::StringArray& files, int x, int y);
    void fileDragMove (const juce::StringArray& files, int x, int y);
    void fileDragExit (const juce::StringArray& files);

    /** Runs the drop, or asks first and runs it when the user confirms (not when
        the editor has closed meanwhile). */
    void filesDropped (const juce::StringArray& files, int x, int y);

    bool isDragOver() const noexcept { return dragOver; }

    /** The hover frame, drawn over the editor's children while files hover. */
    void paintFrame (juce::Graphics&, juce::Rectangle<int> bounds) const;

    /** The frame's width in pixels. */
    static constexpr int frameWidth = 4;

private:
    /** When needed, a question titled "Varnex Zorna" (with cancelByDefault Return
        means Cancel), then on OK; otherwise then at once. It runs only while the
        editor exists and must look up what it acts on again. */
    void askIf (bool needed, const juce::String& message, bool cancelByDefault, std::function<void()> then) const;

    void dropBank (const juce::File& bank);
    void dropPrograms (const juce::Array<juce::File>& programs);
    void dropSample (const juce::File& sample);
    void dropSamples (const juce::Array<juce::File>& samples);

    void setDragOver (bool);

    ZornaEditor& editor;
    bool dragOver = false;

    /** Looks on every frame for X events read into Xlib's queue by another call
        (see WindowSystemEvents.h): a drag source waits for their answers. */
    juce::VBlankAttachment queuedEventsCheck;
};

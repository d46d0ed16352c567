#pragma once

/*  Keeps the Escape key with the editor while the editor has the keyboard focus.
    Carla grabs Escape on its own window around a plug-in's and hides the plug-in's
    window when the key is let go. The X server hands a grabbed key to whoever
    grabbed it on the outermost window around the focus, so neither the press nor
    the release reached the editor: no Panic, no menu closed, and the window went.
    While the focus is in the editor, Escape is grabbed here on the outermost window
    around the editor's (the window manager's frame of the host's window), with the
    events reported as usual: both reach the editor, and the host's grab never
    starts. The grab goes as soon as the focus leaves the editor, so the host's
    other windows keep their Escape. An editor that is a top-level window of its
    own grabs nothing. Message thread only.
*/

#include <juce_gui_basics/juce_gui_basics.h>

class EscapeKeeper : private juce::FocusChangeListener
{
public:
    explicit EscapeKeeper (juce::Component& editor);
    ~EscapeKeeper() override;

    /** The window Escape is grabbed on now; 0 when none. */
    unsigned long getGrabWindow() const noexcept    { return grabbed; }

private:
    void globalFocusChanged (juce::Component*) override;
    void grabOn (unsigned long window);
    void release();

    juce::Component& editor;
    unsigned long grabbed = 0;

    JUCE_DECLARE_NON_COPYABLE (EscapeKeeper)
};

#pragma once

/*  The sample editor's command table: every edit a menu item or a shortcut of
    the sample editor can start, with its name, category, keys and the state it
    needs, and what it runs. It is the processor's first command target while
    its content shows a zone; in a window of its own it hands what it does not
    know on to the editor, so the editor's shortcuts still work there.

    Shortcuts of the sample editor come before the editor's own that share the
    key (Ctrl+N, Ctrl+K, Escape ...), wherever the focus is inside the content.
    It owns no program data: it acts on the content's program and zone through
    the processor, the editor's dialogs and the sampler host. Message thread only.
*/

#include <juce_gui_basics/juce_gui_basics.h>

class Zone;
class Zorna;
class ZornaEditor;
class SampleEditorContentComponent;

class SampleEditorCommands : public juce::ApplicationCommandTarget,
                             public juce::KeyListener
{
public:
    SampleEditorCommands (SampleEditorContentComponent& content, ZornaEditor& editor);
    /** Gives the first place among the command targets back to the editor. */
    ~SampleEditorCommands() override;

    /** Registers the commands the manager does not know yet (with their default
        keys) and becomes its first command target. */
    void becomeFirstTarget();

    /** A key of one of these commands runs it when it is enabled. True when the
        key is one of theirs, enabled or not, so that no other command with the
        same key runs in its place. The content asks first; the window listens
        too, for keys that reach it from outside the content. */
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

private:
    void deleteSelectedZones();
    void toggleZoneFlag (int Zone::* field);
    void releaseInstrumentAndEffect();
    void closeEditor();

    SampleEditorContentComponent& content;
    ZornaEditor& editor;
    Zorna& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleEditorCommands)
};

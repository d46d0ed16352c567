/*
 * Puts one sample editor into a desktop window: the window owns the content component through its
 * content slot and keeps a plain pointer to it for its own calls. The constructor sets the look,
 * content, menu bar, window options and key listeners, and then shows the requested program and
 * zone. The destructor stores the window's place first and takes those parts away before the base
 * class goes. In between, JUCE's callbacks keep colours, menu bar layout and keyboard focus in
 * step with the window.
 */
#include "sampleeditor/SampleEditorWindow.h"
#include "sampleeditor/SampleEditorContentComponent.h"
#include "sampleeditor/SampleEditorWaveView.h"
#include "sampleeditor/commands/SampleEditorCommands.h"
#include "editor/ZornaEditor.h"
#include "processor/Zorna.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

SampleEditorWindow::SampleEditorWindow (ZornaEditor& e, int program, int zone)
    : juce::DocumentWindow ("Zorna - Sample Editor", juce::Colours::black, juce::DocumentWindow::allButtons, false),
      editor (e), processor (e.getProcessor())
{
    // The look has to be set before the next line, which asks it for the background colour.
    setLookAndFeel (processor.getLookAndFeel());
    setBackgroundColour (findColour (juce::ResizableWindow::backgroundColourId));

    content = new SampleEditorContentComponent (editor, true);
    // Hands ownership to the window; false keeps the window from resizing itself to the content's
    // size.
    setContentOwned (content, false);

    setMenuBar (content, editor.scaleRectangle (0, 0, 0, getLookAndFeel().getDefaultMenuBarHeight()).getHeight());
    menuBar = dynamic_cast<juce::MenuBarComponent*> (getMenuBarComponent());

    setUsingNativeTitleBar (true);
    setWantsKeyboardFocus (false);
    setResizable (true, false);
    setResizeLimits (400, 300, 16384, 16384);
    setAlwaysOnTop (true);
    sendLookAndFeelChange();

    addKeyListener (processor.getCommandManager().getKeyMappings());
    // Listeners added later are asked first: the sample editor's keys before the
    // editor's commands with the same key.
    addKeyListener (&content->getCommands());
    content->setProgramAndZone (program, zone, false);
}

SampleEditorWindow::~SampleEditorWindow()
{
    // Read first, while the window still has its full state to describe.
    processor.setEditorWindowState (getWindowStateAsString());
    juce::PopupMenu::dismissAllActiveMenus();
    menuBar = nullptr;
    // The menu bar uses the content as its model, so it goes before the content is deleted.
    setMenuBar (nullptr);
    removeKeyListener (processor.getCommandManager().getKeyMappings());

    if (content != nullptr)
        removeKeyListener (&content->getCommands());

    // Cleared before the content is deleted, so callbacks during the teardown fail their null
    // tests and don't reach a dying component.
    content = nullptr;
    clearContentComponent();
    setLookAndFeel (nullptr);
}

juce::String SampleEditorWindow::titleFor (const Program* program, int programIndex, int zoneIndex)
{
    juce::String title ("Zorna - Program " + juce::String::formatted ("%03d", programIndex + 1) + " "
                        + (program != nullptr ? program->get_name() : juce::String()));

    // Both indices count from 0 and are shown from 1 with three digits: zoneIndex 11 reads "Zone
    // 012".
    if (program != nullptr && juce::isPositiveAndBelow (zoneIndex, program->get_num_zones()))
        return title + " - Zone " + juce::String::formatted ("%03d", zoneIndex + 1) + " "
             + program->get_zone_unchecked (zoneIndex).get_name();

    return title + " - No Zones ";
}

void SampleEditorWindow::closeButtonPressed()
{
    // The editor deletes this window: nothing of it is touched afterwards.
    editor.closeSampleEditor();
}

void SampleEditorWindow::visibilityChanged()
{
    juce::DocumentWindow::visibilityChanged();

    if (isVisible() && isOnDesktop())
    {
        toFront (true);

        // JUCE expects a component to be showing when it grabs the focus.
        if (content != nullptr && content->isShowing())
            content->getKeyboard().grabKeyboardFocus();
    }
}

void SampleEditorWindow::lookAndFeelChanged()
{
    juce::DocumentWindow::lookAndFeelChanged();
    setBackgroundColour (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void SampleEditorWindow::resized()
{
    juce::DocumentWindow::resized();

    if (menuBar != nullptr)
    {
        // With a native title bar JUCE reports a title bar height of 0, so the menu bar sits at
        // the top edge. It gets the full window width, covering the 4-pixel right border that the
        // base layout leaves out.
        const auto titleBar = getTitleBarArea();
        const int height = editor.scaleRectangle (0, 0, 0, getLookAndFeel().getDefaultMenuBarHeight()).getHeight();
        menuBar->setBounds (titleBar.getX(), titleBar.getBottom(), getWidth(), height);
    }
}

bool SampleEditorWindow::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                                               juce::StringArray& files, bool& canMoveFiles)
{
    if (content != nullptr && details.sourceComponent.get() == &content->getWaveView())
        return content->getWaveView().getExternalDragFiles (files, canMoveFiles);

    return false;
}

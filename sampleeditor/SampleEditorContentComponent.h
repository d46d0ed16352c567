#pragma once

/*  The body of the sample editor, in its own window or docked in the editor: the
    wave properties area across the top, the zone list with its width resizer and
    the waveform view below, and a keyboard player laid out just below the visible
    area (never seen: it plays the letter keys). It is the processor's view and the
    zone list's model and keeps both children current; it owns no program data.

    The content is the menu bar model the window and the docked editor show; its
    menus (SampleEditorMenus) and its command table (SampleEditorCommands, the
    processor's first command target while the content exists) are classes of
    their own. The wave properties panel across the top follows the shown zone
    and the list selection.
    Message thread only, but for zoneParameterChanged (any thread).
*/

#include "editor/dialogs/OpenDialogs.h"
#include "processor/Zorna.h"
#include "widgets/queue/ParameterChangeQueue.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <optional>

class ZornaEditor;
class SampleEditorCommands;
class SampleEditorMenus;
class SampleEditorWaveView;
class SampleEditorWaveProperties;
class SampleEditorZoneListBox;
class SampleEditorFileDrop;

class SampleEditorContentComponent : public juce::Component,
                                     public juce::MenuBarModel,
                                     public juce::ListBoxModel,
                                     public juce::FileDragAndDropTarget,
                                     public Zorna::Listener,
                                     private juce::Timer,
                                     private juce::ComponentListener
{
public:
    /** Design height of the wave properties area, at interface scale 1.0. */
    static constexpr int propertiesHeight = 142;
    /** Widest zone list the resizer gives, at interface scale 1.0. */
    static constexpr int maximumListWidth = 600;

    SampleEditorContentComponent (ZornaEditor& editor, bool inWindow);
    ~SampleEditorContentComponent() override;

    /** Shows the program and zone; a zone chosen by a played note leaves the list
        selection alone. */
    void setProgramAndZone (int program, int zone, bool byMidiNote);

    int getProgramIndex() const noexcept            { return programIndex; }
    int getZoneIndex() const noexcept               { return zoneIndex; }
    bool isInWindow() const noexcept                { return inWindow; }
    SampleEditorWaveView& getWaveView() const       { return *waveView; }
    SampleEditorZoneListBox& getZoneList() const    { return *zoneList; }
    juce::Component& getPropertiesArea() const;
    SampleEditorWaveProperties& getWaveProperties() const { return *waveProperties; }
    juce::ResizableEdgeComponent& getListResizer() const { return *listResizer; }
    juce::MidiKeyboardComponent& getKeyboard() const { return *keyboard; }
    /** Whether a voice of the shown program plays the zone (as of the last tick). */
    bool isZoneSounding (int zone) const noexcept;

    /** The 20 ms step, also for tests. */
    void timerCallback() override;

    // juce::Component
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;

    SampleEditorCommands& getCommands() const       { return *commands; }
    SampleEditorMenus& getMenus() const             { return *menus; }

    // juce::MenuBarModel (sampleeditor/menus/)
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String&) override;
    void menuItemSelected (int itemId, int menuIndex) override;
    void menuBarActivated (bool isActive) override;

    // juce::ListBoxModel
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::MouseCursor getMouseCursorForRow (int) override          { return juce::MouseCursor::PointingHandCursor; }

    // juce::FileDragAndDropTarget: a plug-in loads as the hosted instrument, the
    // rest goes to the editor (SampleEditorFileDrop).
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Zorna::Listener
    void globalParameterChanged (int, float) override              {}
    void zoneParameterChanged (int program, int zone, int parameterIndex, float value) override;
    void programOrZoneChanged (int program, int zone, bool byMidiNote) override;
    void zoneAdded (int program, int zone) override;
    void zoneRemoved (int program, int zone) override;
    void zoneWaveChanged (int program, int zone) override;
    void zoneChanged (int program, int zone) override;
    void settingsChanged() override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    Program* getProgram() const noexcept;
    void updateZoneList();
    /** The panel shows the zone shown and edits the zones selected in the list. */
    void updateWaveProperties();

    ZornaEditor& editor;
    Zorna& processor;
    const bool inWindow;
    int programIndex = -1, zoneIndex = -1;
    ParameterChangeQueue pendingParameters { (size_t) Zorna::numZoneParameters };
    std::unique_ptr<SampleEditorCommands> commands;
    std::unique_ptr<SampleEditorMenus> menus;
    std::optional<OpenDialogs::FocusKeeper> menuBarFocus;   // while a menu of the bar is open

    std::unique_ptr<SampleEditorWaveProperties> waveProperties;
    std::unique_ptr<SampleEditorZoneListBox> zoneList;
    juce::ComponentBoundsConstrainer listWidthLimits;
    std::unique_ptr<juce::ResizableEdgeComponent> listResizer;
    std::unique_ptr<SampleEditorWaveView> waveView;
    std::unique_ptr<juce::MidiKeyboardComponent> keyboard;
    std::unique_ptr<SampleEditorFileDrop> fileDrop;

    std::vector<bool> soundingZones;
    bool wasSounding = false;
    bool laidOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleEditorContentComponent)
};

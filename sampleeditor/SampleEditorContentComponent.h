#pragma once

/*  The body of the sample editor, in its own window or docked in the editor: the
    wave properties area across the top, the zone list with its width resizer and
    the waveform view below, and a keyboard player laid out just below the visible
    area (never seen: it plays the letter keys). It is the processor's view and the
    zone list's model and keeps both children current; it owns no program data.

    The menus and the command table of the sample editor come with their own
    classes: the content is the menu bar model the window and the docked editor show,
    with no menus yet, and the area across the top is kept for the wave properties.
    Message thread only, but for zoneParameterChanged (any thread).
*/

#include "processor/Zorna.h"
#include "widgets/queue/ParameterChangeQueue.h"

#include <juce_audio_utils/juce_audio_utils.h>

class ZornaEditor;
class SampleEditorWaveView;
class SampleEditorZoneListBox;

class SampleEditorContentComponent : public juce::Component,
                                     public juce::MenuBarModel,
                                     public juce::ListBoxModel,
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
    juce::Component& getPropertiesArea() const      { return *propertiesArea; }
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

    // juce::MenuBarModel: the menus come with the sample editor's command table.
    juce::StringArray getMenuBarNames() override                   { return {}; }
    juce::PopupMenu getMenuForIndex (int, const juce::String&) override { return {}; }
    void menuItemSelected (int, int) override                      {}

    // juce::ListBoxModel
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::MouseCursor getMouseCursorForRow (int) override          { return juce::MouseCursor::PointingHandCursor; }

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

    ZornaEditor& editor;
    Zorna& processor;
    const bool inWindow;
    int programIndex = -1, zoneIndex = -1;
    ParameterChangeQueue pendingParameters { (size_t) Zorna::numZoneParameters };

    std::unique_ptr<juce::Component> propertiesArea;
    std::unique_ptr<SampleEditorZoneListBox> zoneList;
    juce::ComponentBoundsConstrainer listWidthLimits;
    std::unique_ptr<juce::ResizableEdgeComponent> listResizer;
    std::unique_ptr<SampleEditorWaveView> waveView;
    std::unique_ptr<juce::MidiKeyboardComponent> keyboard;

    std::vector<bool> soundingZones;
    bool wasSounding = false;
    bool laidOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleEditorContentComponent)
};

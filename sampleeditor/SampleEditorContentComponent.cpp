/*
 * Joins a program's zone list, a properties panel and a waveform view around one current program
 * and zone. Picking a row or a change notice from the processor updates programIndex and
 * zoneIndex, then passes them on to the panel and the view. Parameter changes take another path:
 * they are queued and the timer turns them into repaints. The same timer reads the voices to mark
 * the rows that are sounding. The list's width is kept in the processor, so it outlives this
 * component.
 */
#include "sampleeditor/SampleEditorContentComponent.h"
#include "sampleeditor/SampleEditorColours.h"
#include "sampleeditor/SampleEditorFileDrop.h"
#include "sampleeditor/SampleEditorWaveView.h"
#include "sampleeditor/SampleEditorWindow.h"
#include "sampleeditor/SampleEditorZoneListBox.h"
#include "sampleeditor/properties/SampleEditorWaveProperties.h"
#include "sampleeditor/commands/SampleEditorCommands.h"
#include "sampleeditor/menus/SampleEditorMenus.h"
#include "editor/ZornaEditor.h"
#include "editor/dialogs/OpenDialogs.h"
#include "widgets/lookandfeel/ThemeColours.h"
#include "widgets/resources/SharedUIResources.h"

namespace
{
    using namespace sampleeditorcolours;

    // About 50 ticks a second, which bounds how late a queued parameter change or a sounding row
    // shows.
    constexpr int cursorStepMs = 20;
    // In plain pixels, unlike the panel and row heights, which follow the editor's scale.
    constexpr int resizerWidth = 4;
    // The zone parameters the waveform draws: loop mode, loop start, loop end, offset start.
    constexpr int lastDrawnZoneParameter = 3;

    /** Plays notes 48 to 76 from the letter keys; laid out where nobody sees it. */
    const char* const playerKeys = "zsxdcvgbhnjmq2w3er5t6y7ui9o0p";
}

SampleEditorContentComponent::SampleEditorContentComponent (ZornaEditor& e, bool window)
    : editor (e), processor (e.getProcessor()), inWindow (window), fileDrop (std::make_unique<SampleEditorFileDrop> (e))
{
    setComponentID ("sampleEditorContent");
    setLookAndFeel (processor.getLookAndFeel());
    setOpaque (true);
    setWantsKeyboardFocus (true);

    processor.addView (this);
    commands = std::make_unique<SampleEditorCommands> (*this, editor);
    menus = std::make_unique<SampleEditorMenus> (*this, editor);

    listWidthLimits.setMinimumWidth (0);
    listWidthLimits.setMaximumWidth (editor.scaleRectangle (0, 0, maximumListWidth, 0).getWidth());

    waveProperties = std::make_unique<SampleEditorWaveProperties> (*this, editor);
    addAndMakeVisible (*waveProperties);
    // The orders 100, 500 and 600 make keyboard focus travel from the panel to the list and then
    // to the waveform.
    waveProperties->setExplicitFocusOrder (100);

    zoneList = std::make_unique<SampleEditorZoneListBox> (*this, editor);
    zoneList->setExplicitFocusOrder (500);
    zoneList->setModel (this);
    zoneList->setMultipleSelectionEnabled (true);
    addAndMakeVisible (*zoneList);
    zoneList->getVerticalScrollBar().setLookAndFeel (processor.getLookAndFeel());

    // Dragging this edge resizes the list directly, within listWidthLimits. childBoundsChanged()
    // then lays out the rest around the new width.
    listResizer = std::make_unique<juce::ResizableEdgeComponent> (zoneList.get(), &listWidthLimits,
                                                                  juce::ResizableEdgeComponent::rightEdge);
    addAndMakeVisible (*listResizer);
    listResizer->setAlwaysOnTop (true);

    waveView = std::make_unique<SampleEditorWaveView> (this, editor);
    waveView->setComponentID ("waveView");
    waveView->setExplicitFocusOrder (600);
    addAndMakeVisible (*waveView);

    keyboard = std::make_unique<juce::MidiKeyboardComponent> (processor.getKeyboardState(),
                                                              juce::MidiKeyboardComponent::horizontalKeyboard);
    addAndMakeVisible (*keyboard);
    // One bit for each of the 16 MIDI channels, so notes on any channel show as held, while the
    // keys themselves play on channel 1.
    keyboard->setMidiChannelsToDisplay (0xffff);
    keyboard->setMidiChannel (1);
    keyboard->setKeyPressBaseOctave (4);
    keyboard->setLowestVisibleKey (24);
    keyboard->setKeyWidth (16.0f);
    keyboard->setVelocity (1.0f, true);

    // The position in the string is the offset from the base octave's first note, 4 * 12 = 48. 'z'
    // at 0 plays 48, 'q' at 12 plays 60 and 'p' at 28 plays 76.
    for (int i = 0; playerKeys[i] != 0; ++i)
        keyboard->setKeyPressForNote (juce::KeyPress (playerKeys[i]), i);

    zoneList->addComponentListener (this);
    // setLookAndFeel() above ran before the list existed, when lookAndFeelChanged() returns early.
    // This second round gives the list and its scroll bars their colours.
    sendLookAndFeelChange();
    startTimer (cursorStepMs);
}

SampleEditorContentComponent::~SampleEditorContentComponent()
{
    // The editor becomes the first command target again.
    setApplicationCommandManagerToWatch (nullptr);
    commands.reset();
    // timerCallback() uses the list and the waveform view, so it has to stop before they are
    // deleted.
    stopTimer();
    zoneList->removeComponentListener (this);
    // Read while the list still exists, so that the next content opens with this width.
    processor.setEditorListboxWidth (zoneList->getWidth());
    processor.removeView (this);

    // The scroll bar was given the look-and-feel separately, so it has to let go of it separately
    // too.
    zoneList->getVerticalScrollBar().setLookAndFeel (nullptr);
    zoneList->setModel (nullptr);
    keyboard.reset();
    waveView.reset();
    listResizer.reset();
    zoneList.reset();
    waveProperties.reset();
    setLookAndFeel (nullptr);
}

juce::Component& SampleEditorContentComponent::getPropertiesArea() const
{
    return *waveProperties;
}

// Looked up by index at each call instead of keeping a pointer. The result can be null, and
// callers check for that.
Program* SampleEditorContentComponent::getProgram() const noexcept
{
    return processor.getProgramRecord (programIndex);
}

//==============================================================================
void SampleEditorContentComponent::setProgramAndZone (int program, int zone, bool byMidiNote)
{
    // Both indices are set first because getProgram() and the callbacks set off below read them.
    programIndex = program;
    zoneIndex = zone;
    auto* record = getProgram();

    if (auto* window = findParentComponentOfClass<SampleEditorWindow>())
        window->setName (SampleEditorWindow::titleFor (record, programIndex, zoneIndex));

    // Starts with one dark flag per zone; the next timer tick lights those that are playing.
    soundingZones.assign (record != nullptr ? (size_t) record->get_num_zones() : 0, false);

    // Brings back the stored width at full height. resized() then moves the list below the panel
    // and limits it to the space there is.
    zoneList->setBounds (0, 0, processor.getEditorListboxWidth(), getHeight());
    updateZoneList();

    // A zone chosen by a played note leaves the user's row selection as it is; only the current
    // zone changes.
    if (! byMidiNote)
    {
        // Clearing a selection reports row -1 to selectedRowsChanged(), which leaves zoneIndex
        // alone, so it is still valid for selectRow() below.
        zoneList->deselectAllRows();

        if (record != nullptr && juce::isPositiveAndBelow (zoneIndex, record->get_num_zones()))
            zoneList->selectRow (zoneIndex, false, true);
    }

    updateWaveProperties();
    waveView->setProgramAndZone (programIndex, zoneIndex);
    resized();

    commands->becomeFirstTarget();
    setApplicationCommandManagerToWatch (&processor.getCommandManager());
}

void SampleEditorContentComponent::updateWaveProperties()
{
    // Several rows can be selected while one zone is current, so the panel is given both.
    waveProperties->setSelectedZones (zoneList->getSelectedRows());
    waveProperties->setProgramAndZone (programIndex, zoneIndex);
}

void SampleEditorContentComponent::updateZoneList()
{
    // updateContent() asks getNumRows() for the new count. The repaint also covers a changed name
    // or bold row when the count stays the same.
    zoneList->updateContent();
    zoneList->repaint();
}

// The flags can be fewer than the rows for a moment, so a zone outside them counts as silent.
bool SampleEditorContentComponent::isZoneSounding (int zone) const noexcept
{
    return juce::isPositiveAndBelow (zone, (int) soundingZones.size()) && soundingZones[(size_t) zone];
}

//==============================================================================
void SampleEditorContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (themecolours::backgroundMain));
}

void SampleEditorContentComponent::paintOverChildren (juce::Graphics& g)
{
    // The shadow falls leftwards from the resizer over the list's right edge. At scale 1 it is 20
    // pixels wide, with alpha 63 at the edge, 17 after 8 pixels, 5 after 12 and 0 at the end.
    const int w = (int) (editor.getUIScale() * 20.0f);
    const int x = listResizer->getX();

    // A very small scale rounds the width down to 0, which leaves no length for the gradient.
    if (w <= 0)
        return;

    juce::ColourGradient shadow (juce::Colours::black.withAlpha ((juce::uint8) 63), (float) x, 0.0f,
                                 juce::Colours::transparentBlack, (float) (x - w), 0.0f, false);
    shadow.addColour (0.4, juce::Colours::black.withAlpha ((juce::uint8) 17));
    shadow.addColour (0.6, juce::Colours::black.withAlpha ((juce::uint8) 5));
    g.setGradientFill (shadow);
    g.fillRect (x - w, zoneList->getY(), w, getHeight());
}

void SampleEditorContentComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int p = juce::jmin (h, editor.scaleRectangle (0, 0, 0, propertiesHeight).getHeight());
    waveProperties->setBounds (0, 0, w, p);

    // At least one pixel, since scaling down could round the row height to 0.
    zoneList->setRowHeight (juce::jmax (1, editor.scaleRectangle (0, 0, 0, 30).getHeight()));
    // The stored width, as far as the window allows: a window narrowed for a while
    // gives it back when widened. The user's drag of the resizer sets it as it goes.
    const int wanted = listResizer->isMouseButtonDown() ? zoneList->getWidth() : processor.getEditorListboxWidth();
    const int lw = juce::jmax (0, juce::jmin (wanted, w));
    zoneList->setBounds (0, p, lw, h - p);

    // The list takes its width first, then the resizer, then the waveform. With w = 1000 and lw =
    // 200 the view starts at 204 and is 796 wide; with w = 202 the resizer shrinks to 2 and the
    // view to 0.
    const int r = juce::jmax (0, juce::jmin (w - lw, resizerWidth));
    listResizer->setBounds (lw, p, r, h - p);
    waveView->setBounds (lw + r, p, juce::jmax (0, w - lw - r), h - p);
    // Placed just below the bottom edge, so it is clipped away but still serves the key presses
    // passed to it.
    keyboard->setBounds (0, h, w, 40);
}

void SampleEditorContentComponent::childBoundsChanged (juce::Component* child)
{
    // resized() sets the list's bounds itself and so comes back here once. The nested call finds
    // the bounds already right, and JUCE sends no further notice for unchanged bounds.
    if (child == zoneList.get())
        resized();
}

void SampleEditorContentComponent::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // Only the user's drag of the resizer stores the width: a window made narrow
    // for a moment must not lose the width the user chose.
    if (&c == zoneList.get() && wasResized && listResizer->isMouseButtonDown())
        processor.setEditorListboxWidth (zoneList->getWidth());
}

void SampleEditorContentComponent::lookAndFeelChanged()
{
    // Also called from the constructor, before the list is made.
    if (zoneList == nullptr)
        return;

    // JUCE's list and scroll bars draw with their own ids, so the theme's colours are copied onto
    // those. Colours set on a component override its look-and-feel, so the copy has to be repeated
    // at each theme change.
    zoneList->setColour (juce::ListBox::backgroundColourId, findColour (listBackground));
    zoneList->setColour (juce::ListBox::outlineColourId, findColour (listOutline));
    zoneList->setColour (juce::ListBox::textColourId, findColour (listText));

    for (auto* bar : { &zoneList->getVerticalScrollBar(), &zoneList->getHorizontalScrollBar() })
    {
        bar->setColour (juce::ScrollBar::backgroundColourId, findColour (scrollBackground));
        bar->setColour (juce::ScrollBar::thumbColourId, findColour (scrollThumb));
        bar->setColour (juce::ScrollBar::trackColourId, findColour (scrollTrack));
    }

    repaint();
}

bool SampleEditorContentComponent::keyPressed (const juce::KeyPress& key)
{
    // Note keys win over shortcuts: a plain letter in playerKeys is claimed here and does not
    // reach the commands. The note itself starts and stops in keyStateChanged().
    if (keyboard != nullptr && keyboard->keyPressed (key))
        return true;

    // The sample editor's shortcuts come before the editor's with the same key.
    return commands != nullptr && commands->keyPressed (key, this);
}

bool SampleEditorContentComponent::keyStateChanged (bool isKeyDown)
{
    return keyboard != nullptr && keyboard->keyStateChanged (isKeyDown);
}

//==============================================================================
juce::StringArray SampleEditorContentComponent::getMenuBarNames()
{
    return SampleEditorMenus::getMenuBarNames();
}

juce::PopupMenu SampleEditorContentComponent::getMenuForIndex (int index, const juce::String&)
{
    return menus->getMenu (index);
}

void SampleEditorContentComponent::menuItemSelected (int itemId, int)
{
    // Chosen in a menu left on the screen a moment after the host hid the window.
    if (editor.getOpenDialogs().isHiddenByHost())
        return;

    // May run a modal question: nothing of the content is touched afterwards.
    menus->itemChosen (itemId);
}

// The member is emptied before restore() runs, so a repeated or nested call with false finds
// nothing left to restore.
void SampleEditorContentComponent::menuBarActivated (bool isActive)
{
    // The bar's menus give the keys back as the editor's other menus do: the focus
    // may rest on the host's window around the editor when a menu closes (a window
    // manager focuses the host on the click, late on a loaded machine), and the
    // keys would go there until the next click into the editor.
    if (isActive)
        menuBarFocus.emplace (editor);
    else if (auto focus = std::exchange (menuBarFocus, std::nullopt))
        focus->restore();
}

//==============================================================================
bool SampleEditorContentComponent::isInterestedInFileDrag (const juce::StringArray& f)   { return fileDrop->isInterestedInFileDrag (f); }
void SampleEditorContentComponent::fileDragEnter (const juce::StringArray& f, int x, int y) { fileDrop->fileDragEnter (f, x, y); }
void SampleEditorContentComponent::fileDragMove (const juce::StringArray& f, int x, int y)  { fileDrop->fileDragMove (f, x, y); }
void SampleEditorContentComponent::fileDragExit (const juce::StringArray& f)             { fileDrop->fileDragExit (f); }
void SampleEditorContentComponent::filesDropped (const juce::StringArray& f, int x, int y)  { fileDrop->filesDropped (f, x, y); }

//==============================================================================
int SampleEditorContentComponent::getNumRows()
{
    auto* program = getProgram();
    return program != nullptr ? program->get_num_zones() : 0;
}

void SampleEditorContentComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll (findColour (listSelection));

    auto* program = getProgram();

    // A list box can ask for rows past the last item to fill its height. The check also covers
    // get_zone_unchecked() below.
    if (program == nullptr || ! juce::isPositiveAndBelow (row, program->get_num_zones()))
        return;

    const bool sounding = isZoneSounding (row);
    const int colour = rowIsSelected ? (sounding ? listTextPlaySelected : listTextSelected)
                                     : (sounding ? listTextPlay : listText);

    auto font = editor.getSharedUIResources().getMenuFont().withHeight (0.8f * (float) zoneList->getRowHeight());
    // Bold marks the current zone, the background marks selection; after a played note the two can
    // be on different rows.
    g.setFont (row == zoneIndex ? font.boldened() : font);
    g.setColour (findColour (colour));
    // Rows count from 0 but are shown from 1, so row 0 reads "001 " and then the name. The text
    // keeps 8 pixels free on both sides.
    g.drawText (juce::String::formatted ("%03d ", row + 1) + program->get_zone_unchecked (row).get_name(),
                8, 0, juce::jmax (0, width - 16), juce::jmax (0, height), juce::Justification::centredLeft, true);
}

void SampleEditorContentComponent::selectedRowsChanged (int lastRowSelected)
{
    auto* program = getProgram();

    // The panel edits exactly the rows selected now, none when the list has none.
    if (program == nullptr || ! juce::isPositiveAndBelow (lastRowSelected, program->get_num_zones()))
    {
        waveProperties->setSelectedZones (zoneList->getSelectedRows());
        waveProperties->refresh();
        return;
    }

    // The row reported last becomes the current zone, even when more rows are selected.
    zoneIndex = lastRowSelected;
    waveView->setProgramAndZone (programIndex, zoneIndex);
    updateWaveProperties();
    repaint();
}

//==============================================================================
void SampleEditorContentComponent::zoneParameterChanged (int program, int zone, int parameterIndex, float)
{
    // Any thread: only the index is queued.
    if (program == programIndex && (zone == -1 || zone == zoneIndex))
        pendingParameters.enqueue (parameterIndex);
}

void SampleEditorContentComponent::programOrZoneChanged (int program, int zone, bool byMidiNote)
{
    setProgramAndZone (program, zone, byMidiNote);
}

void SampleEditorContentComponent::zoneAdded (int program, int zone)
{
    if (program != programIndex)
        return;

    const int count = getNumRows();

    if (zone <= zoneIndex)
        setProgramAndZone (program, juce::jlimit (0, juce::jmax (0, count - 1), zone + 1), false);

    // Needed when the new zone lies after the current one, as setProgramAndZone() has not run
    // then. Flags already there keep their state.
    soundingZones.resize ((size_t) count, false);
    updateZoneList();
    waveView->refresh();
    updateWaveProperties();
}

void SampleEditorContentComponent::zoneRemoved (int program, int zone)
{
    if (program != programIndex)
        return;

    const int count = getNumRows();

    // With the last zone gone count is 0, and the inner jmax keeps the upper limit at 0 instead of
    // -1. Zone 0 is then current but matches no row, so none gets selected.
    if (zone <= zoneIndex)
        setProgramAndZone (program, juce::jlimit (0, juce::jmax (0, count - 1), zone - 1), false);

    // Flags behind the removed zone are not shifted; the timer rebuilds them all at its next tick.
    soundingZones.resize ((size_t) count, false);
    updateZoneList();
    waveView->refresh();
    updateWaveProperties();
}

void SampleEditorContentComponent::zoneWaveChanged (int program, int zone)
{
    if (program != programIndex)
        return;

    updateZoneList();

    // View and selection steps say this too: the view rebuilds its summary only
    // when the zone's frames are new, so every step redraws from the one it has.
    if (zone == zoneIndex)
    {
        waveView->refresh();
        waveProperties->refresh();
    }
}

void SampleEditorContentComponent::zoneChanged (int program, int zone)
{
    if (program != programIndex)
        return;

    updateZoneList();

    // The list shows the whole program, but the view and the panel follow the current zone, so
    // other zones need no refresh there.
    if (zone == zoneIndex)
    {
        waveView->refresh();
        waveProperties->refresh();
    }
}

void SampleEditorContentComponent::settingsChanged()
{
    if (auto* window = findParentComponentOfClass<SampleEditorWindow>())
        window->resized();

    if (auto* owner = findParentComponentOfClass<ZornaEditor>())
        owner->resized();

    // Called even after the parents' layout: JUCE skips resized() when a component's size is
    // unchanged, though the scale used inside may be new.
    resized();
}

//==============================================================================
void SampleEditorContentComponent::timerCallback()
{
    int index = 0;

    // The queue is emptied even if the view is hidden or the parameter is not drawn. repaint()
    // only marks the area, so many changes in one tick cost one redraw.
    while (pendingParameters.tryDequeue (index))
        if (index >= 0 && index <= lastDrawnZoneParameter && waveView->isVisible())
            waveView->repaint();

    // The flags are built anew from the voices at each tick, so a zone goes dark without a notice
    // that its note ended.
    std::fill (soundingZones.begin(), soundingZones.end(), false);
    const Program* program = getProgram();
    bool anySounding = false;

    // Voices of other programs play other zones: they light nothing here.
    for (int i = 0; i < Zorna::numVoices; ++i)
    {
        const auto& voice = processor.getVoice (i);

        // The null check matters when no program is shown: a voice that also has none would
        // otherwise count as a match.
        if (voice.getShownStage() == 0 || voice.getShownProgram() != program || program == nullptr)
            continue;

        anySounding = true;
        const int zone = voice.getShownZoneIndex();

        if (zone < 0)
            continue;

        // A voice can name a zone past the flags. Zone 5 with 3 flags grows them to 6, the new
        // ones dark.
        if (zone >= (int) soundingZones.size())
            soundingZones.resize ((size_t) zone + 1, false);

        soundingZones[(size_t) zone] = true;
    }

    // Repaints at each tick while something sounds, because the flags are not compared with the
    // previous ones.
    if (anySounding)
    {
        wasSounding = true;

        if (zoneList->isVisible())
            zoneList->repaint();
    }
    else if (wasSounding)
    {
        // One last repaint after the final voice ends takes the playing colour off the rows; after
        // that an idle list costs nothing.
        wasSounding = false;

        if (zoneList->isVisible())
            zoneList->repaint();
    }
}

#pragma once

/*  The plug-in's editor window and the owner every widget, page and dialog is
    constructed with. Through it they reach the processor, the shared fonts, the
    look-and-feel and the interface scale.

    The window holds the performance page, keeps the 1330 x 660 proportion and
    turns its width into the interface scale that every page multiplies its design
    coordinates by. Hosts and the resize corner resize it through one constrainer,
    so both respect the same limits and aspect ratio. Only the user's sizes are kept
    and stored: the corner's drag, the options menu's scales, and a host's resize
    while their hand is on the host's window. Any other size goes back to the
    stored one, however late it comes.

    The window takes the keyboard focus only when the user clicks into it: a
    refresh caused by MIDI, automation or a restored state never steals the focus
    from another window. Its destructor stores what the next editor needs and asks
    the host for nothing. Message thread only.

    The widget tests and the gallery make the bare owner (OwnerOnly): the same
    scale, processor and resources, without the page and the window's layout.
*/

#include <juce_audio_processors/juce_audio_processors.h>

class Zorna;
class SharedUIResources;
class ZornaLookAndFeel;
class PerformanceEditorComponent;
class ResizableAngleComponent;
class EditorFileDrop;
class OpenDialogs;
class EscapeKeeper;
class SampleEditorWindow;
class SampleEditorContentComponent;
class SimpleTextButton;
struct HostSamplingOptions;

class ZornaEditor : public juce::AudioProcessorEditor,
                    public juce::AudioProcessorListener,
                    public juce::ApplicationCommandTarget,
                    public juce::FileDragAndDropTarget,
                    public juce::DragAndDropContainer,
                    private juce::Button::Listener,
                    private juce::Timer
{
public:
    /** The editor's size at interface scale 1.0; every layout is designed for it. */
    static constexpr int baseWidth = 1330;
    static constexpr int baseHeight = 660;

    /** The limits of a window that is resized by the corner or by the host. */
    static constexpr int minimumWidth = 798, minimumHeight = 396;
    // Below this a display's size is taken as not known yet.
    static constexpr int minimumDisplayWidth = 320, minimumDisplayHeight = 200;
    static constexpr int maximumWidth = 2660, maximumHeight = 1320;

    /** Marks the owner-only construction. */
    struct OwnerOnly {};

    /** The full window with the performance page, as Zorna::createEditor makes it. */
    explicit ZornaEditor (Zorna& processor);

    /** The widgets' owner only: no page, no layout; sized to the scale. */
    ZornaEditor (Zorna& processor, OwnerOnly);

    ~ZornaEditor() override;

    Zorna& getProcessor() const noexcept { return processor; }
    SharedUIResources& getSharedUIResources() const;
    ZornaLookAndFeel& getZornaLookAndFeel() const;

    /** The scale the window is drawn at (0.6 .. 2.0): the processor's stored one,
        or the nearest limit's while a host holds the window outside the limits. */
    float getUIScale() const;

    /** A base-size rectangle at the interface scale: unchanged at exactly 1.0, else
        the smallest integer rectangle holding the scaled one. */
    juce::Rectangle<int> scaleRectangle (int x, int y, int w, int h) const;

    /** The window's size for an interface scale: the base size times the scale,
        rounded, so that a width the corner gave comes back unchanged. */
    static juce::Point<int> sizeForScale (float scale) noexcept;

    /** The size made to fit the area (a display's usable part) with the window's
        proportion kept, never below the minimum size; unchanged when it fits. */
    static juce::Point<int> sizeWithin (juce::Point<int> size, juce::Rectangle<int> area) noexcept;

    /** A stored window size brought inside the limits and, where a display is known,
        inside its area (never below the minimum); the position is kept inside the
        area too. For the sample editor's stored sizes, docked or in its window. */
    static juce::Rectangle<int> storedBoundsWithin (juce::Rectangle<int> stored, juce::Point<int> minimum,
                                                    juce::Point<int> maximum, juce::Rectangle<int> area) noexcept;

    /** A size the user chose (the options menu's scales): stored as the scale also
        when the window already has it. */
    void setSizeChosenByUser (int width, int height);

    /** The performance page; null for the owner-only editor. */
    PerformanceEditorComponent* getPerformancePage() const noexcept { return performancePage.get(); }

    /** The resize corner; null for the owner-only editor. */
    ResizableAngleComponent* getResizeCorner() const noexcept        { return resizeCorner.get(); }

    /** The sample editor is open in its own window or docked in this one. */
    bool isSampleEditorOpen() const noexcept     { return sampleEditorWindow != nullptr || dockedSampleEditor != nullptr; }
    bool isSampleEditorDocked() const noexcept   { return dockedSampleEditor != nullptr; }
    SampleEditorWindow* getSampleEditorWindow() const noexcept             { return sampleEditorWindow.get(); }
    SampleEditorContentComponent* getDockedSampleEditor() const noexcept  { return dockedSampleEditor.get(); }
    juce::MenuBarComponent* getDockedMenuBar() const noexcept              { return dockedMenuBar.get(); }
    SimpleTextButton* getDockedCloseButton() const noexcept                { return closeButton.get(); }

    /** Opens the sample editor in its own window ("Open Sample Editor in Window"
        on) or docked in this one, which then takes the stored docked size. */
    void openSampleEditor();
    /** Closes it in either form; a docked one gives the window back its size. */
    void closeSampleEditor();

    // The sample-edit dialogs: each asks, then runs the processor's command.
    void showFadeInDialog (int program, int zone);
    void showFadeOutDialog (int program, int zone);
    void showInsertSilenceDialog (int program, int zone);
    void showResampleDialog (int program, int zone);

    /** Sets the limits, the aspect ratio and the resize corner, and hands the
        constrainer to the host. */
    void updateSizeLimits();

    /** Places the page and the corner and, from the width, sets the interface scale. */
    void layoutChildren();
    // Back to the stored scale fitted to the screen, after a size no user chose.
    void returnToUserSize();

    /** True once the window has been painted on the screen. */
    bool hasBeenPainted() const noexcept  { return painted; }

    /** The About box ("Varnex Zorna ", "VERSION 1.8.0", "Ok"), modal for the user. */
    void showAboutBox();

    //==============================================================================
    // The application commands (editor/commands/): the editor is the processor's
    // first command target while it is open and ends the chain.
    juce::ApplicationCommandTarget* getNextCommandTarget() override     { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    /** What "Check Updates..." does with the product's page; tests replace it so
        that no browser starts. */
    void setWebPageOpener (std::function<void (const juce::URL&)> opener)  { webPageOpener = std::move (opener); }

    // The menus (editor/menus/). Each is modal for the user, returns at once and
    // acts on the item chosen when the menu closes; a null
    // anchor shows the menu at the mouse.
    void showOptionsMenu (juce::Component* anchor = nullptr);
    void showProgramListMenu (juce::Component* anchor = nullptr);
    void showZoneListMenu (juce::Component* anchor = nullptr);
    void showProgramFileMenu (juce::Component* anchor = nullptr);
    void showZoneFileMenu (juce::Component* anchor = nullptr);
    void appendRecentSample (int index);

    // The file dialogs (editor/dialogs/).
    void showImportBankDialog();
    void showSaveBankDialog();
    void showImportProgramDialog (int program);
    void showSaveProgramDialog (int program);
    void showImportSampleDialog (int program);
    void showBrowseSampleDialog (int program, int zone);

    // The questions (editor/dialogs/).
    void confirmResetBank();
    void confirmResetProgram (int program);
    void confirmDuplicateZone (int program, int zone);
    void confirmDeleteZone (int program, int zone);
    void confirmDeleteAllZones (int program);
    void showRenameProgramDialog (int program);
    void showRenameZonesDialog (int program, const juce::SparseSet<int>& zones);
    /** The drum-spread question before several samples load: onAnswered gets true
        with the start note chosen (-1 for "AUTO"), false with -1 when cancelled;
        it is not called when the editor closed meanwhile. */
    void showDrumSpreadDialog (std::function<void (bool spread, int startNote)> onAnswered);

    /** The dialogs open for this editor: closing the editor dismisses them, so
        nothing they were asked for runs afterwards. */
    OpenDialogs& getOpenDialogs() noexcept                           { return *openDialogs; }

    // The exports (editor/dialogs/export/). Each opens the save chooser and shows
    // a failed export's error; the first three act on the current program and zone.
    void exportSfz (int bits);
    void exportZonesAsWav();
    void exportSlicesAsMidi();
    void showExportSfzDialog (int program, int bits);
    void showExportSamplesDialog (int program);
    void showExportMidiFileDialog (int program, int zone);

    // juce::FileDragAndDropTarget: files dropped from the desktop (editor/dragdrop/).
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** The drop handler; null for the owner-only editor. */
    EditorFileDrop* getFileDrop() const noexcept { return fileDrop.get(); }
    /** The file choosers of the hosted instrument and effect: a plug-in file or a
        VST3 bundle (a folder), loaded through the processor, which reports a
        refusal and opens the plug-in's window. */
    void showLoadInstrumentDialog();
    void showLoadEffectDialog();

    // The sampling dialogs (editor/sampling/).
    /** "Sample Instrument": the sampling options page; "Ok" starts the run with
        its options. Opens nothing without a hosted instrument. */
    void showSampleInstrumentDialog();
    /** Saves the options as a preset file of "SamplingOptions" (".xml" added to a
        name typed without it); a failed write is shown. */
    void showSaveSamplingOptionsDialog (const HostSamplingOptions& options);

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void focusGained (FocusChangeType) override;

    // juce::AudioProcessorListener: the window follows the processor through the page.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

protected:
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                               juce::StringArray& files, bool& canMoveFiles) override;

private:
    void timerCallback() override;
    // The user chooses the size now: the corner's drag, the options menu, or a hand
    // on the host's window. Every other size is the window system's or the host's own.
    bool isSizeBeingChosen();
    // The scale of a size outside the limits, fitted inside them.
    float scaleWithinLimits (juce::Point<int> size) const;
    // A size the user chose: shown and stored.
    void takeChosenSize (juce::Point<int> size);
    // The stored scale's size fitted to the area, held unstored where it had to shrink.
    void takeUserSize (juce::Rectangle<int> area);
    void buttonClicked (juce::Button*) override;
    void registerCommands();

    Zorna& processor;
    const bool isWindow;
    std::unique_ptr<PerformanceEditorComponent> performancePage;
    std::unique_ptr<ResizableAngleComponent> resizeCorner;
    std::unique_ptr<EditorFileDrop> fileDrop;
    juce::ComponentBoundsConstrainer sizeLimits;
    std::unique_ptr<OpenDialogs> openDialogs;
    std::unique_ptr<EscapeKeeper> escapeKeeper;   // Escape stays with the editor inside a host's window
    std::function<void (const juce::URL&)> webPageOpener;

    // The sample editor: at most one of the window and the docked content exists;
    // the menu bar, the close button and the resize border only while docked.
    std::unique_ptr<SampleEditorWindow> sampleEditorWindow;
    std::unique_ptr<juce::MenuBarComponent> dockedMenuBar;
    std::unique_ptr<SampleEditorContentComponent> dockedSampleEditor;
    std::unique_ptr<SimpleTextButton> closeButton;
    std::unique_ptr<juce::ResizableBorderComponent> resizeBorder;
    int undockedWidth = 0, undockedHeight = 0;
    juce::Point<int> heldSize;   // a size no user chose (a host's, the display's fit), shown at its scale; never stored
    juce::Point<int> ownSize;    // the size the window gave itself last
    bool painted = false;        // the window has been painted on the screen
    bool cornerHeld = false;     // the user's press on the resize corner, until it is released
    bool choosingSize = false;   // a size of the options menu is being given
    int sizeReturns = 0;         // returns to the user's size since the last settled layout
    static constexpr int maximumSizeReturns = 8;
    int settledReturns = 0;      // returns tried again since a burst that ran out of them settled
    juce::Component::SafePointer<juce::TextEditor> clickedTextField;   // the text field the user clicked last
    bool beingDeleted = false;   // the host's window goes: no resizes, no layouts

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZornaEditor)
};

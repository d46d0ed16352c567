#pragma once

/*  The plug-in's editor window and the owner every widget, page and dialog is
    constructed with. Through it they reach the processor, the shared fonts, the
    look-and-feel and the interface scale.

    The window holds the performance page, keeps the 1330 x 660 proportion and
    turns its width into the interface scale that every page multiplies its design
    coordinates by. Hosts and the resize corner resize it through one constrainer,
    so both respect the same limits and aspect ratio.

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
class OpenDialogs;

class ZornaEditor : public juce::AudioProcessorEditor,
                    public juce::AudioProcessorListener,
                    public juce::ApplicationCommandTarget,
                    private juce::Timer
{
public:
    /** The editor's size at interface scale 1.0; every layout is designed for it. */
    static constexpr int baseWidth = 1330;
    static constexpr int baseHeight = 660;

    /** The limits of a window that is resized by the corner or by the host. */
    static constexpr int minimumWidth = 798, minimumHeight = 396;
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

    /** The processor's interface scale (0.6 .. 2.0). */
    float getUIScale() const;

    /** A base-size rectangle at the interface scale: unchanged at exactly 1.0, else
        the smallest integer rectangle holding the scaled one. */
    juce::Rectangle<int> scaleRectangle (int x, int y, int w, int h) const;

    /** The window's size for an interface scale: the base size times the scale,
        rounded, so that a width the corner gave comes back unchanged. */
    static juce::Point<int> sizeForScale (float scale) noexcept;

    /** The performance page; null for the owner-only editor. */
    PerformanceEditorComponent* getPerformancePage() const noexcept { return performancePage.get(); }

    /** The resize corner; null for the owner-only editor. */
    ResizableAngleComponent* getResizeCorner() const noexcept        { return resizeCorner.get(); }

    /** The sample editor comes with its own window later; until then it is never open. */
    bool isSampleEditorOpen() const noexcept                         { return false; }

    /** Sets the limits, the aspect ratio and the resize corner, and hands the
        constrainer to the host. */
    void updateSizeLimits();

    /** Places the page and the corner and, from the width, sets the interface scale. */
    void layoutChildren();

    /** The modal About box ("Varnex Zorna ", "VERSION 1.8.0", "Ok"). */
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

    // The menus (editor/menus/). Each is modal and acts on the item chosen; a null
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
    /** The drum-spread question before several samples load: true with the start
        note chosen (-1 for "AUTO"), false with -1 when cancelled. */
    bool showDrumSpreadDialog (int& startNote);

    /** The dialogs open for this editor: closing the editor dismisses them, so
        nothing they were asked for runs afterwards. */
    OpenDialogs& getOpenDialogs() noexcept                           { return *openDialogs; }

    // Reached from the commands and menus, filled in by the export and sample
    // editor windows; until they exist these do nothing.
    void showExportSfzDialog (int program, int bits);
    void showExportSamplesDialog (int program);
    void openSampleEditor();
    void closeSampleEditor();

    void paint (juce::Graphics&) override;
    void resized() override;

    // juce::AudioProcessorListener: the window follows the processor through the page.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    void timerCallback() override;
    void registerCommands();

    Zorna& processor;
    const bool isWindow;
    std::unique_ptr<PerformanceEditorComponent> performancePage;
    std::unique_ptr<ResizableAngleComponent> resizeCorner;
    juce::ComponentBoundsConstrainer sizeLimits;
    std::unique_ptr<OpenDialogs> openDialogs;
    std::function<void (const juce::URL&)> webPageOpener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZornaEditor)
};

#include "editor/ZornaEditor.h"
#include "editor/dialogs/OpenDialogs.h"
#include "editor/performance/PerformanceEditorComponent.h"
#include "editor/dragdrop/EditorFileDrop.h"
#include "editor/HostWindowDrag.h"
#include "editor/dialogs/export/ExportDialogs.h"
#include "processor/Zorna.h"
#include "engine/log/ActivityLog.h"
#include "sampleeditor/SampleEditorContentComponent.h"
#include "sampleeditor/SampleEditorWaveView.h"
#include "sampleeditor/SampleEditorWindow.h"
#include "sampleeditor/dialogs/SampleEditDialogs.h"
#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/components/ResizableAngleComponent.h"
#include "widgets/focus/EscapeKeeper.h"
#include "widgets/lookandfeel/ThemeColours.h"

namespace
{
    // The side of the resize corner at interface scale 1.0.
    constexpr float resizeCornerSide = 24.0f;

    // The sample editor's limits, docked and in its own window.
    constexpr int sampleEditorMinimumWidth = 400, sampleEditorMinimumHeight = 300, sampleEditorMaximumSide = 16384;

    juce::Rectangle<int> displayArea (const juce::Component* shown = nullptr)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();

        // A window on the screen is fitted to the display it is on.
        if (shown != nullptr && shown->isShowing())
            if (auto* display = displays.getDisplayForRect (shown->getScreenBounds()))
                return display->userArea;

        if (auto* display = displays.getPrimaryDisplay())
            return display->userArea;

        return {};
    }

    /** A stored window state ("x y width height", optionally with "fs" before and
        a frame after, as windows write it) with its size and position brought
        within the sample editor's limits and the display; empty when it holds no
        size. */
    juce::String sampleEditorStateWithin (const juce::String& state)
    {
        auto tokens = juce::StringArray::fromTokens (state, " \n\r\t", {});
        tokens.trim();
        tokens.removeEmptyStrings();
        const int first = tokens[0].startsWithIgnoreCase ("fs") ? 1 : 0;

        if (tokens.size() < first + 4)
            return {};

        // Read wide: a damaged file may hold anything an int can.
        auto read = [&] (int i) { return (int) juce::jlimit ((juce::int64) -1000000, (juce::int64) 1000000, tokens[first + i].getLargeIntValue()); };
        const juce::Rectangle<int> stored (read (0), read (1), read (2), read (3));

        if (stored.isEmpty())
            return {};

        const auto r = ZornaEditor::storedBoundsWithin (stored, { sampleEditorMinimumWidth, sampleEditorMinimumHeight },
                                                        { sampleEditorMaximumSide, sampleEditorMaximumSide }, displayArea());

        for (auto [i, v] : { std::pair { 0, r.getX() }, { 1, r.getY() }, { 2, r.getWidth() }, { 3, r.getHeight() } })
            tokens.set (first + i, juce::String (v));

        return tokens.joinIntoString (" ");
    }
}

ZornaEditor::ZornaEditor (Zorna& p)
    : juce::AudioProcessorEditor (p), processor (p), isWindow (true), openDialogs (std::make_unique<OpenDialogs> (*this))
{
    if (&getLookAndFeel() != processor.getLookAndFeel())
        setLookAndFeel (processor.getLookAndFeel());

    setOpaque (true);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);

    processor.addListener (this);
    // Clicks anywhere inside: the corner's drag and the text field clicked last.
    juce::Desktop::getInstance().addGlobalMouseListener (this);

    fileDrop = std::make_unique<EditorFileDrop> (*this);
    performancePage = std::make_unique<PerformanceEditorComponent> (*this);
    addAndMakeVisible (*performancePage);
    // The host or the window system may give the focus to the window itself: its
    // keys go to the page's keyboard player all the same.
    addKeyListener (performancePage.get());
    registerCommands();
    escapeKeeper = std::make_unique<EscapeKeeper> (*this);

    // A host's size outside the limits held by the window before is forgotten.
    processor.setShownGuiScale (0.0f);
    updateSizeLimits();
    takeUserSize (displayArea());

    performancePage->programOrZoneChanged (processor.getCurrentProgram(), processor.getCurrentZone(), false);
    sendLookAndFeelChange();

    // The sample editor comes back when it was open as the last editor closed.
    if (processor.isEditorOpened())
        openSampleEditor();

    // A restore before the editor opened may have found hosted plug-ins missing.
    processor.getSamplerHost().reportRestoreFailures();
    logLine ("Editor: Plugin gui opened...");
}

ZornaEditor::ZornaEditor (Zorna& p, OwnerOnly)
    : juce::AudioProcessorEditor (p), processor (p), isWindow (false), openDialogs (std::make_unique<OpenDialogs> (*this))
{
    setLookAndFeel (processor.getLookAndFeel());

    const auto size = sizeForScale (getUIScale());
    setSize (size.x, size.y);
}

ZornaEditor::~ZornaEditor()
{
    stopTimer();
    // Progress windows and a sampling run end with the editor, committing nothing.
    processor.endBackgroundWork();

    if (isWindow)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
        juce::PopupMenu::dismissAllActiveMenus();
        // Dialogs still open end as cancelled; their methods find the editor gone.
        openDialogs->dismissAll();

        auto& commands = processor.getCommandManager();
        removeKeyListener (commands.getKeyMappings());
        processor.removeListener (this);
        processor.setEditorOpened (isSampleEditorOpen());
        beingDeleted = true;
        // The sample editor's commands hand the first place back to this editor
        // as they go: only then is it taken away.
        closeSampleEditor();

        if (commands.getFirstCommandTarget (0) == this)
            commands.setFirstCommandTarget (nullptr);

        removeKeyListener (performancePage.get());
        processor.setShownGuiScale (0.0f);
        resizeCorner.reset();
        resizeBorder.reset();
        // The page leaves the processor's views before any of its controls goes.
        performancePage.reset();
        logLine ("Editor: Plugin gui closed...");
    }

    setLookAndFeel (nullptr);
}

SharedUIResources& ZornaEditor::getSharedUIResources() const
{
    return processor.getSharedUIResources();
}

ZornaLookAndFeel& ZornaEditor::getZornaLookAndFeel() const
{
    return *processor.getLookAndFeel();
}

float ZornaEditor::getUIScale() const
{
    return processor.getShownGuiScale();
}

juce::Rectangle<int> ZornaEditor::scaleRectangle (int x, int y, int w, int h) const
{
    const float s = getUIScale();

    if (s == 1.0f)
        return { x, y, w, h };

    return juce::Rectangle<float> ((float) x, (float) y, (float) w, (float) h)
               .transformedBy (juce::AffineTransform::scale (s))
               .getSmallestIntegerContainer();
}

juce::Point<int> ZornaEditor::sizeForScale (float scale) noexcept
{
    return { juce::roundToInt (scale * (float) baseWidth), juce::roundToInt (scale * (float) baseHeight) };
}

juce::Point<int> ZornaEditor::sizeWithin (juce::Point<int> size, juce::Rectangle<int> area) noexcept
{
    // A display of a few pixels is one whose size is not known yet (no screen is
    // that small): fitting to it would open the smallest window.
    if (area.getWidth() < minimumDisplayWidth || area.getHeight() < minimumDisplayHeight
         || (size.x <= area.getWidth() && size.y <= area.getHeight()))
        return size;

    const float scale = juce::jmin ((float) area.getWidth() / (float) baseWidth, (float) area.getHeight() / (float) baseHeight);
    const auto fitted = sizeForScale (scale);

    if (fitted.x < minimumWidth || fitted.y < minimumHeight)
        return { minimumWidth, minimumHeight };

    // Rounding may give a pixel more than the area holds.
    return { juce::jmin (fitted.x, area.getWidth()), juce::jmin (fitted.y, area.getHeight()) };
}

juce::Rectangle<int> ZornaEditor::storedBoundsWithin (juce::Rectangle<int> stored, juce::Point<int> minimum,
                                                      juce::Point<int> maximum, juce::Rectangle<int> area) noexcept
{
    if (! area.isEmpty())
        maximum = { juce::jmin (maximum.x, area.getWidth()), juce::jmin (maximum.y, area.getHeight()) };

    const int w = juce::jlimit (minimum.x, juce::jmax (minimum.x, maximum.x), stored.getWidth());
    const int h = juce::jlimit (minimum.y, juce::jmax (minimum.y, maximum.y), stored.getHeight());
    auto r = stored.withSize (w, h);

    if (! area.isEmpty())
        r.setPosition (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - w), r.getX()),
                       juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - h), r.getY()));

    return r;
}

void ZornaEditor::setSizeChosenByUser (int width, int height)
{
    // As when the window opens: a scale too large for the screen would put the
    // resize corner where the user cannot reach it.
    if (isWindow && dockedSampleEditor == nullptr)
    {
        const auto fitted = sizeWithin ({ width, height }, displayArea (this));
        width = fitted.x;
        height = fitted.y;
    }

    const juce::ScopedValueSetter<bool> chosen (choosingSize, true);

    if (getWidth() == width && getHeight() == height)
        takeChosenSize ({ width, height });
    else
        setSize (width, height);
}

void ZornaEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! isWindow || e.eventComponent == nullptr || ! isParentOf (e.eventComponent))
        return;

    // The user's own drag of the corner is stored wherever it ends, and stops where
    // the display ends, as the menu's scales do: beyond it the corner and the title
    // bar could no longer be reached.
    if (resizeCorner != nullptr && e.eventComponent == resizeCorner.get())
    {
        cornerHeld = true;
        const auto largest = sizeWithin ({ maximumWidth, maximumHeight }, displayArea (this));
        sizeLimits.setMaximumSize (largest.x, largest.y);
    }

    clickedTextField = dynamic_cast<juce::TextEditor*> (e.eventComponent);
}

void ZornaEditor::mouseUp (const juce::MouseEvent& e)
{
    // Hosts keep the whole range: a window on a larger display of theirs may use it.
    if (isWindow && resizeCorner != nullptr && e.eventComponent == resizeCorner.get())
        sizeLimits.setMaximumSize (maximumWidth, maximumHeight);

    if (isWindow && e.eventComponent != nullptr && isParentOf (e.eventComponent))
        cornerHeld = false;
}

void ZornaEditor::focusGained (FocusChangeType)
{
    // Embedded in a host's window, the window's focus often arrives after the click
    // that asked for it, and the framework then hands the keys to the component that
    // had them before: a text field the user clicked takes them back.
    if (auto* field = clickedTextField.getComponent(); field != nullptr && field->isShowing() && isParentOf (field))
        field->grabKeyboardFocus();
}

void ZornaEditor::updateSizeLimits()
{
    if (! isWindow)
        return;

    if (dockedSampleEditor != nullptr)
    {
        performancePage->setVisible (false);
        sizeLimits.setSizeLimits (400, 300, 16384, 16384);
        sizeLimits.setFixedAspectRatio (0.0);
        resizeCorner.reset();
        resizeBorder = std::make_unique<juce::ResizableBorderComponent> (this, &sizeLimits);
        addAndMakeVisible (*resizeBorder);
        // Only the right and bottom edges drag.
        resizeBorder->setBorderThickness ({ 0, 0, 4, 4 });
        setResizable (true, false);
        setConstrainer (&sizeLimits);
        return;
    }

    resizeBorder.reset();
    performancePage->setVisible (true);
    performancePage->toFront (false);

    sizeLimits.setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    sizeLimits.setFixedAspectRatio ((double) ((float) baseWidth / (float) baseHeight));

    resizeCorner = std::make_unique<ResizableAngleComponent> (this, &sizeLimits);
    addAndMakeVisible (*resizeCorner);
    resizeCorner->toFront (false);

    // Hosts resize the window through the same limits as the corner.
    setResizable (true, false);
    setConstrainer (&sizeLimits);
}

void ZornaEditor::layoutChildren()
{
    if (! isWindow)
        return;

    const int w = getWidth(), h = getHeight();

    if (w <= 0 || h <= 0)
        return;

    // Only resized() and a size the user chose change the scale: a layout draws at
    // the scale already set.
    const float s = getUIScale();

    performancePage->setBounds (0, 0, w, h);

    if (dockedSampleEditor != nullptr)
    {
        const int m0 = getLookAndFeel().getDefaultMenuBarHeight();
        const int m = scaleRectangle (0, 0, 0, m0).getHeight();
        dockedMenuBar->setBounds (0, 0, w, m);
        const auto b = scaleRectangle (0, 2, 32, m0 - 4);
        closeButton->setBounds (w - b.getWidth() - 4, b.getY(), b.getWidth(), b.getHeight());
        dockedSampleEditor->setBounds (0, m, juce::jmax (0, w - 4), juce::jmax (0, h - m - 4));
    }

    if (resizeBorder != nullptr)
        resizeBorder->setBounds (0, 0, w, h);

    if (resizeCorner != nullptr)
    {
        const int a = juce::roundToInt (s * resizeCornerSide);
        resizeCorner->setBounds (w - a, h - a, a, a);
    }
}

void ZornaEditor::resized()
{
    if (! isWindow)
        return;

    const int w = getWidth(), h = getHeight();
    const juce::Point<int> size (w, h);

    // Back at the size it gave itself: a size nobody chose that comes again after
    // this is a new one to go back from (a return still queued for the earlier one
    // finds the window at another size and does nothing).
    if (size == ownSize && heldSize != ownSize)
        heldSize = {};

    // A docked sample editor's size never changes the scale; the window's own size
    // and a size it holds for a host are laid out as they are.
    if (dockedSampleEditor != nullptr || beingDeleted || w <= 0 || h <= 0 || size == ownSize || size == heldSize)
    {
        layoutChildren();
        // One more layout after a burst of resizing has settled.
        startTimer (1000);
        return;
    }

    const bool outsideLimits = w < minimumWidth || h < minimumHeight || w > maximumWidth || h > maximumHeight;

    if (isSizeBeingChosen())
    {
        if (! outsideLimits)
            return takeChosenSize (size);

        // A host that asks no limits (a VST2's window dragged by its edge).
        const auto inside = sizeForScale (scaleWithinLimits (size));
        processor.setGuiScale ((float) inside.x / (float) baseWidth);
        return takeUserSize (displayArea (this));
    }

    // Nobody chose this size: the window manager's and the host's own sizes as the
    // window is made, mapped, placed or shown again, however late they come (a new X
    // window is 1 x 1 until its owner sizes it, a host window reads the size it had
    // before the window manager applied its own and hands it on, through the limits
    // or past them). Taken, it was stored and the next window opened small as well;
    // the window goes back to the user's size instead, at the loop's next turn, when
    // the host's own resize has returned and hears of the new size.
    if (sizeReturns < maximumSizeReturns)
    {
        ++sizeReturns;
        heldSize = size;

        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ZornaEditor> (this), w, h]
        {
            if (safe != nullptr && ! safe->beingDeleted && safe->getWidth() == w && safe->getHeight() == h)
                safe->returnToUserSize();
        });

        return;
    }

    // A host that insists: its size, or the nearest one inside the limits, drawn at
    // that size's scale, which is not stored, so the next window still opens at the
    // user's size.
    if (! outsideLimits)
    {
        heldSize = size;
        processor.setShownGuiScale ((float) w / (float) baseWidth);
        layoutChildren();
        startTimer (1000);
        return;
    }

    const float scale = scaleWithinLimits (size);
    heldSize = sizeForScale (scale);
    processor.setShownGuiScale (scale);
    setSize (heldSize.x, heldSize.y);   // lays out again, inside the limits
}

float ZornaEditor::scaleWithinLimits (juce::Point<int> size) const
{
    // The largest proportional size within the given one, brought inside the limits.
    const float fitted = juce::jmin ((float) size.x / (float) baseWidth, (float) size.y / (float) baseHeight);
    return juce::jlimit ((float) minimumWidth / (float) baseWidth, (float) maximumWidth / (float) baseWidth, fitted);
}

bool ZornaEditor::isSizeBeingChosen()
{
    // The corner's drag and the options menu's scales are the user's own. A host's
    // resize is the user's while their hand is on the host's window (its edge
    // dragged); a press of ours under way (a control dragged) is no resize of it.
    return cornerHeld || choosingSize
        || (! juce::Desktop::getInstance().getMainMouseSource().isDragging() && hostwindowdrag::isHeld (*this));
}

void ZornaEditor::takeChosenSize (juce::Point<int> size)
{
    heldSize = {};
    sizeReturns = 0;
    settledReturns = 0;
    ownSize = size;
    processor.setShownGuiScale (0.0f);

    if (size != sizeForScale (processor.getGuiScale()) || choosingSize)
        processor.setGuiScale ((float) size.x / (float) baseWidth);

    layoutChildren();
    startTimer (1000);
}

void ZornaEditor::timerCallback()
{
    layoutChildren();
    stopTimer();

    // The burst has settled at a size of the user's: a later size of a host is a new
    // one.
    if (heldSize == juce::Point<int>())
    {
        sizeReturns = 0;
        settledReturns = 0;
        return;
    }

    // Held at a size nobody chose once the returns ran out: a loaded window manager
    // may answer each return with the window's earlier size, long after. Once the
    // burst is over the user's size is tried again, at once and then after longer
    // and longer pauses, so that a host that really insists has its own size shown
    // (never stored) with a try now and then, and the window manager's late answers,
    // which end, leave the window at the user's size.
    if (sizeReturns < maximumSizeReturns || dockedSampleEditor != nullptr || beingDeleted)
        return;

    const int pauseMs = settledReturns == 0 ? 0 : (1000 << juce::jmin (settledReturns - 1, 4));
    ++settledReturns;

    const auto tryAgain = [safe = juce::Component::SafePointer<ZornaEditor> (this), held = heldSize]
    {
        if (safe == nullptr || safe->beingDeleted || safe->heldSize != held || safe->sizeReturns < maximumSizeReturns)
            return;

        safe->sizeReturns = 0;
        safe->returnToUserSize();
    };

    if (pauseMs == 0)
        tryAgain();
    else
        juce::Timer::callAfterDelay (pauseMs, tryAgain);
}

void ZornaEditor::returnToUserSize()
{
    takeUserSize (displayArea (this));
}

void ZornaEditor::takeUserSize (juce::Rectangle<int> area)
{
    // A scale stored on a larger screen must not open a window the user cannot reach
    // the corner of; fitted to this one, it is drawn at the fitted scale and not
    // stored, so a larger screen opens it whole again.
    const auto stored = sizeForScale (processor.getGuiScale());
    const auto size = sizeWithin (stored, area);
    heldSize = size != stored ? size : juce::Point<int>();
    processor.setShownGuiScale (size != stored ? (float) size.x / (float) baseWidth : 0.0f);
    ownSize = size;

    if (getWidth() == size.x && getHeight() == size.y)
        layoutChildren();
    else
        setSize (size.x, size.y);
}

void ZornaEditor::lookAndFeelChanged()
{
    // The window is a desktop window of its own: it hears of the change only here.
    if (sampleEditorWindow != nullptr)
        sampleEditorWindow->sendLookAndFeelChange();
}

bool ZornaEditor::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                                        juce::StringArray& files, bool& canMoveFiles)
{
    if (dockedSampleEditor != nullptr && details.sourceComponent.get() == &dockedSampleEditor->getWaveView())
        return dockedSampleEditor->getWaveView().getExternalDragFiles (files, canMoveFiles);

    return false;
}

void ZornaEditor::openSampleEditor()
{
    if (! isWindow)
        return;

    const float s = getUIScale();

    if (processor.isEditorInWindow())
    {
        if (sampleEditorWindow == nullptr)
        {
            sampleEditorWindow = std::make_unique<SampleEditorWindow> (*this, processor.getCurrentProgram(), processor.getCurrentZone());
            sampleEditorWindow->addToDesktop();

            // A stored size is brought inside the limits and the display before the
            // window is laid out at it.
            if (! sampleEditorWindow->restoreWindowStateFromString (sampleEditorStateWithin (processor.getEditorWindowState())))
                sampleEditorWindow->centreWithSize ((int) (s * (float) baseWidth), (int) (s * (float) baseHeight));
        }

        sampleEditorWindow->setVisible (true);
        sampleEditorWindow->toFront (true);
        logLine ("Editor: Sample editor window opened...");
    }
    else
    {
        dockedMenuBar.reset();
        closeButton.reset();
        dockedSampleEditor = std::make_unique<SampleEditorContentComponent> (*this, false);
        addChildComponent (*dockedSampleEditor);
        dockedSampleEditor->setBounds (dockedSampleEditor->getX(), dockedSampleEditor->getY(), getWidth(), getHeight());
        dockedSampleEditor->setProgramAndZone (processor.getCurrentProgram(), processor.getCurrentZone(), false);
        dockedSampleEditor->setVisible (true);
        dockedSampleEditor->toFront (false);

        dockedMenuBar = std::make_unique<juce::MenuBarComponent> (dockedSampleEditor.get());
        addAndMakeVisible (*dockedMenuBar);
        dockedMenuBar->setLookAndFeel (processor.getLookAndFeel());

        closeButton = std::make_unique<SimpleTextButton> (*this, "X");
        closeButton->setComponentID ("sampleEditorCloseButton");
        addAndMakeVisible (*closeButton);
        closeButton->setAlwaysOnTop (true);
        closeButton->toFront (false);
        closeButton->setClickingTogglesState (false);
        closeButton->setToggleState (false, juce::dontSendNotification);
        closeButton->addListener (this);

        undockedWidth = getWidth();
        undockedHeight = getHeight();

        // The docked size is stored as "x y width height", and comes back inside
        // the limits and the display before anything is laid out at it.
        int width = getWidth(), height = getHeight();
        auto tokens = juce::StringArray::fromTokens (sampleEditorStateWithin (processor.getEditorWindowState()), " ", {});

        if (tokens.size() == 4)
        {
            width = tokens[2].getIntValue();
            height = tokens[3].getIntValue();
        }

        logLine ("Editor: Setting sample editor size to " + juce::String (width) + " " + juce::String (height) + "...");
        updateSizeLimits();
        setSize (width, height);
        logLine ("Editor: Sample editor component opened...");
    }

    updateSizeLimits();
    resized();

    if (performancePage != nullptr)
        performancePage->setSampleEditorButtonState (isSampleEditorOpen());
}

void ZornaEditor::closeSampleEditor()
{
    if (! isWindow)
        return;

    if (sampleEditorWindow != nullptr)
    {
        sampleEditorWindow->setVisible (false);
        // Its destructor stores where it was.
        sampleEditorWindow.reset();
        logLine ("Editor: Sample editor window closed...");
    }

    if (dockedSampleEditor != nullptr)
    {
        const int w = getWidth(), h = getHeight();
        logLine ("Editor: Saving sample editor size to " + juce::String (w) + " " + juce::String (h) + "...");
        processor.setEditorWindowState (juce::Rectangle<int> (0, 0, w, h).toString());

        // A click of the button itself runs here: the button's listener call bails
        // out once it is gone.
        closeButton.reset();
        dockedMenuBar.reset();
        dockedSampleEditor->setVisible (false);
        dockedSampleEditor.reset();

        // A closing editor asks the host for nothing, a resize included.
        if (beingDeleted)
            return;

        updateSizeLimits();
        ownSize = { undockedWidth, undockedHeight };
        setSize (undockedWidth, undockedHeight);
        logLine ("Editor: Sample editor component closed...");
    }

    if (beingDeleted)
        return;

    updateSizeLimits();
    resized();

    if (performancePage != nullptr)
        performancePage->setSampleEditorButtonState (false);

    processor.refreshViews();
}

void ZornaEditor::buttonClicked (juce::Button* button)
{
    if (button == closeButton.get())
        closeSampleEditor();
}

void ZornaEditor::showFadeInDialog (int program, int zone)         { sampleeditdialogs::showFade (*this, program, zone, true); }
void ZornaEditor::showFadeOutDialog (int program, int zone)        { sampleeditdialogs::showFade (*this, program, zone, false); }
void ZornaEditor::showInsertSilenceDialog (int program, int zone)  { sampleeditdialogs::showInsertSilence (*this, program, zone); }
void ZornaEditor::showResampleDialog (int program, int zone)       { sampleeditdialogs::showResample (*this, program, zone); }

void ZornaEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (themecolours::backgroundMain));
}

void ZornaEditor::showAboutBox()
{
    auto about = std::make_unique<juce::AlertWindow> ("Varnex Zorna ", "VERSION 1.8.0", juce::MessageBoxIconType::QuestionIcon, this);
    about->setLookAndFeel (processor.getLookAndFeel());
    about->addButton ("Ok", 1, juce::KeyPress (juce::KeyPress::returnKey));

    // The host may close the editor while the box is open: the box goes with it.
    OpenDialogs::launch (*this, std::move (about), {});
}

//==============================================================================
void ZornaEditor::exportSfz (int bits)             { showExportSfzDialog (processor.getCurrentProgram(), bits); }
void ZornaEditor::exportZonesAsWav()               { showExportSamplesDialog (processor.getCurrentProgram()); }
void ZornaEditor::exportSlicesAsMidi()             { showExportMidiFileDialog (processor.getCurrentProgram(), processor.getCurrentZone()); }

void ZornaEditor::showExportSfzDialog (int program, int bits)        { exportdialogs::showExportSfzDialog (*this, program, bits); }
void ZornaEditor::showExportSamplesDialog (int program)             { exportdialogs::showExportSamplesDialog (*this, program); }
void ZornaEditor::showExportMidiFileDialog (int program, int zone)  { exportdialogs::showExportMidiFileDialog (*this, program, zone); }

//==============================================================================
bool ZornaEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return fileDrop != nullptr && fileDrop->isInterestedInFileDrag (files);
}

void ZornaEditor::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    if (fileDrop != nullptr)
        fileDrop->fileDragEnter (files, x, y);
}

void ZornaEditor::fileDragMove (const juce::StringArray& files, int x, int y)
{
    if (fileDrop != nullptr)
        fileDrop->fileDragMove (files, x, y);
}

void ZornaEditor::fileDragExit (const juce::StringArray& files)
{
    if (fileDrop != nullptr)
        fileDrop->fileDragExit (files);
}

void ZornaEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    if (fileDrop != nullptr)
        fileDrop->filesDropped (files, x, y);
}

void ZornaEditor::paintOverChildren (juce::Graphics& g)
{
    // The window is on the screen (the page covers what paint() would draw, which is
    // then left out).
    painted = true;

    if (fileDrop != nullptr)
        fileDrop->paintFrame (g, getLocalBounds());
}

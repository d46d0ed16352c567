#include "editor/ZornaEditor.h"
#include "editor/dialogs/OpenDialogs.h"
#include "editor/performance/PerformanceEditorComponent.h"
#include "engine/processor/Zorna.h"
#include "engine/log/ActivityLog.h"
#include "widgets/components/ResizableAngleComponent.h"
#include "widgets/lookandfeel/ThemeColours.h"

namespace
{
    // The side of the resize corner at interface scale 1.0.
    constexpr float resizeCornerSide = 24.0f;
}

ZornaEditor::ZornaEditor (Zorna& p)
    : juce::AudioProcessorEditor (p), processor (p), isWindow (true), openDialogs (std::make_unique<OpenDialogs>())
{
    if (&getLookAndFeel() != processor.getLookAndFeel())
        setLookAndFeel (processor.getLookAndFeel());

    setOpaque (true);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);

    processor.addListener (this);

    performancePage = std::make_unique<PerformanceEditorComponent> (*this);
    addAndMakeVisible (*performancePage);
    // The host or the window system may give the focus to the window itself: its
    // keys go to the page's keyboard player all the same.
    addKeyListener (performancePage.get());
    registerCommands();

    updateSizeLimits();

    const auto size = sizeForScale (getUIScale());
    setSize (size.x, size.y);

    performancePage->programOrZoneChanged (processor.getCurrentProgram(), processor.getCurrentZone(), false);
    sendLookAndFeelChange();

    logLine ("Editor: Plugin gui opened...");
}

ZornaEditor::ZornaEditor (Zorna& p, OwnerOnly)
    : juce::AudioProcessorEditor (p), processor (p), isWindow (false), openDialogs (std::make_unique<OpenDialogs>())
{
    setLookAndFeel (processor.getLookAndFeel());

    const auto size = sizeForScale (getUIScale());
    setSize (size.x, size.y);
}

ZornaEditor::~ZornaEditor()
{
    stopTimer();

    if (isWindow)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        // Dialogs still open end as cancelled; their methods find the editor gone.
        openDialogs->dismissAll();

        auto& commands = processor.getCommandManager();

        if (commands.getFirstCommandTarget (0) == this)
            commands.setFirstCommandTarget (nullptr);

        removeKeyListener (commands.getKeyMappings());
        processor.removeListener (this);
        processor.setEditorOpened (isSampleEditorOpen());

        removeKeyListener (performancePage.get());
        resizeCorner.reset();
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
    return processor.getGuiScale();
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

void ZornaEditor::updateSizeLimits()
{
    if (! isWindow)
        return;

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

    processor.setGuiScale ((float) w / (float) baseWidth);
    const float s = getUIScale();

    performancePage->setBounds (0, 0, w, h);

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

    layoutChildren();
    // One more layout after a burst of resizing has settled.
    startTimer (1000);
}

void ZornaEditor::timerCallback()
{
    layoutChildren();
    stopTimer();
}

void ZornaEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (themecolours::backgroundMain));
}

void ZornaEditor::showAboutBox()
{
    juce::AlertWindow about ("Varnex Zorna ", "VERSION 1.8.0", juce::MessageBoxIconType::QuestionIcon, this);
    about.setLookAndFeel (processor.getLookAndFeel());
    about.addButton ("Ok", 1, juce::KeyPress (juce::KeyPress::returnKey));

    // The host may close the editor while the box is open: nothing of the editor
    // is touched after the loop.
    const OpenDialogs::Scope open (*this, about);
    about.runModalLoop();
}

//==============================================================================
// Filled in by the export dialogs and the sample editor's window.
void ZornaEditor::showExportSfzDialog (int, int) {}
void ZornaEditor::showExportSamplesDialog (int) {}
void ZornaEditor::openSampleEditor() {}
void ZornaEditor::closeSampleEditor() {}

#pragma once

#include "editor/dragdrop/FileDropForwarder.h"
#include <optional>

/*  The filter and LFO page: the two filters and two LFOs of the current zone of the
    current program. It takes turns with the effects page in the performance page's
    lower-right area.

    Knobs and sliders write their zone parameters themselves; the page's choice
    controls (LFO shapes, filter types, LFO destinations, the filter 2 mode) and
    switches (LFO sync, filter boost) write the chosen entry as the centre of its
    interval, (i + 0.5) / n. Arrows wrap; a right click on an arrow, a destination
    or mode text or a switch writes every zone of the program. The shape and type
    menus write the current zone only. Without a current zone every control that
    takes input is disabled and no action writes anything.

    Threads. The page is not a view of its own: the performance page pushes every
    zone-parameter index of the shown zone (or of all zones) into this page's queue
    from whatever thread changed it, and this page's timer on the message thread
    shows the new values, the choices included, so the page never shows another
    choice than the one that sounds. Controls are set without notification.
*/

#include "editor/performance/DesignLayout.h"
#include "widgets/combos/DrawableComboboxComponent.h"
#include "widgets/combos/SimpleComboboxComponent.h"
#include "widgets/queue/ParameterChangeQueue.h"

#include <array>

class Zorna;
class Zone;
class FloatingBubblesProvider;
class SimpleTextButton;
class VectorTextLabel;
class VectorTextTitle;
class ZoneParameterKnob;
class ZoneParameterSlider;
class LfoShapeComboBox;
class FilterShapeComboBox;

class FilterLfoEditorComponent : public juce::Component,
                                 public FileDropForwarder,
                                 private juce::Timer,
                                 public juce::Button::Listener,
                                 public SimpleComboboxComponent::Listener,
                                 public DrawableComboboxComponent::Listener
{
public:
    static constexpr int numZoneParameters = 137;
    static constexpr int fastestPollInterval = 20, slowestPollInterval = 100;

    /** The lists the choice controls step through. */
    enum class ChoiceList { lfoShape, filterType, destination, filter2Mode };

    /** Entries of a list, its menu texts and the texts a combo shows ("" for the
        drawn shapes and types). */
    static int getNumChoices (ChoiceList) noexcept;
    static juce::String getMenuText (ChoiceList, int index);
    static juce::String getShownText (ChoiceList, int index);

    /** The normalised value that stores entry i of a list: (i + 0.5) / n. */
    static float valueForChoice (ChoiceList, int index) noexcept;

    FilterLfoEditorComponent (ZornaEditor& editor, FloatingBubblesProvider& bubbles);
    ~FilterLfoEditorComponent() override;

    /** The full refresh from the program's zone; the enabling follows the
        processor's current zone. byMidiNote is not used. */
    void programOrZoneChanged (int program, int zone, bool byMidiNote);

    /** Any thread: queues the index for the next poll. */
    void zoneParameterChanged (int program, int zone, int zoneParameterIndex, float value);

    /** The double-click default of the LFO amount knobs: 0.5 for a bipolar
        destination (pitch and above), else 0. */
    void updateLfoAmountDefaults();

    /** One tick of the poller (the timer calls it). */
    void pollChanges();
    int getPollInterval() const noexcept { return pollInterval; }

    /** What a menu of the control returned (item id = entry + 1, 0 dismissed),
        applied to the program and zone the menu was opened for; nothing when
        either is no longer current or the zone is gone. */
    void applyMenuChoice (juce::Component& control, int result, int program, int zone, bool allZones);

    const std::vector<DesignLayout::Entry>& getDesignLayout() const noexcept { return layout.getEntries(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyStateChanged (bool isKeyDown) override;


    void buttonClicked (juce::Button*) override;
    void simpleComboboxTextClicked (SimpleComboboxComponent*, juce::Button*) override;
    void simpleComboboxLeftClicked (SimpleComboboxComponent*, juce::Button*) override;
    void simpleComboboxRightClicked (SimpleComboboxComponent*, juce::Button*) override;
    void drawableComboboxClicked (DrawableComboboxComponent*, juce::Button*) override;
    void drawableComboboxLeftClicked (DrawableComboboxComponent*, juce::Button*) override;
    void drawableComboboxRightClicked (DrawableComboboxComponent*, juce::Button*) override;

private:
    struct LfoGroup
    {
        std::unique_ptr<VectorTextTitle> title;
        std::unique_ptr<VectorTextLabel> typeLabel, destinationLabel, phaseLabel, rateLabel, amountLabel;
        std::unique_ptr<ZoneParameterKnob> phase, rate, amount;
        std::unique_ptr<ZoneParameterSlider> delay;
        std::unique_ptr<LfoShapeComboBox> shape;
        std::unique_ptr<SimpleComboboxComponent> destination;
        std::unique_ptr<SimpleTextButton> sync;
    };

    struct FilterGroup
    {
        std::unique_ptr<VectorTextTitle> title;
        std::unique_ptr<VectorTextLabel> typeLabel, modeLabel, cutoffLabel, resonanceLabel, driveLabel;
        std::unique_ptr<ZoneParameterKnob> cutoff, resonance, drive;
        std::unique_ptr<ZoneParameterSlider> keytrack, velocity;
        std::unique_ptr<FilterShapeComboBox> type;
        std::unique_ptr<SimpleComboboxComponent> mode;   // filter 2 only
        std::unique_ptr<SimpleTextButton> boost;
    };

    /** What a zone parameter index shows on the page. */
    struct Target
    {
        enum class Kind { none, value, morph, slider, choice, sync, boost };
        Kind kind = Kind::none;
        juce::Component* control = nullptr;
        ChoiceList list = ChoiceList::lfoShape;
    };

    void timerCallback() override;
    void createLfo (LfoGroup&, const juce::String& prefix, int number, int x, int focus, int firstIndex);
    void createFilter (FilterGroup&, const juce::String& prefix, int number, int x, int focus, bool second);
    void bind (int index, Target::Kind, juce::Component*, ChoiceList = ChoiceList::lfoShape);
    void showZoneParameter (int index, const Zone*);
    void showChoice (juce::Component&, ChoiceList, int choice);
    juce::Array<juce::Component*> getActiveControls() const;

    /** The bound parameter of a choice control or switch, or -1. */
    int findParameter (const juce::Component&) const;
    Zone* getCurrentZoneRecord() const;
    /** The choice a control shows of the current zone: its parameter, list, number
        of choices and current one; nothing without a zone or for other controls. */
    struct ShownChoice { int parameter; ChoiceList list; int count, current; };
    std::optional<ShownChoice> getShownChoice (juce::Component& control);
    void stepChoice (juce::Component& control, juce::Button* clicked, int step);
    void showMenu (juce::Component& control, juce::Button* clicked, bool allZones);
    void writeChoice (juce::Component& control, int parameter, ChoiceList, int choice, bool allZones);

    ZornaEditor& editor;
    Zorna& processor;
    FloatingBubblesProvider& bubbles;
    ParameterChangeQueue changes;
    DesignLayout layout;

    LfoGroup lfo1, lfo2;
    FilterGroup filter1, filter2;
    std::array<Target, numZoneParameters> targets {};

    int pollInterval = fastestPollInterval;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterLfoEditorComponent)
};

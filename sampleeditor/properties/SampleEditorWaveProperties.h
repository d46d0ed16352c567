#pragma once

/*  The strip across the top of the sample editor that shows and edits the
    playback settings of the shown zone: gain, pan, coarse and fine tuning, key
    tracking, tempo sync, loop type and crossfade, off-by and group, root note,
    trigger and the key and velocity range.

    It shows the shown zone's values; what the user changes goes into every zone
    selected in the zone list, as one undo step (a whole knob or slider drag is one
    step), through ActionSetWaveProperty, which sanitises every value and never
    leaves a key or velocity range empty. APPLY bakes the loop crossfade of each
    selected crossfade zone through the processor's own command. SOLO is a
    listening aid of the program and is set directly.

    The panel keeps no zone pointer: it looks the shown zone up by program and
    zone index each time, so zones added, removed or replaced behind its back
    never leave it reading freed memory. It owns its controls and its bubbles,
    which live in the content component (so they can reach past the strip).

    Message thread only.
*/

#include "editing/actions/WavePropertyActions.h"
#include "widgets/bubbles/FloatingBubblesProvider.h"
#include "widgets/combos/SimpleComboboxComponent.h"
#include "widgets/controls/VectorMorphKnob.h"
#include "widgets/controls/VectorSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Zorna;
class Zone;
class ZornaEditor;
class SimpleTextButton;
class VectorTextLabel;

class SampleEditorWaveProperties : public juce::Component,
                                   private juce::AsyncUpdater,
                                   private juce::Button::Listener,
                                   private VectorMorphKnob::Listener,
                                   private VectorSlider::Listener,
                                   private SimpleComboboxComponent::Listener,
                                   private SpecialEditableBubbleComponent::Listener
{
public:
    /** The bubbles are children of the host (the content component), which
        outlives the panel. */
    SampleEditorWaveProperties (juce::Component& bubbleHost, ZornaEditor& editor);
    ~SampleEditorWaveProperties() override;

    /** Shows the zone; an index that names no zone of the program shows nothing
        (every value control disabled) and keeps the last indices. */
    void setProgramAndZone (int program, int zone);

    /** The zones edits go to (rows of the zone list); SOLO shows for exactly one. */
    void setSelectedZones (const juce::SparseSet<int>& rows);
    const juce::SparseSet<int>& getSelectedZones() const noexcept { return selectedZones; }

    /** Sets every control from the shown zone, without notifying anybody. */
    void refresh();

    int getProgramIndex() const noexcept    { return programIndex; }
    int getZoneIndex() const noexcept       { return zoneIndex; }
    /** The shown zone, looked up now; null when none is shown. */
    Zone* getShownZone() const;

    // The controls, for the owner's focus handling and for tests.
    VectorMorphKnob& getKnob (WaveProperty) const;         // gain, pan, coarseTune, fineTune, keyCents
    SimpleComboboxComponent& getCombo (WaveProperty) const; // tempoTicks, loopMode, offBy, group, rootKey, key and velocity ends
    VectorSlider& getCrossfadeSlider() const noexcept       { return *crossfade; }
    SimpleTextButton& getSoloButton() const noexcept        { return *solo; }
    SimpleTextButton& getApplyButton() const noexcept       { return *apply; }
    SimpleTextButton& getSyncButton() const noexcept        { return *sync; }
    SimpleTextButton& getTriggerButton() const noexcept     { return *trigger; }
    FloatingBubblesProvider& getBubbles() noexcept          { return bubbles; }

    /** The pop-up menu the combo's text opens, as built for the shown zone. */
    juce::PopupMenu createMenu (WaveProperty);
    /** What choosing a menu item id does (0 or an unknown id: nothing). */
    void applyMenuChoice (WaveProperty, int itemId);

    /** The id of the custom tempo item, which reads the typed text. */
    static constexpr int customTicksItem = 999;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** A knob's property and its typed-entry id; a combo's property and arrow range. */
    struct KnobRow;
    struct ComboRow;

private:
    void handleAsyncUpdate() override;
    void buttonClicked (juce::Button*) override;
    void vectorMorphKnobValueChanged (VectorMorphKnob*, int which, bool allZones) override;
    void vectorMorphKnobShowValue (VectorMorphKnob*, int which, bool held) override;
    void vectorMorphKnobEditRequested (VectorMorphKnob*) override;
    void vectorSliderValueChanged (VectorSlider*, bool allZones) override;
    void vectorSliderShowValue (VectorSlider*, bool held) override;
    void simpleComboboxTextClicked (SimpleComboboxComponent*, juce::Button*) override;
    void simpleComboboxLeftClicked (SimpleComboboxComponent*, juce::Button*) override;
    void simpleComboboxRightClicked (SimpleComboboxComponent*, juce::Button*) override;
    void editableBubbleTextEntered (SpecialEditableBubbleComponent*, int id, int, int userValue, const juce::String&) override;

    void addPlaced (juce::Component&, juce::Rectangle<int> design, int focusOrder);
    const KnobRow* findKnob (const juce::Component*) const noexcept;
    const ComboRow* findCombo (const juce::Component*) const noexcept;
    bool canEdit() const;
    /** Writes into every selected zone; a drag's steps join one undo step. */
    void edit (WaveProperty, double value, juce::Component* source);
    void step (SimpleComboboxComponent*, int direction);
    void refreshKnobs (const Zone*);
    void refreshTexts (const Zone*);
    void updateEnablement (bool hasZone);
    void updateCrossfadeControls();

    ZornaEditor& editor;
    Zorna& processor;
    FloatingBubblesProvider bubbles;
    int programIndex = -1, zoneIndex = -1;
    bool showsZone = false;
    juce::SparseSet<int> selectedZones;

    std::vector<std::unique_ptr<VectorTextLabel>> labels;
    std::vector<std::unique_ptr<VectorMorphKnob>> knobs;                // in knob-table order
    std::vector<std::unique_ptr<SimpleComboboxComponent>> combos;       // in combo-table order
    std::unique_ptr<VectorSlider> crossfade;
    std::unique_ptr<SimpleTextButton> solo, apply, sync, trigger;
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> placed;

    juce::Component::SafePointer<juce::Component> focusReturn;
    juce::Component::SafePointer<juce::Component> dragSource;           // the control whose drag is one undo step

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleEditorWaveProperties)
};

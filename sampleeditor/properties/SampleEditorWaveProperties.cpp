/*
 * Shows one zone's wave settings in knobs, combos, buttons and a crossfade slider, and writes
 * changes back through editing::setWaveProperty, except for SOLO and APPLY, which go to the
 * program record and the processor directly. Two pieces of state stay apart: the program and zone
 * indices pick what is displayed, while selectedZones is what edits are written to. A control's
 * callback finds its property by the control's place in a fixed table, checks canEdit and writes.
 * refresh runs the other way, from the stored zone to the controls, and schedules the async step
 * that gives the keyboard focus back.
 */
#include "sampleeditor/properties/SampleEditorWaveProperties.h"
#include "sampleeditor/properties/WavePropertyTexts.h"
#include "editor/ZornaEditor.h"
#include "editor/dialogs/OpenDialogs.h"
#include "engine/parameters/ParameterTexts.h"
#include "processor/Zorna.h"
#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/buttons/VectorTextLabel.h"
#include "widgets/combos/CustomBeatMenuItem.h"
#include "widgets/lookandfeel/ThemeColours.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

#include <cmath>

// Row i describes knobs[i]. The link is the index alone, so the table and the knob calls in the
// constructor must keep the same order.
struct SampleEditorWaveProperties::KnobRow
{
    WaveProperty property;
    // Handed to the bubble when it opens and compared again in editableBubbleTextEntered, so it
    // must differ from row to row.
    int entryId;                    // of the editable bubble
};

// Row i describes combos[i], in the order of the combo calls in the constructor. The range binds
// the arrows only: the tempo menu offers values up to 256 although its arrow range ends at 64.
struct SampleEditorWaveProperties::ComboRow
{
    WaveProperty property;
    int lowest, highest;            // the arrows' range
    bool wraps;                     // past an end to the other end, or stop there
};

namespace
{
    // Entry id 4 is not used: typed entries keep the ids they have always had.
    const SampleEditorWaveProperties::KnobRow* knobRows()
    {
        static const SampleEditorWaveProperties::KnobRow rows[] = {
            { WaveProperty::gain, 0 }, { WaveProperty::pan, 1 }, { WaveProperty::coarseTune, 2 },
            { WaveProperty::fineTune, 3 }, { WaveProperty::keyCents, 5 }
        };
        return rows;
    }

    // Must equal the number of rows above and of knob calls in the constructor, since loops index
    // both with it.
    constexpr int numKnobs = 5;

    // The tempo arrows stop, the left one at 0, the right one at 64; the others go round.
    const SampleEditorWaveProperties::ComboRow* comboRows()
    {
        // The two range pairs are created right-hand box first, so the high value comes before the
        // low one here too. Swapping two rows would make a box edit the other's property.
        static const SampleEditorWaveProperties::ComboRow rows[] = {
            { WaveProperty::tempoTicks,   0, 64,  false },
            { WaveProperty::loopMode,     0, numLoopModes - 1, true },
            { WaveProperty::offBy,        0, 32,  true },
            { WaveProperty::group,        0, 32,  true },
            { WaveProperty::rootKey,      0, 119, true },
            { WaveProperty::highKey,      0, 119, true },
            { WaveProperty::lowKey,       0, 119, true },
            { WaveProperty::highVelocity, 0, 127, true },
            { WaveProperty::lowVelocity,  0, 127, true }
        };
        return rows;
    }

    // Bounds the loops over both comboRows and combos, so it changes together with them.
    constexpr int numCombos = 9;
    constexpr int valueBubbleMs = 750;
    // The menu's item ids are these values plus one, and applyMenuChoice accepts values below 257.
    // A larger entry here needs that limit raised too.
    const int tempoMenuValues[] = { 0, 1, 2, 4, 8, 16, 32, 48, 64, 128, 256 };

    /** A knob's position for a zone value, and back (halves to even). */
    double positionOf (WaveProperty p, double value)
    {
        // Sanitising first keeps the position within 0 to 1 for a stored value outside the range.
        // With a range of -50 to 50, the value 10 gives 60 / 100 = 0.6.
        const auto r = waveproperties::rangeOf (p);
        return (waveproperties::sanitise (p, value) - r.minimum) / (r.maximum - r.minimum);
    }

    double valueAt (WaveProperty p, double position)
    {
        const auto r = waveproperties::rangeOf (p);
        // The distance from the minimum is rounded, not the final value. With a range of -50 to
        // 50, position 0.604 gives 60.4, rounded to 60, so the value is 10.
        return std::nearbyint ((r.maximum - r.minimum) * position) + r.minimum;
    }

    bool isKeyProperty (WaveProperty p)
    {
        return p == WaveProperty::rootKey || p == WaveProperty::lowKey || p == WaveProperty::highKey;
    }

    bool isVelocityProperty (WaveProperty p)
    {
        return p == WaveProperty::lowVelocity || p == WaveProperty::highVelocity;
    }
}

//==============================================================================
SampleEditorWaveProperties::SampleEditorWaveProperties (juce::Component& bubbleHost, ZornaEditor& e)
    : editor (e), processor (e.getProcessor()), bubbles (e, bubbleHost, juce::BubbleComponent::right)
{
    // Being opaque obliges paint to fill the whole area, as nothing behind the panel is drawn for
    // it.
    setComponentID ("waveProperties");
    setOpaque (true);
    setWantsKeyboardFocus (true);

    // Passes focus order 0, for which addPlaced sets no explicit order.
    auto label = [this] (const char* text, juce::Rectangle<int> r)
    {
        labels.push_back (std::make_unique<VectorTextLabel> (editor, text, juce::Justification::centred));
        addPlaced (*labels.back(), r, 0);
    };

    // Knobs work in positions, not zone values, so the default goes through positionOf. The push
    // order must follow knobRows; moving the pointer into the vector leaves the address kept by
    // addPlaced valid.
    auto knob = [this] (WaveProperty p, juce::Rectangle<int> r, int focus)
    {
        auto k = std::make_unique<VectorMorphKnob> (editor);
        k->disableMorph();
        k->setDefaultValue (positionOf (p, waveproperties::rangeOf (p).newDefault));
        k->addListener (this);
        addPlaced (*k, r, focus);
        knobs.push_back (std::move (k));
    };

    // The push order must follow comboRows. No range is given to the combo: step and createMenu
    // hold the limits.
    auto combo = [this] (int characters, juce::Rectangle<int> r, int focus)
    {
        auto c = std::make_unique<SimpleComboboxComponent> (editor, characters);
        c->addListener (this);
        addPlaced (*c, r, focus);
        combos.push_back (std::move (c));
    };

    // The toggle state is set silently and before the listener is added, so buttonClicked, which
    // ends in refresh, cannot run while later controls are still null.
    auto button = [this] (std::unique_ptr<SimpleTextButton>& b, const char* text, bool toggles, bool on,
                          juce::Rectangle<int> r, int focus)
    {
        b = std::make_unique<SimpleTextButton> (editor, text);
        b->setClickingTogglesState (toggles);
        b->setToggleState (on, juce::dontSendNotification);
        b->addListener (this);
        addPlaced (*b, r, focus);
    };

    // Rectangles are in unscaled design units; resized converts them. The focus numbers leave
    // gaps, so a control can be put between two others without renumbering.
    label ("Gain", { -2, 82, 89, 23 });
    knob (WaveProperty::gain, { 10, 18, 64, 64 }, 100);
    label ("Pan", { 102, 82, 84, 23 });
    knob (WaveProperty::pan, { 112, 18, 64, 64 }, 110);
    label ("Coarse", { 204, 82, 84, 23 });
    knob (WaveProperty::coarseTune, { 214, 18, 64, 64 }, 120);
    label ("Finetune", { 306, 82, 84, 23 });
    knob (WaveProperty::fineTune, { 316, 18, 64, 64 }, 140);
    label ("Key Cents", { 408, 82, 84, 23 });
    knob (WaveProperty::keyCents, { 418, 18, 64, 64 }, 150);
    button (solo, "SOLO", true, false, { 10, 102, 64, 23 }, 155);
    button (apply, "APPLY", false, false, { 644, 103, 104, 23 }, 156);
    label ("Tempo Sync", { 530, 80, 104, 23 });
    combo (4, { 530, 50, 104, 30 }, 160);
    button (sync, "OFF", true, false, { 530, 103, 104, 23 }, 170);
    label ("Loop Type", { 644, 80, 104, 23 });
    combo (4, { 644, 50, 104, 30 }, 180);
    crossfade = std::make_unique<VectorSlider> (editor, juce::String());
    crossfade->setDefaultValue (0.5);
    crossfade->addListener (this);
    addPlaced (*crossfade, { 644, 25, 104, 15 }, 190);
    label ("Off By", { 758, 80, 104, 23 });
    combo (4, { 758, 50, 104, 30 }, 200);
    label ("Group", { 872, 80, 104, 23 });
    combo (4, { 872, 50, 104, 30 }, 210);
    label ("Root Note", { 986, 80, 104, 23 });
    combo (3, { 986, 50, 104, 30 }, 220);
    button (trigger, "ATTACK", true, true, { 986, 103, 104, 23 }, 230);
    label ("Range", { 1156, 80, 104, 23 });
    combo (3, { 1214, 50, 104, 30 }, 240);
    combo (3, { 1100, 50, 104, 30 }, 250);
    combo (3, { 1214, 18, 104, 30 }, 260);
    combo (3, { 1100, 18, 104, 30 }, 270);

    // Has to come last: it dereferences the slider and the buttons and indexes both vectors up to
    // their full counts.
    refresh();
}

SampleEditorWaveProperties::~SampleEditorWaveProperties()
{
    // Drops a focus return that refresh may have queued, so it cannot arrive during destruction.
    cancelPendingUpdate();

    // The bubbles outlive the controls by a moment: close the editable one, whose
    // target is one of them, first.
    if (bubbles.getEditableBubble().isVisible())
        bubbles.getEditableBubble().dismiss();

    for (auto& k : knobs)
        k->removeListener (this);

    for (auto& c : combos)
        c->removeListener (this);

    crossfade->removeListener (this);

    for (auto* b : { solo.get(), apply.get(), sync.get(), trigger.get() })
        b->removeListener (this);
}

// Keeps a plain pointer beside the design rectangle, so a control passed here must live as long as
// the panel is laid out.
void SampleEditorWaveProperties::addPlaced (juce::Component& c, juce::Rectangle<int> design, int focusOrder)
{
    addAndMakeVisible (c);

    if (focusOrder > 0)
        c.setExplicitFocusOrder (focusOrder);

    placed.emplace_back (&c, design);
}

// Finds the control by its property's place in the table. A property that has no knob asserts in
// debug builds and yields the first knob otherwise, so ask only for properties listed in knobRows.
VectorMorphKnob& SampleEditorWaveProperties::getKnob (WaveProperty p) const
{
    for (int i = 0; i < numKnobs; ++i)
        if (knobRows()[i].property == p)
            return *knobs[(size_t) i];

    jassertfalse;
    return *knobs.front();
}

SimpleComboboxComponent& SampleEditorWaveProperties::getCombo (WaveProperty p) const
{
    for (int i = 0; i < numCombos; ++i)
        if (comboRows()[i].property == p)
            return *combos[(size_t) i];

    jassertfalse;
    return *combos.front();
}

// The reverse of getKnob: from the control that called back to its row. Null means the component
// is not one of the knobs, and callers then ignore the callback.
const SampleEditorWaveProperties::KnobRow* SampleEditorWaveProperties::findKnob (const juce::Component* c) const noexcept
{
    for (int i = 0; i < numKnobs; ++i)
        if (knobs[(size_t) i].get() == c)
            return &knobRows()[i];

    return nullptr;
}

const SampleEditorWaveProperties::ComboRow* SampleEditorWaveProperties::findCombo (const juce::Component* c) const noexcept
{
    for (int i = 0; i < numCombos; ++i)
        if (combos[(size_t) i].get() == c)
            return &comboRows()[i];

    return nullptr;
}

//==============================================================================
void SampleEditorWaveProperties::setProgramAndZone (int program, int zone)
{
    // Cleared first, so a missing program or zone leaves the panel empty. The indices then keep
    // their former values and do not by themselves mean that a zone is shown.
    showsZone = false;
    auto* record = processor.getProgramRecord (program);

    if (record != nullptr && record->get_zone (zone) != nullptr)
    {
        programIndex = program;
        zoneIndex = zone;
        showsZone = true;
    }

    refresh();
}

// Changes what edits are written to, not what is displayed. SOLO stores a single zone number, so
// it is offered only for a selection of exactly one; its toggle state is set in refresh.
void SampleEditorWaveProperties::setSelectedZones (const juce::SparseSet<int>& rows)
{
    selectedZones = rows;
    solo->setVisible (selectedZones.size() == 1);
}

// Looks the zone up by index at each call instead of caching a pointer, so a zone that has gone
// yields null. Fetch it again after an edit rather than keeping the old pointer.
Zone* SampleEditorWaveProperties::getShownZone() const
{
    if (! showsZone)
        return nullptr;

    auto* record = processor.getProgramRecord (programIndex);
    return record != nullptr ? record->get_zone (zoneIndex) : nullptr;
}

// The order matters: refreshTexts sets the sync toggle, which updateEnablement then reads to
// decide whether the tempo combo is usable.
void SampleEditorWaveProperties::refresh()
{
    const Zone* zone = getShownZone();
    refreshKnobs (zone);
    refreshTexts (zone);

    if (zone != nullptr)
    {
        if (selectedZones.size() == 1)
        {
            const auto* record = processor.getProgramRecord (programIndex);
            solo->setVisible (true);
            // Set without notification, because a notified change would come back through
            // buttonClicked and write the solo zone again.
            solo->setToggleState (record != nullptr && record->solo_zone == selectedZones[0], juce::dontSendNotification);
        }
        else
        {
            solo->setVisible (false);
        }
    }

    updateEnablement (zone != nullptr);
    updateCrossfadeControls();
    // Focus is returned later, once visibility and enablement have settled; handleAsyncUpdate does
    // nothing if no control is waiting.
    triggerAsyncUpdate();
}

void SampleEditorWaveProperties::refreshKnobs (const Zone* zone)
{
    // A knob whose position already stands for the stored value keeps it: snapping
    // it to the value's exact position in the middle of a drag would stop a knob
    // of few steps from ever leaving its value.
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto p = knobRows()[i].property;
        auto& knob = *knobs[(size_t) i];
        const double shown = zone != nullptr ? waveproperties::sanitise (p, waveproperties::read (*zone, p))
                                             : waveproperties::rangeOf (p).newDefault;

        // Values are compared, not positions. With a range of 0 to 4, a knob dragged to 0.30
        // stands for 1.2, rounded to 1; if 1 is stored, it stays at 0.30 instead of jumping back
        // to 0.25.
        if (valueAt (p, knob.getValue()) != shown)
            knob.setValue (positionOf (p, shown), false);
    }

    const double length = zone != nullptr ? waveproperties::sanitise (WaveProperty::crossfadeLength, zone->loop_crossfade_len)
                                          : 1.0;

    // Compared as floats, so a difference beyond single precision does not move the slider in the
    // middle of a drag.
    if ((float) crossfade->getValue() != (float) length)
        crossfade->setValue (length, false);
}

void SampleEditorWaveProperties::refreshTexts (const Zone* zone)
{
    using namespace wavepropertytexts;
    // Only the exact value 1 counts as on, here and for the trigger below; any other stored number
    // shows as OFF or ATTACK.
    const bool synced = zone != nullptr && zone->mp_synchro == 1;
    const bool released = zone != nullptr && zone->midi_trigger == 1;

    solo->setButtonText ("SOLO");
    sync->setToggleState (synced, juce::dontSendNotification);
    sync->setButtonText (synced ? "SYNC" : "OFF");
    trigger->setToggleState (released, juce::dontSendNotification);
    trigger->setButtonText (released ? "RELEASE" : "ATTACK");

    for (int i = 0; i < numCombos; ++i)
    {
        const auto p = comboRows()[i].property;

        if (zone == nullptr)
        {
            // Nothing shown: the values of a fresh full-range zone, root note C-4.
            const double shown = p == WaveProperty::rootKey ? 48.0 : waveproperties::rangeOf (p).newDefault;
            // Tempo is set to 0 explicitly instead of taking the default that rangeOf gives.
            combos[(size_t) i]->setText (textOf (p, p == WaveProperty::tempoTicks ? 0.0 : shown));
        }
        else
        {
            combos[(size_t) i]->setText (textOf (p, waveproperties::read (*zone, p)));
        }
    }
}

// Expects refreshTexts to have run, since the sync button's toggle state is taken as the zone's
// current setting.
void SampleEditorWaveProperties::updateEnablement (bool hasZone)
{
    for (auto& k : knobs)
        k->setEnabled (hasZone);

    for (auto& c : combos)
        c->setEnabled (hasZone);

    crossfade->setEnabled (hasZone);
    sync->setEnabled (hasZone);
    trigger->setEnabled (hasZone);
    // Follows the loop over the combos, which enables this one as well; here it is narrowed to
    // zones with sync on.
    getCombo (WaveProperty::tempoTicks).setEnabled (hasZone && sync->getToggleState());
}

// The slider and APPLY appear together, and only while the shown zone's loop mode is Crossfade, so
// a change of loop mode needs a refresh to show or hide them.
void SampleEditorWaveProperties::updateCrossfadeControls()
{
    crossfade->setVisible (false);

    // Without a zone APPLY hides too: it would act on nothing shown.
    const auto* zone = getShownZone();
    const bool shown = zone != nullptr && zone->loop_mode == (int) LoopMode::Crossfade;
    crossfade->setVisible (shown);
    apply->setVisible (shown);
}

void SampleEditorWaveProperties::handleAsyncUpdate()
{
    if (auto* c = focusReturn.getComponent())
    {
        // Cleared before the grab, so each request is used once and a later refresh does not pull
        // the focus back again.
        focusReturn = nullptr;

        // The control may have been hidden or disabled since the click: SOLO, for one, disappears
        // when the selection grows beyond one zone. JUCE expects a component to be showing when it
        // grabs the focus.
        if (c->isShowing() && c->isEnabled())
            c->grabKeyboardFocus();
    }
}

//==============================================================================
void SampleEditorWaveProperties::paint (juce::Graphics& g)
{
    g.fillAll (findColour (themecolours::backgroundMain));
}

void SampleEditorWaveProperties::resized()
{
    // Bounds are scaled from the design rectangle each time rather than from the current bounds,
    // so rounding does not add up over repeated resizes.
    for (auto& [c, r] : placed)
        c->setBounds (editor.scaleRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight()));
}

//==============================================================================
bool SampleEditorWaveProperties::canEdit() const
{
    // Asks only whether there is something to write into: a program and at least one selected
    // zone. It does not tell whether a zone is shown; getShownZone does that.
    return processor.getProgramRecord (programIndex) != nullptr && ! selectedZones.isEmpty();
}

void SampleEditorWaveProperties::edit (WaveProperty p, double value, juce::Component* source)
{
    // A drag's steps (the button held on the same control) are one undo step.
    const bool held = source != nullptr && source->isMouseButtonDown();
    // True from the second step of a drag on. A drag that sends three values passes false, true,
    // true, so the first opens an undo step and the others join it.
    const bool continues = held && dragSource.getComponent() == source;
    // A change made without the button held, such as from the keyboard, clears this and stands as
    // an undo step of its own.
    dragSource = held ? source : nullptr;

    editing::setWaveProperty (processor, programIndex, selectedZones, p, value, continues);
}

void SampleEditorWaveProperties::vectorMorphKnobValueChanged (VectorMorphKnob* knob, int, bool)
{
    const auto* row = findKnob (knob);

    if (row == nullptr)
        return;

    if (! canEdit())
    {
        // Works because the comparison in refreshKnobs sees that the knob no longer stands for the
        // stored value and resets its position.
        refreshKnobs (getShownZone());     // nothing to write into: the knob goes back
        return;
    }

    edit (row->property, valueAt (row->property, knob->getValue()), knob);
}

void SampleEditorWaveProperties::vectorMorphKnobShowValue (VectorMorphKnob* knob, int, bool held)
{
    const auto* row = findKnob (knob);
    const auto* zone = getShownZone();

    // Ends the drag on release. Otherwise the next press on the same knob would still match
    // dragSource and be merged into the previous undo step.
    if (! held && dragSource.getComponent() == knob)
        dragSource = nullptr;

    if (row == nullptr || zone == nullptr)
        return;

    // The text is made from the stored zone, not from the knob's position, so it shows what the
    // edit really left there.
    bubbles.showValueBubble (*knob, wavepropertytexts::bubbleTextOf (row->property, *zone), held ? 0 : valueBubbleMs);
}

void SampleEditorWaveProperties::vectorMorphKnobEditRequested (VectorMorphKnob* knob)
{
    const auto* row = findKnob (knob);
    const auto* zone = getShownZone();

    if (row == nullptr || zone == nullptr)
        return;

    // The cast drops any fraction, so the bubble opens with a whole number, matching getIntValue
    // on the way back. entryId returns as id in editableBubbleTextEntered.
    bubbles.showEditableBubble (*knob, juce::String ((int) waveproperties::read (*zone, row->property)),
                                row->entryId, 0, this);
}

void SampleEditorWaveProperties::editableBubbleTextEntered (SpecialEditableBubbleComponent* bubble, int id, int, int,
                                                            const juce::String& text)
{
    if (getShownZone() == nullptr)
        return;

    if (bubble != nullptr)
        bubble->dismiss();

    // Rows are matched by entryId and not by index, because the two differ: id 5 belongs to the
    // row at index 4.
    for (int i = 0; i < numKnobs; ++i)
    {
        if (knobRows()[i].entryId != id)
            continue;

        const auto p = knobRows()[i].property;

        if (canEdit())
            editing::setWaveProperty (processor, programIndex, selectedZones, p, (double) text.getIntValue(), false);

        // Typed text that is no number counts as 0; the knob shows what was stored.
        if (const auto* zone = getShownZone())
            knobs[(size_t) i]->setValue (positionOf (p, waveproperties::read (*zone, p)), false);

        // The text field held the focus while typing; this puts the keys back on the knob that was
        // edited.
        knobs[(size_t) i]->grabKeyboardFocus();
        return;
    }
}

// Unlike a knob, the slider carries the crossfade length itself, so its value is written without
// conversion.
void SampleEditorWaveProperties::vectorSliderValueChanged (VectorSlider* slider, bool)
{
    if (slider != crossfade.get())
        return;

    if (! canEdit())
    {
        // refreshKnobs covers the slider as well as the knobs, so this puts it back to the stored
        // length.
        refreshKnobs (getShownZone());
        return;
    }

    edit (WaveProperty::crossfadeLength, slider->getValue(), slider);
}

void SampleEditorWaveProperties::vectorSliderShowValue (VectorSlider* slider, bool held)
{
    const auto* zone = getShownZone();

    // As for the knobs, releasing the button closes the drag, so the next one starts a new undo
    // step.
    if (! held && dragSource.getComponent() == slider)
        dragSource = nullptr;

    if (slider != crossfade.get() || zone == nullptr)
        return;

    bubbles.showValueBubble (*slider, wavepropertytexts::bubbleTextOf (WaveProperty::crossfadeLength, *zone),
                             held ? 0 : valueBubbleMs);
}

//==============================================================================
void SampleEditorWaveProperties::simpleComboboxLeftClicked (SimpleComboboxComponent* combo, juce::Button*)
{
    step (combo, -1);
}

void SampleEditorWaveProperties::simpleComboboxRightClicked (SimpleComboboxComponent* combo, juce::Button*)
{
    step (combo, 1);
}

// Computes one new value from the shown zone and hands that same value over for the whole
// selection. Selected zones with different values are not each moved by one.
void SampleEditorWaveProperties::step (SimpleComboboxComponent* combo, int direction)
{
    const auto* row = findCombo (combo);
    const auto* zone = getShownZone();

    if (row == nullptr || zone == nullptr)
        return;

    // Only remembered here; the focus moves when a later refresh triggers the async update.
    focusReturn = combo;

    if (! canEdit())
        return;

    // Step from the value as shown: a value a file left out of range steps from
    // the nearest one the combo offers (a loop mode the engine does not know plays
    // as OneShot, and shows so).
    const auto p = row->property;
    const int stored = (int) waveproperties::read (*zone, p);
    const int t = p == WaveProperty::loopMode ? (int) loopModeOf (stored)
                                              : (int) waveproperties::sanitise (p, stored);
    // For a wrapping row, a root key of 0 stepped down gives -1, below the lowest, and becomes
    // 119; 119 stepped up gives 120 and becomes 0.
    int n = t + direction;

    // Tempo: each arrow stops at its own end only, so 128 (from the menu) steps
    // down to 127 but up to 64.
    if (row->wraps)
        n = n < row->lowest ? row->highest : (n > row->highest ? row->lowest : n);
    else
        n = direction < 0 ? juce::jmax (row->lowest, n) : juce::jmin (row->highest, n);

    // The last argument is false, so each arrow click is an undo step of its own.
    editing::setWaveProperty (processor, programIndex, selectedZones, p, n, false);
}

// Item ids are the value plus one, since a popup menu reports 0 when it is dismissed and 0 is a
// real value here. applyMenuChoice subtracts the one again. Without a shown zone the menu is
// empty.
juce::PopupMenu SampleEditorWaveProperties::createMenu (WaveProperty p)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (processor.getLookAndFeel());
    const auto* zone = getShownZone();

    if (zone == nullptr)
        return menu;

    const int current = (int) waveproperties::read (*zone, p);

    switch (p)
    {
        case WaveProperty::tempoTicks:
        {
            bool offered = false;

            for (int v : tempoMenuValues)
            {
                // With sync off, Off is ticked whatever tempo is stored. A stored 32 then still
                // counts as offered, though it carries no tick.
                const bool ticked = zone->mp_synchro == 1 ? v == current : v == 0;
                offered = offered || v == current;
                menu.addItem (v + 1, v == 0 ? juce::String ("Off") : juce::String (v) + " tick/s", true, ticked);
            }

            // The text field starts with the current tempo only if the list lacks it: 100 appears
            // in the field, while 32 leaves it empty.
            menu.addCustomItem (customTicksItem,
                                std::make_unique<ZornaBeatsSync::CustomBeatMenuItem> (offered ? juce::String() : juce::String (current),
                                                                                      processor.getLookAndFeel()),
                                nullptr);
            break;
        }

        case WaveProperty::loopMode:
            for (int i = 0; i < numLoopModes; ++i)
                menu.addItem (i + 1, wavepropertytexts::textOf (p, i), true, i == current);
            break;

        case WaveProperty::offBy:
        case WaveProperty::group:
            // The bounds agree with the arrow range in comboRows and with the limit of 33 in
            // applyMenuChoice; change them together.
            for (int i = 0; i <= 32; ++i)
                menu.addItem (i + 1, wavepropertytexts::textOf (p, i), true, i == current);
            break;

        case WaveProperty::rootKey:
        case WaveProperty::lowKey:
        case WaveProperty::highKey:
            for (int key = 0; key < 120; ++key)
            {
                // Starts a new column at keys 12, 24 and so on, one octave each. Key 0 is left
                // out, as a break there would come before the first item.
                if (key > 0 && key % 12 == 0)
                    menu.addColumnBreak();

                menu.addItem (key + 1, noteToText (key), true, key == current);
            }
            break;

        case WaveProperty::lowVelocity:
        case WaveProperty::highVelocity:
            // Offers every eighth value, 0 to 120. A velocity in between, such as 100, has no item
            // and so no tick; the arrows reach those values.
            for (int v = 0; v < 128; v += 8)
                menu.addItem (v + 1, juce::String (v), true, v == current);
            break;

        default:
            break;
    }

    return menu;
}

void SampleEditorWaveProperties::simpleComboboxTextClicked (SimpleComboboxComponent* combo, juce::Button* textButton)
{
    const auto* row = findCombo (combo);
    const auto* zone = getShownZone();

    if (row == nullptr || zone == nullptr)
        return;

    focusReturn = combo;

    if (! canEdit())
        return;

    const auto p = row->property;
    auto menu = createMenu (p);
    auto options = juce::PopupMenu::Options();
    juce::Component* target = textButton != nullptr ? static_cast<juce::Component*> (textButton) : combo;

    // These two menus hang from the whole combo, not from its text button.
    if (p == WaveProperty::offBy || p == WaveProperty::group)
        target = combo;

    options = options.withTargetComponent (target);
    const int current = (int) waveproperties::read (*zone, p);

    // The visible item is named by its id, hence the plus one: key 60 is item 61.
    if (isKeyProperty (p))
        options = options.withItemThatMustBeVisible (current + 1).withMaximumNumColumns (9);
    else if (isVelocityProperty (p))
        options = options.withItemThatMustBeVisible (current + 1).withMinimumWidth (400);

    // The custom tempo item is read when the menu has closed: keep it alive till then.
    juce::ReferenceCountedObjectPtr<juce::PopupMenu::CustomComponent> custom;

    // The item's component is reference counted, so the pointer found here, captured by the
    // callback, keeps its text readable after the menu is gone.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == customTicksItem)
            custom = it.getItem().customComponent;

    // Becomes null if the panel is deleted while the menu is open, which is possible because
    // showMenuAsync returns at once.
    juce::Component::SafePointer<SampleEditorWaveProperties> panel (this);
    // Copied so that the callback can tell whether the panel has moved to another zone meanwhile;
    // a choice made for the old zone is then dropped.
    const int program = programIndex, shownZone = zoneIndex;
    // The keys go back where they were, as after the editor's other menus.
    const OpenDialogs::FocusKeeper focus (editor);

    menu.showMenuAsync (options, [panel, p, program, shownZone, custom, focus] (int result)
    {
        if (panel != nullptr)
            focus.restore();

        // The panel, its program and its zone may have gone while the menu was open.
        if (panel == nullptr || panel->programIndex != program || panel->zoneIndex != shownZone)
            return;

        if (result == customTicksItem)
        {
            const auto* item = dynamic_cast<ZornaBeatsSync::CustomBeatMenuItem*> (custom.get());
            const auto text = item != nullptr ? item->getText().trim() : juce::String();

            // Text with other characters is dropped instead of being read as 0. The minus sign is
            // let through here, so -5 is parsed as a negative number and then discarded below.
            if (text.isEmpty() || ! (text.containsOnly ("-0123456789")))
                return;

            const int typed = text.getIntValue();

            // Written directly rather than through applyMenuChoice, whose limit of 256 is meant
            // for the menu's items. The selection is the one in force when the menu closes.
            if (typed >= 0)
                editing::setWaveProperty (panel->processor, program, panel->selectedZones, p, typed, false);

            return;
        }

        // A dismissed menu arrives here with result 0 and is turned away there.
        panel->applyMenuChoice (p, result);
    });
}

void SampleEditorWaveProperties::applyMenuChoice (WaveProperty p, int itemId)
{
    // Checked again because the zone or the selection may have gone between opening the menu and
    // choosing.
    if (getShownZone() == nullptr || ! canEdit())
        return;

    const int value = itemId - 1;
    // Each limit is one above the highest accepted value. A dismissed menu gives 0 - 1 = -1, which
    // fails every case; tempo item 257 gives 256 and passes.
    const bool valid = p == WaveProperty::tempoTicks ? juce::isPositiveAndBelow (value, 257)
                     : p == WaveProperty::loopMode   ? juce::isPositiveAndBelow (value, numLoopModes)
                     : isKeyProperty (p)             ? juce::isPositiveAndBelow (value, 120)
                     : isVelocityProperty (p)        ? juce::isPositiveAndBelow (value, 128)
                     : juce::isPositiveAndBelow (value, 33);

    if (valid)
        editing::setWaveProperty (processor, programIndex, selectedZones, p, value, false);
}

//==============================================================================
void SampleEditorWaveProperties::buttonClicked (juce::Button* button)
{
    // Set before the check below, since both ways out call refresh, which queues the focus return.
    focusReturn = button;

    if (! canEdit())
    {
        refresh();      // a toggle clicked with nothing to edit goes back
        return;
    }

    // Cannot be null here, as canEdit has just looked up the same program. Only the solo branch
    // writes to it.
    auto* record = processor.getProgramRecord (programIndex);

    if (button == sync.get())
    {
        // The button has already flipped when this is called, so its toggle state is the wanted
        // new setting, not the old one.
        editing::setWaveProperty (processor, programIndex, selectedZones, WaveProperty::tempoSync,
                                  sync->getToggleState() ? 1 : 0, false);
    }
    else if (button == trigger.get())
    {
        editing::setWaveProperty (processor, programIndex, selectedZones, WaveProperty::trigger,
                                  trigger->getToggleState() ? 1 : 0, false);
    }
    else if (button == apply.get())
    {
        // The selection and program are copied, so the loop keeps to what was selected at the
        // click even if a notification changes the panel's members.
        const auto zones = selectedZones;
        const int program = programIndex;

        for (int i = 0; i < zones.size(); ++i)
        {
            // Looked up again on each pass, as processing the previous zone may have changed the
            // program; a zone that no longer exists is skipped.
            const auto* live = processor.getProgramRecord (program);

            if (live != nullptr && live->get_zone (zones[i]) != nullptr)
            {
                processor.applyLoopCrossfade (program, zones[i]);
                processor.notifyZoneWaveChanged (program, zones[i]);
            }
        }
    }
    else if (button == solo.get())
    {
        // A listening aid: set directly, outside the undo history.
        if (selectedZones.size() == 1)
            record->solo_zone = solo->getToggleState() ? selectedZones[0] : -1;
    }

    // Brings captions, toggles and the tempo combo's enablement in line with what is now stored,
    // whichever button was pressed.
    refresh();
}

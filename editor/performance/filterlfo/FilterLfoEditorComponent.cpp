/*
 * Builds two LFO groups and two filter groups and keeps them showing the values of the current
 * zone. While building, bind enters each parameter control in the targets table under its zone
 * parameter index, so that a refresh needs nothing but an index: showZoneParameter looks up the
 * control and sets it in the way its kind asks for. programOrZoneChanged refreshes every index at
 * once, while single changes wait as indices in the changes queue until the timer empties it in
 * pollChanges. Both paths read the value from the zone itself, so the zone stays the only source
 * of what is shown.
 */
#include "editor/performance/filterlfo/FilterLfoEditorComponent.h"
#include "editor/performance/SwitchValue.h"
#include "processor/Zorna.h"
#include "widgets/bound/ZoneParameterKnob.h"
#include "widgets/bound/ZoneParameterSlider.h"
#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/buttons/VectorTextLabel.h"
#include "widgets/combos/FilterShapeComboBox.h"
#include "widgets/combos/LfoShapeComboBox.h"

namespace
{
    // Each LFO takes ten indices counted from its first: +0 shape, +1 destination, +2 sync, +3 and
    // +4 phase value and morph, +5 and +6 rate, +7 and +8 amount, +9 delay. LFO 1 thus covers 104
    // to 113 and LFO 2 covers 116 to 125.
    constexpr int lfo1First = 104, lfo2First = 116;
    // A filter counts from its type: +1 keytrack, +2 velocity, +3 and +4 cutoff value and morph,
    // +5 and +6 resonance, +7 and +8 drive, +9 boost, so 16 to 25 and 33 to 42. The mode sits just
    // before the second type, outside this pattern, and needs its own constant.
    constexpr int filter1Type = 16, filter2Type = 33, filter2Mode = 32;
    // These equal the LFO firsts plus one, the index createLfo binds the destination to. Change
    // them together, or the amount defaults will follow the wrong parameter.
    constexpr int lfo1Destination = 105, lfo2Destination = 117;

    // The two groups on the right are the left ones moved by this much.
    constexpr int rightColumn = 415;

    // Shifts x only, so both columns keep the same rows: a knob at x 141 lands at 556 in the right
    // column.
    juce::Rectangle<int> at (int x, int y, int w, int h, int dx) { return { x + dx, y, w, h }; }
}

//==============================================================================
FilterLfoEditorComponent::FilterLfoEditorComponent (ZornaEditor& owner, FloatingBubblesProvider& bubbleProvider)
    : FileDropForwarder (owner),
      editor (owner),
      processor (owner.getProcessor()),
      bubbles (bubbleProvider),
      changes ((size_t) numZoneParameters)
{
    setComponentID ("filterLfoPage");
    setOpaque (false);
    setWantsKeyboardFocus (true);

    // The focus bases are 100 apart and a group adds at most 70 to its own, so the numbers of two
    // groups cannot interleave.
    createLfo (lfo1, "lfo1", 1, 0, 500, lfo1First);
    createLfo (lfo2, "lfo2", 2, rightColumn, 600, lfo2First);
    createFilter (filter1, "filter1", 1, 0, 700, false);
    createFilter (filter2, "filter2", 2, rightColumn, 800, true);

    startTimer (pollInterval);
}

FilterLfoEditorComponent::~FilterLfoEditorComponent()
{
    // No tick may arrive while the controls that targets points to are being destroyed.
    stopTimer();
}

// Enters a control under its parameter index. The pointer does not own the control; the LFO and
// filter groups do. The index is not checked, and a second bind to the same index replaces the
// first.
void FilterLfoEditorComponent::bind (int index, Target::Kind kind, juce::Component* control, ChoiceList list)
{
    targets[(size_t) index] = { kind, control, list };
}

void FilterLfoEditorComponent::createLfo (LfoGroup& g, const juce::String& p, int number, int dx, int focus, int first)
{
    using Kind = Target::Kind;
    const auto centred = juce::Justification::centred;

    layout.place (*this, g.title, p + "Title", at (15, 7, 55, 28, dx), 0, editor, "LFO " + juce::String (number), centred)
          .setJustification (juce::Justification::centredLeft);
    layout.place (*this, g.typeLabel, p + "TypeLabel", at (21, 93, 104, 23, dx), 0, editor, "Type", centred);
    layout.place (*this, g.destinationLabel, p + "DestinationLabel", at (21, 176, 104, 23, dx), 0, editor, "Destination", centred);
    layout.place (*this, g.phaseLabel, p + "PhaseLabel", at (121, 139, 104, 23, dx), 0, editor, "Phase", centred);
    layout.place (*this, g.rateLabel, p + "RateLabel", at (211, 139, 104, 23, dx), 0, editor, "Rate", centred);
    layout.place (*this, g.amountLabel, p + "AmountLabel", at (301, 139, 104, 23, dx), 0, editor, "Amount", centred);

    // A knob serves two neighbouring parameters: its value at index and its morph amount at index
    // + 1. The rate knob of LFO 1, for example, is bound to 109 and 110.
    auto knob = [&] (std::unique_ptr<ZoneParameterKnob>& member, const char* name, int x, int f, int index)
    {
        auto& k = layout.place (*this, member, p + name, at (x, 75, 64, 64, dx), focus + f, editor);
        k.setParameterIndex (index);
        k.setBubblesProvider (&bubbles);
        k.setDefaultValue (0.0);
        bind (index, Kind::value, &k);
        bind (index + 1, Kind::morph, &k);
    };

    auto& shape = layout.place (*this, g.shape, p + "Shape", at (21, 63, 104, 30, dx), focus, editor);
    shape.addListener (this);
    bind (first, Kind::choice, &shape, ChoiceList::lfoShape);

    auto& destination = layout.place (*this, g.destination, p + "Destination", at (21, 146, 104, 30, dx), focus + 10, editor, 5);
    destination.addListener (this);
    bind (first + 1, Kind::choice, &destination, ChoiceList::destination);

    knob (g.phase, "Phase", 141, 20, first + 3);

    auto& delay = layout.place (*this, g.delay, p + "Delay", at (141, 172, 64, 32, dx), focus + 30, editor, "Delay");
    delay.setParameterIndex (first + 9);
    delay.setBubblesProvider (&bubbles);
    delay.setDefaultValue (0.0);
    bind (first + 9, Kind::slider, &delay);

    knob (g.rate, "Rate", 231, 40, first + 5);

    auto& sync = layout.place (*this, g.sync, p + "Sync", at (236, 172, 54, 23, dx), focus + 50, editor, "SYNC");
    sync.setToggleState (false, juce::dontSendNotification);
    sync.addListener (this);
    bind (first + 2, Kind::sync, &sync);

    knob (g.amount, "Amount", 321, 60, first + 7);
}

void FilterLfoEditorComponent::createFilter (FilterGroup& g, const juce::String& p, int number, int dx, int focus, bool second)
{
    using Kind = Target::Kind;
    const auto centred = juce::Justification::centred;
    // Every index below is derived from this one, except that of the mode, which only the second
    // filter has.
    const int first = second ? filter2Type : filter1Type;
    // The second filter's type sits higher, to make room for its mode.
    const int typeY = second ? 283 : 311;

    layout.place (*this, g.title, p + "Title", at (15, 226, 85, 28, dx), 0, editor, "FILTER " + juce::String (number), centred)
          .setJustification (juce::Justification::centredLeft);
    layout.place (*this, g.typeLabel, p + "TypeLabel", at (20, typeY + 30, 104, 23, dx), 0, editor, "Type", centred);

    if (second)
        layout.place (*this, g.modeLabel, p + "ModeLabel", at (20, 392, 104, 23, dx), 0, editor, "Mode", centred);

    layout.place (*this, g.cutoffLabel, p + "CutoffLabel", at (121, 354, 104, 23, dx), 0, editor, "Cutoff", centred);
    layout.place (*this, g.resonanceLabel, p + "ResonanceLabel", at (211, 354, 104, 23, dx), 0, editor, "Resonance", centred);
    layout.place (*this, g.driveLabel, p + "DriveLabel", at (301, 354, 104, 23, dx), 0, editor, "Drive", centred);

    auto knob = [&] (std::unique_ptr<ZoneParameterKnob>& member, const char* name, int x, int f, int index)
    {
        auto& k = layout.place (*this, member, p + name, at (x, 290, 64, 64, dx), focus + f, editor);
        k.setParameterIndex (index);
        k.setBubblesProvider (&bubbles);
        k.setDefaultValue (0.0);
        bind (index, Kind::value, &k);
        bind (index + 1, Kind::morph, &k);
    };

    auto slider = [&] (std::unique_ptr<ZoneParameterSlider>& member, const char* name, const char* label, int x, int f, int index)
    {
        auto& s = layout.place (*this, member, p + name, at (x, 387, 64, 32, dx), focus + f, editor, label);
        s.setParameterIndex (index);
        s.setBubblesProvider (&bubbles);
        s.setDefaultValue (0.0);
        bind (index, Kind::slider, &s);
    };

    auto& type = layout.place (*this, g.type, p + "Type", at (20, typeY, 104, 30, dx), focus, editor);
    type.addListener (this);
    bind (first, Kind::choice, &type, ChoiceList::filterType);

    // The mode takes the second place in the focus order of filter 2, so everything after it moves
    // on by ten: cutoff gets 710 in filter 1 but 820 in filter 2.
    const int shift = second ? 10 : 0;

    if (second)
    {
        auto& mode = layout.place (*this, g.mode, p + "Mode", at (20, 362, 104, 30, dx), focus + 10, editor, 5);
        mode.addListener (this);
        bind (filter2Mode, Kind::choice, &mode, ChoiceList::filter2Mode);
    }

    knob (g.cutoff, "Cutoff", 141, 10 + shift, first + 3);
    slider (g.keytrack, "Keytrack", "Keytrack", 141, 20 + shift, first + 1);
    knob (g.resonance, "Resonance", 231, 30 + shift, first + 5);
    slider (g.velocity, "Velocity", "Velocity", 231, 40 + shift, first + 2);
    knob (g.drive, "Drive", 321, 50 + shift, first + 7);

    auto& boost = layout.place (*this, g.boost, p + "Boost", at (326, 387, 54, 23, dx), focus + 60 + shift, editor, "BOOST");
    // A click must not flip the button by itself; its lit state is set by showZoneParameter from
    // the stored value.
    boost.setClickingTogglesState (false);
    boost.addListener (this);
    bind (first + 9, Kind::boost, &boost);
}

//==============================================================================
void FilterLfoEditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::transparentBlack);
}

void FilterLfoEditorComponent::resized()
{
    layout.applyTo (editor);
}

bool FilterLfoEditorComponent::keyStateChanged (bool isKeyDown)
{
    // The performance page's keyboard player keeps playing while this page has the focus.
    auto* parent = getParentComponent();
    // Passes on the parent's answer, so a key the parent did not use is still reported as unused.
    // Without a parent the answer is false.
    return parent != nullptr && parent->keyStateChanged (isKeyDown);
}

//==============================================================================
Zone* FilterLfoEditorComponent::getCurrentZoneRecord() const
{
    // Looked up anew on each call and never kept, since the current program and zone can change
    // between two calls. Callers must be ready for null.
    auto* program = processor.getCurrentProgramRecord();
    return program != nullptr ? program->get_zone (processor.getCurrentZone()) : nullptr;
}

juce::Array<juce::Component*> FilterLfoEditorComponent::getActiveControls() const
{
    juce::Array<juce::Component*> active;

    // Morph entries are skipped because they point to a knob already listed under its value index;
    // each control therefore appears once.
    for (const auto& t : targets)
        if (t.kind != Target::Kind::none && t.kind != Target::Kind::morph)
            active.add (t.control);

    return active;
}

void FilterLfoEditorComponent::programOrZoneChanged (int programIndex, int zoneIndex, bool)
{
    auto* program = processor.getProgramRecord (programIndex);

    // An unknown program leaves the page as it was, values and enabling alike.
    if (program == nullptr)
        return;

    const Zone* zone = program->get_zone (zoneIndex);

    // Walks all indices rather than only the bound ones; showZoneParameter returns early for those
    // without a control.
    for (int i = 0; i < numZoneParameters; ++i)
        showZoneParameter (i, zone);

    // The values come from the zone passed in, but the enabling asks for the current zone, because
    // that is the one edits go to.
    const bool zoneOk = getCurrentZoneRecord() != nullptr;

    for (auto* control : getActiveControls())
        control->setEnabled (zoneOk);

    updateLfoAmountDefaults();
}

void FilterLfoEditorComponent::zoneParameterChanged (int, int, int zoneParameterIndex, float)
{
    // Only the index is queued, not the value: pollChanges reads the zone when it runs, so several
    // changes of one parameter all end up showing the latest value. No control may be touched
    // here, as the caller can be on any thread.
    changes.enqueue (zoneParameterIndex);
}

void FilterLfoEditorComponent::timerCallback()
{
    pollChanges();
}

void FilterLfoEditorComponent::pollChanges()
{
    bool handled = false;
    int index = 0;
    // Fetched once for the whole batch. It may be null; the queue is still emptied then and the
    // controls go to their neutral state.
    const Zone* zone = getCurrentZoneRecord();

    while (changes.tryDequeue (index))
    {
        handled = true;
        showZoneParameter (index, zone);

        // A new destination can turn the amount from one-sided to bipolar, which moves the resting
        // point of the amount knob.
        if (index == lfo1Destination || index == lfo2Destination)
            updateLfoAmountDefaults();
    }

    // Any change brings the interval back to 20 ms, so a moving parameter is followed closely.
    // Idle ticks lengthen it by 20 each: 40, 60, 80, then 100, where it stays.
    pollInterval = handled ? fastestPollInterval
                           : juce::jlimit (fastestPollInterval, slowestPollInterval, pollInterval + fastestPollInterval);
    // Starting a running timer again is how JUCE takes over the new interval.
    startTimer (pollInterval);
}

void FilterLfoEditorComponent::showZoneParameter (int index, const Zone* zone)
{
    // Guards the table access below, since indices from the queue are not checked when they are
    // queued.
    if (! juce::isPositiveAndBelow (index, numZoneParameters))
        return;

    using Kind = Target::Kind;
    const auto& t = targets[(size_t) index];

    if (t.kind == Kind::none)
        return;

    // Without a zone every control shows its neutral state.
    const float v = zone != nullptr ? Zorna::getZoneParameterValue (*zone, index)
                                    : (t.kind == Kind::morph ? 0.5f : 0.0f);
    const bool on = switchIsOn (v);

    switch (t.kind)
    {
        case Kind::value:  static_cast<ZoneParameterKnob*> (t.control)->setValue (v, false); break;
        // The stored range 0 to 1 becomes -1 to 1: 0.25 gives -0.5, and the neutral 0.5 gives
        // exactly 0.
        case Kind::morph:  static_cast<ZoneParameterKnob*> (t.control)->setMorphAmount (2.0 * v - 1.0, false); break;
        case Kind::slider: static_cast<ZoneParameterSlider*> (t.control)->setValue (v, false); break;
        case Kind::boost:  static_cast<SimpleTextButton*> (t.control)->setToggleState (on, juce::dontSendNotification); break;

        case Kind::sync:
        {
            auto* button = static_cast<SimpleTextButton*> (t.control);
            button->setToggleState (on, juce::dontSendNotification);

            // Without a zone the caption stays as it was.
            if (zone != nullptr)
                button->setButtonText (on ? "SYNC" : "FREE");

            break;
        }

        case Kind::choice:
        {
            // Entry i covers the interval from i / n to (i + 1) / n. In a list of four, 0.625
            // gives 2.5 and so entry 2. A value of 1.0 would give 4, one past the end, which the
            // limit brings back to 3.
            const int n = getNumChoices (t.list);
            showChoice (*t.control, t.list, juce::jlimit (0, n - 1, (int) (v * (float) n)));
            break;
        }

        case Kind::none:
        default:
            break;
    }
}

void FilterLfoEditorComponent::showChoice (juce::Component& control, ChoiceList list, int choice)
{
    // The two combo families share no setter: drawn ones take the index, text ones the caption for
    // it. A control of neither family is left alone.
    if (auto* drawable = dynamic_cast<DrawableComboboxComponent*> (&control))
        drawable->setSelectedIndex (choice);
    else if (auto* combo = dynamic_cast<SimpleComboboxComponent*> (&control))
        combo->setText (getShownText (list, choice));
}

void FilterLfoEditorComponent::updateLfoAmountDefaults()
{
    const Zone* zone = getCurrentZoneRecord();

    // Without a zone the knobs keep the defaults they had.
    if (zone == nullptr)
        return;

    const std::pair<ZoneParameterKnob*, int> amounts[] = { { lfo1.amount.get(), lfo1Destination },
                                                           { lfo2.amount.get(), lfo2Destination } };

    // A bipolar destination (pitch and above) rests in the middle.
    for (const auto& [knob, destination] : amounts)
    {
        // Decodes the destination the same way showZoneParameter does, so the default fits the
        // entry on display. In a list of eight, 0.3125 gives 2.5, entry 2, and the default becomes
        // 0.5; entries 0 and 1 give 0.
        const int n = getNumChoices (ChoiceList::destination);
        const int d = juce::jlimit (0, n - 1, (int) (Zorna::getZoneParameterValue (*zone, destination) * (float) n));
        knob->setDefaultValue (d >= 2 ? 0.5 : 0.0);
    }
}

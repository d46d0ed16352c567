/*
 * Builds the effects page from one table of rows and keeps it in step with the program. The
 * constructor turns each row into a control and stores the bound ones in controls at parameter
 * minus 25, and the later lookups use the same subtraction. Changes come in through
 * globalParameterChanged, wait in the queue until a timer tick drains it, and reach a single
 * control through showParameter, or a whole effect through refreshGroup when a switch moved.
 * Clicks go the other way: buttonClicked finds the row from the button, writes the parameter and
 * refreshes the group. programChanged skips the queue and sets every bound control at once.
 */
#include "editor/performance/effects/EffectsEditorComponent.h"
#include "editor/performance/SwitchValue.h"
#include "processor/Zorna.h"
#include "tarn/RelaxedAccess.h"
#include "widgets/bound/GlobalParameterBinding.h"
#include "widgets/bound/GlobalParameterKnob.h"
#include "widgets/bound/GlobalParameterSlider.h"
#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/buttons/VectorTextLabel.h"

namespace
{
    using Group = EffectsEditorComponent::Group;

    // The kind decides which class the constructor creates, and so which static_cast is valid in
    // programChanged, refreshGroup and showParameter. If a kind is given another widget class,
    // those casts have to change with it.
    enum class ControlKind
    {
        title,
        label,
        knob,
        slider,
        effectSwitch,   // turns its group on; caption from the parameter's text
        stateSwitch,    // sync and pre/post; caption from the parameter's text, enabled with its group
        fixedSwitch     // "CLIP" and "ROCK": the caption stays, the toggle shows the state
    };

    // For pairs of switches that touch: bitsSwitch starts at x 12 and is 42 wide, so it ends at
    // 54, where bitsPreSwitch begins.
    constexpr int joinedRight = juce::Button::ConnectedOnRight;
    constexpr int joinedLeft  = juce::Button::ConnectedOnLeft;

    // One control of the page. A row with a parameter must use a number from 25 to 59 that no
    // other row uses, because the number picks its place in controls and a second row would
    // replace the first one's control.
    struct Row
    {
        ControlKind kind;
        const char* id;
        // Null for knobs, whose names are separate label rows. For effect and state switches it is
        // only the first caption, which refreshGroup replaces with the parameter's text.
        const char* text;
        // The host parameter, or -1 for titles and labels, which are kept in captions instead.
        // Code that indexes controls must rule out -1 first.
        int parameter;
        // Passed on for knobs and sliders only; the other kinds leave it at 0.
        double defaultValue;
        int focus;
        juce::Rectangle<int> bounds;
        // Decides what refreshGroup updates and disables. Captions, the stereo rotation knob,
        // "CLIP" and "ROCK" have none, so no effect switch ever disables them.
        Group group = Group::none;
        // The parameter of a partner knob, or -1. The links are mutual: the delay times 32 and 33
        // name each other, and so do the feedbacks 34 and 35.
        int linked = -1;
        int edges = 0;
        // The program's own record of a switch, where 1 means on. It is followed without a null
        // test, so every switch row has to name one; knobs and sliders leave it null and are read
        // through their host parameter.
        int ProgramSettings::* field = nullptr;
        bool centreMark = false;
    };

    // In the order the controls are made: CHORUS, DELAY, GLOBAL, REVERB.
    const Row rows[] = {
        { ControlKind::title, "chorusTitle", "CHORUS", -1, 0, 0, { 15, 7, 100, 28 } },
        { ControlKind::effectSwitch, "chorusSwitch", "OFF", 25, 0, 500, { 350, 9, 54, 23 }, Group::chorus, -1, 0, &ProgramSettings::efx_chr },
        { ControlKind::label, "chorusDelayLabel", "Delay", -1, 0, 0, { 12, 139, 84, 23 } },
        { ControlKind::knob, "chorusDelayKnob", nullptr, 26, 0.0, 510, { 22, 75, 64, 64 }, Group::chorus },
        { ControlKind::slider, "chorusPhaseSlider", "Phase", 30, 0.5, 520, { 22, 172, 64, 30 }, Group::chorus },
        { ControlKind::label, "chorusFeedbackLabel", "Feedback", -1, 0, 0, { 114, 139, 84, 23 } },
        { ControlKind::knob, "chorusFeedbackKnob", nullptr, 27, 0.5, 530, { 124, 75, 64, 64 }, Group::chorus, -1, 0, nullptr, true },
        { ControlKind::label, "chorusRateLabel", "Rate", -1, 0, 0, { 216, 139, 84, 23 } },
        { ControlKind::knob, "chorusRateKnob", nullptr, 28, 0.0, 540, { 226, 75, 64, 64 }, Group::chorus },
        { ControlKind::label, "chorusDepthLabel", "Depth", -1, 0, 0, { 318, 139, 84, 23 } },
        { ControlKind::knob, "chorusDepthKnob", nullptr, 29, 0.0, 550, { 328, 75, 64, 64 }, Group::chorus },

        { ControlKind::title, "delayTitle", "DELAY", -1, 0, 0, { 430, 7, 100, 28 } },
        { ControlKind::effectSwitch, "delaySwitch", "OFF", 31, 0, 600, { 765, 9, 54, 23 }, Group::delay, -1, 0, &ProgramSettings::efx_del },
        { ControlKind::label, "delayTimeLLabel", "Time L", -1, 0, 0, { 427, 139, 84, 23 } },
        { ControlKind::knob, "delayTimeLKnob", nullptr, 32, 0.5, 610, { 437, 75, 64, 64 }, Group::delay, 33 },
        { ControlKind::stateSwitch, "delaySyncLSwitch", "FREE", 38, 0, 620, { 442, 172, 54, 23 }, Group::delay, -1, 0, &ProgramSettings::efx_del_syn_l },
        { ControlKind::label, "delayTimeRLabel", "Time R", -1, 0, 0, { 529, 139, 84, 23 } },
        { ControlKind::knob, "delayTimeRKnob", nullptr, 33, 0.5, 630, { 539, 75, 64, 64 }, Group::delay, 32 },
        { ControlKind::stateSwitch, "delaySyncRSwitch", "FREE", 39, 0, 640, { 544, 172, 54, 23 }, Group::delay, -1, 0, &ProgramSettings::efx_del_syn_r },
        { ControlKind::label, "delayFeedbackLLabel", "Feed. L", -1, 0, 0, { 631, 139, 84, 23 } },
        { ControlKind::knob, "delayFeedbackLKnob", nullptr, 34, 0.5, 650, { 641, 75, 64, 64 }, Group::delay, 35 },
        { ControlKind::label, "delayFeedbackRLabel", "Feed. R", -1, 0, 0, { 733, 139, 84, 23 } },
        { ControlKind::knob, "delayFeedbackRKnob", nullptr, 35, 0.5, 660, { 743, 75, 64, 64 }, Group::delay, 34 },
        { ControlKind::slider, "delayFrequencySlider", "Freq.", 36, 1.0, 670, { 641, 172, 64, 30 }, Group::delay },
        { ControlKind::slider, "delayResonanceSlider", "Reso.", 37, 0.0, 680, { 743, 172, 64, 30 }, Group::delay },

        { ControlKind::title, "globalTitle", "GLOBAL", -1, 0, 0, { 15, 226, 100, 28 } },
        { ControlKind::label, "bitsLabel", "Bits Red.", -1, 0, 0, { 2, 354, 104, 23 } },
        { ControlKind::knob, "bitsKnob", nullptr, 56, 1.0, 700, { 22, 290, 64, 64 }, Group::bitsReducer },
        { ControlKind::effectSwitch, "bitsSwitch", "OFF", 54, 0, 710, { 12, 387, 42, 23 }, Group::bitsReducer, -1, joinedRight, &ProgramSettings::efx_bitsreducer },
        { ControlKind::stateSwitch, "bitsPreSwitch", "PRE", 55, 0, 720, { 54, 387, 42, 23 }, Group::bitsReducer, -1, joinedLeft, &ProgramSettings::efx_bitsreducer_pre },
        { ControlKind::label, "daftLabel", "Daft Freq.", -1, 0, 0, { 104, 354, 104, 23 } },
        { ControlKind::knob, "daftKnob", nullptr, 50, 0.0, 730, { 124, 290, 64, 64 }, Group::daft },
        { ControlKind::effectSwitch, "daftSwitch", "OFF", 48, 0, 740, { 114, 387, 42, 23 }, Group::daft, -1, joinedRight, &ProgramSettings::efx_dft },
        { ControlKind::stateSwitch, "daftPreSwitch", "PRE", 49, 0, 750, { 156, 387, 42, 23 }, Group::daft, -1, joinedLeft, &ProgramSettings::efx_dft_pre },
        { ControlKind::label, "saturationLabel", "Soft Sat.", -1, 0, 0, { 206, 354, 104, 23 } },
        { ControlKind::knob, "saturationKnob", nullptr, 53, 0.0, 760, { 226, 290, 64, 64 }, Group::saturation },
        { ControlKind::effectSwitch, "saturationSwitch", "OFF", 51, 0, 770, { 216, 387, 42, 23 }, Group::saturation, -1, joinedRight, &ProgramSettings::efx_softsat },
        { ControlKind::stateSwitch, "saturationPreSwitch", "PRE", 52, 0, 780, { 258, 387, 42, 23 }, Group::saturation, -1, joinedLeft, &ProgramSettings::efx_softsat_pre },
        { ControlKind::label, "rotationLabel", "Stereo Rot.", -1, 0, 0, { 308, 354, 104, 23 } },
        { ControlKind::knob, "rotationKnob", nullptr, 57, 0.5, 790, { 328, 290, 64, 64 } },
        { ControlKind::fixedSwitch, "clipSwitch", "CLIP", 59, 0, 800, { 318, 387, 42, 23 }, Group::none, -1, joinedRight, &ProgramSettings::efx_softclip },
        { ControlKind::fixedSwitch, "rockSwitch", "ROCK", 58, 0, 810, { 360, 387, 42, 23 }, Group::none, -1, joinedLeft, &ProgramSettings::efx_rck },

        { ControlKind::title, "reverbTitle", "REVERB", -1, 0, 0, { 430, 226, 100, 28 } },
        { ControlKind::effectSwitch, "reverbSwitch", "OFF", 40, 0, 900, { 765, 228, 54, 23 }, Group::reverb, -1, 0, &ProgramSettings::efx_rev },
        { ControlKind::label, "roomSizeLabel", "Room S.", -1, 0, 0, { 427, 354, 84, 23 } },
        { ControlKind::knob, "roomSizeKnob", nullptr, 46, 0.0, 910, { 437, 290, 64, 64 }, Group::reverb },
        { ControlKind::slider, "predelaySlider", "Predelay", 45, 0.5, 920, { 437, 387, 64, 30 }, Group::reverb },
        { ControlKind::label, "decayLabel", "Decay", -1, 0, 0, { 529, 354, 84, 23 } },
        { ControlKind::knob, "decayKnob", nullptr, 44, 0.0, 930, { 539, 290, 64, 64 }, Group::reverb },
        { ControlKind::slider, "earlyReflectionsSlider", "Early R.", 47, 0.5, 940, { 539, 387, 64, 30 }, Group::reverb },
        { ControlKind::label, "densityLabel", "Density", -1, 0, 0, { 631, 354, 84, 23 } },
        { ControlKind::knob, "densityKnob", nullptr, 42, 0.0, 950, { 641, 290, 64, 64 }, Group::reverb },
        { ControlKind::label, "dampingLabel", "Damping", -1, 0, 0, { 733, 354, 84, 23 } },
        { ControlKind::knob, "dampingKnob", nullptr, 41, 0.0, 960, { 743, 290, 64, 64 }, Group::reverb },
        { ControlKind::slider, "bandwidthSlider", "Bw Freq.", 43, 0.5, 970, { 743, 387, 64, 30 }, Group::reverb },
    };

    // Finds the first row bound to a parameter by a linear search. It is meant for bound
    // parameters only: -1 would match the first caption, "chorusTitle". showParameter checks the
    // range before it asks.
    const Row* rowOf (int parameter)
    {
        for (const auto& row : rows)
            if (row.parameter == parameter)
                return &row;

        return nullptr;
    }

    // The kinds the constructor makes as SimpleTextButton and listens to, which are the ones
    // buttonClicked has to consider.
    bool isSwitch (ControlKind kind) noexcept
    {
        return kind == ControlKind::effectSwitch || kind == ControlKind::stateSwitch || kind == ControlKind::fixedSwitch;
    }
}

//==============================================================================
EffectsEditorComponent::EffectsEditorComponent (ZornaEditor& owner, FloatingBubblesProvider& bubbleProvider)
    : FileDropForwarder (owner),
      editor (owner),
      processor (owner.getProcessor()),
      bubbles (bubbleProvider),
      changes ((size_t) juce::jmax (1, owner.getProcessor().getNumParameters()))
{
    setComponentID ("effectsPage");
    setOpaque (false);
    setWantsKeyboardFocus (true);

    for (const auto& row : rows)
    {
        // A bound control goes to its fixed place, for example parameter 31 to index 6, and a
        // caption gets a new element at the end of the vector. The next emplace_back may move the
        // vector's elements, so this reference is good for the current row only.
        auto& slot = row.parameter >= 0 ? controls[(size_t) (row.parameter - firstParameter)] : captions.emplace_back();

        switch (row.kind)
        {
            case ControlKind::title:
            {
                // The layout fills a pointer of the concrete type, which is then moved into the
                // slot as a plain Component. The move changes the owner but not the object, so
                // references such as k, s and b below stay valid.
                std::unique_ptr<VectorTextTitle> title;
                layout.place (*this, title, row.id, row.bounds, 0, editor, row.text, juce::Justification::centred)
                      .setJustification (juce::Justification::centredLeft);
                slot = std::move (title);
                break;
            }

            case ControlKind::label:
            {
                std::unique_ptr<VectorTextLabel> label;
                layout.place (*this, label, row.id, row.bounds, 0, editor, row.text, juce::Justification::centred);
                slot = std::move (label);
                break;
            }

            case ControlKind::knob:
            {
                std::unique_ptr<GlobalParameterKnob> knob;
                auto& k = layout.place (*this, knob, row.id, row.bounds, row.focus, editor);
                k.setParameterIndex (row.parameter);
                k.setBubblesProvider (&bubbles);
                k.disableMorph();
                k.setDefaultValue (row.defaultValue);
                // Rows without a partner pass -1 here.
                k.setLinkedParameterIndex (row.linked);

                if (row.centreMark)
                    k.showCentreMark();

                slot = std::move (knob);
                break;
            }

            case ControlKind::slider:
            {
                std::unique_ptr<GlobalParameterSlider> slider;
                auto& s = layout.place (*this, slider, row.id, row.bounds, row.focus, editor, row.text);
                s.setParameterIndex (row.parameter);
                s.setBubblesProvider (&bubbles);
                s.setDefaultValue (row.defaultValue);
                slot = std::move (slider);
                break;
            }

            case ControlKind::effectSwitch:
            case ControlKind::stateSwitch:
            case ControlKind::fixedSwitch:
            {
                std::unique_ptr<SimpleTextButton> button;
                auto& b = layout.place (*this, button, row.id, row.bounds, row.focus, editor, row.text);
                // JUCE flips the toggle before it calls the listeners, and buttonClicked relies on
                // that when it reads the new state from the button.
                b.setClickingTogglesState (true);
                b.setConnectedEdges (row.edges);
                b.addListener (this);
                slot = std::move (button);
                break;
            }
        }
    }

    // Started only once the controls exist, since a tick reads them. The first interval is 20 ms;
    // after that pollChanges picks each new one.
    startTimer (pollInterval);
}

EffectsEditorComponent::~EffectsEditorComponent()
{
    // Stops the ticks before the members go, because a tick uses both the queue and the controls.
    stopTimer();
}

//==============================================================================
void EffectsEditorComponent::paint (juce::Graphics& g)
{
    // A fully transparent fill draws nothing, so whatever lies behind this non-opaque page stays
    // visible.
    g.fillAll (juce::Colours::transparentBlack);
}

void EffectsEditorComponent::resized()
{
    layout.applyTo (editor);
}

bool EffectsEditorComponent::keyStateChanged (bool isKeyDown)
{
    // The performance page's keyboard player keeps playing while this page has the focus.
    auto* parent = getParentComponent();
    return parent != nullptr && parent->keyStateChanged (isKeyDown);
}

//==============================================================================
void EffectsEditorComponent::programChanged (int programIndex)
{
    auto* program = processor.getProgramRecord (programIndex);

    if (program == nullptr)
        return;

    // Sets knobs, sliders and the two fixed switches directly. Effect and state switches are left
    // to refreshGroup below, because their toggle, caption and enabling belong together.
    for (const auto& row : rows)
    {
        // Null for captions, which is harmless because their kinds match none of the branches
        // below.
        auto* control = row.parameter >= 0 ? controls[(size_t) (row.parameter - firstParameter)].get() : nullptr;

        if (row.kind == ControlKind::knob)
            static_cast<GlobalParameterKnob*> (control)->setValue (processor.getParameterForHost (row.parameter), false);
        else if (row.kind == ControlKind::slider)
            static_cast<GlobalParameterSlider*> (control)->setValue (processor.getParameterForHost (row.parameter), false);
        else if (row.kind == ControlKind::fixedSwitch)
            static_cast<SimpleTextButton*> (control)->setToggleState (tarn::loadRelaxed (program->*(row.field)) == 1, juce::dontSendNotification);
    }

    for (auto group : { Group::chorus, Group::delay, Group::reverb, Group::daft, Group::saturation, Group::bitsReducer })
        refreshGroup (group);
}

void EffectsEditorComponent::refreshChorus()      { refreshGroup (Group::chorus); }
void EffectsEditorComponent::refreshDelay()       { refreshGroup (Group::delay); }
void EffectsEditorComponent::refreshReverb()      { refreshGroup (Group::reverb); }
void EffectsEditorComponent::refreshDaft()        { refreshGroup (Group::daft); }
void EffectsEditorComponent::refreshSaturation()  { refreshGroup (Group::saturation); }
void EffectsEditorComponent::refreshBitsReducer() { refreshGroup (Group::bitsReducer); }

// Shows one effect as the current program has it: toggles and captions of its switches, then which
// of its controls are enabled. It does nothing for Group::none, so callers may pass the group of
// any row without checking.
void EffectsEditorComponent::refreshGroup (Group group)
{
    auto* program = processor.getCurrentProgramRecord();

    if (program == nullptr || group == Group::none)
        return;

    // The state is found in a pass of its own because a group's switch need not be its first row:
    // bitsKnob comes before bitsSwitch, and a single pass would still see false at the knob and
    // disable it while the effect is on.
    bool on = false;

    for (const auto& row : rows)
        if (row.group == group && row.kind == ControlKind::effectSwitch)
            on = tarn::loadRelaxed (program->*(row.field)) == 1;   // automation writes it in place

    for (const auto& row : rows)
    {
        if (row.group != group)
            continue;

        // Only rows with a parameter carry a group, so the index cannot go below zero here. A
        // caption given a group would break that.
        auto* control = controls[(size_t) (row.parameter - firstParameter)].get();

        if (row.kind == ControlKind::effectSwitch || row.kind == ControlKind::stateSwitch)
        {
            auto* button = static_cast<SimpleTextButton*> (control);
            button->setToggleState (tarn::loadRelaxed (program->*(row.field)) == 1, juce::dontSendNotification);
            button->setButtonText (processor.getParameterText (row.parameter).toUpperCase());
        }

        // The effect's own switch stays enabled, otherwise an effect that is off could not be
        // turned on again from the page. Sync and pre/post switches are disabled along with the
        // knobs and sliders.
        if (row.kind != ControlKind::effectSwitch)
            control->setEnabled (on);
    }
}

bool EffectsEditorComponent::globalParameterChanged (int parameterIndex)
{
    // Only the index is queued, not the value, and no control is touched on the calling thread.
    // The value is read when the index is taken out, so a parameter queued several times shows its
    // latest value each time.
    return changes.enqueue (parameterIndex);
}

void EffectsEditorComponent::timerCallback()
{
    pollChanges();
}

// Empties the queue, shows each change and chooses the wait until the next tick.
void EffectsEditorComponent::pollChanges()
{
    bool handled = false;
    int index = 0;

    while (changes.tryDequeue (index))
    {
        handled = true;
        showParameter (index);
    }

    // Any change sets the wait back to 20 ms. Idle ticks lengthen it to 40, 60, 80 and then 100,
    // where the limit holds it.
    pollInterval = handled ? fastestPollInterval
                           : juce::jlimit (fastestPollInterval, slowestPollInterval, pollInterval + fastestPollInterval);
    // Restarting the timer is what puts the new interval into effect.
    startTimer (pollInterval);
}

void EffectsEditorComponent::showParameter (int index)
{
    // The queue receives indexes for the whole host parameter list, so those of other pages are
    // dropped here. Without this test the subtraction below would reach outside controls.
    if (index < firstParameter || index > lastParameter)
        return;

    const auto* row = rowOf (index);
    auto* control = controls[(size_t) (index - firstParameter)].get();

    if (row == nullptr || control == nullptr)
        return;

    const float v = processor.getParameterForHost (index);

    switch (row->kind)
    {
        case ControlKind::knob:         static_cast<GlobalParameterKnob*> (control)->setValue (v, false); break;
        case ControlKind::slider:       static_cast<GlobalParameterSlider*> (control)->setValue (v, false); break;
        // Either kind of switch refreshes its whole group, because an effect switch also changes
        // which neighbours are enabled and both kinds take their caption from the parameter's
        // text.
        case ControlKind::effectSwitch:
        case ControlKind::stateSwitch:  refreshGroup (row->group); break;
        // Works from the host value: 0.75 doubled is 1.5, cut to 1, so on; 0.25 gives 0.5, cut to
        // 0, so off.
        case ControlKind::fixedSwitch:  static_cast<SimpleTextButton*> (control)->setToggleState (switchIsOn (v), juce::dontSendNotification); break;
        case ControlKind::title:
        case ControlKind::label:
        default: break;
    }
}

//==============================================================================
void EffectsEditorComponent::buttonClicked (juce::Button* button)
{
    // The button is recognised by its address among the bound controls.
    for (const auto& row : rows)
    {
        // The kind must be tested first: for a caption the index would be -1 - 25, which as a
        // size_t is far outside the array, and the short-circuit keeps it from being used.
        if (! isSwitch (row.kind) || controls[(size_t) (row.parameter - firstParameter)].get() != button)
            continue;

        // The click has already flipped the toggle.
        GlobalParameterBinding::setWithGesture (processor, row.parameter, button->getToggleState() ? 0.75f : 0.25f);
        // Brings the caption and the enabled state of the group into line with the new setting.
        // For "CLIP" and "ROCK" the group is none and nothing more happens, as the click has
        // already set their toggle.
        refreshGroup (row.group);
        return;
    }
}

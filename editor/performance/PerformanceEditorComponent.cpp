/*
 * Builds the sampler's main page and keeps its controls in step with the processor. The create
 * methods make the controls through place, which records their design rectangles for resized,
 * while bindZone notes which control shows which zone parameter. Change callbacks may come on any
 * thread, so they queue indexes or raise a refresh flag, and pollChanges, run by the timer, reads
 * the current values and updates the controls on the message thread. In the other direction
 * clicks, wheels and menu choices are written to the processor, for the current zone or, with the
 * right button, for all zones. The controls and both sub-pages must exist before the page
 * registers as a view, and it must unregister before they are deleted.
 */
#include "editor/performance/PerformanceEditorComponent.h"
#include "editor/performance/SwitchValue.h"
#include "editor/ZornaEditor.h"
#include "editor/macro/MacroEditorComponent.h"
#include "editor/performance/effects/EffectsEditorComponent.h"
#include "editor/performance/filterlfo/FilterLfoEditorComponent.h"
#include "editor/menus/ShowMenu.h"
#include "widgets/bound/GlobalParameterBinding.h"
#include "widgets/bound/GlobalParameterKnob.h"
#include "widgets/bound/ZoneParameterKnob.h"
#include "widgets/bound/ZoneParameterSlider.h"
#include "widgets/bound/ZoneParameterSlopeEditor.h"
#include "editor/performance/RightClick.h"
#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/buttons/TransparentButton.h"
#include "widgets/components/MorphShownSwitch.h"
#include "widgets/components/ResizableAngleComponent.h"
#include "widgets/buttons/VectorMainMenuButton.h"
#include "widgets/buttons/VectorTextLabel.h"
#include "widgets/lookandfeel/ThemeColours.h"
#include "tarn/RelaxedAccess.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"
#include "widgets/resources/SharedUIResources.h"

namespace
{
    // The position of a name is the choice it stands for: choiceOf turns a stored value into an
    // index into these tables, and menu ids are that index plus one. Reordering entries would
    // change what stored values mean on screen.
    const char* const playModeNames[]    = { "Mono", "Legato", "Poly" };
    const char* const outputNames[]      = { "Main", "Out A", "Out B", "Out C", "Out D" };
    const char* const destinationNames[] = { "None", "Amp", "Pitch", "F1 FQ", "F1 RS", "F1 DR", "F2 FQ", "F2 RS",
                                             "F2 DR", "L1 RT", "L2 RT", "LoopS", "LoopE", "Pan" };
    // Runs parallel to destinationNames, entry by entry: the menu lists these long names and the
    // combo box then shows the short name at the same index.
    const char* const destinationLongNames[] = { "None", "Amp", "Pitch", "Filter 1 Frequency", "Filter 1 Resonance",
                                                 "Filter 1 Drive", "Filter 2 Frequency", "Filter 2 Resonance",
                                                 "Filter 2 Drive", "Lfo 1 Rate", "Lfo 2 Rate", "Loop Start", "Loop End", "Pan" };
    // Must equal the lengths of the tables above, since they bound each lookup and set the width
    // of a choice's interval. writeZoneChoice also has its step sizes written out for 5 and 14.
    constexpr int playModeCount = 3, outputCount = 5, destinationCount = 14;

    // Host parameters the page shows.
    constexpr int gainParameter = 0, pitchWheelParameter = 2, modWheelParameter = 3, polyphonyParameter = 4,
                  firstMacroParameter = 8, playModeParameter = 24;
    // Upper end of the polyphony scale. A count of n voices is written as (n - 1) / 63, so 1 voice
    // is 0.0, 16 voices are about 0.238 and 64 voices are 1.0.
    constexpr int maxVoices = 64;

    // Zone parameters the page's own code reads or writes.
    constexpr int pitchRangeIndex = 4, masterVelocityIndex = 6, glideModeIndex = 7, glideIndex = 8,
                  unisonEnableIndex = 10, unisonDetuneIndex = 11, outputIndex = 13, ampVelocityIndex = 5,
                  chorusLevelIndex = 128, delayLevelIndex = 130, reverbLevelIndex = 132,
                  chorusEnableIndex = 134, delayEnableIndex = 135, reverbEnableIndex = 136,
                  ampEnvelopeIndex = 48, modEnvelopeIndex = 76;

    // About 0.263. It is both the default of the unison knob and what that knob shows without a
    // zone, so the two uses have to stay the same.
    constexpr double unisonDefault = 50.0 / 190.0;

    /** A stored choice value back to its entry: the integer part of value x n, at most n - 1. */
    int choiceOf (float value, int n) noexcept
    {
        // The cast drops the fraction, and the limit catches a value of exactly 1.0. With n = 14,
        // 0.18 gives 2.52 and so entry 2, while 1.0 gives 14 and is held at 13.
        return juce::jlimit (0, n - 1, (int) (value * (float) n));
    }

    juce::String indexPrefix (int index)
    {
        // Indexes count from 0 but are shown from 1, with three digits: index 0 becomes "001 " and
        // index 41 becomes "042 ".
        return juce::String::formatted ("%03d ", index + 1);
    }
}

//==============================================================================
juce::Array<juce::Component*> PerformanceEditorComponent::EnvelopePanel::getControls() const
{
    // The controls that are shown, hidden, enabled and disabled together by updateLowerSection.
    // The title is left out because it stays visible in every section as the way to switch to its
    // envelope.
    juce::Array<juce::Component*> controls { attack.get(), attackShape.get(), decay.get(), decayShape.get(),
                                             sustain.get(), release.get(), releaseShape.get(), amount.get(),
                                             velocity.get(), destination1Amount.get(), destination1.get(),
                                             destination2Amount.get(), destination2.get() };
    // The mod envelope is made without a velocity slider, so its entry is null here. Callers use
    // the pointers without a check.
    controls.removeAllInstancesOf (nullptr);
    return controls;
}

//==============================================================================
PerformanceEditorComponent::PerformanceEditorComponent (ZornaEditor& owner)
    : FloatingBubblesProvider (owner, *this, juce::BubbleComponent::above),
      editor (owner),
      processor (owner.getProcessor()),
      globalParameterChanges ((size_t) juce::jmax (1, owner.getProcessor().getNumParameters())),
      zoneParameterChanges ((size_t) numZoneParameters)
{
    setComponentID ("performancePage");
    setLookAndFeel (processor.getLookAndFeel());
    setOpaque (true);
    // Painting goes into a cached image, so a change of state that paint reads, such as the lower
    // section or the right panel, needs a repaint() to become visible.
    setBufferedToImage (true);
    // The page takes the key presses itself and hands them to the hidden keyboard, which is how
    // letter keys play notes.
    setWantsKeyboardFocus (true);

    // The methods called after these use the controls without null checks, so the whole set is
    // made first: updateRightPanel needs both sub-pages, and updateLowerSection needs the
    // envelopes, the macros and their labels.
    createHeader();
    createMasterSection();
    createEffectsSection();
    createMacroPanel();
    createEnvelopePanel (ampEnvelope, "AMP ENVELOPE", "amp", ampEnvelopeIndex, true);
    createEnvelopePanel (modEnvelope, "MOD ENVELOPE", "mod", modEnvelopeIndex, false);
    createKeyboard();
    createLowerPages();

    updateRightPanel();
    // False because no click led here: a page being built must not take the keyboard focus.
    updateLowerSection (false);
    lookAndFeelChanged();

    // Registered last: from here on callbacks may arrive on any thread.
    processor.addView (this);
    startTimer (pollInterval);
}

// Takes the page down in the reverse of its start: no more polling, no macro editor, no callbacks,
// and only then the end of the controls.
PerformanceEditorComponent::~PerformanceEditorComponent()
{
    stopTimer();
    // Also enables the window's resize corner again, which openMacroEditor had disabled and which
    // belongs to the editor, not to the page.
    closeMacroEditor();
    // Waits for a callback under way on another thread, so none reaches the
    // controls or sub-pages deleted below.
    processor.removeView (this);

    // Notes held by letter keys end with the page.
    keyboard->focusLost (focusChangedDirectly);
    // JUCE expects a component to let go of its look-and-feel before either is deleted. This one
    // belongs to the processor and was only borrowed.
    setLookAndFeel (nullptr);
}

//==============================================================================
template <class ComponentType, class... Args>
ComponentType& PerformanceEditorComponent::place (std::unique_ptr<ComponentType>& member, const char* id,
                                                  juce::Rectangle<int> design, int focusOrder, Args&&... args)
{
    // The member owns the control, and the remaining arguments go to its constructor unchanged.
    // The reference returned lets callers chain addListener or go on setting the control up.
    member = std::make_unique<ComponentType> (std::forward<Args> (args)...);
    // The id is copied into a juce::String here, so callers may pass toRawUTF8() of a temporary
    // that dies at the end of their statement.
    member->setComponentID (id);

    // 0 means no explicit place in the tab order, as used for labels and titles. The orders in use
    // are mostly 10 apart, which leaves room for additions.
    if (focusOrder > 0)
        member->setExplicitFocusOrder (focusOrder);

    addAndMakeVisible (*member);
    // A plain pointer that resized follows for as long as the page lives. A member made by place
    // must therefore not be reset or made again later, or the list would keep a pointer to the
    // deleted control.
    layout.emplace_back (member.get(), design);
    return *member;
}

// Records the one control that shows a zone parameter, and a second call for the same index
// replaces the first. The kind must fit the control's real type because showZoneParameter casts by
// kind without checking. The index is not checked either and must lie below numZoneParameters.
void PerformanceEditorComponent::bindZone (int index, ZoneTarget::Kind kind, juce::Component* control)
{
    zoneTargets[(size_t) index] = { kind, control };
}

void PerformanceEditorComponent::createHeader()
{
    // Makes the main menu button, both selectors and the two edit buttons. The page listens to all
    // of them, so their clicks arrive in buttonClicked or in the selector callbacks.
    place (mainMenuButton, "mainMenuButton", { 20, 12, 29, 29 }, 0, editor).addListener (this);
    place (programSelector, "programSelector", { 21, 83, 399, 30 }, 10, editor, SelectorComponent::defaultMaxCharacters).addListener (this);
    place (zoneSelector, "zoneSelector", { 21, 149, 399, 30 }, 20, editor, SelectorComponent::defaultMaxCharacters).addListener (this);
    place (globalEditButton, "globalEditButton", { 432, 84, 50, 28 }, 30, editor, "ALL").addListener (this);
    place (sampleEditorButton, "sampleEditorButton", { 432, 150, 50, 28 }, 35, editor, "EDIT").addListener (this);
}

void PerformanceEditorComponent::createMasterSection()
{
    using Kind = ZoneTarget::Kind;
    const auto centred = juce::Justification::centred;

    place (masterTitle, "masterTitle", { 10, 227, 176, 28 }, 0, editor, "MASTER", juce::Justification::centredLeft);

    // Gain is a host parameter, not one of a zone, so it gets no bindZone: showHostParameter and
    // the full refresh set it instead.
    auto& gain = place (gainKnob, "gainKnob", { 17, 269, 64, 64 }, 40, editor);
    gain.setParameterIndex (gainParameter);
    gain.setBubblesProvider (this);
    gain.disableMorph();
    gain.setDefaultValue (1.0);
    place (gainLabel, "gainLabel", { 7, 333, 84, 23 }, 0, editor, "Gain", centred);

    place (morphButton, "morphButton", { 22, 361, 54, 23 }, 50, editor, "MORPH").addListener (this);

    auto& velocity = place (velocitySlider, "velocitySlider", { 17, 394, 64, 30 }, 60, editor, "Velocity");
    velocity.setParameterIndex (masterVelocityIndex);
    velocity.setBubblesProvider (this);
    velocity.setDefaultValue (0.0);
    // Sliders have a kind of their own because they are cast to VectorSlider, not to
    // MorphValueControl as the knobs are.
    bindZone (masterVelocityIndex, Kind::slider, &velocity);

    // The wheels show live input rather than zone values. 0.5 is the pitch wheel at rest: a bend
    // of 0 is shown as (0 + 8192) / 16384.
    auto& pitch = place (pitchWheel, "pitchWheel", { 100, 283, 20, 136 }, 70, editor);
    pitch.setDefaultValue (0.5);
    pitch.setValue (0.5, false);
    pitch.setSpringBack();
    pitch.addListener (this);

    auto& mod = place (modWheel, "modWheel", { 135, 283, 20, 136 }, 80, editor);
    mod.setDefaultValue (0.0);
    mod.setValue (0.0, false);
    mod.addListener (this);

    place (playModeCombo, "playModeCombo", { 173, 283, 104, 30 }, 90, editor, 6).addListener (this);
    place (playModeLabel, "playModeLabel", { 173, 313, 104, 23 }, 0, editor, "Play Mode", centred);
    place (polyphonyCombo, "polyphonyCombo", { 173, 366, 70, 30 }, 100, editor, 3).addListener (this);
    place (voiceCountLabel, "voiceCountLabel", { 246, 366, 32, 30 }, 0, editor, juce::String(), centred);
    place (polyphonyLabel, "polyphonyLabel", { 173, 396, 104, 23 }, 0, editor, "Polyphony", centred);

    auto& range = place (pitchRangeKnob, "pitchRangeKnob", { 309, 269, 64, 64 }, 110, editor);
    range.setParameterIndex (pitchRangeIndex);
    range.setBubblesProvider (this);
    // The index after this one, 5, is the amp velocity and not a morph amount, so this knob has no
    // morph and binds only its own index.
    range.disableMorph();
    // The same 1/12 is what showZoneParameter uses when there is no zone; change both together.
    range.setDefaultValue (1.0 / 12.0);
    bindZone (pitchRangeIndex, Kind::value, &range);
    place (pitchRangeLabel, "pitchRangeLabel", { 289, 333, 104, 23 }, 0, editor, "Pitch Range", centred);

    place (outputCombo, "outputCombo", { 289, 366, 104, 30 }, 115, editor, 5).addListener (this);
    bindZone (outputIndex, Kind::output, outputCombo.get());
    place (outputLabel, "outputLabel", { 289, 396, 104, 23 }, 0, editor, "Output", centred);

    auto& glide = place (glideKnob, "glideKnob", { 410, 269, 64, 64 }, 120, editor);
    glide.setParameterIndex (glideIndex);
    glide.setBubblesProvider (this);
    bindZone (glideIndex, Kind::value, &glide);
    // A control with a morph owns two neighbouring parameters, its value at the index and its
    // morph amount at the next. Here that is 8 and 9, both bound to the same knob, so a change of
    // either one reaches it.
    bindZone (glideIndex + 1, Kind::morph, &glide);
    place (glideLabel, "glideLabel", { 400, 333, 84, 23 }, 0, editor, "Glide", centred);
    place (glideModeButton, "glideModeButton", { 415, 366, 54, 23 }, 130, editor, "FREE").addListener (this);
    // Stored like the other switches but of a separate kind, since its button reads AUTO or FREE
    // instead of ON or OFF.
    bindZone (glideModeIndex, Kind::glideToggle, glideModeButton.get());
}

// The four effects differ only in members, ids, positions and indexes, so a table describes them
// and one loop makes them.
void PerformanceEditorComponent::createEffectsSection()
{
    using Kind = ZoneTarget::Kind;
    const auto centred = juce::Justification::centred;

    place (effectsTitle, "effectsTitle", { 10, 446, 176, 28 }, 0, editor, "EFFECTS", juce::Justification::centredLeft);
    place (effectsPageButton, "effectsPageButton", { 438, 448, 54, 23 }, 140, editor, "EDIT").addListener (this);

    struct Column
    {
        // References to the page's own members, so that place fills the real unique_ptr through
        // the table.
        std::unique_ptr<ZoneParameterKnob>& knob;
        std::unique_ptr<VectorTextLabel>& label;
        std::unique_ptr<SimpleTextButton>& button;
        const char *knobId, *labelId, *buttonId, *name;
        int knobIndex, switchIndex, focus, knobX, labelX, buttonX;
        bool withMorph;
    };

    // The numbers in each row are knob index, switch index, focus order and the x positions of
    // knob, label and button. Chorus, delay and reverb each take a level and the morph next to it:
    // 128 and 129, 130 and 131, 132 and 133.
    const Column columns[] = {
        { chorusKnob, chorusLabel, chorusButton, "chorusKnob", "chorusLabel", "chorusButton", "Chorus",
          chorusLevelIndex, chorusEnableIndex, 150, 60, 50, 65, true },
        { delayKnob, delayLabel, delayButton, "delayKnob", "delayLabel", "delayButton", "Delay",
          delayLevelIndex, delayEnableIndex, 170, 164, 154, 171, true },
        { reverbKnob, reverbLabel, reverbButton, "reverbKnob", "reverbLabel", "reverbButton", "Reverb",
          reverbLevelIndex, reverbEnableIndex, 190, 268, 258, 273, true },
        { unisonKnob, unisonLabel, unisonButton, "unisonKnob", "unisonLabel", "unisonButton", "Unison",
          unisonDetuneIndex, unisonEnableIndex, 210, 372, 362, 377, false },
    };

    for (const auto& c : columns)
    {
        place (c.label, c.labelId, { c.labelX, 574, 84, 23 }, 0, editor, c.name, centred);

        auto& knob = place (c.knob, c.knobId, { c.knobX, 510, 64, 64 }, c.focus, editor);
        knob.setParameterIndex (c.knobIndex);
        knob.setBubblesProvider (this);
        bindZone (c.knobIndex, Kind::value, &knob);

        if (c.withMorph)
        {
            bindZone (c.knobIndex + 1, Kind::morph, &knob);
        }
        else
        {
            // Without a morph, the index after the detune is left unbound, and the knob gets the
            // default that it also shows without a zone.
            knob.disableMorph();
            knob.setDefaultValue (unisonDefault);
        }

        // The switch follows its knob in the tab order: 150 and 160 for chorus, up to 210 and 220
        // for unison. The text "OFF" only lasts until the first refresh sets it from the zone.
        place (c.button, c.buttonId, { c.buttonX, 607, 54, 23 }, c.focus + 10, editor, "OFF").addListener (this);
        bindZone (c.switchIndex, Kind::toggle, c.button.get());
    }
}

// Makes the macro section, and also the seven column labels and the two arrows that the envelope
// sections share with it.
void PerformanceEditorComponent::createMacroPanel()
{
    place (macroTitle, "macroTitle", { 795, 7, 100, 28 }, 0, editor, "MACRO", juce::Justification::centredLeft);
    // The section titles are labels that double as buttons: enabled and listened to, a click on
    // one opens its section in buttonClicked.
    macroTitle->setEnabled (true);
    macroTitle->addListener (this);

    for (int k = 0; k < 8; ++k)
    {
        // Columns are 100 design units apart. For the third macro, k = 2 and d = 200, so its knob
        // stands at x 732, shows host parameter 10 and has focus order 340, followed by its button
        // with 350.
        const int d = 100 * k;
        const auto number = juce::String (k + 1);

        place (macroLabels[(size_t) k], ("macroLabel" + number).toRawUTF8(), { 512 + d, 134, 104, 23 }, 0, editor,
               "Macro " + number, juce::Justification::centred);

        auto& knob = place (macroKnobs[(size_t) k], ("macroKnob" + number).toRawUTF8(), { 532 + d, 70, 64, 64 },
                            300 + 20 * k, editor);
        knob.setParameterIndex (firstMacroParameter + k);
        knob.setBubblesProvider (this);
        knob.disableMorph();

        place (macroEditButtons[(size_t) k], ("macroEditButton" + number).toRawUTF8(), { 537 + d, 167, 54, 23 },
               310 + 20 * k, editor, "EDIT").addListener (this);
    }

    // One set of labels serves both envelopes, whose controls stand at the same places. Each label
    // is 104 wide and starts 20 units left of its 64 wide knob, so their centres meet: 535 + 52
    // and 555 + 32 are both 587.
    const char* const labelTexts[] = { "Attack", "Decay", "Sustain", "Release", "Amount", "Destination", "Destination" };

    for (int i = 0; i < 7; ++i)
        place (envelopeLabels[(size_t) i], ("envelopeLabel" + juce::String (i + 1)).toRawUTF8(),
               { 535 + 110 * i, 134, 104, 23 }, 0, editor, labelTexts[i], juce::Justification::centred);

    // The arrows draw a single character of the icon font, so the font has to be set after place
    // has made the button.
    auto makeArrow = [this] (std::unique_ptr<VectorTextButton>& arrow, const char* id, juce::juce_wchar glyph, int x)
    {
        auto& b = place (arrow, id, { x, 7, 25, 28 }, 0, editor, juce::String::charToString (glyph),
                         juce::Justification::centred, 0);
        b.setFont (editor.getSharedUIResources().getIconFont());
        b.setTextVerticalOffset (-0.05f);
        b.addListener (this);
    };

    makeArrow (previousSectionButton, "previousSectionButton", 0xf104, 1275);
    makeArrow (nextSectionButton, "nextSectionButton", 0xf105, 1300);
}

// Makes one envelope from a block of 22 zone parameters starting at first: attack at +0, attack
// shape +2, decay +4, decay shape +6, sustain +8, release +10, release shape +12, amount +14,
// destinations at +16 and +19 and their amounts at +17 and +20. Each knob and shape also owns the
// next index as its morph; a destination has none. Both envelopes use the same rectangles and
// focus orders, which works because updateLowerSection shows only one at a time.
void PerformanceEditorComponent::createEnvelopePanel (EnvelopePanel& panel, const juce::String& title,
                                                      const char* prefix, int first, bool withVelocity)
{
    using Kind = ZoneTarget::Kind;
    panel.firstIndex = first;
    const juce::String p (prefix);

    // The titles do not overlap: both are visible at once, at x 515 and 655, beside the macro
    // title at 795.
    auto& t = place (panel.title, (p + "EnvelopeTitle").toRawUTF8(), { withVelocity ? 515 : 655, 7, 140, 28 }, 0,
                     editor, title, juce::Justification::centredLeft);
    t.setEnabled (true);
    t.addListener (this);

    auto knob = [&] (std::unique_ptr<ZoneParameterKnob>& member, const char* name, juce::Rectangle<int> r,
                     int focus, int index)
    {
        auto& k = place (member, (p + name).toRawUTF8(), r, focus, editor);
        k.setParameterIndex (index);
        k.setBubblesProvider (this);
        bindZone (index, Kind::value, &k);
        bindZone (index + 1, Kind::morph, &k);
    };

    auto slope = [&] (std::unique_ptr<ZoneParameterSlopeEditor>& member, const char* name, juce::Rectangle<int> r,
                      int focus, int index, int curveKind)
    {
        auto& s = place (member, (p + name).toRawUTF8(), r, focus, editor, curveKind);
        s.setParameterIndex (index);
        s.setBubblesProvider (this);
        // The middle is also what the shape shows without a zone, because showZoneParameter asks
        // the control for its default value.
        s.setDefaultValue (0.5);
        bindZone (index, Kind::value, &s);
        bindZone (index + 1, Kind::morph, &s);
    };

    auto combo = [&] (std::unique_ptr<SimpleComboboxComponent>& member, const char* name, juce::Rectangle<int> r,
                      int focus, int index)
    {
        place (member, (p + name).toRawUTF8(), r, focus, editor, 5).addListener (this);
        // Binding the combo box is also what tells the click handlers which destination it stands
        // for: they search the bound controls for the one that was clicked.
        bindZone (index, Kind::destination, member.get());
    };

    knob (panel.attack, "Attack", { 555, 70, 64, 64 }, 300, first);
    slope (panel.attackShape, "AttackShape", { 555, 167, 64, 30 }, 310, first + 2, 0);
    knob (panel.decay, "Decay", { 665, 70, 64, 64 }, 320, first + 4);
    slope (panel.decayShape, "DecayShape", { 665, 167, 64, 30 }, 330, first + 6, 1);
    knob (panel.sustain, "Sustain", { 775, 70, 64, 64 }, 340, first + 8);
    knob (panel.release, "Release", { 885, 70, 64, 64 }, 350, first + 10);
    slope (panel.releaseShape, "ReleaseShape", { 885, 167, 64, 30 }, 360, first + 12, 1);
    knob (panel.amount, "Amount", { 995, 70, 64, 64 }, 370, first + 14);

    if (withVelocity)
    {
        // The velocity slider lies outside the envelope's block, at index 5, so only the amp
        // envelope can have it.
        auto& v = place (panel.velocity, (p + "Velocity").toRawUTF8(), { 995, 167, 64, 32 }, 380, editor, "Velocity");
        v.setParameterIndex (ampVelocityIndex);
        v.setBubblesProvider (this);
        v.setDefaultValue (0.0);
        bindZone (ampVelocityIndex, Kind::slider, &v);
    }

    // Closes the gap in the tab order that the missing slider would leave: the destinations run
    // from 390 to 420 with it and from 380 to 410 without.
    const int less = withVelocity ? 0 : 10;
    knob (panel.destination1Amount, "Destination1Amount", { 1105, 70, 64, 64 }, 390 - less, first + 17);
    combo (panel.destination1, "Destination1", { 1085, 167, 104, 30 }, 400 - less, first + 16);
    knob (panel.destination2Amount, "Destination2Amount", { 1215, 70, 64, 64 }, 410 - less, first + 20);
    combo (panel.destination2, "Destination2", { 1195, 167, 104, 30 }, 420 - less, first + 19);
}

void PerformanceEditorComponent::createLowerPages()
{
    // Both live as long as the page; updateRightPanel shows one of them.
    place (filterLfoPage, "filterLfoPage", { 500, 220, 830, 440 }, 0, editor, *this);
    // Given the same rectangle as the filter page, so one would cover the other if both were
    // visible.
    place (effectsPage, "effectsPage", { 500, 220, 830, 440 }, 0, editor, *this);
}

// Makes a keyboard that is never seen and only turns letter keys into notes on the processor's
// keyboard state. It is not made through place, because it has no design rectangle; resized puts
// it below the page.
void PerformanceEditorComponent::createKeyboard()
{
    keyboard = std::make_unique<juce::MidiKeyboardComponent> (processor.getKeyboardState(),
                                                               juce::MidiKeyboardComponent::horizontalKeyboard);
    keyboard->setComponentID ("keyboard");
    // One bit for each of the 16 MIDI channels, so notes on any of them count; the keyboard's own
    // notes go out on channel 1.
    keyboard->setMidiChannelsToDisplay (0xffff);
    keyboard->setMidiChannel (1);
    keyboard->setKeyPressBaseOctave (keyboardBaseNote / 12);
    keyboard->setLowestVisibleKey (24);
    keyboard->setKeyWidth (16.0f);
    keyboard->setVelocity (1.0f, true);
    // Drops JUCE's default letter mapping, so that only the keys of keyboardKeys play.
    keyboard->clearKeyMappings();

    // keyboardKeys ends with a 0. Its position i is the number of semitones above the C of the
    // base octave set above, so the order of the letters is the order of the notes.
    for (int i = 0; keyboardKeys[i] != 0; ++i)
        keyboard->setKeyPressForNote (juce::KeyPress (keyboardKeys[i]), i);

    // Focus stays with the page, whose key methods pass the keys on. With a focus of its own, the
    // keyboard would take it from the page.
    keyboard->setWantsKeyboardFocus (false);
    addAndMakeVisible (*keyboard);
}

//==============================================================================
void PerformanceEditorComponent::resized()
{
    // Computes the bounds from the design rectangles each time instead of scaling the present
    // ones, so repeated resizing adds no rounding errors.
    for (const auto& [control, r] : layout)
        control->setBounds (editor.scaleRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight()));

    // Below the page's lower edge: it plays, it is never seen.
    keyboard->setBounds (0, getHeight(), getWidth(), 40);

    // A host may rescale the window while the macro editor is open.
    if (macroOverlay != nullptr)
        macroOverlay->setBounds (getLocalBounds());

    // Has to follow the loop above, since the position is taken from the new bounds of the macro's
    // "EDIT" button.
    if (macroEditor != nullptr)
        placeMacroEditor();
}

void PerformanceEditorComponent::paint (juce::Graphics& g)
{
    using namespace themecolours;
    auto scaled = [this] (int x, int y, int w, int h) { return editor.scaleRectangle (x, y, w, h); };

    // The page is declared opaque, so paint must cover all of it, which this fill does before
    // anything else is drawn.
    g.fillAll (findColour (backgroundMain));

    const auto titleArea = scaled (67, 8, 228, 40);
    g.setColour (findColour (logoText));
    g.setFont (editor.getSharedUIResources().getUltraLightFont().withHeight ((float) titleArea.getHeight()));
    // The embedded ultra-light face runs wider than the one the layout was drawn
    // for: narrow it to the area rather than cut the name.
    g.drawFittedText ("Zorna Sampler", titleArea, juce::Justification::centredLeft, 1, 0.6f);

    // There is no logo when the shared resources hold none; the rest of the page is painted all
    // the same.
    if (logo != nullptr)
        logo->drawWithin (g, scaled (436, 8, 42, 42).toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);

    g.setColour (findColour (backgroundHighlight));

    for (auto r : { scaled (501, 0, 829, 40), scaled (0, 220, 1330, 40), scaled (0, 440, 1330, 40), scaled (39, 260, 20, 35) })
        g.fillRect (r);

    // This piece hangs below the top band in both envelope sections but not in the macro section.
    // updateLowerSection repaints for its sake.
    if (processor.getLowerSectionIndex() != 2)
        g.fillRect (scaled (1017, 40, 20, 60));

    // These four belong to the filter and LFO page and go away with it when the effects page is
    // shown.
    if (! processor.isEffectsPageShown())
        for (auto r : { scaled (844, 260, 20, 60), scaled (1259, 260, 20, 60), scaled (664, 480, 20, 60), scaled (1078, 480, 20, 60) })
            g.fillRect (r);

    g.setColour (findColour (backgroundDivider));

    // Drawn last because the lines at y 220 and y 440 lie on the top edge of the highlight bands,
    // which would cover them otherwise.
    for (auto r : { scaled (0, 220, 1330, 1), scaled (0, 440, 1330, 1), scaled (500, 0, 1, 660), scaled (915, 220, 1, 440) })
        g.fillRect (r);
}

// Also runs during construction and destruction, when setLookAndFeel reports the change, so it
// relies only on the editor and the logo member.
void PerformanceEditorComponent::lookAndFeelChanged()
{
    logo.reset();

    if (auto* shared = editor.getSharedUIResources().getLogo())
    {
        // Recolours a copy, so the drawing kept in the shared resources stays white for its other
        // users. Only the white parts take the theme's colour.
        logo = shared->createCopy();
        logo->replaceColour (juce::Colours::white, findColour (themecolours::logoImage));
    }

    repaint();
}

// Returns whether the keyboard uses the key, so that a key without a note can go on to other
// components or the host.
bool PerformanceEditorComponent::keyPressed (const juce::KeyPress& key)
{
    return keyboard != nullptr && keyboard->keyPressed (key);
}

// JUCE's keyboard component starts and ends its notes here, by looking at which of its mapped keys
// are down. Without this call letter keys would be accepted but stay silent.
bool PerformanceEditorComponent::keyStateChanged (bool isKeyDown)
{
    return keyboard != nullptr && keyboard->keyStateChanged (isKeyDown);
}

// The juce::KeyListener form: keys pressed in a component the page listens to are treated like its
// own, whichever component that was.
bool PerformanceEditorComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return keyPressed (key);
}

bool PerformanceEditorComponent::keyStateChanged (bool isKeyDown, juce::Component*)
{
    return keyStateChanged (isKeyDown);
}

// The check includes child components, so notes go on sounding while the focus only moves from the
// page to one of its controls.
void PerformanceEditorComponent::focusLost (FocusChangeType cause)
{
    // Keys held when the focus leaves would never see their release.
    if (keyboard != nullptr && ! hasKeyboardFocus (true))
        keyboard->focusLost (cause);
}

//==============================================================================
void PerformanceEditorComponent::globalParameterChanged (int index, float)
{
    // Only the index is queued, not the value: showHostParameter asks the processor when the timer
    // gets to it. Several changes between two polls therefore all end up showing the latest value.
    globalParameterChanges.enqueue (index);
    effectsPage->globalParameterChanged (index);
}

void PerformanceEditorComponent::zoneParameterChanged (int program, int zone, int index, float value)
{
    // A zone of -1 means all zones, the shown one included. The comparison uses the atomic
    // shownZone, since the controls may not be asked from here; changes to other zones are dropped
    // because a zone switch refreshes everything.
    if (zone == -1 || zone == shownZone.load())
    {
        zoneParameterChanges.enqueue (index);
        filterLfoPage->zoneParameterChanged (program, zone, index, value);
    }
}

// For callers that changed a whole program or zone: nothing happens unless it is the one on the
// page.
void PerformanceEditorComponent::refreshIfCurrent (int program, int zone)
{
    if (program == processor.getCurrentProgram() && zone == processor.getCurrentZone())
        programOrZoneChanged (program, zone, false);
}

// The full refresh: shows the given program and zone in the header, the live controls, the macros
// and every bound zone parameter. Called off the message thread it only raises a flag, and
// pollChanges calls it again with the program and zone that are current by then.
void PerformanceEditorComponent::programOrZoneChanged (int program, int zone, bool)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // The controls belong to the message thread: the timer refreshes instead.
        fullRefreshPending.store (true);
        return;
    }

    // Cleared before the values are read, not after: a request that comes in from another thread
    // meanwhile sets the flag again and gets its own refresh.
    fullRefreshPending.store (false);
    // Set before the controls are filled, so a change to the new zone that arrives during the
    // refresh passes the test in zoneParameterChanged and is shown by the next poll.
    shownZone.store (zone);

    effectsPage->programChanged (program);
    filterLfoPage->programOrZoneChanged (program, zone, false);

    // Its rows belong to the program shown before.
    if (isMacroEditorShowing())
        closeMacroEditor();

    // What does not depend on the program record comes first, so it is right even when there is no
    // record and the method stops below.
    gainKnob->setValue (processor.getMasterGain(), false);
    const auto& live = processor.getLiveInput();
    // Written in place by the audio and host threads.
    pitchWheel->setValue ((tarn::loadRelaxed (live.pitch_bend) + 8192) / 16384.0, false);
    // Controller 1 is MIDI's modulation wheel, 0 to 127, shown as 0.0 to 1.0.
    modWheel->setValue (tarn::loadRelaxed (live.controllers[1]) / 127.0, false);
    polyphonyCombo->setText (processor.getParameterText (polyphonyParameter));

    auto* p = processor.getProgramRecord (program);

    if (p == nullptr)
        return;

    programSelector->setTextWithPrefixAndSuffix (juce::String::fromUTF8 (p->name), indexPrefix (program), {});
    // The mode comes straight from the program record, so it is limited before it indexes the
    // table.
    playModeCombo->setText (playModeNames[juce::jlimit (0, playModeCount - 1, p->ply_mode)]);
    refreshMacroLabels();

    for (int k = 0; k < 8; ++k)
        macroKnobs[(size_t) k]->setValue (processor.getParameter (firstMacroParameter + k), false);

    // Null when the program has no zone at that position. The page then shows "001 ---" as the
    // zone, and showZoneParameter puts its controls in their neutral state.
    const Zone* z = juce::isPositiveAndBelow (zone, p->get_num_zones()) ? p->get_zone (zone) : nullptr;

    if (z != nullptr)
        zoneSelector->setTextWithPrefixAndSuffix (juce::String::fromUTF8 (z->name), indexPrefix (zone), {});
    else
        zoneSelector->setTextWithPrefixAndSuffix ("---", indexPrefix (0), {});

    // Goes through all indexes rather than a list of controls; showZoneParameter skips those with
    // nothing bound.
    for (int i = 0; i < numZoneParameters; ++i)
        showZoneParameter (i, z);

    // Comes after the values, because what is enabled and where the amounts rest depend on the
    // zone now shown, in particular on its switches and destinations.
    updateMasterEnablement();
    updateLowerSection (false);
    updateEffectsEnablement();
    updateDestinationDefaults();
}

// Covers the editing modes and the choice of right page, which are kept by the processor and not
// by a program or zone.
void PerformanceEditorComponent::settingsChanged()
{
    updateRightPanel();
    updateMorphShown();
    updateGlobalEditButton();
}

//==============================================================================
Zone* PerformanceEditorComponent::getCurrentZoneRecord() const
{
    // Looked up anew on each call and null without a program or with a zone index out of range.
    // Callers should not keep the pointer past an action that may change the program or its zones.
    auto* p = processor.getCurrentProgramRecord();
    const int zone = processor.getCurrentZone();

    if (p == nullptr || ! juce::isPositiveAndBelow (zone, p->get_num_zones()))
        return nullptr;

    return p->get_zone (zone);
}

bool PerformanceEditorComponent::hasMoreThanStereoOutput()
{
    // With two channels or fewer, the page shows every zone on the main output and disables the
    // output combo box.
    return processor.getTotalNumOutputChannels() > 2;
}

// Shows one zone parameter on its bound control, by the kind given to bindZone. A null zone means
// that no zone is selected. Indexes that are out of range or not bound are ignored, so callers may
// pass whatever the queue holds.
void PerformanceEditorComponent::showZoneParameter (int index, const Zone* zone)
{
    if (! juce::isPositiveAndBelow (index, numZoneParameters))
        return;

    using Kind = ZoneTarget::Kind;
    const auto& target = zoneTargets[(size_t) index];

    if (target.kind == Kind::none)
        return;

    // Without a zone every control shows its neutral state.
    auto neutralValue = [&]() -> float
    {
        // These two knobs rest at a value other than 0, the same one the create methods give them
        // as their default.
        switch (index)
        {
            case pitchRangeIndex:   return 1.0f / 12.0f;
            case unisonDetuneIndex: return (float) unisonDefault;
            default: break;
        }

        // Half of the stored range is no morph: 2 x 0.5 - 1 is 0.
        if (target.kind == Kind::morph)
            return 0.5f;

        // The shapes rest at their own default, 0.5; what is left, such as the other knobs,
        // sliders, switches and choices, goes to 0.
        if (auto* slope = dynamic_cast<EnvelopeSlopeEditor*> (target.control))
            return (float) slope->getDefaultValue();

        return 0.0f;
    };

    const float v = zone != nullptr ? Zorna::getZoneParameterValue (*zone, index) : neutralValue();

    switch (target.kind)
    {
        case Kind::value:
            static_cast<MorphValueControl*> (target.control)->setValue (v, false);
            break;

        case Kind::morph:
            // The morph is stored as 0 to 1 and shown as -1 to 1, so 0.75 becomes an amount of 0.5
            // and 0.25 becomes -0.5.
            static_cast<MorphValueControl*> (target.control)->setMorphAmount (2.0 * v - 1.0, false);
            break;

        case Kind::slider:
            static_cast<VectorSlider*> (target.control)->setValue (v, false);
            break;

        case Kind::toggle:
        case Kind::glideToggle:
        {
            auto* button = static_cast<SimpleTextButton*> (target.control);
            const bool on = switchIsOn (v);
            // Without a notification, because this only displays the state: a change that came
            // from the processor must not come back as a click.
            button->setToggleState (on, juce::dontSendNotification);

            if (target.kind == Kind::glideToggle)
            {
                button->setButtonText (on ? "AUTO" : "FREE");
            }
            else
            {
                button->setButtonText (on ? "ON" : "OFF");
                // Turning an effect or unison on or off also enables or disables its knob.
                updateEffectsEnablement();
            }

            break;
        }

        case Kind::destination:
            static_cast<SimpleComboboxComponent*> (target.control)->setText (destinationNames[choiceOf (v, destinationCount)]);
            // A new destination can move the resting point of its amount knob from 0 to the middle
            // or back.
            updateDestinationDefaults();
            break;

        case Kind::output:
        {
            // A zone may hold another output from a host with more channels. On a stereo one the
            // page shows the first entry and leaves the stored value alone.
            const int k = hasMoreThanStereoOutput() ? choiceOf (v, outputCount) : 0;
            static_cast<SimpleComboboxComponent*> (target.control)->setText (juce::String (outputNames[k]).toUpperCase());
            updateDestinationDefaults();
            break;
        }

        case Kind::none:
            break;
    }
}

int PerformanceEditorComponent::soundingPolyphony() const
{
    // Keeps the count within 1 to 64, so that the value made from it in stepCombo stays between 0
    // and 1.
    return juce::jlimit (1, maxVoices, processor.getMaxPolyphony());
}

void PerformanceEditorComponent::showHostParameter (int index)
{
    // What sounds, as hosts get it: the last value a host wrote may have been
    // replaced since by a program change or a bank load.
    const float v = processor.getParameterForHost (index);

    // One branch for each host parameter the page shows; other indexes fall through without
    // effect. Zone parameters with the same number do not come here but go to showZoneParameter.
    if (index == gainParameter)
        gainKnob->setValue (v, false);
    else if (index == pitchWheelParameter)
        pitchWheel->setValue (v, false);
    else if (index == modWheelParameter)
        modWheel->setValue (v, false);
    else if (index == polyphonyParameter)
        polyphonyCombo->setText (processor.getParameterText (polyphonyParameter));
    else if (index >= firstMacroParameter && index < firstMacroParameter + 8)
        macroKnobs[(size_t) (index - firstMacroParameter)]->setValue (v, false);
    else if (index == playModeParameter)
        playModeCombo->setText (playModeNames[choiceOf (v, playModeCount)]);
    else if (index == 25 || index == 31 || index == 40)
        updateEffectsEnablement();
}

void PerformanceEditorComponent::timerCallback()
{
    pollChanges();
}

// The one place where changes reported by other threads reach the controls. It handles a pending
// full refresh first, then the two queues, then the zone and voice count that are found by
// comparing, and last sets the time of the next poll.
void PerformanceEditorComponent::pollChanges()
{
    // Done even while the page is hidden, so it does not come up with an old program later.
    if (fullRefreshPending.load())
        programOrZoneChanged (processor.getCurrentProgram(), processor.getCurrentZone(), false);

    // The queues are left as they are until the page is visible again. The timer goes on at its
    // last interval, so the polling needs no restart.
    if (! isVisible())
        return;

    bool handled = false;
    int index = 0;

    while (globalParameterChanges.tryDequeue (index))
    {
        handled = true;
        showHostParameter (index);
    }

    // Fetched once for the whole queue and after a possible full refresh, so the parameters shown
    // below come from the zone current now.
    const Zone* zone = getCurrentZoneRecord();

    while (zoneParameterChanges.tryDequeue (index))
    {
        handled = true;
        showZoneParameter (index, zone);
    }

    // With zones chosen by incoming notes, the processor's current zone can move on by itself.
    // Comparing it with the zone shown last finds this without a callback.
    if (processor.isSelectZoneByMidi() && shownZone.load() != processor.getCurrentZone())
        programOrZoneChanged (processor.getCurrentProgram(), processor.getCurrentZone(), true);

    const int voices = processor.getNumActiveVoices();

    // The label is only touched when the number differs, which spares a repaint on each poll while
    // the voice count stands still.
    if (voices != shownVoiceCount)
    {
        voiceCountLabel->setButtonText (juce::String::formatted ("%02d", voices));
        shownVoiceCount = voices;
    }

    // Polling adapts to the traffic: a handled change brings back the fastest interval, and each
    // idle poll adds one more of that length until the slowest is reached. If the fastest is f,
    // idle polls come after 2f, then 3f, and so on.
    pollInterval = handled ? fastestPollInterval
                           : juce::jlimit (fastestPollInterval, slowestPollInterval, pollInterval + fastestPollInterval);
    // Starting a running JUCE timer again just gives it the new interval.
    startTimer (pollInterval);
}

//==============================================================================
void PerformanceEditorComponent::updateLowerSection (bool fromUserGesture)
{
    // 0 is the amp envelope, 1 the mod envelope and 2 the macros. The three share one area, so
    // exactly one set may be visible.
    const int section = processor.getLowerSectionIndex();
    const bool zoneOk = getCurrentZoneRecord() != nullptr;

    for (auto* c : ampEnvelope.getControls())
    {
        // Enabling depends on the zone alone and is done for hidden controls too, so they are
        // right when their section is opened.
        c->setEnabled (zoneOk);
        c->setVisible (section == 0);
    }

    for (auto* c : modEnvelope.getControls())
    {
        c->setEnabled (zoneOk);
        c->setVisible (section == 1);
    }

    // Shared by both envelopes, hence hidden only for the macros.
    for (auto& label : envelopeLabels)
        label->setVisible (section == 0 || section == 1);

    // The open section is marked by its title alone; the titles of the other two are drawn at half
    // strength and stay clickable.
    ampEnvelope.title->setAlpha (section == 0 ? 1.0f : 0.5f);
    modEnvelope.title->setAlpha (section == 1 ? 1.0f : 0.5f);
    macroTitle->setAlpha (section == 2 ? 1.0f : 0.5f);

    for (int k = 0; k < 8; ++k)
    {
        macroKnobs[(size_t) k]->setVisible (section == 2);
        macroLabels[(size_t) k]->setVisible (section == 2);
        macroEditButtons[(size_t) k]->setVisible (section == 2);
    }

    // Only a click in the page may take the focus from another window.
    if (fromUserGesture && isShowing())
        grabKeyboardFocus();

    repaint();
}

void PerformanceEditorComponent::updateRightPanel()
{
    const bool effects = processor.isEffectsPageShown();
    effectsPage->setVisible (effects);
    // The opposite of the effects page, as both fill the same rectangle.
    filterLfoPage->setVisible (! effects);
    effectsPageButton->setToggleState (processor.isEffectsPageShown(), juce::dontSendNotification);
    repaint();
}

// A switch can be used whenever there is a zone; its knob also needs the switch to be on. Called
// after a full refresh as well as after single switch changes, so it works everything out from the
// current zone.
void PerformanceEditorComponent::updateEffectsEnablement()
{
    const Zone* zone = getCurrentZoneRecord();
    const bool zoneOk = zone != nullptr;

    auto isOn = [zone] (int index) { return zone != nullptr && switchIsOn (Zorna::getZoneParameterValue (*zone, index)); };

    const std::pair<juce::Component*, juce::Component*> pairs[] = {
        { chorusButton.get(), chorusKnob.get() }, { delayButton.get(), delayKnob.get() },
        { reverbButton.get(), reverbKnob.get() }, { unisonButton.get(), unisonKnob.get() } };
    // In the same order as the pairs above: position i of both belongs to one effect.
    const int switches[] = { chorusEnableIndex, delayEnableIndex, reverbEnableIndex, unisonEnableIndex };

    for (int i = 0; i < 4; ++i)
    {
        pairs[i].first->setEnabled (zoneOk);
        pairs[i].second->setEnabled (zoneOk && isOn (switches[i]));
    }
}

void PerformanceEditorComponent::updateMasterEnablement()
{
    const bool zoneOk = getCurrentZoneRecord() != nullptr;

    velocitySlider->setEnabled (zoneOk);
    pitchRangeKnob->setEnabled (zoneOk);
    glideKnob->setEnabled (zoneOk);
    glideModeButton->setEnabled (zoneOk);
    // On a stereo host there is nothing to choose, so the combo box stays disabled even with a
    // zone.
    outputCombo->setEnabled (zoneOk && hasMoreThanStereoOutput());
}

void PerformanceEditorComponent::updateDestinationDefaults()
{
    const Zone* zone = getCurrentZoneRecord();

    // Without a zone the knobs keep the defaults they had.
    if (zone == nullptr || ampEnvelope.destination2Amount == nullptr || modEnvelope.destination2Amount == nullptr)
        return;

    // A bipolar destination (pitch and above) rests in the middle.
    const std::pair<ZoneParameterKnob*, int> amounts[] = {
        { ampEnvelope.destination1Amount.get(), ampEnvelopeIndex + 16 }, { ampEnvelope.destination2Amount.get(), ampEnvelopeIndex + 19 },
        { modEnvelope.destination1Amount.get(), modEnvelopeIndex + 16 }, { modEnvelope.destination2Amount.get(), modEnvelopeIndex + 19 } };

    // From entry 2, pitch, on the amount works both ways and rests at 0.5. A stored 0.18 times 14
    // is 2.52, so entry 2 and a default of 0.5; 0.1 gives 1.4, so entry 1, amp, and a default of
    // 0.
    for (const auto& [knob, destinationIndex] : amounts)
        knob->setDefaultValue (choiceOf (Zorna::getZoneParameterValue (*zone, destinationIndex), destinationCount) >= 2 ? 0.5 : 0.0);

    filterLfoPage->updateLfoAmountDefaults();
}

juce::Array<MorphValueControl*> PerformanceEditorComponent::getMorphControls() const
{
    juce::Array<MorphValueControl*> controls;

    // Looks at direct children only. The controls inside the sub-pages are not found, which is why
    // updateMorphShown treats the filter page separately.
    for (auto* child : getChildren())
        if (auto* c = dynamic_cast<MorphValueControl*> (child))
            controls.add (c);

    return controls;
}

void PerformanceEditorComponent::updateMorphShown()
{
    const bool shown = processor.isMorphEditMode();

    for (auto* c : getMorphControls())
    {
        // Leaves out controls without a morph, such as gain and the macros, and those already in
        // the right state, so that only real changes repaint.
        if (c->isMorphEnabled() && c->isMorphShown() != shown)
        {
            c->setMorphShown (shown);
            c->repaint();
        }
    }

    setMorphShownForChildren (shown, *filterLfoPage);
    filterLfoPage->repaint();
    morphButton->setToggleState (shown, juce::dontSendNotification);
}

void PerformanceEditorComponent::setSampleEditorButtonState (bool open)
{
    sampleEditorButton->setToggleState (open, juce::dontSendNotification);
}

void PerformanceEditorComponent::updateGlobalEditButton()
{
    globalEditButton->setToggleState (processor.isGlobalEditMode(), juce::dontSendNotification);
}

void PerformanceEditorComponent::refreshMacroLabels()
{
    // The names come from the processor at each refresh, and they replace the "Macro 1" to "Macro
    // 8" given when the labels were made.
    for (int k = 0; k < 8; ++k)
        macroLabels[(size_t) k]->setButtonText (processor.getParameterName (firstMacroParameter + k));
}

void PerformanceEditorComponent::refreshMacros()
{
    refreshMacroLabels();

    for (int k = 0; k < 8; ++k)
        macroKnobs[(size_t) k]->setValue (processor.getParameter (firstMacroParameter + k), false);
}

// Opens the editor of one macro as a bubble over the page, with a transparent button filling the
// page between them. A click beside the bubble hits that button, and buttonClicked closes both.
void PerformanceEditorComponent::openMacroEditor (int macro)
{
    // Only one macro editor exists at a time. This also switches off the "EDIT" button of the
    // macro open before.
    closeMacroEditor();

    macroOverlay = std::make_unique<TransparentButton> (editor);
    macroOverlay->setComponentID ("macroOverlay");
    // Added hidden, like the editor below, and shown only when both have their place, so neither
    // appears at a wrong position first.
    addChildComponent (*macroOverlay);
    macroOverlay->setBounds (getLocalBounds());
    macroOverlay->addListener (this);

    macroEditor = std::make_unique<MacroEditorComponent> (editor, this);
    addChildComponent (*macroEditor);
    macroEditor->setAllowedPlacements (SpecialBubbleComponent::below);
    macroEditor->setMacroIndex (macro);

    macroEditButtons[(size_t) macroEditor->getMacroIndex()]->setToggleState (true, juce::dontSendNotification);
    // Needs the macro index set above, because the position comes from that macro's button.
    placeMacroEditor();

    // The order counts: the editor comes to the front second and so lies above the overlay. The
    // other way round, the overlay would catch the clicks meant for the editor.
    macroOverlay->toFront (false);
    macroEditor->toFront (false);
    macroOverlay->setVisible (true);
    macroEditor->setVisible (true);

    if (auto* corner = editor.getResizeCorner())
        corner->setEnabled (false);
}

void PerformanceEditorComponent::placeMacroEditor()
{
    // Below the centre of its macro's "EDIT" button.
    const auto b = macroEditButtons[(size_t) macroEditor->getMacroIndex()]->getBounds();
    // A target of one pixel that the bubble points to. At a scale of 1, macro 1's button covers x
    // 537 to 591 and ends at y 190, so the target is at 564, 195.
    macroEditor->setPosition (juce::Rectangle<int> (b.getX() + b.getWidth() / 2, b.getBottom() + 5, 1, 1));
}

// Also called with nothing open, before opening another macro and from the destructor. It then
// only resets the buttons and the resize corner.
void PerformanceEditorComponent::closeMacroEditor()
{
    macroEditor.reset();
    macroOverlay.reset();

    for (auto& b : macroEditButtons)
        if (b != nullptr)
            b->setToggleState (false, juce::dontSendNotification);

    if (auto* corner = editor.getResizeCorner())
        corner->setEnabled (true);
}

bool PerformanceEditorComponent::isMacroEditorShowing() const noexcept
{
    return macroEditor != nullptr && macroEditor->isVisible();
}

void PerformanceEditorComponent::zonesChanged (int program)
{
    // Zone callbacks may come from other threads; the full refresh there tells the editor.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        fullRefreshPending.store (true);
        return;
    }

    // The open editor lists rows of one program, so zone changes in another program do not concern
    // it.
    if (macroEditor != nullptr && macroEditor->getProgramIndex() == program)
        macroEditor->zonesChanged();
}

//==============================================================================
void PerformanceEditorComponent::buttonClicked (juce::Button* button)
{
    // The section before the click, from which the arrows take their step.
    const int section = processor.getLowerSectionIndex();

    // The processor keeps the section, and updateLowerSection reads it back from there, so it has
    // to be set first. True marks a click by the user, which lets the page take the keyboard focus
    // for the letter keys.
    auto showSection = [this] (int s)
    {
        processor.setLowerSectionIndex (s);
        updateLowerSection (true);
    };

    if (button == mainMenuButton.get())
    {
        editor.showOptionsMenu (mainMenuButton.get());
    }
    else if (button == globalEditButton.get())
    {
        processor.setGlobalEditMode (! processor.isGlobalEditMode());
        updateGlobalEditButton();
    }
    else if (button == sampleEditorButton.get())
    {
        // The editor deletes or makes the sample editor; nothing of the page is
        // touched afterwards.
        if (editor.isSampleEditorOpen())
            editor.closeSampleEditor();
        else
            editor.openSampleEditor();
    }
    else if (button == effectsPageButton.get())
    {
        processor.setEffectsPageFlag (processor.isEffectsPageShown() ? 0 : 1);
        updateRightPanel();
    }
    else if (button == morphButton.get())
    {
        processor.setMorphEditMode (! processor.isMorphEditMode());
        updateMorphShown();
    }
    else if (button == ampEnvelope.title.get())     showSection (0);
    else if (button == modEnvelope.title.get())     showSection (1);
    else if (button == macroTitle.get())            showSection (2);
    else if (button == previousSectionButton.get()) showSection ((section + 2) % 3);
    else if (button == nextSectionButton.get())     showSection ((section + 1) % 3);
    else if (button == glideModeButton.get())       switchClicked (*glideModeButton, glideModeIndex);
    else if (button == chorusButton.get())          switchClicked (*chorusButton, chorusEnableIndex);
    else if (button == delayButton.get())           switchClicked (*delayButton, delayEnableIndex);
    else if (button == reverbButton.get())          switchClicked (*reverbButton, reverbEnableIndex);
    else if (button == unisonButton.get())          switchClicked (*unisonButton, unisonEnableIndex);
    else if (macroOverlay != nullptr && button == macroOverlay.get())
    {
        // Deletes the overlay, the very button this click came from, so button must not be used
        // again and the method returns at once.
        closeMacroEditor();
        return;
    }
    else
    {
        // Reached only when no other button matched: the rest are the "EDIT" buttons of the
        // macros.
        for (int k = 0; k < 8; ++k)
            if (button == macroEditButtons[(size_t) k].get())
                openMacroEditor (k);
    }
}

// Flips a switch for the current zone, or with the right mouse button for all zones. It does
// nothing without a zone, as there would be no state to flip.
void PerformanceEditorComponent::switchClicked (SimpleTextButton& button, int index)
{
    const Zone* zone = getCurrentZoneRecord();

    if (zone == nullptr)
        return;

    // Every zone gets the opposite of the current zone's switch.
    const bool wasOn = switchIsOn (Zorna::getZoneParameterValue (*zone, index));
    const bool allZones = button.getLastClickModifiers().isRightButtonDown();

    // -1 addresses all zones. 0.25 and 0.75 are the middles of the lower and upper half of the
    // range. If the current zone is on, a right click writes 0.25 everywhere, so zones that were
    // already off stay off instead of being flipped.
    processor.setZoneParameter (processor.getCurrentProgram(), allZones ? -1 : processor.getCurrentZone(),
                                index, wasOn ? 0.25f : 0.75f, false);

    // Shows the result at once rather than at the next poll. The zone is looked up again instead
    // of reusing the pointer from before the write.
    showZoneParameter (index, getCurrentZoneRecord());
    updateEffectsEnablement();
}

void PerformanceEditorComponent::vectorWheelValueChanged (VectorWheel* wheel)
{
    // The page listens to two wheels only, so one that is not the pitch wheel is the mod wheel.
    const int index = wheel == pitchWheel.get() ? pitchWheelParameter : modWheelParameter;
    GlobalParameterBinding::setWithGesture (processor, index, (float) wheel->getValue());
}

void PerformanceEditorComponent::vectorWheelDragStateChanged (VectorWheel* wheel, bool held)
{
    const int index = wheel == pitchWheel.get() ? pitchWheelParameter
                    : wheel == modWheel.get()   ? modWheelParameter : -1;

    // The bubble shows the processor's text for the parameter, not the wheel's 0 to 1 position. On
    // release it is shown once more with a time in milliseconds.
    if (index >= 0)
        showValueBubble (*wheel, processor.getParameterText (index), held ? -1 : releasedBubbleMilliseconds);
}

void PerformanceEditorComponent::selectorTextClicked (SelectorComponent* selector, juce::Button* button)
{
    // Ctrl on the text goes straight to the file: load a program, replace the sample.
    auto* b = dynamic_cast<VectorTextButton*> (button);
    // A button of another type gives no modifiers and counts as a plain click.
    const bool ctrl = b != nullptr && b->getLastClickModifiers().isCtrlDown();

    if (selector == programSelector.get())
    {
        if (ctrl)
            editor.showImportProgramDialog (processor.getCurrentProgram());
        else
            editor.showProgramListMenu (selector);
    }
    else if (selector == zoneSelector.get())
    {
        if (ctrl)
            editor.showBrowseSampleDialog (processor.getCurrentProgram(), processor.getCurrentZone());
        else
            editor.showZoneListMenu (selector);
    }
}

void PerformanceEditorComponent::selectorMenuClicked (SelectorComponent* selector, juce::Button* button)
{
    // The menu opens at the small button that was clicked, while the list menus above open at the
    // whole selector.
    if (selector == programSelector.get())
        editor.showProgramFileMenu (button);
    else if (selector == zoneSelector.get())
        editor.showZoneFileMenu (button);
}

void PerformanceEditorComponent::selectorLeftClicked (SelectorComponent* selector, juce::Button* button)
{
    if (selector == programSelector.get())
    {
        processor.selectPreviousProgram();
    }
    else if (selector == zoneSelector.get())
    {
        // With Shift, the arrows of the zone selector leave the zone selected and load the
        // neighbouring sample of the folder into it; without, they move to the neighbouring zone.
        auto* b = dynamic_cast<VectorTextButton*> (button);

        if (b != nullptr && b->getLastClickModifiers().isShiftDown())
            processor.loadPreviousSampleInFolder (processor.getCurrentProgram(), processor.getCurrentZone());
        else
            processor.selectPreviousZone();
    }
}

void PerformanceEditorComponent::selectorRightClicked (SelectorComponent* selector, juce::Button* button)
{
    if (selector == programSelector.get())
    {
        processor.selectNextProgram();
    }
    else if (selector == zoneSelector.get())
    {
        auto* b = dynamic_cast<VectorTextButton*> (button);

        if (b != nullptr && b->getLastClickModifiers().isShiftDown())
            processor.loadNextSampleInFolder (processor.getCurrentProgram(), processor.getCurrentZone());
        else
            processor.selectNextZone();
    }
}

// Opens the menu that belongs to a combo box. The menu call returns at once, so the choice is
// handled in the lambda given to choose, when program, zone or page may have changed. A result of
// 0, for a dismissed menu, falls outside every accepted range.
void PerformanceEditorComponent::simpleComboboxTextClicked (SimpleComboboxComponent* combo, juce::Button* button)
{
    // Read now, because the click that opened the menu decides this; by the time an item is
    // chosen, the button's modifiers may be those of another click.
    const bool allZones = isRightClick (button);
    juce::Component::SafePointer<PerformanceEditorComponent> alive (this);
    auto& owner = editor;

    // The page and the zone may go while the menu is open: both are checked when it closes.
    auto choose = [alive, &owner, button] (const juce::PopupMenu& menu, std::function<void (int)> then)
    {
        // The inner lambdas hold plain pointers to the page and its combo box. They may use them
        // only because this check comes first, and the combo box lives as long as the page.
        editormenus::show (owner, menu, button, [alive, then = std::move (then)] (int result)
        {
            if (alive != nullptr)
                then (result);
        });
    };

    if (combo == playModeCombo.get())
    {
        const auto* p = processor.getCurrentProgramRecord();
        // Without a program, -1 is passed, which is none of the entries 0 to 2.
        choose (editormenus::choices (playModeNames, playModeCount, p != nullptr ? p->ply_mode : -1), [this, combo] (int result)
        {
            if (result >= 1 && result <= playModeCount)
            {
                // The middle of the chosen third: ids 1, 2 and 3 give about 0.167, 0.5 and 0.833.
                // choiceOf turns these back into 0, 1 and 2, well away from the borders between
                // them.
                GlobalParameterBinding::setWithGesture (processor, playModeParameter, (float) (result - 1) * 0.33333334f + 0.16666667f);
                combo->setText (playModeNames[result - 1]);
            }
        });

        return;
    }

    if (combo == polyphonyCombo.get())
    {
        const int current = soundingPolyphony();
        juce::PopupMenu menu;

        // The id is the number of voices plus one: 2 voices have id 3 and 64 voices id 65. A
        // polyphony between the listed ones, such as 10, leaves no item ticked.
        for (int voices : { 2, 4, 8, 12, 16, 18, 24, 32, 48, 64 })
            menu.addItem (voices + 1, juce::String::formatted (juce::translate ("%d voices"), voices), true, voices == current);

        choose (menu, [this, combo] (int result)
        {
            if (result >= 2 && result <= 65)
            {
                // Id minus 2 is voices minus 1, the form the 0 to 1 scale needs: 16 voices have id
                // 17 and give 15 / 63, about 0.238.
                GlobalParameterBinding::setWithGesture (processor, polyphonyParameter, (float) (result - 2) / (float) (maxVoices - 1));
                combo->setText (processor.getParameterText (polyphonyParameter));
            }
        });

        return;
    }

    // The combo boxes from here on belong to the zone, so without one no menu opens.
    const Zone* zone = getCurrentZoneRecord();

    if (zone == nullptr)
        return;

    if (combo == outputCombo.get())
    {
        choose (editormenus::choices (outputNames, outputCount, choiceOf (Zorna::getZoneParameterValue (*zone, outputIndex), outputCount)),
                [this, combo, allZones] (int result)
        {
            // The zone is tested again, because the one present when the menu opened may be gone.
            if (result >= 1 && result <= outputCount && getCurrentZoneRecord() != nullptr)
            {
                writeZoneChoice (outputIndex, result - 1, outputCount, allZones);
                combo->setText (outputNames[result - 1]);
            }
        });

        return;
    }

    // Offsets 16 and 19 hold the two destinations of each envelope, so this goes through 64, 67,
    // 92 and 95. The index whose bound control is the clicked combo box is the parameter to
    // change.
    for (int index : { ampEnvelopeIndex + 16, ampEnvelopeIndex + 19, modEnvelopeIndex + 16, modEnvelopeIndex + 19 })
    {
        if (zoneTargets[(size_t) index].control != combo)
            continue;

        choose (editormenus::choices (destinationLongNames, destinationCount, choiceOf (Zorna::getZoneParameterValue (*zone, index), destinationCount)),
                [this, combo, allZones, index] (int result)
        {
            if (result >= 1 && result <= destinationCount && getCurrentZoneRecord() != nullptr)
            {
                writeZoneChoice (index, result - 1, destinationCount, allZones);
                combo->setText (destinationNames[result - 1]);
                // Moves the resting point of the amount knob at once, as a new destination may
                // work both ways where the old one did not.
                updateDestinationDefaults();
            }
        });

        return;
    }
}

void PerformanceEditorComponent::simpleComboboxLeftClicked (SimpleComboboxComponent* combo, juce::Button* button)
{
    stepCombo (*combo, button, -1);
}

void PerformanceEditorComponent::simpleComboboxRightClicked (SimpleComboboxComponent* combo, juce::Button* button)
{
    stepCombo (*combo, button, 1);
}

void PerformanceEditorComponent::writeZoneChoice (int index, int choice, int numChoices, bool allZones)
{
    // The centre of the choice's interval, as the processor reads it back.
    const float value = numChoices == outputCount ? (float) choice * 0.2f + 0.1f
                                                 : (float) choice * 0.071428575f + 0.035714287f;
    processor.setZoneParameter (processor.getCurrentProgram(), allZones ? -1 : processor.getCurrentZone(),
                                index, value, false);
}

// Moves a combo box by one entry, with step being -1 or 1. Play mode, output and destinations go
// round at the ends, while polyphony stops there. As in the menus, the right mouse button applies
// a zone choice to all zones.
void PerformanceEditorComponent::stepCombo (SimpleComboboxComponent& combo, juce::Button* button, int step)
{
    const bool allZones = isRightClick (button);

    if (&combo == playModeCombo.get())
    {
        auto* p = processor.getCurrentProgramRecord();

        if (p == nullptr)
            return;

        // The count is added before the remainder is taken, since in C++ the remainder of -1 would
        // be negative: from Mono a step back is (0 - 1 + 3) % 3 = 2, Poly.
        const int mode = (juce::jlimit (0, playModeCount - 1, p->ply_mode) + step + playModeCount) % playModeCount;
        GlobalParameterBinding::setWithGesture (processor, playModeParameter, (float) mode * 0.33333334f + 0.16666667f);
        combo.setText (playModeNames[mode]);
        return;
    }

    if (&combo == polyphonyCombo.get())
    {
        // Goes by single voices, not by the menu's entries, and starts from the polyphony in
        // effect. At 64 a further step up writes 64 again.
        const int next = juce::jlimit (1, maxVoices, soundingPolyphony() + step);
        GlobalParameterBinding::setWithGesture (processor, polyphonyParameter, (float) (next - 1) / (float) (maxVoices - 1));
        combo.setText (processor.getParameterText (polyphonyParameter));
        return;
    }

    const Zone* zone = getCurrentZoneRecord();

    if (zone == nullptr)
        return;

    if (&combo == outputCombo.get())
    {
        // Without this, a click on a stereo host would change the zone's stored output while the
        // page keeps showing the main one.
        if (! hasMoreThanStereoOutput())
            return;

        const int k = (choiceOf (Zorna::getZoneParameterValue (*zone, outputIndex), outputCount) + step + outputCount) % outputCount;
        writeZoneChoice (outputIndex, k, outputCount, allZones);
        combo.setText (juce::String (outputNames[k]).toUpperCase());
        return;
    }

    for (int index : { ampEnvelopeIndex + 16, ampEnvelopeIndex + 19, modEnvelopeIndex + 16, modEnvelopeIndex + 19 })
    {
        // Finds the parameter by the control that bindZone recorded for it. If none of the four
        // matches, the loop ends without any change.
        if (zoneTargets[(size_t) index].control != &combo)
            continue;

        const int k = (choiceOf (Zorna::getZoneParameterValue (*zone, index), destinationCount) + step + destinationCount) % destinationCount;
        writeZoneChoice (index, k, destinationCount, allZones);
        combo.setText (destinationNames[k]);
        updateDestinationDefaults();
        return;
    }
}

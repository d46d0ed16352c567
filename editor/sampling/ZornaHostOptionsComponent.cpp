/*
 * Edits one HostSamplingOptions value, the options member, which is the page's whole state. It is
 * filled from the settings file, and each handler for a stored option then follows the same order:
 * change a field, store it, refresh the page. refresh writes all fields back to the controls and
 * asks the host for an estimate, which supplies the summary line and decides whether the
 * surrounding dialog can be confirmed. Menus answer later through callbacks, which run only if the
 * page and the editor still exist.
 */
#include "editor/sampling/ZornaHostOptionsComponent.h"
#include "editor/sampling/SamplingOptionPresets.h"
#include "editor/ZornaEditor.h"
#include "editor/dialogs/EditorAlerts.h"
#include "engine/log/ActivityLog.h"
#include "editor/menus/ShowMenu.h"
#include "engine/parameters/ParameterTexts.h"
#include "processor/Zorna.h"
#include "host/SamplerHost.h"
#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/buttons/VectorTextLabel.h"
#include "widgets/components/EditableLabel.h"
#include "widgets/lookandfeel/ThemeColours.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

namespace
{
    // The position in this table is the value of options.channels, and in the next one that of
    // options.normalize_mode. A new entry also needs the loop limits of the two menus and the
    // upper bounds in step raised.
    const char* const channelNames[] = { "Auto", "Mono (Mix)", "Mono (Left)", "Mono (Right)", "Stereo" };
    const char* const normalizeNames[] = { "Off", "0 dB", "-3 dB", "-6 dB", "-12 dB" };

    // Notes run from 0 to 119, ten octaves of twelve. The note texts, the note menu and the arrow
    // steps all take their limits from here.
    constexpr int numNotes = 120;
    // Negative so that it can meet neither a preset, whose ids start at 1, nor 0, which JUCE
    // returns for a dismissed menu.
    constexpr int saveAsItem = -1;
    constexpr float dimmedAlpha = 0.6f;

    /** The name of a choice, the first one for a value outside the list. */
    template <size_t n>
    juce::String nameOf (const char* const (&names)[n], int value)
    {
        return names[juce::isPositiveAndBelow (value, (int) n) ? value : 0];
    }

    /** A note as the combos show it; values outside the keyboard show its ends. */
    juce::String noteText (int note)
    {
        return noteToText (juce::jlimit (0, numNotes - 1, note));
    }
}

/** How a combo's arrows step its option: by one, wrapping around at both ends. */
struct ZornaHostOptionsComponent::Stepper
{
    // A pointer to the member, not to a value, so one table can describe the integer options and
    // step can change any of them through the same lines.
    int HostSamplingOptions::* field;
    // Both bounds are valid values themselves.
    int low, high;
};

//==============================================================================
ZornaHostOptionsComponent::ZornaHostOptionsComponent (ZornaEditor& ownerEditor, SamplerHost& samplerHost)
    : editor (ownerEditor),
      editorAlive (&ownerEditor),
      processor (ownerEditor.getProcessor()),
      host (samplerHost)
{
    setOpaque (false);
    setLookAndFeel (&editor.getZornaLookAndFeel());

    // Without a settings file the options keep the defaults they were constructed with.
    if (auto* settings = processor.getSettingsFile())
        options.read_properties (*settings);

    // A name belongs to one run, so none is carried over from the settings.
    options.name = {};

    addLabel ("Preset", { 8, 2, 160, 30 });
    presetCombo = &addCombo ("preset", { 176, 2, 216, 30 }, true);
    addLabel ("Name", { 8, 398, 160, 30 });

    auto name = std::make_unique<EditableLabel> (editor);
    nameField = name.get();
    nameField->setComponentID ("name");
    // One click starts editing, and losing the focus keeps the typed text instead of discarding
    // it.
    nameField->setEditable (true, false, false);
    nameField->setLookAndFeel (&editor.getZornaLookAndFeel());
    nameField->addListener (this);
    addAndMakeVisible (*nameField);
    // Does by hand what place does for the other controls; without this entry resized would never
    // give the field its bounds.
    layout.emplace_back (nameField, juce::Rectangle<int> (176, 398, 216, 30));
    controls.push_back (std::move (name));

    // All bounds here are unscaled design units; resized converts them for the editor's current
    // size.
    addLabel ("Channels", { 8, 56, 160, 30 });
    channelsCombo = &addCombo ("channels", { 176, 56, 216, 30 }, true);
    addLabel ("Normalize", { 400, 56, 162, 30 });
    normalizeCombo = &addCombo ("normalize", { 512, 56, 104, 30 }, true);
    addLabel ("Note range", { 8, 94, 160, 30 });
    noteMinCombo = &addCombo ("noteMin", { 176, 94, 104, 30 }, true);
    noteMaxCombo = &addCombo ("noteMax", { 288, 94, 104, 30 }, true);
    addLabel ("Intervals", { 400, 94, 104, 30 });
    noteStepCombo = &addCombo ("noteStep", { 512, 94, 104, 30 }, false);
    addLabel ("Velocity range", { 8, 132, 160, 30 });
    veloMinCombo = &addCombo ("veloMin", { 176, 132, 104, 30 }, false);
    veloMaxCombo = &addCombo ("veloMax", { 288, 132, 104, 30 }, false);
    addLabel ("Intervals", { 400, 132, 104, 30 });
    veloStepCombo = &addCombo ("veloStep", { 512, 132, 104, 30 }, false);
    addLabel ("Tempo Sync", { 8, 170, 160, 30 });
    syncCombo = &addCombo ("sync", { 176, 170, 216, 30 }, false);
    addLabel ("BPM", { 400, 170, 104, 30 });
    tempoCombo = &addCombo ("tempo", { 512, 170, 104, 30 }, false);
    addLabel ("Duration", { 8, 208, 160, 30 });
    durationSlider = &addSlider ("duration", { 176, 208, 162, 30 });
    durationSyncToggle = &addToggle ("durationSync", "FREE", { 338, 208, 54, 30 });
    addLabel ("Tail", { 8, 246, 160, 30 });
    tailSlider = &addSlider ("tail", { 176, 246, 162, 30 });
    tailSyncToggle = &addToggle ("tailSync", "FREE", { 338, 246, 54, 30 });
    addLabel ("Loop Length", { 8, 284, 160, 30 });
    loopLengthSlider = &addSlider ("loopLength", { 176, 284, 162, 30 });
    addLabel ("Crossfade loop", { 400, 208, 162, 30 });
    crossfadeToggle = &addToggle ("crossfade", "ON", { 562, 208, 54, 30 });
    addLabel ("Zero crossing", { 400, 246, 162, 30 });
    zeroCrossingToggle = &addToggle ("zeroCrossing", "ON", { 562, 246, 54, 30 });
    addLabel ("Apply fadeout", { 400, 284, 162, 30 });
    fadeoutToggle = &addToggle ("fadeout", "ON", { 562, 284, 54, 30 });
    // This label reaches from x 8 to 394 and so runs under its toggle at 338. The toggle must be
    // added after it, as JUCE puts later children in front.
    addLabel ("Append samples to existing program", { 8, 322, 386, 30 });
    appendToggle = &addToggle ("append", "ON", { 338, 322, 54, 30 });
    addLabel ("Unload plugin after sampling", { 8, 360, 386, 30 });
    unloadToggle = &addToggle ("unload", "ON", { 338, 360, 54, 30 });
    addLabel ("x2 oversampling", { 400, 322, 162, 30 });
    oversampleToggle = &addToggle ("oversample", "ON", { 562, 322, 54, 30 });

    summaryLabel = &addLabel ("", { 8, 436, 616, 30 });
    summaryLabel->setComponentID ("summary");

    // refreshLengths sets only the value of this slider, not its range. The range must be in place
    // before the first refresh, because a JUCE slider clips values to the range it has.
    loopLengthSlider->setRange (0.0, 100.0, 1.0);

    // Set once: refresh does not touch this text.
    presetCombo->setText (juce::translate ("Select..."));
    // Shown without notification, so labelTextChanged does not run and options.name stays empty
    // until the user edits the field.
    nameField->setText (processor.getHostedInstrumentProgramName(), juce::dontSendNotification);

    // Has to come last, as it uses nearly every control pointer set above.
    refresh();
}

ZornaHostOptionsComponent::~ZornaHostOptionsComponent()
{
    // The controls go while the page is whole: none may call back into a half-gone page.
    layout.clear();
    // The layout list holds plain pointers to these controls, which is why it is emptied first.
    controls.clear();
    setLookAndFeel (nullptr);
}

//==============================================================================
void ZornaHostOptionsComponent::place (juce::Component& c, juce::Rectangle<int> bounds)
{
    // Makes the control a visible child and remembers its design bounds. It takes no ownership:
    // the add functions keep the object in controls.
    addAndMakeVisible (c);
    layout.emplace_back (&c, bounds);
}

// Takes the untranslated text and translates it here, so callers pass the plain English key.
VectorTextLabel& ZornaHostOptionsComponent::addLabel (const char* text, juce::Rectangle<int> bounds)
{
    auto label = std::make_unique<VectorTextLabel> (editor, juce::translate (text), juce::Justification::centredLeft);
    auto& ref = *label;
    place (ref, bounds);
    controls.push_back (std::move (label));
    return ref;
}

// The returned reference stays good after the move into controls, since only the pointer moves,
// not the combo. The constructor relies on this when it keeps the address.
SimpleComboboxComponent& ZornaHostOptionsComponent::addCombo (const char* id, juce::Rectangle<int> bounds, bool textClickable)
{
    auto combo = std::make_unique<SimpleComboboxComponent> (editor, 0);
    auto& ref = *combo;
    ref.setComponentID (id);
    ref.addListener (this);

    // Only the arrows change these values.
    if (! textClickable)
        ref.getTextButton().setEnabled (false);

    place (ref, bounds);
    controls.push_back (std::move (combo));
    return ref;
}

SimpleTextButton& ZornaHostOptionsComponent::addToggle (const char* id, const char* text, juce::Rectangle<int> bounds)
{
    auto toggle = std::make_unique<SimpleTextButton> (editor, juce::translate (text));
    auto& ref = *toggle;
    ref.setComponentID (id);
    // The button flips before its listeners are called, so buttonClicked can read the new state
    // directly.
    ref.setClickingTogglesState (true);
    ref.addListener (this);
    place (ref, bounds);
    controls.push_back (std::move (toggle));
    return ref;
}

// Leaves the range unset: refreshLengths gives duration and tail theirs, as it depends on the
// unit, and the constructor sets the one for the loop length.
juce::Slider& ZornaHostOptionsComponent::addSlider (const char* id, juce::Rectangle<int> bounds)
{
    auto slider = std::make_unique<juce::Slider>();
    auto& ref = *slider;
    const auto& lf = editor.getZornaLookAndFeel();
    ref.setComponentID (id);
    ref.setSliderStyle (juce::Slider::LinearBar);
    // The outline takes the same colour as the background, so no frame stands out around the bar.
    ref.setColour (juce::Slider::textBoxOutlineColourId, lf.findColour (themecolours::sliderSmallBackground));
    ref.setColour (juce::Slider::backgroundColourId, lf.findColour (themecolours::sliderSmallBackground));
    ref.setColour (juce::Slider::trackColourId, lf.findColour (themecolours::sliderSmallForeground));
    ref.setColour (juce::Slider::textBoxTextColourId, lf.findColour (themecolours::textLabelText));
    ref.addListener (this);
    place (ref, bounds);
    controls.push_back (std::move (slider));
    return ref;
}

void ZornaHostOptionsComponent::resized()
{
    // Always scales from the design bounds, never from the current ones, so repeated resizing adds
    // up no rounding errors.
    for (auto& [component, bounds] : layout)
        component->setBounds (editor.scaleRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight()));
}

void ZornaHostOptionsComponent::parentHierarchyChanged()
{
    // Covers the page being put into a window that already has its buttons. When the buttons are
    // added later, the dialog has to call updateConfirmButton itself.
    updateConfirmButton();
}

//==============================================================================
void ZornaHostOptionsComponent::refresh()
{
    // The fadeout toggle is not in this list because refreshLengths sets it. Everything is set
    // without notification, or the handlers would store and refresh again from within this
    // refresh.
    const std::pair<SimpleTextButton*, bool> flags[] = {
        { crossfadeToggle, options.crossfade }, { zeroCrossingToggle, options.snap_loop_to_zero },
        { appendToggle, options.append }, { unloadToggle, options.unload }, { oversampleToggle, options.oversample },
    };

    for (auto& [toggle, on] : flags)
        toggle->setToggleState (on, juce::dontSendNotification);

    // A stored value outside the list shows as "Auto" but is not changed in the options.
    channelsCombo->setText (nameOf (channelNames, options.channels));
    noteMinCombo->setText (noteText (options.note_min));
    noteMaxCombo->setText (noteText (options.note_max));
    noteStepCombo->setText (juce::String (options.note_step));
    veloMinCombo->setText (juce::String (options.velo_min));
    veloMaxCombo->setText (juce::String (options.velo_max));
    veloStepCombo->setText (juce::String (options.velo_step));
    syncCombo->setText (options.sync == 1 ? "Sync" : "Free");
    tempoCombo->setText (juce::String (options.sync_tempo));
    normalizeCombo->setText (nameOf (normalizeNames, options.normalize_mode));

    refreshLengths();

    // The tempo can be edited only in the "Free" setting, where sync is 0.
    setEnabledAndDimmed (*tempoCombo, options.sync == 0);
    // With a crossfaded loop the tail and the fadeout cannot be edited. Their values stay in the
    // options and are there again when the crossfade is switched off.
    setEnabledAndDimmed (*tailSlider, ! options.crossfade);
    setEnabledAndDimmed (*tailSyncToggle, ! options.crossfade);
    setEnabledAndDimmed (*fadeoutToggle, ! options.crossfade);

    // Worked out after every change, so the summary and the confirm button below describe the same
    // options.
    summaryLabel->setButtonText (getEstimate().text);
    updateConfirmButton();
}

void ZornaHostOptionsComponent::refreshLengths()
{
    // A unit change keeps the stored number: it is read in the new unit, shown
    // within the new range, and kept until the slider moves.
    const struct { SimpleTextButton* toggle; juce::Slider* slider; int sync; double value, maxSeconds; } lengths[] = {
        { durationSyncToggle, durationSlider, options.duration_sync, options.duration, 30.0 },
        { tailSyncToggle, tailSlider, options.tail_sync, options.tail, 20.0 },
    };

    for (const auto& l : lengths)
    {
        // One unit flag drives the toggle, its caption, the range and the suffix, so these four
        // cannot disagree.
        const bool ticks = l.sync == 1;
        l.toggle->setToggleState (ticks, juce::dontSendNotification);
        l.toggle->setButtonText (juce::translate (ticks ? "SYNC" : "FREE"));

        // The range goes before the value, which would otherwise be clipped to the old unit's
        // range. Switching a duration of 45 ticks to seconds shows 30, the end of the new range,
        // while options.duration remains 45.
        if (ticks)
            l.slider->setRange (1.0, 128.0, 1.0);
        else
            l.slider->setRange (0.001, l.maxSeconds, 0.001);

        l.slider->setTextValueSuffix (juce::translate (ticks ? " ticks" : " s"));
        l.slider->setValue (l.value, juce::dontSendNotification);
    }

    loopLengthSlider->setTextValueSuffix (juce::translate (" %"));
    loopLengthSlider->setValue (options.default_loop_length, juce::dontSendNotification);
    fadeoutToggle->setToggleState (options.fadeout, juce::dontSendNotification);
}

void ZornaHostOptionsComponent::setEnabledAndDimmed (juce::Component& c, bool enabled)
{
    c.setEnabled (enabled);
    // Asks the component instead of using the argument: in JUCE a component inside a disabled
    // parent counts as disabled too, and should then look dimmed.
    c.setAlpha (c.isEnabled() ? 1.0f : dimmedAlpha);
}

// Computed from the current options on each call and not cached, so a caller cannot get a result
// from before the last change.
SamplingGrid::Estimate ZornaHostOptionsComponent::getEstimate() const
{
    return host.estimateSampling (options);
}

juce::String ZornaHostOptionsComponent::getSummaryText() const
{
    return summaryLabel->getButtonText();
}

void ZornaHostOptionsComponent::updateConfirmButton()
{
    auto* window = findParentComponentOfClass<juce::AlertWindow>();

    // Outside an alert window there is nothing to confirm. This is the normal case during
    // construction, when the first refresh gets here before the page has a parent.
    if (window == nullptr)
        return;

    for (auto* child : window->getChildren())
    {
        // The button is found by its name in any case, so the dialog's "Ok" matches. Only direct
        // children of the window are searched.
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getName().equalsIgnoreCase ("OK"))
        {
            button->setEnabled (getEstimate().valid);
            return;
        }
    }
}

void ZornaHostOptionsComponent::store()
{
    // Without a settings file the change still applies to this page and its run, but is not kept
    // for the next one.
    if (auto* settings = processor.getSettingsFile())
        options.write_properties (*settings);
}

int ZornaHostOptionsComponent::instrumentOutputs() const
{
    auto& slot = host.instrumentSlot;
    // The lock is held for the test and the call together, so the instance cannot be exchanged
    // between them by code that takes the same lock.
    const juce::ScopedLock sl (slot.lock);
    // Zero stands for no instrument, which createChannelsMenu treats like an instrument without
    // outputs.
    return slot.instance != nullptr ? slot.instance->getTotalNumOutputChannels() : 0;
}

//==============================================================================
void ZornaHostOptionsComponent::sliderValueChanged (juce::Slider* slider)
{
    // A slider that is none of the three returns before store, so nothing is written on its
    // behalf.
    if (slider == durationSlider)        options.duration = slider->getValue();
    else if (slider == tailSlider)       options.tail = slider->getValue();
    else if (slider == loopLengthSlider) options.default_loop_length = slider->getValue();
    else return;

    store();
    // Needed even for a single moved slider, because the estimate and with it the confirm button
    // depend on the lengths.
    refresh();
}

void ZornaHostOptionsComponent::buttonClicked (juce::Button* button)
{
    const bool on = button->getToggleState();

    // The two unit flags are integers, 1 for ticks and 0 for seconds; the other options here are
    // plain booleans.
    if (button == durationSyncToggle)      options.duration_sync = on ? 1 : 0;
    else if (button == tailSyncToggle)     options.tail_sync = on ? 1 : 0;
    else if (button == crossfadeToggle)    options.crossfade = on;
    else if (button == zeroCrossingToggle) options.snap_loop_to_zero = on;
    else if (button == fadeoutToggle)      options.fadeout = on;
    else if (button == appendToggle)       options.append = on;
    else if (button == unloadToggle)       options.unload = on;
    else if (button == oversampleToggle)   options.oversample = on;
    else return;

    store();
    refresh();
}

void ZornaHostOptionsComponent::labelTextChanged (juce::Label* label)
{
    // Kept with the page only: a program name is no option for the next run.
    if (label == nameField)
        options.name = label->getText().trim();
}

void ZornaHostOptionsComponent::simpleComboboxLeftClicked (SimpleComboboxComponent* combo, juce::Button*)
{
    step (combo, -1);
}

void ZornaHostOptionsComponent::simpleComboboxRightClicked (SimpleComboboxComponent* combo, juce::Button*)
{
    step (combo, 1);
}

// Finds the combo in the table, moves its option by direction and wraps at the ends. A combo
// without an entry, such as the preset one, is ignored.
void ZornaHostOptionsComponent::step (SimpleComboboxComponent* combo, int direction)
{
    const std::pair<SimpleComboboxComponent*, Stepper> steppers[] = {
        { channelsCombo,  { &HostSamplingOptions::channels, 0, 4 } },
        { syncCombo,      { &HostSamplingOptions::sync, 0, 1 } },
        { tempoCombo,     { &HostSamplingOptions::sync_tempo, 1, 999 } },
        { noteMinCombo,   { &HostSamplingOptions::note_min, 0, numNotes - 1 } },
        { noteMaxCombo,   { &HostSamplingOptions::note_max, 0, numNotes - 1 } },
        { veloMinCombo,   { &HostSamplingOptions::velo_min, 0, 127 } },
        { veloMaxCombo,   { &HostSamplingOptions::velo_max, 0, 127 } },
        { noteStepCombo,  { &HostSamplingOptions::note_step, 1, 48 } },
        { veloStepCombo,  { &HostSamplingOptions::velo_step, 1, 12 } },
        { normalizeCombo, { &HostSamplingOptions::normalize_mode, 0, 4 } },
    };

    for (const auto& [c, s] : steppers)
    {
        if (c != combo)
            continue;

        // At most one bound can be crossed per step. A note of 119 stepped up gives 120 and wraps
        // to 0; a tempo of 1 stepped down gives 0 and wraps to 999.
        int value = options.*s.field + direction;

        if (value > s.high)     value = s.low;
        else if (value < s.low) value = s.high;

        options.*s.field = value;
        store();
        refresh();
        return;
    }
}

//==============================================================================
juce::PopupMenu ZornaHostOptionsComponent::createPresetMenu (const juce::Array<juce::File>& presets) const
{
    juce::PopupMenu menu;

    // Ids start at 1 because 0 is what a dismissed menu returns; showPresetMenu takes the 1 off
    // again.
    for (int i = 0; i < presets.size(); ++i)
        menu.addItem (i + 1, samplingpresets::menuText (presets[i]));

    menu.addItem (saveAsItem, juce::translate ("Save as..."));
    return menu;
}

// Returns null when there are no outputs to choose from, and the caller then opens no menu.
std::unique_ptr<juce::PopupMenu> ZornaHostOptionsComponent::createChannelsMenu() const
{
    const int outputs = instrumentOutputs();

    if (outputs < 1)
        return {};

    auto menu = std::make_unique<juce::PopupMenu>();

    // The id stays mode + 1 even when entries before it are left out: "Stereo" is 5 with one
    // output as with two, so the chosen id leads back to the right mode.
    for (int mode = 0; mode < 5; ++mode)
    {
        // One output has no left and right to choose from.
        const bool sided = mode == (int) HostSamplingOptions::Channels::monoLeft
                        || mode == (int) HostSamplingOptions::Channels::monoRight;

        if (! sided || outputs > 1)
            menu->addItem (mode + 1, channelNames[mode], true, mode == options.channels);
    }

    return menu;
}

juce::PopupMenu ZornaHostOptionsComponent::createNormalizeMenu() const
{
    juce::PopupMenu menu;

    for (int mode = 0; mode < 5; ++mode)
        menu.addItem (mode + 1, normalizeNames[mode], true, mode == options.normalize_mode);

    return menu;
}

juce::PopupMenu ZornaHostOptionsComponent::createNoteMenu (int currentNote) const
{
    juce::PopupMenu menu;

    for (int n = 0; n < numNotes; ++n)
    {
        // A line before each octave but the first: at 12, 24 and so on up to 108.
        if (n > 0 && n % 12 == 0)
            menu.addSeparator();

        // The id is the note plus one, so note 0 differs from a dismissed menu; note 60 has id 61.
        menu.addItem (n + 1, noteToText (n), true, n == currentNote);
    }

    return menu;
}

// Shows a menu and returns the answer through onChosen. Zero for itemToShow or columns leaves that
// setting at the menu's default. Results are passed on unfiltered, so each callback must itself
// reject 0 and ids it does not know.
void ZornaHostOptionsComponent::showMenu (const juce::PopupMenu& menu, juce::Component* anchor,
                                          std::function<void (int)> onChosen, int itemToShow, int columns)
{
    const SafePointer<ZornaHostOptionsComponent> alive (this);
    auto menuOptions = juce::PopupMenu::Options();

    if (itemToShow != 0)
        menuOptions = menuOptions.withItemThatMustBeVisible (itemToShow);

    if (columns > 0)
        menuOptions = menuOptions.withMaximumNumColumns (columns);

    // The page and its dialog may go while the menu is open.
    editormenus::show (editor, menu, anchor, menuOptions, [alive, onChosen = std::move (onChosen)] (int result)
    {
        // The callbacks capture a plain this and use the editor, so both must still exist. The
        // page is tested first because editorAlive is one of its members.
        if (alive != nullptr && alive->editorAlive != nullptr)
            onChosen (result);
    });
}

void ZornaHostOptionsComponent::simpleComboboxTextClicked (SimpleComboboxComponent* combo, juce::Button* button)
{
    juce::Component* anchor = combo;

    if (combo == presetCombo)
    {
        showPresetMenu (button);
        return;
    }

    // A chosen item is stored, then the page shows it.
    auto setField = [this] (int HostSamplingOptions::* field)
    {
        // Builds the callback for one field. It runs after this method has returned, so it
        // captures the member pointer by value and relies on showMenu's check that the page
        // exists.
        return [this, field] (int chosen)
        {
            // A dismissed menu changes nothing and does not write the settings.
            if (chosen <= 0)
                return;

            // Undoes the + 1 of the menu ids: id 5 stores 4.
            options.*field = chosen - 1;
            store();
            refresh();
        };
    };

    if (combo == channelsCombo)
    {
        if (auto menu = createChannelsMenu())
            showMenu (*menu, anchor, setField (&HostSamplingOptions::channels));
    }
    else if (combo == normalizeCombo)
    {
        showMenu (createNormalizeMenu(), anchor, setField (&HostSamplingOptions::normalize_mode));
    }
    else if (combo == noteMinCombo || combo == noteMaxCombo)
    {
        const auto field = combo == noteMinCombo ? &HostSamplingOptions::note_min : &HostSamplingOptions::note_max;
        // Brought into the keyboard so that the menu has an item to tick and to scroll to. A
        // stored 127 marks note 119, which is item 120; the option itself changes only when an
        // item is chosen.
        const int current = juce::jlimit (0, numNotes - 1, options.*field);
        showMenu (createNoteMenu (current), anchor, setField (field), current + 1, 9);
    }
}

void ZornaHostOptionsComponent::showPresetMenu (juce::Button* anchor)
{
    // Read from the folder each time, so a preset saved a moment ago is already listed. The
    // callback keeps this same array, so an id still means the file it was shown for if the folder
    // changes while the menu is open.
    const auto presets = samplingpresets::list (processor.getSamplingOptionsDirectory());
    auto menu = createPresetMenu (presets);

    // Without a button the menu hangs on the combo itself.
    showMenu (menu, anchor != nullptr ? static_cast<juce::Component*> (anchor) : presetCombo, [this, presets] (int chosen)
    {
        if (chosen == saveAsItem)
        {
            // The editor saves a copy: the page may go while its chooser is open.
            const auto copy = options;
            editor.showSaveSamplingOptionsDialog (copy);
            return;
        }

        // Rejects 0 from a dismissed menu before it is used as an array index.
        if (chosen < 1 || chosen > presets.size())
            return;

        // A failed load leaves the options untouched, so returning here keeps both the page and
        // the settings as they were.
        if (const auto loaded = samplingpresets::load (presets[chosen - 1], options); loaded.failed())
        {
            logLine ("Host: " + loaded.getErrorMessage() + "...");
            editoralerts::showError (editor, loaded.getErrorMessage());
            return;
        }

        // A loaded preset is stored like a change made by hand, so the next page opens with its
        // values.
        store();
        refresh();
    });
}

// The filter and LFO page's choice controls and switches: arrows, menus and the
// sync and boost switches of FilterLfoEditorComponent.

#include "editor/performance/filterlfo/FilterLfoEditorComponent.h"
#include "processor/Zorna.h"
#include "editor/performance/RightClick.h"
#include "editor/performance/SwitchValue.h"
#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

namespace
{
    using ChoiceList = FilterLfoEditorComponent::ChoiceList;

    // The position of a name is its choice number, which is what the stored value encodes.
    // Reordering a list would give existing values another meaning, and its length must match
    // getNumChoices.
    const char* const lfoShapeNames[]   = { "Sine", "Triangle", "Saw", "Square", "Random" };
    const char* const filterTypeNames[] = { "Off", "Lowpass", "Hipass", "Bandpass 1", "Bandpass 2", "Notch", "Peaking" };
    const char* const destinationMenuNames[] = { "None", "Amp", "Pitch", "Filter 1 Frequency", "Filter 1 Resonance",
                                                 "Filter 1 Drive", "Filter 2 Frequency", "Filter 2 Resonance",
                                                 "Filter 2 Drive", "Lfo 1 Rate", "Lfo 2 Rate", "Loop Start",
                                                 "Loop End", "Pan" };
    // Short forms in the same order as the menu names, so that one index serves both: 3 is "Filter
    // 1 Frequency" in the menu and "F1 FQ" here.
    const char* const destinationShownNames[] = { "None", "Amp", "Pitch", "F1 FQ", "F1 RS", "F1 DR", "F2 FQ", "F2 RS",
                                                  "F2 DR", "L1 RT", "L2 RT", "LoopS", "LoopE", "Pan" };
    const char* const modeMenuNames[]  = { "Serial", "Parallel" };
    const char* const modeShownNames[] = { "Ser", "Par" };

    template <size_t n>
    juce::String entry (const char* const (&names)[n], int index)
    {
        // The length is deduced from the array, and an index that is negative or past the end
        // gives an empty string.
        return juce::isPositiveAndBelow (index, (int) n) ? juce::String (names[index]) : juce::String();
    }
}

//==============================================================================
int FilterLfoEditorComponent::getNumChoices (ChoiceList list) noexcept
{
    // These counts also set how the range 0 to 1 is divided: five shapes take 0.2 each. Changing a
    // count therefore shifts the choice that a stored value stands for. The default of 1 keeps the
    // division in valueForChoice away from zero.
    switch (list)
    {
        case ChoiceList::lfoShape:    return 5;
        case ChoiceList::filterType:  return 7;
        case ChoiceList::destination: return 14;
        case ChoiceList::filter2Mode: return 2;
        default:                      return 1;
    }
}

juce::String FilterLfoEditorComponent::getMenuText (ChoiceList list, int index)
{
    switch (list)
    {
        case ChoiceList::lfoShape:    return entry (lfoShapeNames, index);
        case ChoiceList::filterType:  return entry (filterTypeNames, index);
        case ChoiceList::destination: return entry (destinationMenuNames, index);
        case ChoiceList::filter2Mode: return entry (modeMenuNames, index);
        default:                      return {};
    }
}

juce::String FilterLfoEditorComponent::getShownText (ChoiceList list, int index)
{
    switch (list)
    {
        case ChoiceList::destination: return entry (destinationShownNames, index);
        case ChoiceList::filter2Mode: return entry (modeShownNames, index);
        case ChoiceList::lfoShape:
        case ChoiceList::filterType:
        default:                      return {};
    }
}

float FilterLfoEditorComponent::valueForChoice (ChoiceList list, int index) noexcept
{
    // The centre of the entry's interval, which the processor reads back as the same entry.
    const auto n = (float) getNumChoices (list);
    // Filter type 2 of 7 becomes 2.5 / 7, about 0.357. Reading it back gives 0.357 * 7 = 2.5, cut
    // to 2, with half an entry of room for rounding on either side.
    return ((float) index + 0.5f) / n;
}

//==============================================================================
int FilterLfoEditorComponent::findParameter (const juce::Component& control) const
{
    // The position in targets is itself the zone parameter number, so the order of that array
    // matters. Entries of kind morph are passed over, and -1 means that the control has no other
    // entry.
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].control == &control && targets[i].kind != Target::Kind::morph)
            return (int) i;

    return -1;
}

// The common end of arrow steps and menu picks: it stores the choice as the centre of its
// interval, for the current zone or, with zone index -1, for every zone, and then updates the
// control itself.
void FilterLfoEditorComponent::writeChoice (juce::Component& control, int parameter, ChoiceList list, int choice, bool allZones)
{
    processor.setZoneParameter (processor.getCurrentProgram(), allZones ? -1 : processor.getCurrentZone(),
                                parameter, valueForChoice (list, choice), false);
    showChoice (control, list, choice);

    if (list == ChoiceList::destination)
        updateLfoAmountDefaults();
}

// Reads the choice from the current zone's stored value, not from what the control displays. The
// result is empty when there is no zone or the control is not bound to a choice.
std::optional<FilterLfoEditorComponent::ShownChoice> FilterLfoEditorComponent::getShownChoice (juce::Component& control)
{
    const int parameter = findParameter (control);
    const Zone* zone = getCurrentZoneRecord();

    if (parameter < 0 || zone == nullptr || targets[(size_t) parameter].kind != Target::Kind::choice)
        return {};

    const auto list = targets[(size_t) parameter].list;
    const int n = getNumChoices (list);
    // A value of 0.5 with 7 filter types gives 3.5, cut to 3, "Bandpass 1". A value of exactly 1.0
    // would give 7, one past the end, so the limit brings it back to 6.
    return ShownChoice { parameter, list, n,
                         juce::jlimit (0, n - 1, (int) (Zorna::getZoneParameterValue (*zone, parameter) * (float) n)) };
}

void FilterLfoEditorComponent::stepChoice (juce::Component& control, juce::Button* clicked, int step)
{
    // Adding the count before the remainder lets a step back wrap round: from 0 of 5 it is (0 - 1
    // + 5) % 5 = 4. With a right click every zone receives the choice worked out from the current
    // zone; the zones do not each step from their own.
    if (const auto c = getShownChoice (control))
        writeChoice (control, c->parameter, c->list, (c->current + step + c->count) % c->count, isRightClick (clicked));
}

void FilterLfoEditorComponent::showMenu (juce::Component& control, juce::Button* clicked, bool allZones)
{
    const auto c = getShownChoice (control);

    if (! c.has_value())
        return;

    const auto list = c->list;
    const int n = c->count;
    const int current = c->current;

    juce::PopupMenu menu;
    menu.setLookAndFeel (processor.getLookAndFeel());

    // Item ids start at 1 because JUCE reports 0 for a menu closed without a pick. applyMenuChoice
    // takes the 1 off again.
    for (int i = 0; i < n; ++i)
        menu.addItem (i + 1, getMenuText (list, i), true, i == current);

    auto options = juce::PopupMenu::Options();
    options = clicked != nullptr ? options.withTargetComponent (clicked) : options.withMousePosition();

    // Remembered now because the menu is answered later, when another program or zone may be
    // selected; applyMenuChoice compares them.
    const int program = processor.getCurrentProgram();
    const int zoneIndex = processor.getCurrentZone();
    juce::Component::SafePointer<FilterLfoEditorComponent> page (this);
    juce::Component::SafePointer<juce::Component> target (&control);

    menu.showMenuAsync (options, [page, target, program, zoneIndex, allZones] (int result)
    {
        // The page, the program and the zone may all have gone while the menu was open.
        if (page != nullptr && target != nullptr)
            page->applyMenuChoice (*target, result, program, zoneIndex, allZones);
    });
}

// Looks up the control's binding afresh and checks everything again before it writes, since time
// has passed since the menu opened.
void FilterLfoEditorComponent::applyMenuChoice (juce::Component& control, int result, int program, int zone, bool allZones)
{
    const int parameter = findParameter (control);

    if (parameter < 0 || targets[(size_t) parameter].kind != Target::Kind::choice)
        return;

    const auto list = targets[(size_t) parameter].list;
    const int choice = result - 1;

    // A dismissed menu arrives as result 0, so choice is -1 and is turned away here.
    if (! juce::isPositiveAndBelow (choice, getNumChoices (list)))
        return;

    // If the selection has moved on, the pick is dropped rather than written to a zone it was not
    // made for. This holds for an all-zones pick as well.
    if (program != processor.getCurrentProgram() || zone != processor.getCurrentZone() || getCurrentZoneRecord() == nullptr)
        return;

    writeChoice (control, parameter, list, choice, allZones);
}

//==============================================================================
void FilterLfoEditorComponent::simpleComboboxTextClicked (SimpleComboboxComponent* combo, juce::Button* button)
{
    if (combo != nullptr)
        showMenu (*combo, button, isRightClick (button));
}

void FilterLfoEditorComponent::simpleComboboxLeftClicked (SimpleComboboxComponent* combo, juce::Button* button)
{
    // Left names the arrow, not the mouse button: it steps one entry back, while the mouse button
    // decides between the current zone and all zones.
    if (combo != nullptr)
        stepChoice (*combo, button, -1);
}

void FilterLfoEditorComponent::simpleComboboxRightClicked (SimpleComboboxComponent* combo, juce::Button* button)
{
    if (combo != nullptr)
        stepChoice (*combo, button, 1);
}

void FilterLfoEditorComponent::drawableComboboxClicked (DrawableComboboxComponent* combo, juce::Button* button)
{
    // The shape and type menus go to the current zone only, whichever button opened them.
    if (combo != nullptr)
        showMenu (*combo, button, false);
}

void FilterLfoEditorComponent::drawableComboboxLeftClicked (DrawableComboboxComponent* combo, juce::Button* button)
{
    if (combo != nullptr)
        stepChoice (*combo, button, -1);
}

void FilterLfoEditorComponent::drawableComboboxRightClicked (DrawableComboboxComponent* combo, juce::Button* button)
{
    if (combo != nullptr)
        stepChoice (*combo, button, 1);
}

void FilterLfoEditorComponent::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    const int parameter = findParameter (*button);
    const Zone* zone = getCurrentZoneRecord();

    if (parameter < 0 || zone == nullptr)
        return;

    const auto kind = targets[(size_t) parameter].kind;

    // Choice controls have handlers of their own, so only the sync and boost switches go on from
    // here.
    if (kind != Target::Kind::sync && kind != Target::Kind::boost)
        return;

    // The new state is the opposite of the stored value, whatever the button shows. A right click
    // gives all zones this one state, so zones that differed before are alike afterwards.
    const bool on = ! switchIsOn (Zorna::getZoneParameterValue (*zone, parameter));
    processor.setZoneParameter (processor.getCurrentProgram(), isRightClick (button) ? -1 : processor.getCurrentZone(),
                                parameter, on ? 0.75f : 0.25f, false);
    button->setToggleState (on, juce::dontSendNotification);

    // Only sync switches change their caption; a boost switch shows its state by the toggle alone.
    if (kind == Target::Kind::sync)
        button->setButtonText (on ? "SYNC" : "FREE");
}

// The filter and LFO page in the real editor window: where its controls are, what
// an empty program disables, how its choice arrows, menus and switches write the
// zone, and how changes made elsewhere (a macro automated on the host's thread)
// reach it, the choices included.

#include "support/EditorWindowFixture.h"
#include "editor/performance/effects/EffectsEditorComponent.h"
#include "editor/performance/filterlfo/FilterLfoEditorComponent.h"
#include "widgets/bound/ZoneParameterKnob.h"
#include "widgets/bound/ZoneParameterSlider.h"
#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/combos/DrawableComboboxComponent.h"

#include <thread>

using namespace guitest;
using ChoiceList = FilterLfoEditorComponent::ChoiceList;

namespace
{
    // Rows hold an id and its rectangle at scale 1, mostly paired left and right. The right half
    // repeats the left one 415 further on: lfo1Phase is at x 141 and lfo2Phase at 556. The filter
    // type boxes break the pattern, because filter 2 stacks a type box at y 283 and a mode box at
    // y 362 where filter 1 has one box at y 311.
    const Placement filterLfoPlacements[] = {
        { "lfo1Title", { 15, 7, 55, 28 } },            { "lfo2Title", { 430, 7, 55, 28 } },
        { "lfo1TypeLabel", { 21, 93, 104, 23 } },      { "lfo2TypeLabel", { 436, 93, 104, 23 } },
        { "lfo1DestinationLabel", { 21, 176, 104, 23 } }, { "lfo2DestinationLabel", { 436, 176, 104, 23 } },
        { "lfo1PhaseLabel", { 121, 139, 104, 23 } },   { "lfo2PhaseLabel", { 536, 139, 104, 23 } },
        { "lfo1RateLabel", { 211, 139, 104, 23 } },    { "lfo2RateLabel", { 626, 139, 104, 23 } },
        { "lfo1AmountLabel", { 301, 139, 104, 23 } },  { "lfo2AmountLabel", { 716, 139, 104, 23 } },
        { "lfo1Phase", { 141, 75, 64, 64 } },          { "lfo2Phase", { 556, 75, 64, 64 } },
        { "lfo1Rate", { 231, 75, 64, 64 } },           { "lfo2Rate", { 646, 75, 64, 64 } },
        { "lfo1Amount", { 321, 75, 64, 64 } },         { "lfo2Amount", { 736, 75, 64, 64 } },
        { "lfo1Delay", { 141, 172, 64, 32 } },         { "lfo2Delay", { 556, 172, 64, 32 } },
        { "lfo1Shape", { 21, 63, 104, 30 } },          { "lfo2Shape", { 436, 63, 104, 30 } },
        { "lfo1Destination", { 21, 146, 104, 30 } },   { "lfo2Destination", { 436, 146, 104, 30 } },
        { "lfo1Sync", { 236, 172, 54, 23 } },          { "lfo2Sync", { 651, 172, 54, 23 } },
        { "filter1Title", { 15, 226, 85, 28 } },       { "filter2Title", { 430, 226, 85, 28 } },
        { "filter1TypeLabel", { 20, 341, 104, 23 } },  { "filter2TypeLabel", { 435, 313, 104, 23 } },
        { "filter2ModeLabel", { 435, 392, 104, 23 } },
        { "filter1CutoffLabel", { 121, 354, 104, 23 } },    { "filter2CutoffLabel", { 536, 354, 104, 23 } },
        { "filter1ResonanceLabel", { 211, 354, 104, 23 } }, { "filter2ResonanceLabel", { 626, 354, 104, 23 } },
        { "filter1DriveLabel", { 301, 354, 104, 23 } },     { "filter2DriveLabel", { 716, 354, 104, 23 } },
        { "filter1Cutoff", { 141, 290, 64, 64 } },     { "filter2Cutoff", { 556, 290, 64, 64 } },
        { "filter1Resonance", { 231, 290, 64, 64 } },  { "filter2Resonance", { 646, 290, 64, 64 } },
        { "filter1Drive", { 321, 290, 64, 64 } },      { "filter2Drive", { 736, 290, 64, 64 } },
        { "filter1Keytrack", { 141, 387, 64, 32 } },   { "filter2Keytrack", { 556, 387, 64, 32 } },
        { "filter1Velocity", { 231, 387, 64, 32 } },   { "filter2Velocity", { 646, 387, 64, 32 } },
        { "filter1Type", { 20, 311, 104, 30 } },       { "filter2Type", { 435, 283, 104, 30 } },
        { "filter2Mode", { 435, 362, 104, 30 } },
        { "filter1Boost", { 326, 387, 54, 23 } },      { "filter2Boost", { 741, 387, 54, 23 } },
    };

    // The controls that take input, a subset of the placement table without its titles and labels.
    // Those captions stay disabled whether or not there is a zone, so they are checked apart from
    // this list.
    const char* const activeControls[] = {
        "lfo1Phase", "lfo1Rate", "lfo1Amount", "lfo1Delay", "lfo1Shape", "lfo1Destination", "lfo1Sync",
        "lfo2Phase", "lfo2Rate", "lfo2Amount", "lfo2Delay", "lfo2Shape", "lfo2Destination", "lfo2Sync",
        "filter1Cutoff", "filter1Resonance", "filter1Drive", "filter1Keytrack", "filter1Velocity", "filter1Type", "filter1Boost",
        "filter2Cutoff", "filter2Resonance", "filter2Drive", "filter2Keytrack", "filter2Velocity", "filter2Type", "filter2Mode",
        "filter2Boost" };

    struct FilterFixture : EditorWindowFixture
    {
        // Unlike the effects fixture, this one changes no page flag: the filter and LFO page is
        // what the right panel shows in a new editor, which the placement test confirms.
        explicit FilterFixture (float scale = 1.0f) : EditorWindowFixture ({}, scale) {}

        FilterLfoEditorComponent& filters() const { return page().getFilterLfoPage(); }

        template <class ComponentType = juce::Component>
        ComponentType& filter (const juce::String& id) const
        {
            // Null covers a wrong id as well as a wrong type, and REQUIRE stops the test before
            // the pointer is used.
            auto* c = dynamic_cast<ComponentType*> (filters().findChildWithID (id));
            INFO ("control " << id);
            REQUIRE (c != nullptr);
            return *c;
        }

        // The zone is looked up in the current program on each call and dereferenced at once, so
        // the index must belong to an existing zone. Tests have to add their zones first, and a
        // reference kept from here must not be used after the zones are deleted.
        Zone& zone (int i) const { return *processor->getCurrentProgramRecord()->get_zone (i); }

        // Reads the stored zone and not the page, so a test can compare what was written with what
        // is shown.
        float value (int zoneIndex, int parameter) const { return Zorna::getZoneParameterValue (zone (zoneIndex), parameter); }

        /** Links macro 1 to a zone parameter of all zones and sets the macro from a host's thread. */
        void automateThroughMacro (int parameter, float value) const
        {
            auto& macro = processor->getCurrentProgramRecord()->macros[0];

            // The link count is tested first, so link 0 is not read while there are no links. A
            // macro already pointing at the parameter is left alone. Otherwise the count is set to
            // 1 before link 0 is used, and a single link is moved from parameter to parameter
            // across calls.
            if (macro.get_num_links() == 0 || macro.get_link (0)->parameter_index != parameter)
            {
                macro.set_num_links (1);
                macro.get_link (0)->parameter_index = parameter;
            }

            // Parameter 8 is the one that drives macros[0]. Setting it on a second thread makes
            // the zone change arrive the way host automation does, and the join guarantees it is
            // complete before the test polls.
            std::thread host ([this, value] { processor->getParameters()[8]->setValueNotifyingHost (value); });
            host.join();
        }
    };

    // Gives the entry a control shows as an index, whichever of the two combo box kinds it is, so
    // tables of mixed controls can be checked in one loop. The result is -1 when the shown text
    // belongs to no entry of the list.
    int choiceShown (juce::Component& c, ChoiceList list)
    {
        if (auto* d = dynamic_cast<DrawableComboboxComponent*> (&c))
            return d->getSelectedIndex();

        // This kind is read through its text, so the index has to be found by comparing it with
        // the shown text of each entry. The reference cast throws for any other component type,
        // which ends the test instead of returning a wrong index.
        const auto text = dynamic_cast<SimpleComboboxComponent&> (c).getText();

        for (int i = 0; i < FilterLfoEditorComponent::getNumChoices (list); ++i)
            if (FilterLfoEditorComponent::getShownText (list, i) == text)
                return i;

        return -1;
    }

    // Returns the left or right arrow of either combo box kind. The casts give both sides of the
    // conditional the same type, so the result refers to the real button and can be clicked in the
    // window.
    juce::Button& arrow (juce::Component& c, bool right)
    {
        if (auto* d = dynamic_cast<DrawableComboboxComponent*> (&c))
            return right ? (juce::Button&) d->getRightButton() : (juce::Button&) d->getLeftButton();

        auto& s = dynamic_cast<SimpleComboboxComponent&> (c);
        return right ? (juce::Button&) s.getRightButton() : (juce::Button&) s.getLeftButton();
    }

    const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);
}

TEST_CASE ("Every control of the filter and LFO page is in its place at scale 1 and 1.5", "[editor][filterlfo]")
{
    for (float scale : { 1.0f, 1.5f })
    {
        FilterFixture f (scale);
        INFO ("scale " << scale);
        // The bounds are the same as those of the effects page, since the two share one place in
        // the window and just one of them is visible at a time.
        CHECK (f.filters().getBounds() == scaled ({ 500, 220, 830, 440 }, scale));
        CHECK (f.filters().isVisible());
        CHECK_FALSE (f.page().getEffectsPage().isVisible());
        CHECK (f.filters().getDesignLayout().size() == std::size (filterLfoPlacements));

        for (const auto& p : filterLfoPlacements)
        {
            INFO (p.id);
            CHECK (f.filter (p.id).getBounds() == scaled (p.design, scale));
        }
    }
}

TEST_CASE ("An empty program disables every control that takes input and shows the neutral page", "[editor][filterlfo]")
{
    FilterFixture f;

    // The empty program has to come first, because the same fixture gets its zone in the second
    // pass. This also tests the change from disabled to enabled on a living page.
    for (bool withZone : { false, true })
    {
        if (withZone)
            f.addSoundingZones (1);

        f.processor->refreshViews();
        INFO ("with a zone " << withZone);

        for (auto* id : activeControls)
        {
            INFO (id);
            CHECK (f.filter (id).isEnabled() == withZone);
        }

        for (auto* id : { "lfo1Title", "filter2ModeLabel" })
            CHECK_FALSE (f.filter (id).isEnabled());   // captions take no input either way
    }

    // The page has just shown a real zone, so going back to an empty program proves that the old
    // values are cleared and not merely that a new page starts out neutral.
    f.processor->getCurrentProgramRecord()->delete_all_zones();
    f.processor->refreshViews();
    CHECK (f.filter<SimpleComboboxComponent> ("lfo1Destination").getText() == "None");
    CHECK (f.filter<SimpleComboboxComponent> ("lfo2Destination").getText() == "None");
    CHECK (f.filter<SimpleComboboxComponent> ("filter2Mode").getText() == "Ser");
    CHECK (f.filter<ZoneParameterKnob> ("filter1Cutoff").getValue() == 0.0);
    CHECK_FALSE (f.filter<SimpleTextButton> ("filter1Boost").getToggleState());

    // No click writes anything, no menu opens.
    f.filters().drawableComboboxRightClicked (&f.filter<DrawableComboboxComponent> ("filter1Type"), nullptr);
    // The handlers are called directly because a disabled control would keep a real click from
    // reaching them. They have to notice the absent zone by themselves.
    f.filters().simpleComboboxTextClicked (&f.filter<SimpleComboboxComponent> ("lfo1Destination"), nullptr);
    // An opened popup menu would be registered as a modal component, so a count of 0 shows that
    // neither call opened one.
    CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);
}

TEST_CASE ("Changes made elsewhere reach the filter and LFO page at its next poll, the choices included", "[editor][filterlfo][refresh]")
{
    FilterFixture f;
    f.addSoundingZones (2);
    auto& filters = f.filters();
    // This first poll takes in whatever adding the zones changed, so the polls in the sections
    // have just their own change to find.
    filters.pollChanges();

    SECTION ("a macro moving the filter 1 cutoff from the host's thread")
    {
        // The macro's value arrives at its linked parameter unchanged: 0.8 sent to the macro is
        // 0.8 on the cutoff knob.
        f.automateThroughMacro (19, 0.8f);
        filters.pollChanges();
        CHECK (f.filter<ZoneParameterKnob> ("filter1Cutoff").getValue() == Approx (0.8).margin (0.001));
        CHECK (filters.getPollInterval() == FilterLfoEditorComponent::fastestPollInterval);
    }

    // Names the entry a control must show once its parameter has been moved to that entry's value.
    // list is needed twice, to turn the entry into a value and to turn the shown text back into an
    // index.
    struct ChoiceCase
    {
        int parameter;
        const char* id;
        ChoiceList list;
        int entry;
    };

    // All entries are above 0, so a page that just kept showing the first entry would fail every
    // row. Both kinds of combo box are covered.
    const ChoiceCase choices[] = {
        { 16, "filter1Type", ChoiceList::filterType, 5 },
        { 33, "filter2Type", ChoiceList::filterType, 2 },
        { 32, "filter2Mode", ChoiceList::filter2Mode, 1 },
        { 104, "lfo1Shape", ChoiceList::lfoShape, 3 },
        { 116, "lfo2Shape", ChoiceList::lfoShape, 4 },
        { 105, "lfo1Destination", ChoiceList::destination, 12 },
    };

    SECTION ("choices moved by a macro")
    {
        for (const auto& c : choices)
        {
            INFO (c.id);
            // valueForChoice turns the entry into a parameter value and choiceShown reads the
            // entry back from the control, so the row passes only if the whole way from macro to
            // page keeps the index.
            f.automateThroughMacro (c.parameter, FilterLfoEditorComponent::valueForChoice (c.list, c.entry));
            filters.pollChanges();
            CHECK (choiceShown (f.filter (c.id), c.list) == c.entry);
        }
    }

    SECTION ("sync and boost moved by a macro")
    {
        // A macro carries a continuous value, and a switch has to make a state of it: 0.75 lies in
        // the upper half and counts as on.
        f.automateThroughMacro (106, 0.75f);
        filters.pollChanges();
        CHECK (f.filter<SimpleTextButton> ("lfo1Sync").getToggleState());
        CHECK (f.filter<SimpleTextButton> ("lfo1Sync").getButtonText() == "SYNC");

        // The parameter differs from the previous one, so the macro's link is moved here before
        // the value is sent. The lfo1Sync checks therefore have to come before this step.
        f.automateThroughMacro (42, 0.75f);
        filters.pollChanges();
        CHECK (f.filter<SimpleTextButton> ("filter2Boost").getToggleState());
    }

    SECTION ("a value of another zone than the shown one is not shown")
    {
        // Zone 1 is written while zone 0 is the one shown. The poll sees a changed program but
        // must still read the current zone, so the knob is compared with zone 0's stored value.
        f.processor->setZoneParameter (f.processor->getCurrentProgram(), 1, 19, 0.9f, true);
        filters.pollChanges();
        CHECK (f.filter<ZoneParameterKnob> ("filter1Cutoff").getValue() == Approx (f.value (0, 19)));
    }
}

TEST_CASE ("Every choice arrow wraps, and a right click on one writes every zone", "[editor][filterlfo][mouse]")
{
    FilterFixture f;
    f.addSoundingZones (3);
    DesktopWindow window (*f.editor);

    // Holds what the loop needs to work one control by its arrows: where to click, which zone
    // parameter to read back, and which list gives the number of entries to wrap at.
    struct ArrowCase
    {
        const char* id;
        int parameter;
        ChoiceList list;
    };

    const ArrowCase cases[] = {
        { "lfo1Shape", 104, ChoiceList::lfoShape },          { "lfo2Shape", 116, ChoiceList::lfoShape },
        { "filter1Type", 16, ChoiceList::filterType },       { "filter2Type", 33, ChoiceList::filterType },
        { "lfo1Destination", 105, ChoiceList::destination }, { "lfo2Destination", 117, ChoiceList::destination },
        { "filter2Mode", 32, ChoiceList::filter2Mode },
    };

    for (const auto& c : cases)
    {
        INFO (c.id);
        const int n = FilterLfoEditorComponent::getNumChoices (c.list);
        auto& control = f.filter (c.id);
        const int program = f.processor->getCurrentProgram();
        // Turns a zone's stored value back into an entry by cutting the range into n equal bands.
        // With 14 entries, 2.5 / 14 gives 2. A value of 1.0 would give 14, one past the end, so
        // the limit brings it back to 13.
        auto at = [&] (int zone) { return juce::jlimit (0, n - 1, (int) (f.value (zone, c.parameter) * (float) n)); };

        // Zone index -1 addresses all zones, so they start together at entry 0. The later check
        // that zone 1 is still at 0 after a left click depends on this known start.
        f.processor->setZoneParameter (program, -1, c.parameter, FilterLfoEditorComponent::valueForChoice (c.list, 0), true);
        // The page must show entry 0 before the arrow is clicked, and refreshing the views does
        // that without waiting for a poll.
        f.processor->refreshViews();

        // Left from the first entry gives the last, right from the last the first.
        auto& left = arrow (control, false);
        // One step down from 0 has to give n - 1, not -1 and not a stop at 0. For a list of 14 the
        // result is entry 13.
        window.click (left, left.getLocalBounds().getCentre());
        CHECK (at (0) == n - 1);
        CHECK (choiceShown (control, c.list) == n - 1);
        CHECK (at (1) == 0);   // the left button wrote the current zone only

        // The control now stands on the last entry, so one step up must come round to 0. That also
        // returns zone 0 to the start needed for the last click.
        auto& right = arrow (control, true);
        window.click (right, right.getLocalBounds().getCentre());
        CHECK (at (0) == 0);
        CHECK (choiceShown (control, c.list) == 0);

        // The right mouse button: every zone gets the current zone's next entry.
        window.click (right, right.getLocalBounds().getCentre(), rightButton);
        // Zone 0 was at entry 0, so its next entry is 1 and all three zones must hold it. The
        // remainder keeps the expectation right for a list with a single entry, where the next
        // entry is 0 again.
        for (int z = 0; z < 3; ++z)
            CHECK (at (z) == 1 % n);
    }
}

TEST_CASE ("The destination's amount default, the sync and boost switches and the menus", "[editor][filterlfo][mouse]")
{
    FilterFixture f;
    f.addSoundingZones (2);
    DesktopWindow window (*f.editor);
    auto& filters = f.filters();
    const int program = f.processor->getCurrentProgram();

    SECTION ("pitch and above make the amount rest at 0.5; Pan steps on to None and 0")
    {
        auto& destination = f.filter<SimpleComboboxComponent> ("lfo1Destination");
        auto& amount = f.filter<ZoneParameterKnob> ("lfo1Amount");
        // Entry 1, "Amp", is the last destination before the amount's default changes, so the
        // single step to entry 2, "Pitch", crosses exactly that border.
        f.processor->setZoneParameter (program, 0, 105, FilterLfoEditorComponent::valueForChoice (ChoiceList::destination, 1), true);
        f.processor->refreshViews();
        CHECK (destination.getText() == "Amp");
        CHECK (amount.getDefaultValue() == 0.0);

        window.click (destination.getRightButton(), destination.getRightButton().getLocalBounds().getCentre());
        CHECK (destination.getText() == "Pitch");
        // The default has to change along with the destination during the click itself, since no
        // poll or refresh is called in between.
        CHECK (amount.getDefaultValue() == 0.5);

        // Two clicks on the same point make a double-click, which sends the knob to its default.
        // This shows that the new 0.5 is really used and not just reported.
        window.click (amount, { 32, 12 });
        window.click (amount, { 32, 12 });
        CHECK (amount.getValue() == Approx (0.5));

        // Entry 13, "Pan", is the last of the list. The step to the right wraps to entry 0,
        // "None", and the amount's default must fall back from 0.5 to 0.
        f.processor->setZoneParameter (program, 0, 105, FilterLfoEditorComponent::valueForChoice (ChoiceList::destination, 13), true);
        f.processor->refreshViews();
        CHECK (destination.getText() == "Pan");
        window.click (destination.getRightButton(), destination.getRightButton().getLocalBounds().getCentre());
        CHECK (destination.getText() == "None");
        CHECK (amount.getDefaultValue() == 0.0);
    }

    SECTION ("sync stores 1 and shows SYNC, then 0 and FREE; boost toggles")
    {
        auto& sync = f.filter<SimpleTextButton> ("lfo1Sync");
        window.click (sync, { 20, 10 });
        CHECK (f.zone (0).mod_lfo1_syn == 1);
        CHECK (sync.getButtonText() == "SYNC");
        CHECK (sync.getToggleState());
        // A left click belongs to the current zone, so zone 1 must stay free while zone 0 is
        // synced. The right click on boost below is the contrast.
        CHECK (f.zone (1).mod_lfo1_syn == 0);

        window.click (sync, { 20, 10 });
        CHECK (f.zone (0).mod_lfo1_syn == 0);
        CHECK (sync.getButtonText() == "FREE");

        // A right click gives every zone the opposite of the current zone's boost.
        auto& boost = f.filter<SimpleTextButton> ("filter1Boost");
        // Both zones start with the same boost, so the flipped value is a real change for zone 1
        // too. Otherwise zone 1 might already hold it and the check would prove nothing.
        f.zone (1).flt1_boost = f.zone (0).flt1_boost;
        // Worked out before the click, because zone 0 is itself changed by it. One minus the value
        // swaps the stored states 0 and 1.
        const int flipped = 1 - f.zone (0).flt1_boost;
        window.click (boost, { 20, 10 }, rightButton);
        CHECK (f.zone (0).flt1_boost == flipped);
        CHECK (f.zone (1).flt1_boost == flipped);
        CHECK (boost.getToggleState() == (flipped == 1));
    }

    SECTION ("choosing \"Filter 1 Resonance\" from the menu shows F1 RS and stores index 4")
    {
        // The driver and its answer are set up before the click, so the answer is waiting when the
        // menu appears.
        ModalDriver driver;
        driver.dismissWith (5);   // item id = entry + 1

        auto& destination = f.filter<SimpleComboboxComponent> ("lfo1Destination");
        window.click (destination.getTextButton(), destination.getTextButton().getLocalBounds().getCentre());
        // The menu's result arrives through the message loop after the click has returned, so the
        // test pumps messages until the short caption appears instead of checking at once.
        CHECK (EditorWindowFixture::pumpUntil ([&] { return destination.getText() == "F1 RS"; }));
        // The stored index is the zero-based entry, 5 - 1 = 4. Zone 1 keeps 0 because the menu was
        // opened with the left button.
        CHECK (f.zone (0).mod_lfo1_dest.index == 4);
        CHECK (f.zone (1).mod_lfo1_dest.index == 0);
    }

    SECTION ("a shape menu opened with the right button still writes the current zone only")
    {
        ModalDriver driver;
        driver.dismissWith (5);   // "Random"
        auto& shape = f.filter<DrawableComboboxComponent> ("lfo2Shape");
        // The picture's overlay button receives the click that opens the menu. For this menu the
        // mouse button makes no difference to which zones are written, unlike the arrows, where
        // the right button reaches all zones.
        window.click (shape.getOverlayButton(), shape.getOverlayButton().getLocalBounds().getCentre(), rightButton);
        CHECK (EditorWindowFixture::pumpUntil ([&] { return shape.getSelectedIndex() == 4; }));
        // Answer 5 becomes type 4 in the current zone, and zone 1 still holds 0 although the right
        // button was used.
        CHECK (f.zone (0).mod_lfo2_type == 4);
        CHECK (f.zone (1).mod_lfo2_type == 0);
    }

    SECTION ("a menu answered after its zone went away writes nothing")
    {
        auto& type = f.filter ("filter1Type");
        const int before = f.zone (0).flt1_type;
        // The arguments after the control are the menu's result and the program and zone it was
        // opened for. The first two calls carry a valid result, so their zone is the one reason to
        // refuse them; the third has the right zone but the result 0.
        filters.applyMenuChoice (type, 3, program, 1, false);   // zone 1 is not current
        filters.applyMenuChoice (type, 3, program, 7, false);   // no such zone
        filters.applyMenuChoice (type, 0, program, 0, false);   // dismissed
        CHECK (f.zone (0).flt1_type == before);
        CHECK (f.zone (1).flt1_type == before);

        // The same result with the current zone is accepted and stores 3 - 1 = 2. This shows that
        // the calls above were refused for their zone or their result, and not because the choice
        // itself could not be applied.
        filters.applyMenuChoice (type, 3, program, 0, false);
        CHECK (f.zone (0).flt1_type == 2);
    }
}

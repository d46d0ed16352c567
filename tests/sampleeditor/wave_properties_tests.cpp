// The wave properties panel in the docked sample editor, on the display: what it
// shows for no zone, one zone and several selected zones; edits typed, clicked,
// dragged and chosen from its menus through the real window, going into every
// selected zone as one undo step; APPLY and SOLO.

#include "support/SampleEditorWindowFixture.h"
#include "support/MenuDriver.h"
#include "support/ValueControlFixture.h"
#include "support/WindowManager.h"
#include "support/XWindowState.h"
#include "sampleeditor/properties/SampleEditorWaveProperties.h"
#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/combos/CustomBeatMenuItem.h"

using namespace guitest;
using namespace sampleeditorfixture;

namespace
{
    // The order matters: the display test compares combo i with the i-th expected text, so the
    // text lists there must follow this sequence. Reordering or inserting an entry here shifts
    // every expectation behind it.
    constexpr WaveProperty comboProperties[] = {
        WaveProperty::tempoTicks, WaveProperty::loopMode, WaveProperty::offBy, WaveProperty::group, WaveProperty::rootKey,
        WaveProperty::lowKey, WaveProperty::highKey, WaveProperty::lowVelocity, WaveProperty::highVelocity
    };

    // This order is also matched by index, against the expected knob positions. Knobs report a
    // position from 0 to 1, not the stored value, so the expectations are fractions of each
    // property's range.
    constexpr WaveProperty knobProperties[] = {
        WaveProperty::gain, WaveProperty::pan, WaveProperty::coarseTune, WaveProperty::fineTune, WaveProperty::keyCents
    };

    /** The docked editor with program 0 holding the given number of zones (copies
        of one 2000-frame zone), every one of them selected in the list. */
    struct PanelFixture : DockedSampleEditorFixture
    {
        // Zone 0 comes from the base fixture. The zones are added first, then zone 0 is shown and
        // the rows are selected, and the history is cleared last, so that a test can take
        // canUndo() as evidence of its own edits.
        explicit PanelFixture (int zones = 3) : DockedSampleEditorFixture (2000)
        {
            // Counting starts at 1 because zone 0 already exists, so 0 and 1 both add nothing. The
            // copy sits inside REQUIRE, so a failed copy ends the test instead of leaving a zone
            // that differs from the others.
            for (int i = 1; i < zones; ++i)
                REQUIRE (f.processor->getProgramRecord (0)->add_zone().copy_from (zoneAt (0)));

            content().setProgramAndZone (0, 0, false);
            selectRows (zones);
            undo().clearUndoHistory();
        }

        SampleEditorWaveProperties& panel() const { return content().getWaveProperties(); }
        // The lookup goes through the unchecked getter, so callers keep z within 0 .. numZones() -
        // 1.
        Zone& zoneAt (int z) const                { return f.processor->getProgramRecord (0)->get_zone_unchecked (z); }
        int numZones() const                      { return f.processor->getProgramRecord (0)->get_num_zones(); }

        /** Rows 0 .. n-1 selected as a user's clicks would; the row clicked last
            is the one shown. */
        void selectRows (int n, int shown = 0) const
        {
            // The shown row is left out of the loop and selected last. With n = 3 and shown = 1
            // the order is 0, 2, 1. The caller keeps shown below n: a larger value would select an
            // extra row. With n = 0 the list ends with no selection.
            auto& list = content().getZoneList();
            list.deselectAllRows();

            // The last argument of selectRow is false, so each call adds to the selection instead
            // of replacing it.
            for (int r = 0; r < n; ++r)
                if (r != shown)
                    list.selectRow (r, false, false);

            if (n > 0)
                list.selectRow (shown, false, false);
        }

        /** Every zone stores the property's value. */
        bool allStore (WaveProperty p, double value) const
        {
            // This goes over every zone of program 0, selected or not, so it stands for "every
            // selected zone" only while all rows are selected. The comparison is exact, and a
            // program without zones gives true.
            for (int z = 0; z < numZones(); ++z)
                if (waveproperties::read (zoneAt (z), p) != value)
                    return false;

            return true;
        }

        void clickCentre (juce::Component& c) const
        {
            // The point is in the component's own coordinates, so the same call works for a
            // control at any place in the panel.
            window->click (c, c.getLocalBounds().getCentre());
        }

        /** Fields set as a loaded file would, then the views told. */
        void store (const std::function<void (Zone&)>& edit, int zone = -1) const
        {
            // The fields are written directly, not as an edit with an undo step. A negative zone
            // number means all zones. Changes made here belong to the starting state, so tests
            // take their image of the processor after calling this.
            for (int z = 0; z < numZones(); ++z)
                if (zone < 0 || z == zone)
                    edit (zoneAt (z));

            // The notification names the shown zone even if another one was edited, and it goes
            // out even if the edit did nothing. That is why a call with an empty edit serves to
            // make the views read the program again.
            f.processor->notifyZoneChanged (0, content().getZoneIndex());
        }
    };
}

TEST_CASE ("The wave properties panel lays out its controls from the design table at every scale", "[sampleeditor][waveproperties][gui]")
{
    // The second scale gives fractional sizes, which is where the rounding of the layout shows.
    for (float scale : { 1.0f, 1.5f })
    {
        INFO ("scale " << scale);
        EditorWindowFixture f ({}, scale);
        setUpZone (*f.processor, 100);
        // The editor is set to open docked before it is opened, because the panel is then fetched
        // from the docked instance.
        f.processor->setEditorInWindow (false);
        f.editor->openSampleEditor();
        auto& panel = f.editor->getDockedSampleEditor()->getWaveProperties();

        CHECK (panel.getNumChildComponents() == 30);
        // At 1.5 the knob comes out whole: 10, 18, 64 become 15, 27, 96. The label does not: 89 *
        // 1.5 = 133.5 is expected as 134 and 23 * 1.5 = 34.5 as 35, so halves go up. The numbers
        // are written out here so that the check doesn't depend on the editor's own scaling.
        const auto gainKnob = scale == 1.0f ? juce::Rectangle<int> (10, 18, 64, 64) : juce::Rectangle<int> (15, 27, 96, 96);
        const auto gainLabel = scale == 1.0f ? juce::Rectangle<int> (-2, 82, 89, 23) : juce::Rectangle<int> (-3, 123, 134, 35);
        CHECK (panel.getKnob (WaveProperty::gain).getBounds() == gainKnob);
        // The gain label is reached by its child index, so it has to stay the first child added to
        // the panel.
        CHECK (panel.getChildComponent (0)->getBounds() == gainLabel);
        CHECK (panel.getCombo (WaveProperty::lowVelocity).getBounds() == f.editor->scaleRectangle (1100, 18, 104, 30));
        CHECK (panel.getCombo (WaveProperty::lowVelocity).getExplicitFocusOrder() == 270);
        CHECK (panel.getCrossfadeSlider().getBounds() == f.editor->scaleRectangle (644, 25, 104, 15));
    }
}

TEST_CASE ("The panel shows the shown zone, whatever the selection, and nothing without a zone", "[sampleeditor][waveproperties][gui]")
{
    // One row of expectations. The tempo combo has its own enabled flag because it also depends on
    // sync. The crossfade flag covers both the slider and APPLY, which are expected to appear
    // together.
    struct Shown
    {
        std::vector<juce::String> combos;       // in comboProperties order
        std::vector<double> knobs;              // positions, in knobProperties order
        bool enabled, tempoEnabled, synced, released, crossfadeShown, soloShown, soloOn;
    };

    // The texts expected without any zone, in the order of comboProperties. The root key differs
    // from that of a default zone: C-4 here, C-5 there, so the two states can be told apart.
    const juce::String fresh[] = { "Off", "OneShot", "Off", "None", "C-4", "C-0", "B-9", "0", "127" };
    // Each value differs from what a default zone shows, except the group, which stays at 0 and
    // reads "None". A control that failed to follow its zone would therefore be noticed. Loop mode
    // 5 is Crossfade, which brings up the slider and APPLY.
    const auto setValues = [] (Zone& z)
    {
        z.set_mp_gain (-6); z.set_mp_pan (40); z.midi_coarse_tune = 12; z.midi_fine_tune = -25; z.midi_keycents = 50;
        z.mp_num_ticks = 16; z.mp_synchro = 1; z.loop_mode = 5; z.loop_crossfade_len = 0.25f; z.res_offby = 3;
        z.res_group = 0; z.midi_root_key = 60; z.midi_trigger = 1; z.lo_input_range.midi_key = 36;
        z.hi_input_range.midi_key = 84; z.lo_input_range.midi_vel = 10; z.hi_input_range.midi_vel = 120;
    };
    // Key names are the number divided by 12, with the remainder as the note: 60 is C-5, 36 is C-3
    // and 84 is C-7.
    const std::vector<juce::String> valuesShown { "16 beat/s", "Crossfade", "3", "None", "C-5", "C-3", "C-7", "10", "120" };
    // Each position is (value - minimum) / (maximum - minimum). Gain -6 in -96..96 gives 90 / 192,
    // pan 40 in -100..100 gives 140 / 200, coarse tune 12 in -36..36 gives 48 / 72, and fine tune
    // -25 in -50..50 gives 25 / 100.
    const std::vector<double> valuesKnobs { 90.0 / 192, 140.0 / 200, 48.0 / 72, 25.0 / 100, 50.0 / 1200 };

    // The prepare step runs after the zones are made and selected, so it changes a panel that is
    // already showing something. In the last case zone 1 is shown while zone 0 keeps its defaults
    // and zone 2 has another gain, so reading either neighbour would give wrong positions.
    const struct { const char* name; int zones, selected, shown; std::function<void (PanelFixture&)> prepare; Shown expected; } cases[] = {
        { "empty program", 0, 0, 0, [] (PanelFixture&) {},
          { { std::begin (fresh), std::end (fresh) }, { 0.5, 0.5, 0.5, 0.5, 1.0 / 12 }, false, false, false, false, false, false, false } },
        { "one zone at its defaults", 1, 1, 0, [] (PanelFixture&) {},
          { { "Off", "OneShot", "Off", "None", "C-5", "C-0", "B-9", "0", "127" }, { 0.5, 0.5, 0.5, 0.5, 1.0 / 12 },
            true, false, false, false, false, true, false } },
        { "one zone with its values, the solo zone", 1, 1, 0,
          [&] (PanelFixture& p) { p.store (setValues); p.f.processor->getProgramRecord (0)->solo_zone = 0; p.store ([] (Zone&) {}); },
          { valuesShown, valuesKnobs, true, true, true, true, true, true, true } },
        { "values a file left out of range", 1, 1, 0,
          [] (PanelFixture& p) { p.store ([] (Zone& z) { z.loop_mode = 9; z.midi_root_key = 200; z.mp_num_ticks = 5000;
                                                          // Numeric values beyond an end are shown at that
                                                          // end: 5000 ticks as 999, root key 200 as B-9, high
                                                          // key -4 as C-0, gain 500 as position 1. A loop mode
                                                          // outside the list is shown as the first entry,
                                                          // OneShot, instead.
                                                          z.mp_synchro = 0; z.mp_gain = 500; z.hi_input_range.midi_key = -4; }); },
          { { "999 beat/s", "OneShot", "Off", "None", "B-9", "C-0", "C-0", "0", "127" }, { 1.0, 0.5, 0.5, 0.5, 1.0 / 12 },
            true, false, false, false, false, true, false } },
        { "three zones with equal values", 3, 3, 0, [&] (PanelFixture& p) { p.store (setValues); },
          { valuesShown, valuesKnobs, true, true, true, true, true, false, false } },
        { "three zones with differing values: the shown one's", 3, 3, 1,
          [&] (PanelFixture& p) { p.store (setValues, 1); p.store ([] (Zone& z) { z.set_mp_gain (20); }, 2); },
          { valuesShown, valuesKnobs, true, true, true, true, true, false, false } },
    };

    for (const auto& c : cases)
    {
        INFO (c.name);
        // The fixture needs at least one zone to build on, so the empty case starts with one and
        // removes it below.
        PanelFixture s (juce::jmax (1, c.zones));

        if (c.zones == 0)
        {
            // After the program is emptied it is set as shown again, so that the panel drops the
            // zone it was showing.
            s.f.processor->getProgramRecord (0)->clear();
            s.content().setProgramAndZone (0, 0, false);
        }
        else
        {
            s.selectRows (c.selected, c.shown);
        }

        c.prepare (s);
        auto& panel = s.panel();
        CHECK ((panel.getShownZone() != nullptr) == (c.zones > 0));

        for (size_t i = 0; i < std::size (comboProperties); ++i)
        {
            INFO ("combo " << (int) comboProperties[i]);
            CHECK (panel.getCombo (comboProperties[i]).getText() == c.expected.combos[i]);
            // Tempo is compared with its own flag: with sync off it is disabled even though a zone
            // is shown and the other combos work.
            CHECK (panel.getCombo (comboProperties[i]).isEnabled() == (comboProperties[i] == WaveProperty::tempoTicks
                                                                            ? c.expected.tempoEnabled : c.expected.enabled));
        }

        for (size_t i = 0; i < std::size (knobProperties); ++i)
        {
            INFO ("knob " << (int) knobProperties[i]);
            CHECK (panel.getKnob (knobProperties[i]).getValue() == Approx (c.expected.knobs[i]));
            CHECK (panel.getKnob (knobProperties[i]).isEnabled() == c.expected.enabled);
        }

        CHECK (panel.getSyncButton().getToggleState() == c.expected.synced);
        CHECK (panel.getSyncButton().getButtonText() == (c.expected.synced ? "SYNC" : "OFF"));
        CHECK (panel.getTriggerButton().getToggleState() == c.expected.released);
        CHECK (panel.getTriggerButton().getButtonText() == (c.expected.released ? "RELEASE" : "ATTACK"));
        CHECK (panel.getCrossfadeSlider().isVisible() == c.expected.crossfadeShown);
        CHECK (panel.getApplyButton().isVisible() == c.expected.crossfadeShown);

        // The slider's value is compared only where it is visible. 0.25 is the crossfade length
        // that setValues stores.
        if (c.expected.crossfadeShown)
            CHECK (panel.getCrossfadeSlider().getValue() == Approx (0.25));

        // The SOLO button's state is not checked for an empty program, so the two solo flags of
        // that case carry no expectation.
        if (c.zones > 0)
        {
            CHECK (panel.getSoloButton().isVisible() == c.expected.soloShown);
            CHECK (panel.getSoloButton().getToggleState() == c.expected.soloOn);
        }
    }
}

TEST_CASE ("Combo arrows clicked in the window step from the shown zone and write every selected zone", "[sampleeditor][waveproperties][gui]")
{
    // Start value stored in every zone, the arrow, the value every zone stores after.
    const struct { WaveProperty property; int start; int direction; int expected; const char* shown; } cases[] = {
        { WaveProperty::tempoTicks,  128,  1,  64, "64 beat/s" },  // the arrows stop at 64
        { WaveProperty::tempoTicks,  128, -1, 127, "127 beat/s" },
        { WaveProperty::tempoTicks,    0, -1,   0, "Off" },
        { WaveProperty::loopMode,      6,  1,   0, "OneShot" },
        { WaveProperty::loopMode,      9, -1,   6, "Static" },     // shown as OneShot, so one step back is Static
        { WaveProperty::offBy,        32,  1,   0, "Off" },
        { WaveProperty::group,         0, -1,  32, "32" },
        { WaveProperty::rootKey,     200,  1,   0, "C-0" },        // a stored 200 steps from B-9
        { WaveProperty::rootKey,      60, -1,  59, "B-4" },
        { WaveProperty::lowKey,        0, -1, 119, "B-9" },        // the high key moves along
        { WaveProperty::highKey,       0, -1, 119, "B-9" },
        { WaveProperty::lowVelocity, 126,  1, 127, "127" },        // only the arrows reach 127
        { WaveProperty::highVelocity,  0, -1, 127, "127" },
    };

    // One fixture serves all cases, so each case first stores every field it depends on.
    PanelFixture s (3);

    for (const auto& c : cases)
    {
        INFO ("property " << (int) c.property << " from " << c.start << " step " << c.direction);
        s.store ([&] (Zone& z)
        {
            z.mp_synchro = 1;   // the tempo combo works only with sync on
            // Both ranges are opened fully before the tested field gets its start value. The low
            // and high ends influence each other, so a range left over from the case before could
            // change the result of the step.
            z.lo_input_range.midi_key = 0; z.hi_input_range.midi_key = 119;
            z.lo_input_range.midi_vel = 0; z.hi_input_range.midi_vel = 127;
            // The pointer leads into the zone being edited, so the start value is written to that
            // zone's own field. The last branch takes whatever property is left, here the high
            // velocity: a property newly added to the table needs its own branch, or its start
            // value lands there.
            int* const field = c.property == WaveProperty::tempoTicks ? &z.mp_num_ticks
                              : c.property == WaveProperty::loopMode ? &z.loop_mode
                              : c.property == WaveProperty::offBy ? &z.res_offby
                              : c.property == WaveProperty::group ? &z.res_group
                              : c.property == WaveProperty::rootKey ? &z.midi_root_key
                              : c.property == WaveProperty::lowKey ? &z.lo_input_range.midi_key
                              : c.property == WaveProperty::highKey ? &z.hi_input_range.midi_key
                              : c.property == WaveProperty::lowVelocity ? &z.lo_input_range.midi_vel
                              : &z.hi_input_range.midi_vel;
            *field = c.start;
        });
        // With the history empty, the transaction and description checked below can only come from
        // this click.
        s.undo().clearUndoHistory();

        auto& combo = s.panel().getCombo (c.property);
        REQUIRE (combo.isEnabled());
        // The casts give both branches of the conditional one common type.
        s.clickCentre (c.direction < 0 ? (juce::Component&) combo.getLeftButton() : (juce::Component&) combo.getRightButton());

        CHECK (s.allStore (c.property, c.expected));
        CHECK (combo.getText() == c.shown);
        CHECK (s.undo().getNumActionsInCurrentTransaction() >= 1);
        CHECK (s.f.processor->getUndoDescription().startsWith ("Set "));

        if (c.property == WaveProperty::lowKey)
            CHECK (s.allStore (WaveProperty::highKey, 119));

        // One undo brings back the number that was stored, not the one that was shown: the root
        // key returns to 200 and not to B-9's 119, and the loop mode to 9.
        s.f.processor->undoLastAction();
        CHECK (s.allStore (c.property, c.start));
    }
}

TEST_CASE ("A knob dragged in the window writes every selected zone, as one undo step", "[sampleeditor][waveproperties][undo][gui]")
{
    PanelFixture s (3);
    // Zone 1 starts at a different gain while zone 0 is the one shown. The drag must give all
    // three the same value, and the undo must give zone 1 its -12 back.
    s.store ([] (Zone& z) { z.set_mp_gain (-12); }, 1);
    const auto before = editingfixture::imageOf (*s.f.processor);
    auto& knob = s.panel().getKnob (WaveProperty::gain);

    // The pointer moves up 30 pixels, which raises the value. Zone 0 starts at 0, hence the check
    // for a positive result.
    s.window->drag (knob, { 32, 40 }, { 32, 10 });

    const int dragged = s.zoneAt (0).mp_gain;
    CHECK (dragged > 0);
    CHECK (s.allStore (WaveProperty::gain, dragged));
    // This turns the position back into a gain: 0.5 gives 96 - 96 = 0, and 0.75 gives 144 - 96 =
    // 48. The knob and the zones must agree on the rounded integer.
    CHECK (dragged == (int) std::nearbyint (192.0 * knob.getValue()) - 96);
    CHECK (s.f.processor->getUndoDescription() == "Set Gain");

    s.f.processor->undoLastAction();
    CHECK (editingfixture::imageOf (*s.f.processor) == before);
    // Nothing is left to undo after one step, so the moves within the drag and the writes to three
    // zones were all joined into one.
    CHECK_FALSE (s.f.processor->canUndo());
    // The panel follows the undo.
    CHECK (knob.getValue() == Approx (0.5));

    s.f.processor->redoLastAction();
    CHECK (s.allStore (WaveProperty::gain, dragged));

    // A second drag is a step of its own; a double-click writes the default.
    s.window->drag (knob, { 32, 40 }, { 32, 60 });
    CHECK (s.zoneAt (0).mp_gain < dragged);
    // A single undo leads back to the result of the first drag, not to the start, so the two drags
    // were not merged.
    s.f.processor->undoLastAction();
    CHECK (s.allStore (WaveProperty::gain, dragged));

    auto& keyCents = s.panel().getKnob (WaveProperty::keyCents);
    s.store ([] (Zone& z) { z.midi_keycents = 700; });
    // Two clicks in quick succession: the double-click that restores the default.
    s.window->click (keyCents, { 32, 32 });
    s.window->click (keyCents, { 32, 32 });
    CHECK (s.allStore (WaveProperty::keyCents, 100));
}

TEST_CASE ("Values typed into a knob's bubble are read as integers, limited, and go to every selected zone", "[sampleeditor][waveproperties][gui]")
{
    // Values outside a property's range end at the nearer limit: pan -300 becomes -100, key cents
    // 2000 becomes 1200. Reading stops at the first character that isn't part of a number, so
    // "-7x" counts as -7.
    const struct { WaveProperty property; const char* typed; int stored; } cases[] = {
        { WaveProperty::gain,       "150", 96 },
        { WaveProperty::gain,       "abc", 0 },     // no leading number counts as 0
        { WaveProperty::gain,       "-7x", -7 },
        { WaveProperty::pan,        "-300", -100 },
        { WaveProperty::coarseTune, "12", 12 },
        { WaveProperty::fineTune,   "-60", -50 },
        { WaveProperty::keyCents,   "2000", 1200 },
    };

    PanelFixture s (3);
    HeldKeys keys;
    // The panel's knobs share this one bubble, so each case has to close it before the next one
    // opens it.
    auto& bubble = s.panel().getBubbles().getEditableBubble();

    for (const auto& c : cases)
    {
        INFO ("typed " << c.typed);
        // Every knob property is set to 5, so the bubble must open with "5" whichever knob is
        // used. No case expects 5 as its result, so an entry that was ignored would be noticed.
        s.store ([] (Zone& z) { z.set_mp_gain (5); z.set_mp_pan (5); z.midi_coarse_tune = 5; z.midi_fine_tune = 5; z.midi_keycents = 5; });
        auto& knob = s.panel().getKnob (c.property);

        // Return on the focused knob opens the bubble with the stored value.
        knob.grabKeyboardFocus();
        // The opening reacts to a change of key state: the key is held, the window is told that a
        // key went down, and the key is let go again. The posted messages are then delivered
        // before the bubble is looked at.
        keys.hold (juce::KeyPress::returnKey);
        s.window->getPeer().handleKeyUpOrDown (true);
        keys.releaseAll();
        ControlWindow::deliverPostedMessages();
        REQUIRE (bubble.isVisible());
        CHECK (bubble.getTextEditor().getText() == "5");

        // Typed as keys into the field.
        s.window->pressKey (juce::KeyPress (juce::KeyPress::backspaceKey));
        for (const char* ch = c.typed; *ch != 0; ++ch)
            s.window->pressKey (juce::KeyPress ((int) *ch, {}, (juce::juce_wchar) *ch));

        s.window->pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        ControlWindow::deliverPostedMessages();

        CHECK_FALSE (bubble.isVisible());
        CHECK (s.allStore (c.property, c.stored));
        // The focus must return to the knob once the bubble closes, so that the keyboard user
        // stays where he was.
        CHECK (knob.hasKeyboardFocus (false));
        // The position must match the limited value, not the typed one. For gain, -7 gives (-7 +
        // 96) / 192 = 89 / 192, while 150 is stored as 96 and gives 1.
        CHECK (knob.getValue() == Approx ((c.stored - waveproperties::rangeOf (c.property).minimum)
                                          / (waveproperties::rangeOf (c.property).maximum - waveproperties::rangeOf (c.property).minimum)));
    }
}

TEST_CASE ("The combo menus offer the values for the shown zone and write the choice into every selected zone", "[sampleeditor][waveproperties][gui]")
{
    // The test case is run from its start for each section, so every section gets a new fixture
    // with these values and not what another section left behind.
    PanelFixture s (2);
    s.store ([] (Zone& z) { z.mp_synchro = 1; z.mp_num_ticks = 16; z.midi_root_key = 61; z.lo_input_range.midi_vel = 16; });
    auto& panel = s.panel();

    SECTION ("what the menus hold")
    {
        auto tempo = entriesOf (panel.createMenu (WaveProperty::tempoTicks));
        REQUIRE (tempo.size() == 12);
        CHECK (tempo[0].text == "Off");
        // The menu says "tick/s" where the combo itself shows "beat/s" for the same value, so the
        // two texts have to be looked up separately. The tick belongs to the shown zone's 16.
        CHECK (tempo[5].text == "16 tick/s");
        CHECK (tempo[5].ticked);
        CHECK_FALSE (tempo[0].ticked);
        CHECK (tempo[11].id == SampleEditorWaveProperties::customTicksItem);

        const auto keys = entriesOf (panel.createMenu (WaveProperty::rootKey));
        // Ten octaves of twelve keys. The ticked entry is 61 = 5 * 12 + 1, which is C#5.
        REQUIRE (keys.size() == 120);
        CHECK (keys.front().text == "C-0");
        CHECK (keys.back().text == "B-9");
        CHECK (findEntry (keys, "C#5")->ticked);

        const auto velocities = entriesOf (panel.createMenu (WaveProperty::lowVelocity));
        // The menu ends at 120, so 127 isn't among its entries.
        CHECK (velocities.size() == 16);
        CHECK (velocities.back().text == "120");
        CHECK (findEntry (velocities, "16")->ticked);
        CHECK (textsOf (panel.createMenu (WaveProperty::group))[0] == "None");
        CHECK (textsOf (panel.createMenu (WaveProperty::loopMode)).joinIntoString (",")
               == "OneShot,Forward,Bidirectional,Backward,Sustained,Crossfade,Static");
    }

    SECTION ("chosen in the window")
    {
        // The cases run one after another on the same zones, and their order counts. The high key
        // is first brought down to 36, so that choosing D-9 = 9 * 12 + 2 = 110 as the low key lies
        // above it and has to push it up. The check after the loop relies on this.
        const struct { WaveProperty property; const char* item; int stored; } cases[] = {
            { WaveProperty::rootKey,     "C-5",       60 },
            { WaveProperty::highKey,     "C-3",       36 },
            { WaveProperty::lowKey,      "D-9",      110 },   // above the high key: it moves along
            { WaveProperty::loopMode,    "Crossfade",  5 },
            { WaveProperty::offBy,       "32",        32 },
            { WaveProperty::highVelocity, "64",       64 },
            { WaveProperty::tempoTicks,  "Off",        0 },
        };

        for (const auto& c : cases)
        {
            INFO ("item " << c.item);
            s.undo().clearUndoHistory();
            // The driver is given its answer before the click, as the click is what opens the menu
            // it has to respond to.
            ModalDriver driver;
            driver.answer (pressMenuPath ({ c.item }));
            s.clickCentre (panel.getCombo (c.property).getTextButton());
            // Both conditions are awaited: the driver has answered, and no modal component is
            // left. The stored values are looked at only after the menu is gone.
            REQUIRE (EditorWindowFixture::pumpUntil ([&] { return driver.getNumAnswered() == 1
                                                                  && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
            CHECK (s.allStore (c.property, c.stored));
            CHECK (s.f.processor->canUndo());
        }

        CHECK (s.allStore (WaveProperty::highKey, 110));
        // Choosing Crossfade shows the slider and APPLY.
        CHECK (panel.getCrossfadeSlider().isVisible());
        CHECK (panel.getApplyButton().isVisible());
    }

    SECTION ("a dismissed menu changes nothing")
    {
        const auto before = editingfixture::imageOf (*s.f.processor);
        ModalDriver driver;
        // A menu result of 0 means that no item was chosen.
        driver.dismissWith (0);
        s.clickCentre (panel.getCombo (WaveProperty::group).getTextButton());
        REQUIRE (EditorWindowFixture::pumpUntil ([&] { return driver.getNumAnswered() == 1
                                                              && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        CHECK (editingfixture::imageOf (*s.f.processor) == before);
        CHECK_FALSE (s.f.processor->canUndo());
    }

    SECTION ("a custom tempo typed into the menu")
    {
        // 2000 is limited to 999. -3 is not limited to an end but leaves the value as it was,
        // hence the expected 16, which is stored again before each case.
        const struct { const char* typed; int stored; } cases[] = { { "2000", 999 }, { "-3", 16 }, { "24", 24 } };

        for (const auto& c : cases)
        {
            INFO ("typed " << c.typed);
            s.store ([] (Zone& z) { z.mp_num_ticks = 16; });
            ModalDriver driver;
            driver.answer ([&] (juce::Component& menuWindow)
            {
                auto items = findChildren<ZornaBeatsSync::CustomBeatMenuItem> (menuWindow);

                // While the menu has no custom item yet, the driver is told to wait and try again,
                // and the keys are typed only once the field exists.
                if (items.isEmpty())
                    return ModalDriver::notYet;

                auto& field = items.getFirst()->getTextField();
                // The click puts the caret into the field before any key is sent. The keys then go
                // to the menu's own window, not to the editor's.
                clickOnScreen (field, { 10, field.getHeight() / 2 });
                auto* peer = menuWindow.getPeer();

                for (const char* ch = c.typed; *ch != 0; ++ch)
                    peer->handleKeyPress (juce::KeyPress ((int) *ch, {}, (juce::juce_wchar) *ch));

                peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
                // Return in the field ends the menu by itself, so the driver is told not to close
                // it with a result of its own.
                return ModalDriver::closesItself;
            });
            s.clickCentre (panel.getCombo (WaveProperty::tempoTicks).getTextButton());
            REQUIRE (EditorWindowFixture::pumpUntil ([&] { return driver.getNumAnswered() == 1
                                                                  && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
            CHECK (s.allStore (WaveProperty::tempoTicks, c.stored));
        }
    }
}

TEST_CASE ("The sync and trigger buttons write every selected zone, SOLO sets the program's solo zone outside the history", "[sampleeditor][waveproperties][undo][gui]")
{
    PanelFixture s (3);
    auto& panel = s.panel();

    s.clickCentre (panel.getSyncButton());
    CHECK (s.allStore (WaveProperty::tempoSync, 1));
    CHECK (panel.getSyncButton().getButtonText() == "SYNC");
    CHECK (panel.getCombo (WaveProperty::tempoTicks).isEnabled());
    CHECK (s.f.processor->getUndoDescription() == "Set Sync");

    s.clickCentre (panel.getTriggerButton());
    CHECK (s.allStore (WaveProperty::trigger, 1));
    CHECK (panel.getTriggerButton().getButtonText() == "RELEASE");

    // Undo runs backwards through the two clicks, so the trigger returns first and the sync
    // second. Each click went into three zones and still takes just one undo.
    s.f.processor->undoLastAction();
    CHECK (s.allStore (WaveProperty::trigger, 0));
    CHECK (panel.getTriggerButton().getButtonText() == "ATTACK");
    s.f.processor->undoLastAction();
    CHECK (s.allStore (WaveProperty::tempoSync, 0));
    CHECK_FALSE (panel.getCombo (WaveProperty::tempoTicks).isEnabled());

    // SOLO shows only for one selected zone.
    CHECK_FALSE (panel.getSoloButton().isVisible());
    s.selectRows (0);
    // The last argument is true here, so row 2 becomes the only selected row and the zone to be
    // soloed.
    s.content().getZoneList().selectRow (2, false, true);
    REQUIRE (panel.getSoloButton().isVisible());
    // The history is cleared before the SOLO clicks, so the canUndo() check below would reveal a
    // step added by either of them.
    s.undo().clearUndoHistory();
    s.clickCentre (panel.getSoloButton());
    CHECK (s.f.processor->getProgramRecord (0)->solo_zone == 2);
    // A second click on the soloed zone takes the solo off, which is stored as -1.
    s.clickCentre (panel.getSoloButton());
    CHECK (s.f.processor->getProgramRecord (0)->solo_zone == -1);
    CHECK_FALSE (s.f.processor->canUndo());
}

TEST_CASE ("With nothing selected in the list the panel writes nothing, though it shows a zone", "[sampleeditor][waveproperties][gui]")
{
    PanelFixture s (2);
    s.content().getZoneList().deselectAllRows();
    // The shown zone and the selection are separate: clearing the selection leaves the zone on
    // display, so the controls still have something to show while an edit has no target.
    REQUIRE (s.panel().getShownZone() != nullptr);
    const auto before = editingfixture::imageOf (*s.f.processor);

    // A combo arrow, a button and a knob are tried in turn, one for each kind of control in the
    // panel.
    s.clickCentre (s.panel().getCombo (WaveProperty::rootKey).getRightButton());
    s.clickCentre (s.panel().getSyncButton());
    s.window->drag (s.panel().getKnob (WaveProperty::pan), { 32, 40 }, { 32, 10 });

    CHECK (editingfixture::imageOf (*s.f.processor) == before);
    CHECK_FALSE (s.f.processor->canUndo());
    // The button and the knob must also go back to what the zone stores. Otherwise the click and
    // the drag would leave them showing values that were never written.
    CHECK_FALSE (s.panel().getSyncButton().getToggleState());
    CHECK (s.panel().getKnob (WaveProperty::pan).getValue() == Approx (0.5));
}

TEST_CASE ("APPLY bakes the crossfade of each selected crossfade zone, one history step per zone", "[sampleeditor][waveproperties][undo][gui]")
{
    PanelFixture s (3);
    // The loop of 1200 frames lies within the 2000-frame sample. Zone 2 is then switched to
    // Forward, so that it is selected but has no crossfade to bake.
    s.store ([] (Zone& z) { z.loop_mode = 5; z.loop_start = 600; z.loop_end = 1800; z.loop_crossfade_len = 0.5f; });
    s.store ([] (Zone& z) { z.loop_mode = 1; }, 2);
    s.store ([] (Zone&) {});
    REQUIRE (s.panel().getApplyButton().isVisible());
    const auto before = editingfixture::imageOf (*s.f.processor);

    s.clickCentre (s.panel().getApplyButton());

    CHECK (s.f.processor->getUndoDescription() == "Apply Crossfade");
    CHECK (s.zoneAt (0).loop_mode != 5);
    CHECK (s.zoneAt (1).loop_mode != 5);
    CHECK (s.zoneAt (2).loop_mode == 1);

    // The three selected zones include two with a crossfade, so there are two steps. After the
    // first undo the description is still "Apply Crossfade", and the second undo restores the
    // whole image.
    s.f.processor->undoLastAction();
    CHECK (s.f.processor->getUndoDescription() == "Apply Crossfade");
    s.f.processor->undoLastAction();
    CHECK (editingfixture::imageOf (*s.f.processor) == before);
}

TEST_CASE ("A combo menu answered after its editor closed, or after the shown zone changed, writes nothing", "[sampleeditor][waveproperties][gui]")
{
    SECTION ("the editor closed")
    {
        PanelFixture s (2);
        const auto before = editingfixture::imageOf (*s.f.processor);
        ModalDriver driver;
        driver.answer ([&] (juce::Component&)
        {
            // The editor is destroyed while its menu is still open, and only then does the menu
            // return a choice. From here on the panel must not be touched; the checks use the
            // processor, which remains.
            s.window.reset();
            s.f.closeEditor();
            // Item ids are the key number plus one, because 0 stands for a dismissed menu.
            return 1 + 72;      // as if C-6 were chosen (the zones hold C-5)
        });
        s.clickCentre (s.panel().getCombo (WaveProperty::rootKey).getTextButton());
        REQUIRE (EditorWindowFixture::pumpUntil ([&] { return driver.getNumAnswered() == 1
                                                              && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        CHECK (s.f.editor == nullptr);
        CHECK (editingfixture::imageOf (*s.f.processor) == before);
    }

    SECTION ("another zone shown meanwhile")
    {
        PanelFixture s (2);
        const auto before = editingfixture::imageOf (*s.f.processor);
        ModalDriver driver;
        driver.answer ([&] (juce::Component&)
        {
            // The menu was opened for zone 0, and the panel turns to zone 1 before the answer
            // arrives. A late answer must reach neither of them.
            s.content().setProgramAndZone (0, 1, false);
            return 1 + 72;
        });
        s.clickCentre (s.panel().getCombo (WaveProperty::rootKey).getTextButton());
        REQUIRE (EditorWindowFixture::pumpUntil ([&] { return driver.getNumAnswered() == 1
                                                              && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        CHECK (editingfixture::imageOf (*s.f.processor) == before);
    }
}

TEST_CASE ("A combo menu chosen from with the X pointer leaves nothing of itself on the screen", "[sampleeditor][waveproperties][gui]")
{
    // Without a display or xdotool the test ends with a warning and without a failure.
    if (! canDriveDisplay())
    {
        WARN ("no display or xdotool: the menus are not clicked");
        return;
    }

    // The window manager has to be running before the fixture creates its window.
    WindowManager wm;
    REQUIRE (wm.isRunning());
    PanelFixture s (1);
    s.store ([] (Zone& z) { z.mp_synchro = 1; z.mp_num_ticks = 16; z.loop_mode = 0; });
    auto& editor = *s.f.editor;
    const auto windowId = xWindowOf (s.window->getPeer());
    // The real pointer can only hit what is on the screen, so the test waits until the X server
    // reports the window as viewable.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return xwindowstate::isViewable (windowId); }));

    auto clickAt = [] (juce::Component& c, juce::Point<int> local)
    {
        const auto at = c.localPointToGlobal (local);
        // The point is turned into screen coordinates, since xdotool works on the whole display.
        // "--sync" makes it wait for the pointer to arrive before the click, and 1 is the left
        // button.
        xdotool ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y), "click", "1" });
    };

    // A menu of an application without the focus closes at once: the user's first
    // click, on the panel's free background, gives it.
    clickAt (s.panel(), { 500, 130 });
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return editor.hasKeyboardFocus (true) && s.window->getPeer().isFocused(); }));

    // Pixels of the screen that differ from what the editor paints there now.
    auto stalePixels = [&editor] (juce::Rectangle<int> screenArea)
    {
        // The menu can reach beyond the editor, so its area is cut to the part that the editor
        // itself paints.
        const auto area = editor.getLocalArea (nullptr, screenArea).getIntersection (editor.getLocalBounds());
        const auto shown = xwindowstate::captureScreen (editor.localAreaToGlobal (area));
        const auto painted = editor.createComponentSnapshot (area, true, 1.0f);

        // -1 means that the two images could not be compared. It differs from 0, so the checks
        // fail on it and don't take it for a clean screen.
        if (! shown.isValid() || shown.getBounds() != painted.getBounds())
            return -1;

        int stale = 0;

        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                if (! isNear (shown.getPixelAt (x, y), painted.getPixelAt (x, y).withAlpha (1.0f), 8))
                    ++stale;

        return stale;
    };

    // The cases build on each other: the loop mode starts at 0, so OneShot is a real change only
    // because Forward was chosen before it.
    const struct { WaveProperty property; const char* item; int stored; } cases[] = {
        { WaveProperty::loopMode,   "Forward",   1 },
        { WaveProperty::tempoTicks, "8 tick/s",  8 },
        { WaveProperty::loopMode,   "OneShot",   0 },
    };

    for (const auto& c : cases)
    {
        INFO ("item " << c.item);
        clickAt (s.panel().getCombo (c.property).getTextButton(),
                 s.panel().getCombo (c.property).getTextButton().getLocalBounds().getCentre());
        // Its items are looked for once it shows: looked for from the click on,
        // under the window manager, it did not stay open.
        REQUIRE (EditorWindowFixture::pumpUntil ([]
        {
            auto* manager = juce::ModalComponentManager::getInstance();
            return manager->getNumModalComponents() == 1 && manager->getModalComponent (0)->isShowing();
        }));
        const auto shownAt = juce::Time::getMillisecondCounter();
        REQUIRE (EditorWindowFixture::pumpUntil ([&] { return findShownMenuItem (c.item) != nullptr; }));

        auto* handler = findShownMenuItem (c.item);
        auto& item = handler->getComponent();
        // The area is noted while the menu is open, because the item and its window are gone when
        // the screen is compared. The check after it makes sure that the menu covered part of the
        // editor at all.
        const auto menuArea = item.getTopLevelComponent()->getScreenBounds();
        REQUIRE (editor.getScreenBounds().intersects (menuArea));

        // The pointer goes onto the item and lights it; the click comes after the
        // menu's first quarter second, in which it takes a release for the end of
        // the click that opened it. The pointer then rests where the item was.
        const auto at = item.localPointToGlobal (item.getLocalBounds().getCentre());
        xdotool ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y) });
        REQUIRE (EditorWindowFixture::pumpUntil ([&] { return handler->getCurrentState().isSelected()
                                                              && juce::Time::getMillisecondCounter() > shownAt + 300; }));
        xdotool ({ "click", "1" });
        // The menu's closing and the stored value are awaited together, so the screen isn't judged
        // while the choice is still being carried out.
        REQUIRE (EditorWindowFixture::pumpUntil ([&] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0
                                                              && s.allStore (c.property, c.stored); }));

        // What the menu covered is drawn again, without the pointer moving.
        CHECK (EditorWindowFixture::pumpUntil ([&] { return stalePixels (menuArea) == 0; }));
        CHECK (stalePixels (menuArea) == 0);
    }
}

TEST_CASE ("Ctrl+A typed on the display after Ctrl+N selects no zone rows: the next knob drag writes only the new zone", "[sampleeditor][waveproperties][keys][gui]")
{
    if (! canDriveDisplay())
    {
        WARN ("no display or xdotool: the keys are not typed");
        return;
    }

    PanelFixture s (3);
    s.selectRows (0);
    auto& list = s.content().getZoneList();
    const auto id = juce::String ((juce::pointer_sized_int) s.window->getPeer().getNativeHandle());
    // The row's centre is converted from the list to the editor, because xdotool is given a window
    // here and takes the point relative to that window.
    const auto row = s.f.editor->getLocalPoint (&list, list.getRowPosition (1, true).getCentre());

    // The user clicks the second row, adds an empty zone and presses Ctrl+A.
    xdotool ({ "mousemove", "--window", id, juce::String (row.x), juce::String (row.y), "click", "1" });
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return list.getNumSelectedRows() == 1 && list.isRowSelected (1); }));
    // Typed keys go to the component with the focus, so the list must have it before the shortcuts
    // are sent.
    REQUIRE (list.hasKeyboardFocus (true));

    xdotool ({ "key", "ctrl+n" });
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return s.numZones() == 4; }));
    // The index is read after the fourth zone has appeared, when the editor shows the new one. The
    // zone has no samples, which sets it apart from the three copies.
    const int added = s.content().getZoneIndex();
    REQUIRE_FALSE (s.zoneAt (added).has_samples());

    xdotool ({ "key", "ctrl+a" });
    // Ctrl+A has nothing to show for itself when it does nothing: its events are let through.
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    CHECK (list.getNumSelectedRows() == 1);
    CHECK (list.isRowSelected (added));

    // The pans are noted after both shortcuts and before the drag, so any difference found below
    // comes from the drag alone.
    std::vector<int> pans;

    for (int z = 0; z < s.numZones(); ++z)
        pans.push_back (s.zoneAt (z).mp_pan);

    s.window->drag (s.panel().getKnob (WaveProperty::pan), { 32, 40 }, { 32, 10 });

    CHECK (s.zoneAt (added).mp_pan != pans[(size_t) added]);

    // The old zones are compared one by one: if Ctrl+A had selected their rows, the drag would
    // have written the new pan into them too.
    for (int z = 0; z < s.numZones(); ++z)
        if (z != added)
            CHECK (s.zoneAt (z).mp_pan == pans[(size_t) z]);
}

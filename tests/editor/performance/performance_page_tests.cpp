// The performance page in the real editor window: where its controls are, the
// colours it paints, what the user's clicks, drags and keys do, and how changes
// made anywhere else reach it.

#include "support/BackgroundWorkFixture.h"
#include "support/EditorWindowFixture.h"
#include "support/MenuDriver.h"
#include "widgets/bound/GlobalParameterKnob.h"
#include "widgets/bound/ZoneParameterKnob.h"
#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/buttons/VectorTextLabel.h"
#include "widgets/controls/VectorWheel.h"

#include <thread>

using namespace guitest;

namespace
{
    // The page's design grid (1330 x 660 at scale 1.0).
    const Placement performancePlacements[] = {
        { "mainMenuButton",     { 20, 12, 29, 29 } },
        { "programSelector",    { 21, 83, 399, 30 } },
        { "zoneSelector",       { 21, 149, 399, 30 } },
        { "globalEditButton",   { 432, 84, 50, 28 } },
        { "sampleEditorButton", { 432, 150, 50, 28 } },
        { "masterTitle",        { 10, 227, 176, 28 } },
        { "gainKnob",           { 17, 269, 64, 64 } },
        { "gainLabel",          { 7, 333, 84, 23 } },
        { "morphButton",        { 22, 361, 54, 23 } },
        { "velocitySlider",     { 17, 394, 64, 30 } },
        { "pitchWheel",         { 100, 283, 20, 136 } },
        { "modWheel",           { 135, 283, 20, 136 } },
        { "playModeCombo",      { 173, 283, 104, 30 } },
        { "playModeLabel",      { 173, 313, 104, 23 } },
        { "polyphonyCombo",     { 173, 366, 70, 30 } },
        { "voiceCountLabel",    { 246, 366, 32, 30 } },
        { "polyphonyLabel",     { 173, 396, 104, 23 } },
        { "pitchRangeKnob",     { 309, 269, 64, 64 } },
        { "pitchRangeLabel",    { 289, 333, 104, 23 } },
        { "outputCombo",        { 289, 366, 104, 30 } },
        { "outputLabel",        { 289, 396, 104, 23 } },
        { "glideKnob",          { 410, 269, 64, 64 } },
        { "glideLabel",         { 400, 333, 84, 23 } },
        { "glideModeButton",    { 415, 366, 54, 23 } },
        { "effectsTitle",       { 10, 446, 176, 28 } },
        { "effectsPageButton",  { 438, 448, 54, 23 } },
        { "chorusKnob",         { 60, 510, 64, 64 } },
        { "chorusLabel",        { 50, 574, 84, 23 } },
        { "chorusButton",       { 65, 607, 54, 23 } },
        { "delayKnob",          { 164, 510, 64, 64 } },
        { "delayLabel",         { 154, 574, 84, 23 } },
        { "delayButton",        { 171, 607, 54, 23 } },
        { "reverbKnob",         { 268, 510, 64, 64 } },
        { "reverbLabel",        { 258, 574, 84, 23 } },
        { "reverbButton",       { 273, 607, 54, 23 } },
        { "unisonKnob",         { 372, 510, 64, 64 } },
        { "unisonLabel",        { 362, 574, 84, 23 } },
        { "unisonButton",       { 377, 607, 54, 23 } },
        { "ampEnvelopeTitle",   { 515, 7, 140, 28 } },
        { "modEnvelopeTitle",   { 655, 7, 140, 28 } },
        { "macroTitle",         { 795, 7, 100, 28 } },
        { "previousSectionButton", { 1275, 7, 25, 28 } },
        { "nextSectionButton",  { 1300, 7, 25, 28 } },
        { "macroLabel1",        { 512, 134, 104, 23 } },
        { "macroKnob1",         { 532, 70, 64, 64 } },
        { "macroEditButton1",   { 537, 167, 54, 23 } },
        { "macroLabel8",        { 1212, 134, 104, 23 } },
        { "macroKnob8",         { 1232, 70, 64, 64 } },
        { "macroEditButton8",   { 1237, 167, 54, 23 } },
        { "envelopeLabel1",     { 535, 134, 104, 23 } },
        { "envelopeLabel7",     { 1195, 134, 104, 23 } },
        { "ampAttack",          { 555, 70, 64, 64 } },
        { "ampAttackShape",     { 555, 167, 64, 30 } },
        { "ampDecay",           { 665, 70, 64, 64 } },
        { "ampDecayShape",      { 665, 167, 64, 30 } },
        { "ampSustain",         { 775, 70, 64, 64 } },
        { "ampRelease",         { 885, 70, 64, 64 } },
        { "ampReleaseShape",    { 885, 167, 64, 30 } },
        { "ampAmount",          { 995, 70, 64, 64 } },
        { "ampVelocity",        { 995, 167, 64, 32 } },
        { "ampDestination1Amount", { 1105, 70, 64, 64 } },
        { "ampDestination1",    { 1085, 167, 104, 30 } },
        { "ampDestination2Amount", { 1215, 70, 64, 64 } },
        { "ampDestination2",    { 1195, 167, 104, 30 } },
        { "modAttack",          { 555, 70, 64, 64 } },
        { "modReleaseShape",    { 885, 167, 64, 30 } },
        { "modDestination2",    { 1195, 167, 104, 30 } },
    };

    /** A recorder of what the host hears: gestures and values per parameter index. */
    struct GestureLog : juce::AudioProcessorListener
    {
        // Records that a value came and for which index, and drops the value itself. The cases
        // that need the value read it from the processor or the control.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            events.add ("value " + juce::String (index));
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            events.add ("begin " + juce::String (index));
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            events.add ("end " + juce::String (index));
        }

        // Begin, value and end entries share one array in the order they arrive, so a case can
        // check that order by position: a complete change of parameter 0 reads "begin 0", "value
        // 0", "end 0".
        juce::StringArray events;
    };

    /** Presses or releases a key of the X server's keyboard in the window. */
    void typeKeyOnDisplay (juce::Component& window, const char* keyName, bool down)
    {
        // The native handle is the X window's id, passed to xdotool as a decimal number. The
        // component must already be on the desktop, because without a peer there is no handle to
        // ask for.
        const auto id = juce::String ((juce::pointer_sized_int) window.getPeer()->getNativeHandle());
        // The key goes where the server's focus is: the pointer is put in the window.
        for (const auto& args : { juce::StringArray { "xdotool", "mousemove", "--window", id, "250", "130" },
                                  juce::StringArray { "xdotool", down ? "keydown" : "keyup", keyName } })
        {
            // One process per command, started from an argument array so that no shell has to
            // split or quote anything. A command that hangs for a minute fails the case instead of
            // blocking the run.
            juce::ChildProcess xdotool;
            REQUIRE (xdotool.start (args));
            // Done before the next: the key goes where the pointer is.
            REQUIRE (xdotool.waitForProcessToFinish (60000));
        }
    }

}

TEST_CASE ("Every control of the page is in its place at scale 1 and 1.5", "[editor][performance]")
{
    for (float scale : { 1.0f, 1.5f })
    {
        EditorWindowFixture f ({}, scale);

        for (const auto& p : performancePlacements)
        {
            INFO ("scale " << scale << ", " << p.id);
            // Scaled bounds are rounded outwards to whole pixels, which can make a control one
            // pixel larger than its scaled size. At scale 1 the design rectangle is compared as it
            // stands.
            const auto expected = scale == 1.0f ? p.design
                                                : p.design.toFloat().transformedBy (juce::AffineTransform::scale (scale))
                                                           .getSmallestIntegerContainer();
            CHECK (f.control (p.id).getBounds() == expected);
        }

        // A fixed result beside the computed ones, so a mistake in the formula above cannot hide.
        // The gain knob's 17, 269, 64 x 64 becomes 25.5 to 121.5 across and 403.5 to 499.5 down;
        // rounded outwards that is 25 to 122 and 403 to 500, so 97 by 97.
        if (scale == 1.5f)
            CHECK (f.control ("gainKnob").getBounds() == juce::Rectangle<int> (25, 403, 97, 97));

        // The keyboard player lies below the page, never seen.
        CHECK (f.page().getKeyboard().getY() == f.page().getHeight());
    }
}

TEST_CASE ("The page paints its panels in the theme's colours", "[editor][performance][theme]")
{
    // Five colours that differ clearly from one another, so a panel painted with the wrong theme
    // entry fails. The same values stand as hex text in the theme written below, and the two lists
    // must be changed together.
    const juce::Colour main (0xFF102030), highlight (0xFF405060), divider (0xFF708090),
                       logoText (0xFFA0B0C0), logoImage (0xFFD01020);

    EditorWindowFixture f ([&] (TemporaryDataFolder& data)
    {
        data.writeTheme ("Probe.xml", { { "background-main", "FF102030" }, { "background-highlight", "FF405060" },
                                        { "background-divider", "FF708090" }, { "logo-text", "FFA0B0C0" },
                                        { "logo-image", "FFD01020" } });
        // The setting names the theme by its file name without the extension, so "Probe" here has
        // to match "Probe.xml" above.
        data.writeSettings ({ { "gui_theme", "Probe" } });
    });

    auto image = paint (*f.editor);

    // Each point has to lie on bare background, clear of the controls in the placement table. For
    // instance 250, 130 falls between the program selector, which ends at y 113, and the zone
    // selector, which starts at y 149; 300, 240 is right of the MASTER title, which ends at x 186.
    // Moving a control may mean moving a point.
    const struct { juce::Point<int> at; juce::Colour colour; const char* what; } samples[] = {
        { { 250, 130 }, main,      "left column, top band" },
        { { 700, 300 }, main,      "lower-right area" },
        { { 300, 240 }, highlight, "MASTER bar" },
        { { 300, 460 }, highlight, "EFFECTS bar" },
        { { 1000, 20 }, highlight, "upper-right title bar" },
        { { 1027, 60 }, highlight, "envelope strip" },
        { { 854, 290 }, highlight, "filter page strip" },
        { { 500, 100 }, divider,   "column divider" },
        { { 700, 220 }, divider,   "band divider" },
        { { 915, 300 }, divider,   "lower-right divider" },
    };

    for (const auto& s : samples)
    {
        INFO (s.what);
        CHECK (isNear (image.getPixelAt (s.at.x, s.at.y), s.colour));
    }

    // The logo is made of shapes, where the colour of one chosen pixel depends on how the edges
    // fall. Enough pixels near the colour within the area are asked for instead of an exact spot.
    CHECK (countPixels (image, { 67, 8, 228, 40 }, logoText, 40) > 20);
    CHECK (countPixels (image, { 436, 8, 42, 42 }, logoImage, 40) > 20);

    // The macro panel and the effects page take their strips away.
    f.processor->setLowerSectionIndex (2);
    // The section and the effects page are changed in the processor, then the page's two update
    // methods are called directly, so the next paint does not depend on a timer or a message. The
    // two strip points that were highlight before must now show the main background.
    f.processor->setEffectsPageFlag (1);
    f.page().updateLowerSection (false);
    f.page().updateRightPanel();
    image = paint (*f.editor);
    CHECK (isNear (image.getPixelAt (1027, 60), main));
    CHECK (isNear (image.getPixelAt (854, 290), main));
}

TEST_CASE ("A full refresh shows the current program and zone, or the neutral page without a zone", "[editor][performance]")
{
    EditorWindowFixture f;
    auto& zoneSelector = f.control<SelectorComponent> ("zoneSelector");
    auto& programSelector = f.control<SelectorComponent> ("programSelector");

    // Programs are numbered from one and padded to three digits, so index 0 shows as "001". Just
    // the prefix is compared, which leaves the program's name open.
    CHECK (programSelector.getText().startsWith ("001 "));
    CHECK (zoneSelector.getText() == "001 ---");
    CHECK (f.control<SimpleTextButton> ("glideModeButton").getButtonText() == "FREE");
    CHECK (f.control<SimpleTextButton> ("chorusButton").getButtonText() == "OFF");
    CHECK (f.control<SimpleComboboxComponent> ("outputCombo").getText() == "MAIN");
    CHECK (f.control<SimpleComboboxComponent> ("ampDestination1").getText() == "None");
    // Without a zone these controls have nothing to edit, so they are disabled while their texts
    // stay neutral. The same three are checked again once a zone exists.
    CHECK_FALSE (f.control ("chorusButton").isEnabled());
    CHECK_FALSE (f.control ("ampAttack").isEnabled());
    CHECK_FALSE (f.control ("pitchRangeKnob").isEnabled());

    // No poll or message loop follows this call, so the checks below also rely on the page being
    // up to date when the helper returns.
    f.addSoundingZones (1);
    CHECK (zoneSelector.getText() == "001 sine");
    CHECK (f.control ("chorusButton").isEnabled());
    CHECK (f.control ("ampAttack").isEnabled());
    CHECK (f.control ("pitchRangeKnob").isEnabled());
}

TEST_CASE ("Changes made anywhere appear in the open page at the poller's next tick", "[editor][performance][refresh]")
{
    // The case body runs afresh for each section, so every section starts with its own processor,
    // page and two zones, and nothing one section changes is seen by the next.
    EditorWindowFixture f;
    f.addSoundingZones (2);
    auto& page = f.page();
    const int program = f.processor->getCurrentProgram();

    SECTION ("host automation from the host's own thread")
    {
        // The value is set on a foreign thread, and the join guarantees that it has been written
        // before the poll. The knob is then brought up to date by the poll on the test's thread,
        // not by the host's thread.
        std::thread host ([&] { f.processor->getParameters()[0]->setValueNotifyingHost (0.25f); });
        host.join();
        page.pollChanges();
        CHECK (f.control<GlobalParameterKnob> ("gainKnob").getValue() == Approx (0.25));
        CHECK (page.getPollInterval() == PerformanceEditorComponent::fastestPollInterval);
    }

    SECTION ("a zone parameter set for all zones, and one of another zone that is not shown")
    {
        // Zone index -1 addresses all zones of the program, so the shown zone changes and its
        // chorus knob must follow. The second call writes to zone 1 while another zone is shown:
        // the delay knob has to stay at 0.0, or the page would be showing values of the wrong
        // zone.
        f.processor->setZoneParameter (program, -1, 128, 0.7f, false);
        f.processor->setZoneParameter (program, 1, 130, 0.9f, true);
        page.pollChanges();
        CHECK (f.control<ZoneParameterKnob> ("chorusKnob").getValue() == Approx (0.7).margin (0.001));
        CHECK (f.control<ZoneParameterKnob> ("delayKnob").getValue() == Approx (0.0));
    }

    SECTION ("a macro moving its linked zone parameter")
    {
        // The link is filled in before parameter 8 moves, because that move is what carries the
        // value on to the linked parameter. With zone index -1 it reaches the shown zone, and one
        // poll must then update both the macro's own knob and the reverb knob.
        auto& macro = f.processor->getCurrentProgramRecord()->macros[0];
        auto& link = macro.add_link();
        link.zone_index = -1;
        link.parameter_index = 132;
        f.processor->setParameter (8, 0.6f);
        page.pollChanges();
        CHECK (f.control<GlobalParameterKnob> ("macroKnob1").getValue() == Approx (0.6));
        CHECK (f.control<ZoneParameterKnob> ("reverbKnob").getValue() == Approx (0.6).margin (0.01));
    }

    SECTION ("a program change from MIDI, delivered later on the message thread")
    {
        // The name is set before the switch, so the selector's text can be compared in full: index
        // 5 gives "006 Strings". There is no explicit poll here; running the message loop must be
        // enough.
        f.processor->getProgramRecord (5)->set_name ("Strings");
        f.processor->setCurrentProgram (5);
        CHECK (EditorWindowFixture::pumpUntil ([&] { return f.control<SelectorComponent> ("programSelector").getText() == "006 Strings"; }));
    }

    SECTION ("a program imported through a format script")
    {
        const auto folder = f.data.getDataFolder().getChildFile ("scripted");
        folder.createDirectory();
        const auto script = folder.getChildFile ("tiny_format.lua");
        // The smallest importer that works: it never opens the path it is given and always fills
        // program 0, which is the current one in a fresh fixture. A return value of 1 ends a
        // successful import.
        script.replaceWithText (R"lua(
local function import(path, programIndex)
  local program = engine:get_program(0)
  program:set_name("Scripted")
  local zone = program:add_zone()
  zone:set_name("only")
  zone.mp_gain = -6
  return 1
end
engine:register_format({ version = 4, wildcard = "*.tiny", import = import })
)lua");
        // The script engine reports failure as text, and an empty text means success. The text is
        // logged first, so a broken script shows its own error when the check below stops the
        // case.
        const auto error = f.processor->getScriptEngine().execute (script);
        INFO (error.toStdString());
        REQUIRE (error.isEmpty());

        // The extension has to match the wildcard the script registered. The contents do not
        // matter, since the script does not read them.
        const auto file = folder.getChildFile ("Lead.tiny");
        file.replaceWithText ("anything");
        REQUIRE (waitfor::loadProgramFile (*f.processor, program, file).isEmpty());

        // The condition polls the page while the message loop runs, so the case does not care
        // which of the two brings the news. Both the program's name and the zone's must have
        // arrived in the same look.
        CHECK (EditorWindowFixture::pumpUntil ([&]
        {
            page.pollChanges();
            return f.control<SelectorComponent> ("programSelector").getText().endsWith ("Scripted")
                && f.control<SelectorComponent> ("zoneSelector").getText().contains ("only");
        }));
    }

    SECTION ("a state loaded by the host")
    {
        // The state is saved while the mode is Poly, then the mode is set to Mono and that is
        // confirmed on the page. Without this detour, "Poly" at the end could simply be the old
        // text and would prove nothing about loading.
        juce::MemoryBlock state;
        f.processor->setParameter (24, 0.9f);   // Poly
        f.processor->getStateInformation (state);
        f.processor->setParameter (24, 0.1f);   // Mono
        page.pollChanges();
        CHECK (f.control<SimpleComboboxComponent> ("playModeCombo").getText() == "Mono");

        f.processor->setStateInformation (state.getData(), (int) state.getSize());
        CHECK (EditorWindowFixture::pumpUntil ([&]
        {
            page.pollChanges();
            return f.control<SimpleComboboxComponent> ("playModeCombo").getText() == "Poly";
        }));
    }

    SECTION ("the poller slows to 100 ms when nothing changes, and speeds up at the next change")
    {
        // A first change brings the interval to its shortest, 20 ms, so the steps that follow
        // start from a known value.
        f.processor->setParameter (3, 0.25f);
        page.pollChanges();
        CHECK (page.getPollInterval() == 20);

        // Every idle poll adds 20 ms. The second 100 shows that the interval stays at its ceiling
        // instead of growing further.
        for (int expected : { 40, 60, 80, 100, 100 })
        {
            page.pollChanges();
            CHECK (page.getPollInterval() == expected);
        }

        f.processor->setParameter (3, 0.5f);
        page.pollChanges();
        CHECK (page.getPollInterval() == 20);
        CHECK (f.control<VectorWheel> ("modWheel").getValue() == Approx (0.5));
    }
}

TEST_CASE ("Mouse gestures in the real window reach the processor and the host", "[editor][performance][mouse]")
{
    EditorWindowFixture f;
    f.addSoundingZones (3);
    DesktopWindow window (*f.editor);
    GestureLog host;
    // The log is declared after the fixture and so is destroyed before it. It must be taken off
    // the processor at the end of the case, which means a section should run through to that line
    // and not return early.
    f.processor->addListener (&host);
    const int program = f.processor->getCurrentProgram();
    auto* record = f.processor->getCurrentProgramRecord();

    SECTION ("dragging the gain knob is one gesture per step, begin, value, end")
    {
        auto& knob = f.control ("gainKnob");
        // Forty pixels downwards, which turns the knob down. Only the first three events are
        // compared, because the drag may arrive in several steps and each step brings its own
        // begin, value and end.
        window.drag (knob, { 32, 12 }, { 32, 52 });
        REQUIRE (host.events.size() >= 3);
        CHECK (host.events[0] == "begin 0");
        CHECK (host.events[1] == "value 0");
        CHECK (host.events[2] == "end 0");
        CHECK (f.processor->getMasterGain() < 1.0f);
    }

    SECTION ("the pitch wheel is a gesture on host parameter 2 and springs back")
    {
        auto& wheel = f.control<VectorWheel> ("pitchWheel");
        // The wheel is 136 high, so the drag starts at its middle and goes 40 pixels up. By the
        // time the value is read the button has been released, so 0.5 is the centre it returned
        // to.
        window.drag (wheel, { 10, 68 }, { 10, 28 });
        CHECK (host.events.contains ("begin 2"));
        CHECK (host.events.contains ("end 2"));
        CHECK (wheel.getValue() == Approx (0.5));
    }

    SECTION ("a switch click sets the current zone; a right click every zone of the program")
    {
        // All three zones are given the same value and the views refreshed, so a difference
        // between zones after the click can come from the click alone.
        f.processor->setZoneParameter (program, -1, 134, 0.25f, false);
        f.processor->refreshViews();
        auto& chorus = f.control<SimpleTextButton> ("chorusButton");
        window.click (chorus, { 27, 11 });
        CHECK (record->get_zone (0)->efx_chr_enable == 1);
        CHECK (record->get_zone (1)->efx_chr_enable == 0);
        CHECK (chorus.getButtonText() == "ON");
        CHECK (f.control ("chorusKnob").isEnabled());

        // At this point zone 0 is on and zones 1 and 2 are off. The right click turns the shown
        // zone's switch and writes that one result to every zone: had each zone been flipped by
        // itself, zones 1 and 2 would now be on.
        window.click (chorus, { 27, 11 }, juce::ModifierKeys::rightButtonModifier);
        for (int z = 0; z < 3; ++z)
            CHECK (record->get_zone (z)->efx_chr_enable == 0);
        CHECK (chorus.getButtonText() == "OFF");
        CHECK_FALSE (f.control ("chorusKnob").isEnabled());
    }

    SECTION ("the section arrows and titles switch the upper-right panel and wrap")
    {
        // The steps build on each other and must stay in this order. The page starts on section 0,
        // so the first arrow wraps back to 2, the second wraps forward to 0 and the third goes on
        // to 1; the titles then jump straight to their section.
        const struct { const char* button; int section; } steps[] = {
            { "previousSectionButton", 2 }, { "nextSectionButton", 0 }, { "nextSectionButton", 1 },
            { "macroTitle", 2 }, { "ampEnvelopeTitle", 0 },
        };

        for (const auto& s : steps)
        {
            INFO (s.button);
            window.click (f.control (s.button), { 10, 14 });
            CHECK (f.processor->getLowerSectionIndex() == s.section);
            // One control stands for each panel, and each is compared with the section number, so
            // a panel left visible under another one fails too.
            CHECK (f.control ("ampAttack").isVisible() == (s.section == 0));
            CHECK (f.control ("modAttack").isVisible() == (s.section == 1));
            CHECK (f.control ("macroKnob1").isVisible() == (s.section == 2));
        }
    }

    SECTION ("the destination arrows write the zone and set the amount's default")
    {
        auto& combo = f.control<SimpleComboboxComponent> ("ampDestination1");
        // Two steps from "None" at position 0 lead to "Pitch" at position 2.
        window.click (combo.getRightButton(), { 5, 5 });
        window.click (combo.getRightButton(), { 5, 5 });
        CHECK (combo.getText() == "Pitch");
        CHECK (f.control<ZoneParameterKnob> ("ampDestination1Amount").getDefaultValue() == 0.5);
        // The zone stores a destination as the middle of its slot among 14 equal ones: position 2
        // gives (2 + 0.5) / 14, about 0.179. A change in the number of destinations shifts this
        // value.
        CHECK (Zorna::getZoneParameterValue (*record->get_zone (0), 64) == Approx (2.5f / 14.0f).margin (1e-4));

        // Two steps back reach "None" again, and the third wraps round to the last entry, "Pan".
        window.click (combo.getLeftButton(), { 5, 5 });
        window.click (combo.getLeftButton(), { 5, 5 });
        window.click (combo.getLeftButton(), { 5, 5 });
        CHECK (combo.getText() == "Pan");
    }

    SECTION ("polyphony stops at 64 and at 1")
    {
        auto& combo = f.control<SimpleComboboxComponent> ("polyphonyCombo");
        // Parameter 4 at 1.0 is the upper limit of 64 voices. The arrow must not wrap as the
        // destination arrows do, yet the host still hears a gesture although the count stays the
        // same.
        f.processor->setParameter (4, 1.0f);
        window.click (combo.getRightButton(), { 5, 5 });
        CHECK (f.processor->getMaxPolyphony() == 64);
        CHECK (host.events.contains ("begin 4"));
        f.processor->setParameter (4, 0.0f);
        window.click (combo.getLeftButton(), { 5, 5 });
        CHECK (f.processor->getMaxPolyphony() == 1);
    }

    juce::ignoreUnused (program);
    f.processor->removeListener (&host);
}

TEST_CASE ("Letter keys play notes 48 to 76 while the editor window has the focus, and the voice counter follows", "[editor][performance][keys]")
{
    EditorWindowFixture f;
    f.addSoundingZones (1);
    DesktopWindow window (*f.editor);
    auto& state = f.processor->getKeyboardState();

    // A click in the page is the gesture that gives the window the focus.
    window.click (f.page(), { 250, 130 });
    REQUIRE (f.page().hasKeyboardFocus (true));
    // Focus inside the framework is not enough here, since the keys are sent through the X server
    // and go to the window that the server has focused. The server grants that in its own time, so
    // the message loop runs until the peer reports it.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return f.editor->getPeer()->isFocused(); }));
    REQUIRE (f.editor->hasKeyboardFocus (true));

    // The first and the last entry are the two ends of the playable range, 48 and 76. "s" is the
    // semitone above "z", and "q" starts an octave higher at 60.
    const struct { const char* key; int note; } keys[] = { { "z", 48 }, { "s", 49 }, { "q", 60 }, { "p", 76 } };

    for (const auto& k : keys)
    {
        INFO ("key " << k.key);
        typeKeyOnDisplay (*f.editor, k.key, true);
        // The key event has to travel from the server through the message loop before the keyboard
        // state changes. Waiting for the release as well keeps one key's note from overlapping the
        // next.
        CHECK (EditorWindowFixture::pumpUntil ([&] { return state.isNoteOn (1, k.note); }));
        typeKeyOnDisplay (*f.editor, k.key, false);
        CHECK (EditorWindowFixture::pumpUntil ([&] { return ! state.isNoteOn (1, k.note); }));
    }

    // The counter follows the voices the processor renders from the held key
    // (the notes played above are taken out of the keyboard's queue first).
    f.processor->setRateAndBufferSizeDetails (44100.0, 256);
    // The processor has to be prepared before it renders, with the same block size of 256 that the
    // buffer below has.
    f.processor->prepareToPlay (44100.0, 256);
    juce::MidiBuffer played;
    state.processNextMidiBuffer (played, 0, 256, true);
    typeKeyOnDisplay (*f.editor, "z", true);
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return state.isNoteOn (1, 48); }));
    juce::AudioBuffer<float> buffer (f.processor->getTotalNumOutputChannels(), 256);
    juce::MidiBuffer midi;
    // The MIDI buffer passed in is empty, so the one voice that starts comes from the held key
    // through the keyboard state. The counter on the page changes with the poll after the block.
    f.processor->processBlock (buffer, midi);
    f.page().pollChanges();
    CHECK (f.processor->getNumActiveVoices() == 1);
    CHECK (f.control<VectorBackgroundTextLabel> ("voiceCountLabel").getButtonText() == "01");

    // The server keeps a key down until it is told otherwise, so it is released here and not left
    // held for whatever runs next.
    typeKeyOnDisplay (*f.editor, "z", false);
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return ! state.isNoteOn (1, 48); }));
    f.processor->releaseResources();
}

TEST_CASE ("Refreshes never take the keyboard focus from another window", "[editor][performance][focus]")
{
    EditorWindowFixture f;
    f.addSoundingZones (2);

    // The editor is open, but the user types in another window.
    f.editor->setTopLeftPosition (0, 0);
    // The editor needs a window of its own to be a real candidate for the focus; off the desktop
    // it could not take it and the case would pass for nothing.
    f.editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    f.editor->setVisible (true);

    juce::TextEditor other;
    other.setSize (200, 30);
    DesktopWindow otherWindow (other);
    other.grabKeyboardFocus();
    // The starting point everything depends on: the text field itself has the focus before any
    // refresh runs.
    REQUIRE (other.hasKeyboardFocus (false));

    // Waiting for "004" makes sure that the refresh delivered by message has really run. The calls
    // that follow add the other routes: a zone change, a parameter, a section change, a full
    // refresh and a poll.
    f.processor->setCurrentProgram (3);
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return f.control<SelectorComponent> ("programSelector").getText().startsWith ("004"); }));
    f.processor->setCurrentProgram (0);
    f.processor->setCurrentZone (1);
    f.processor->setParameter (0, 0.3f);
    f.processor->setLowerSectionIndex (2);
    f.processor->refreshViews();
    f.page().pollChanges();

    CHECK (other.hasKeyboardFocus (false));
    CHECK_FALSE (f.page().hasKeyboardFocus (true));
    f.editor->removeFromDesktop();
}

TEST_CASE ("The polyphony combo steps and ticks from the voices that sound, within 1 to 64", "[editor][performance][mouse]")
{
    // A fresh processor sounds 64 voices before any host has written the parameter.
    EditorWindowFixture f;
    DesktopWindow window (*f.editor);
    GestureLog host;
    f.processor->addListener (&host);
    auto& combo = f.control<SimpleComboboxComponent> ("polyphonyCombo");
    REQUIRE (f.processor->getMaxPolyphony() == 64);
    REQUIRE (combo.getText() == f.processor->getParameterText (4));

    // Moves the server's pointer to the control's centre in screen coordinates and clicks there.
    // The click still has to come in through the message loop, so callers run the loop until its
    // effect shows.
    auto clickFromOutside = [&] (juce::Component& c)
    {
        const auto at = c.localPointToGlobal (c.getLocalBounds().getCentre());
        xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y) });
        xdotool ({ "click", "1" });
    };

    // Counts finished gestures on the polyphony parameter. At a limit the voice count does not
    // change, so the end of the gesture is the one sign that a click has been handled.
    auto gesturesEnded = [&]
    {
        int n = 0;

        for (const auto& e : host.events)
            n += e == "end 4" ? 1 : 0;

        return n;
    };

    SECTION ("the menu ticks the count that sounds")
    {
        ModalDriver driver;
        juce::StringArray ticked;
        bool asked = false;
        // The driver asks again as long as the answer is "not yet", which covers the time until
        // the menu is on screen. Returning 0 then closes it without a choice, so the polyphony
        // must still be 64 afterwards.
        driver.answer ([&] (juce::Component&)
        {
            if (findShownMenuItem ("64 voices") == nullptr)
                return ModalDriver::notYet;

            // Collects every ticked entry instead of looking at one, so a second tick on another
            // count would fail the comparison as well. A count that the menu does not offer is
            // passed over.
            for (int voices : { 2, 4, 8, 12, 16, 18, 24, 32, 48, 64 })
                if (auto* item = findShownMenuItem (juce::String (voices) + " voices"))
                    if (item->getCurrentState().isChecked())
                        ticked.add (item->getTitle());

            asked = true;
            return 0;
        });

        clickFromOutside (combo.getTextButton());
        REQUIRE (EditorWindowFixture::pumpUntil ([&] { return asked; }));
        CHECK (ticked == juce::StringArray { "64 voices" });
        CHECK (f.processor->getMaxPolyphony() == 64);
    }

    SECTION ("the arrows step from 64: right stays, left gives 63, right 64 again")
    {
        // These steps also run in order, each from the count the one before left. The arrows move
        // by single voices, so left from 64 gives 63, not the menu's next entry of 48.
        const struct { juce::Component* arrow; int voices; } steps[] = {
            { &combo.getRightButton(), 64 }, { &combo.getLeftButton(), 63 }, { &combo.getRightButton(), 64 },
            { &combo.getRightButton(), 64 },
        };

        for (const auto& s : steps)
        {
            // The count is taken before the click, so the wait below ends with a gesture from this
            // step and not with one left from an earlier step.
            const auto ended = gesturesEnded();
            clickFromOutside (*s.arrow);
            REQUIRE (EditorWindowFixture::pumpUntil ([&] { return gesturesEnded() > ended; }));
            CHECK (f.processor->getMaxPolyphony() == s.voices);
            CHECK (combo.getText() == f.processor->getParameterText (4));
        }
    }

    SECTION ("after a host wrote 1 voice the left arrow stays at 1")
    {
        f.processor->setParameter (4, 0.0f);
        f.page().pollChanges();
        const auto ended = gesturesEnded();
        clickFromOutside (combo.getLeftButton());
        REQUIRE (EditorWindowFixture::pumpUntil ([&] { return gesturesEnded() > ended; }));
        CHECK (f.processor->getMaxPolyphony() == 1);
    }

    f.processor->removeListener (&host);
}

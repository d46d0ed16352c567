// The effects page in the real editor window: where its controls are, which of
// them an effect's switch enables, what its switches and knobs tell the host, and
// how automation from another thread reaches it.

#include "support/EditorWindowFixture.h"
#include "editor/performance/effects/EffectsEditorComponent.h"
#include "editor/performance/filterlfo/FilterLfoEditorComponent.h"
#include "widgets/bound/GlobalParameterKnob.h"
#include "widgets/bound/GlobalParameterSlider.h"
#include "widgets/buttons/SimpleTextButton.h"

#include <thread>

using namespace guitest;

namespace
{
    // Each row holds a component id and its x, y, width and height within the page at scale 1. The
    // placement test looks up each id and also compares the number of rows with the page's own
    // layout, so a control added to or removed from the page needs the same change here. Knobs are
    // centred above their labels: chorusDelayKnob spans 22 to 86 and its label 12 to 96.
    const Placement effectsPlacements[] = {
        { "chorusTitle", { 15, 7, 100, 28 } },          { "chorusSwitch", { 350, 9, 54, 23 } },
        { "chorusDelayLabel", { 12, 139, 84, 23 } },     { "chorusDelayKnob", { 22, 75, 64, 64 } },
        { "chorusPhaseSlider", { 22, 172, 64, 30 } },    { "chorusFeedbackLabel", { 114, 139, 84, 23 } },
        { "chorusFeedbackKnob", { 124, 75, 64, 64 } },   { "chorusRateLabel", { 216, 139, 84, 23 } },
        { "chorusRateKnob", { 226, 75, 64, 64 } },       { "chorusDepthLabel", { 318, 139, 84, 23 } },
        { "chorusDepthKnob", { 328, 75, 64, 64 } },
        { "delayTitle", { 430, 7, 100, 28 } },           { "delaySwitch", { 765, 9, 54, 23 } },
        { "delayTimeLLabel", { 427, 139, 84, 23 } },     { "delayTimeLKnob", { 437, 75, 64, 64 } },
        { "delaySyncLSwitch", { 442, 172, 54, 23 } },    { "delayTimeRLabel", { 529, 139, 84, 23 } },
        { "delayTimeRKnob", { 539, 75, 64, 64 } },       { "delaySyncRSwitch", { 544, 172, 54, 23 } },
        { "delayFeedbackLLabel", { 631, 139, 84, 23 } }, { "delayFeedbackLKnob", { 641, 75, 64, 64 } },
        { "delayFeedbackRLabel", { 733, 139, 84, 23 } }, { "delayFeedbackRKnob", { 743, 75, 64, 64 } },
        { "delayFrequencySlider", { 641, 172, 64, 30 } },{ "delayResonanceSlider", { 743, 172, 64, 30 } },
        { "globalTitle", { 15, 226, 100, 28 } },         { "bitsLabel", { 2, 354, 104, 23 } },
        { "bitsKnob", { 22, 290, 64, 64 } },             { "bitsSwitch", { 12, 387, 42, 23 } },
        { "bitsPreSwitch", { 54, 387, 42, 23 } },        { "daftLabel", { 104, 354, 104, 23 } },
        { "daftKnob", { 124, 290, 64, 64 } },            { "daftSwitch", { 114, 387, 42, 23 } },
        { "daftPreSwitch", { 156, 387, 42, 23 } },       { "saturationLabel", { 206, 354, 104, 23 } },
        { "saturationKnob", { 226, 290, 64, 64 } },      { "saturationSwitch", { 216, 387, 42, 23 } },
        { "saturationPreSwitch", { 258, 387, 42, 23 } }, { "rotationLabel", { 308, 354, 104, 23 } },
        { "rotationKnob", { 328, 290, 64, 64 } },        { "clipSwitch", { 318, 387, 42, 23 } },
        { "rockSwitch", { 360, 387, 42, 23 } },
        { "reverbTitle", { 430, 226, 100, 28 } },        { "reverbSwitch", { 765, 228, 54, 23 } },
        { "roomSizeLabel", { 427, 354, 84, 23 } },       { "roomSizeKnob", { 437, 290, 64, 64 } },
        { "predelaySlider", { 437, 387, 64, 30 } },      { "decayLabel", { 529, 354, 84, 23 } },
        { "decayKnob", { 539, 290, 64, 64 } },           { "earlyReflectionsSlider", { 539, 387, 64, 30 } },
        { "densityLabel", { 631, 354, 84, 23 } },        { "densityKnob", { 641, 290, 64, 64 } },
        { "dampingLabel", { 733, 354, 84, 23 } },        { "dampingKnob", { 743, 290, 64, 64 } },
        { "bandwidthSlider", { 743, 387, 64, 30 } },
    };

    struct EffectsFixture : EditorWindowFixture
    {
        explicit EffectsFixture (float scale = 1.0f) : EditorWindowFixture ({}, scale)
        {
            // The flag is stored first, and the panel update then brings the effects page up in
            // place of the filter and LFO page. Tests using this fixture can therefore click
            // effects controls straight away.
            processor->setEffectsPageFlag (1);
            page().updateRightPanel();
        }

        EffectsEditorComponent& effects() const { return page().getEffectsPage(); }

        template <class ComponentType = juce::Component>
        ComponentType& effect (const juce::String& id) const
        {
            // The cast gives null both for an unknown id and for a component of another type.
            // REQUIRE then ends the test with the id in its message, before the reference is
            // formed from a null pointer.
            auto* c = dynamic_cast<ComponentType*> (effects().findChildWithID (id));
            INFO ("control " << id);
            REQUIRE (c != nullptr);
            return *c;
        }

        /** Sets a host parameter as a host's automation thread does. */
        void automate (int index, float value) const
        {
            // The value is set off the message thread, as the refresh tests need, but the join
            // below makes the call synchronous. Once automate returns, the write has finished and
            // a poll can be expected to find it; the captured this also stays valid for the whole
            // life of the thread.
            std::thread host ([this, index, value] { processor->getParameters()[index]->setValueNotifyingHost (value); });
            host.join();
        }
    };

    // Keeps what a host would be told in two forms: events holds the calls in their order, and
    // values the latest value for each parameter index. The order lets a test require that a
    // change lies inside its gesture, the map lets it check the number written.
    struct HostLog : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
        {
            events.add ("value " + juce::String (index));
            // A later change of the same parameter overwrites the earlier value, so after two
            // clicks the map shows the second one while events still lists both.
            values[index] = v;
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
        {
            // Other kinds of change are dropped. A parameter info change is noted, so an
            // unexpected one would break the exact comparison of events in the sync test.
            if (d.parameterInfoChanged)
                events.add ("info");
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + juce::String (index)); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override   { events.add ("end " + juce::String (index)); }

        juce::StringArray events;
        std::map<int, float> values;
    };
}

TEST_CASE ("Every control of the effects page is in its place at scale 1 and 1.5", "[editor][effects]")
{
    for (float scale : { 1.0f, 1.5f })
    {
        // A new editor is built for each scale, so the second pass tests a page created at 1.5
        // rather than one resized from 1.
        EffectsFixture f (scale);
        INFO ("scale " << scale);
        CHECK (f.effects().getBounds() == scaled ({ 500, 220, 830, 440 }, scale));
        CHECK (f.effects().isVisible());
        CHECK_FALSE (f.page().getFilterLfoPage().isVisible());
        // The loop below finds table rows that have no control on the page. This count covers the
        // opposite case, a control on the page that the table does not list.
        CHECK (f.effects().getDesignLayout().size() == std::size (effectsPlacements));

        for (const auto& p : effectsPlacements)
        {
            INFO (p.id);
            CHECK (f.effect (p.id).getBounds() == scaled (p.design, scale));
        }

        // One result is written out as plain numbers, so it does not depend on the scaled helper.
        // x is 350 * 1.5 = 525 and the width 54 * 1.5 = 81. y is 13.5 and becomes 13, while the
        // bottom edge (9 + 23) * 1.5 = 48 leaves a height of 35, not 34.
        if (scale == 1.5f)
            CHECK (f.effect ("chorusSwitch").getBounds() == juce::Rectangle<int> (525, 13, 81, 35));
    }
}

TEST_CASE ("An effect's switch enables its group, from automation on another thread after one poll", "[editor][effects][refresh]")
{
    // Ties an on/off parameter to its switch and to the controls that must follow it. The switch
    // itself is not in the list, because it has to stay usable while its effect is off.
    struct GroupCase
    {
        int parameter;
        const char* switchId;
        std::vector<const char*> enabled;
    };

    const GroupCase cases[] = {
        { 25, "chorusSwitch", { "chorusDelayKnob", "chorusPhaseSlider", "chorusFeedbackKnob", "chorusRateKnob", "chorusDepthKnob" } },
        { 31, "delaySwitch", { "delayTimeLKnob", "delaySyncLSwitch", "delayTimeRKnob", "delaySyncRSwitch", "delayFeedbackLKnob",
                               "delayFeedbackRKnob", "delayFrequencySlider", "delayResonanceSlider" } },
        { 40, "reverbSwitch", { "roomSizeKnob", "predelaySlider", "decayKnob", "earlyReflectionsSlider", "densityKnob",
                                "dampingKnob", "bandwidthSlider" } },
        { 48, "daftSwitch", { "daftKnob", "daftPreSwitch" } },
        { 51, "saturationSwitch", { "saturationKnob", "saturationPreSwitch" } },
        { 54, "bitsSwitch", { "bitsKnob", "bitsPreSwitch" } },
    };

    EffectsFixture f;
    f.page().programOrZoneChanged (f.processor->getCurrentProgram(), f.processor->getCurrentZone(), false);

    for (const auto& c : cases)
    {
        // On comes before off, so the second step starts from an enabled group and has a real
        // change to show. Each group is also left off before the next case begins.
        for (bool on : { true, false })
        {
            INFO ("parameter " << c.parameter << (on ? " on" : " off"));
            f.automate (c.parameter, on ? 1.0f : 0.0f);
            // The poll is called by hand instead of waiting for a timer, which fixes the
            // requirement at exactly one poll: the caption, the toggle and the whole group must be
            // right after it.
            f.effects().pollChanges();

            auto& button = f.effect<SimpleTextButton> (c.switchId);
            CHECK (button.getButtonText() == (on ? "ON" : "OFF"));
            CHECK (button.getToggleState() == on);
            // Checked in both states: a switch that was disabled along with its group could never
            // be clicked to turn the effect back on.
            CHECK (button.isEnabled());

            for (auto* id : c.enabled)
            {
                INFO (id);
                CHECK (f.effect (id).isEnabled() == on);
            }
        }
    }

    // Never disabled: the rotation knob and the "CLIP" and "ROCK" switches.
    for (auto* id : { "rotationKnob", "clipSwitch", "rockSwitch" })
        CHECK (f.effect (id).isEnabled());

    // "ROCK" and "CLIP" keep their captions and show the state by their toggle.
    f.automate (58, 1.0f);
    // A value short of the maximum is used for this switch, so the test also covers a state that
    // is on without being exactly 1.
    f.automate (59, 0.75f);
    f.effects().pollChanges();
    CHECK (f.effect<SimpleTextButton> ("rockSwitch").getToggleState());
    CHECK (f.effect<SimpleTextButton> ("rockSwitch").getButtonText() == "ROCK");
    CHECK (f.effect<SimpleTextButton> ("clipSwitch").getToggleState());
    CHECK (f.effect<SimpleTextButton> ("clipSwitch").getButtonText() == "CLIP");
}

TEST_CASE ("Automated values reach the effects page at its next poll, which then speeds up", "[editor][effects][refresh]")
{
    EffectsFixture f;
    auto& effects = f.effects();

    // Polls that find nothing lengthen the interval in steps of 20, and the repeated 100 shows
    // that it stops growing there. The calls have to run without any automation in between, since
    // a change found by a poll sets the interval back to 20, as checked further down.
    for (int expected : { 40, 60, 80, 100, 100 })
    {
        effects.pollChanges();
        CHECK (effects.getPollInterval() == expected);
    }

    f.automate (57, 0.25f);   // stereo rotation
    f.automate (36, 0.75f);   // delay frequency
    // Both parameters were changed before this single poll, so it must collect all pending changes
    // and not just the first. Finding them also drops the interval from 100 to 20.
    effects.pollChanges();
    CHECK (effects.getPollInterval() == 20);
    CHECK (f.effect<GlobalParameterKnob> ("rotationKnob").getValue() == Approx (f.processor->getParameter (57)));
    // The check above compares the knob with the value the processor actually holds. This one
    // compares it with the value that was sent, and its margin of 0.01 leaves room for rounding
    // when the value is stored.
    CHECK (f.effect<GlobalParameterKnob> ("rotationKnob").getValue() == Approx (0.25).margin (0.01));
    CHECK (f.effect<GlobalParameterSlider> ("delayFrequencySlider").getValue() == Approx (0.75).margin (0.01));
}

TEST_CASE ("The effects page's switches, linked knobs and double-clicks in the real window", "[editor][effects][mouse]")
{
    EffectsFixture f;
    DesktopWindow window (*f.editor);
    f.page().programOrZoneChanged (f.processor->getCurrentProgram(), f.processor->getCurrentZone(), false);
    f.automate (31, 1.0f);   // delay on, so its controls take clicks
    f.automate (38, 0.0f);   // sync L free
    f.effects().pollChanges();
    HostLog host;
    // The listener is added after the automation above, so events starts empty and the sync
    // section can compare the whole list with what its click causes.
    f.processor->addListener (&host);

    SECTION ("sync L writes 0.75 in one gesture and shows SYNC; a second click writes 0.25 and FREE")
    {
        auto& sync = f.effect<SimpleTextButton> ("delaySyncLSwitch");
        window.click (sync, { 20, 10 });
        // The whole list is compared, so a missing gesture, a second value or a stray "info" entry
        // would fail. A host relies on the begin and end around the value to record the click as
        // one edit.
        CHECK (host.events == juce::StringArray { "begin 38", "value 38", "end 38" });
        // 0.75 and 0.25 are the middles of the upper and lower half of the range, standing for the
        // stored states 1 and 0. Both are exact in binary floating point, so a plain comparison is
        // enough here.
        CHECK (host.values[38] == 0.75f);
        CHECK (sync.getButtonText() == "SYNC");
        CHECK (f.processor->getCurrentProgramRecord()->efx_del_syn_l == 1);

        window.click (sync, { 20, 10 });
        CHECK (host.values[38] == 0.25f);
        CHECK (sync.getButtonText() == "FREE");
        CHECK (f.processor->getCurrentProgramRecord()->efx_del_syn_l == 0);
    }

    SECTION ("dragging time L with Ctrl held moves time R too; without Ctrl only time L")
    {
        auto& timeL = f.effect ("delayTimeLKnob");
        // Time R is remembered before the first drag and compared exactly afterwards, because a
        // drag without Ctrl must not write it at all.
        const float before = f.processor->getParameter (33);

        window.drag (timeL, { 32, 40 }, { 32, 20 });
        CHECK (host.events.contains ("value 32"));
        CHECK_FALSE (host.events.contains ("value 33"));
        CHECK (f.processor->getParameter (33) == before);

        // Clearing the log ensures that a "value 33" found below comes from the drag with Ctrl and
        // not from anything earlier.
        host.events.clear();
        // Both flags are needed, since the left button and Ctrl have to be down together during
        // the drag.
        window.drag (timeL, { 32, 40 }, { 32, 10 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
        CHECK (host.events.contains ("value 33"));
        // The first drag moved time L alone, so the two times no longer had to agree. Ending up
        // equal shows that time R takes over the value of time L instead of being shifted by the
        // same distance.
        CHECK (f.processor->getParameter (33) == Approx (f.processor->getParameter (32)));
        // The drag was made on the knob of time L. The poll lets the knob of time R pick up the
        // parameter before its value is read.
        f.effects().pollChanges();
        CHECK (f.effect<GlobalParameterKnob> ("delayTimeRKnob").getValue() == Approx (f.processor->getParameter (33)));
    }

    SECTION ("a double-click returns a control to its default")
    {
        // A disabled control takes no mouse input, so the groups of the controls in the table have
        // to be on. The delay was switched on above, and the rotation knob needs no switch.
        f.automate (25, 1.0f);   // chorus on
        f.automate (40, 1.0f);   // reverb on
        f.automate (54, 1.0f);   // bits on

        struct DefaultCase
        {
            const char* id;
            int parameter;
            double expected;
        };

        const DefaultCase defaults[] = {
            { "rotationKnob", 57, 0.5 }, { "bitsKnob", 56, 1.0 }, { "delayFrequencySlider", 36, 1.0 },
            { "predelaySlider", 45, 0.5 }, { "decayKnob", 44, 0.0 }, { "chorusFeedbackKnob", 27, 0.5 } };

        for (const auto& c : defaults)
        {
            INFO (c.id);
            f.automate (c.parameter, 0.3f);   // away from the default first
            // 0.3 is none of the expected values 0, 0.5 and 1, so an ignored double-click cannot
            // pass. The poll makes the control itself hold 0.3 before it is clicked.
            f.effects().pollChanges();
            auto& control = f.effect (c.id);
            const auto centre = control.getLocalBounds().getCentre();
            // A double-click is recognised from two clicks close together in time and place, so
            // both go to the same point with nothing between them.
            window.click (control, centre);
            window.click (control, centre);
            CHECK (f.processor->getParameter (c.parameter) == Approx (c.expected).margin (0.001));
        }
    }

    // host is declared after the fixture and is destroyed before it, so the processor must let go
    // of the pointer here. The line stands after the sections because whichever section runs comes
    // through it.
    f.processor->removeListener (&host);
}

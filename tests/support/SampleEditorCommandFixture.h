#pragma once

// The sample editor's commands and menus in the states a user meets them in:
// an empty program, one mono zone, a stereo zone with a selection (slices,
// beats, clipboard, undo and redo), several zones selected in the list (undo
// off), and a hosted instrument (a step that can be repeated), alone or with
// an effect. The sample editor is
// docked in the full editor window on the display (or in its own window), and
// the hosted plug-ins are the fixture plug-ins built with the tests.

#include "support/EditorWindowFixture.h"
#include "support/HostedPluginFixtures.h"
#include "support/SampleEditorFixture.h"
#include "sampleeditor/SampleEditorContentComponent.h"
#include "sampleeditor/SampleEditorWaveView.h"
#include "sampleeditor/SampleEditorWindow.h"
#include "sampleeditor/SampleEditorZoneListBox.h"
#include "sampleeditor/commands/SampleEditorCommandIds.h"
#include "sampleeditor/commands/SampleEditorCommands.h"

namespace guitest
{
    enum class CommandCase { emptyProgram, monoZone, stereoSelection, severalZones, instrument, instrumentAndEffect };

    struct SampleEditorCommandRig
    {
        static constexpr int shortZone = 500;      // fewer frames than the view has pixels
        static constexpr int longZone = 44100;

        explicit SampleEditorCommandRig (CommandCase c, bool inWindow = false) : which (c)
        {
            auto& p = *f.processor;
            p.setUndoEnabled (true);
            p.setRateAndBufferSizeDetails (44100.0, 512);
            p.prepareToPlay (44100.0, 512);
            auto& program = *p.getProgramRecord (0);

            switch (c)
            {
                case CommandCase::emptyProgram:
                    program.clear();
                    break;

                case CommandCase::stereoSelection:
                {
                    auto& z = sampleeditorfixture::setUpZone (p, longZone, 2);
                    z.select_offset = 0.25;
                    z.select_length = 0.5;
                    z.select_mode = 0;
                    sampleeditorfixture::setCues (z, { 1000, 20000 });
                    z.mp_num_ticks = 4;
                    break;
                }

                case CommandCase::severalZones:
                    sampleeditorfixture::setUpZone (p, shortZone, 1);
                    addZone ("Second");
                    addZone ("Third");
                    break;

                case CommandCase::monoZone:
                case CommandCase::instrument:
                case CommandCase::instrumentAndEffect:
                    sampleeditorfixture::setUpZone (p, shortZone, 1);
                    break;
            }

            // The slice toggles start off, but where a case turns them on.
            for (int i = 0; i < program.get_num_zones(); ++i)
            {
                auto& z = program.get_zone_unchecked (i);
                z.cue_stop = c == CommandCase::stereoSelection && i == 0 ? 1 : 0;
                z.cue_white = c == CommandCase::severalZones && i == 2 ? 1 : 0;
            }

            p.setEditorInWindow (inWindow);
            p.setEditorListboxWidth (400);
            // Docked: a 1001-pixel waveform view.
            p.setEditorWindowState ("0 0 1409 476");
            f.editor->openSampleEditor();

            if (inWindow)
                REQUIRE (f.editor->getSampleEditorWindow() != nullptr);
            else
                window = std::make_unique<DesktopWindow> (*f.editor);

            p.getUndoManager().clearUndoHistory();

            switch (c)
            {
                case CommandCase::stereoSelection:
                    p.copySelection (0, 0);
                    p.normalizeSelection (0, 0);
                    p.reverseSelection (0, 0);
                    p.undoLastAction();
                    break;

                case CommandCase::severalZones:
                {
                    content().getZoneList().selectRangeOfRows (0, 2);
                    // A clipboard from a selection that is gone again.
                    auto& first = program.get_zone_unchecked (0);
                    first.select_length = 0.5;
                    p.copySelection (0, 0);
                    first.select_length = 0.0;
                    p.setUndoEnabled (false);
                    break;
                }

                case CommandCase::instrument:
                case CommandCase::instrumentAndEffect:
                    p.getSamplerHost().setUseStaticBuffers (true);
                    load (p.getSamplerHost().instrumentSlot, "ZornaTestSine");

                    if (c == CommandCase::instrumentAndEffect)
                        load (p.getSamplerHost().effectSlot, "ZornaTestGainDelay");
                    else
                        p.fadeInSelection (0, 0, 0.5);    // a step that can be repeated

                    break;

                default:
                    break;
            }
        }

        ~SampleEditorCommandRig()
        {
            window.reset();
            f.editor.reset();
            f.processor->releaseResources();
        }

        SampleEditorContentComponent& content() const
        {
            if (auto* w = f.editor->getSampleEditorWindow())
                return w->getContent();

            return *f.editor->getDockedSampleEditor();
        }

        SampleEditorCommands& commands() const   { return content().getCommands(); }
        Zorna& processor() const                  { return *f.processor; }
        Program& program() const                  { return *f.processor->getProgramRecord (0); }
        int zoneCount() const                     { return program().get_num_zones(); }

        juce::ApplicationCommandInfo info (juce::CommandID id) const
        {
            juce::ApplicationCommandInfo i (id);
            commands().getCommandInfo (id, i);
            return i;
        }

        bool isEnabled (juce::CommandID id) const  { return (info (id).flags & juce::ApplicationCommandInfo::isDisabled) == 0; }
        bool isTicked (juce::CommandID id) const   { return (info (id).flags & juce::ApplicationCommandInfo::isTicked) != 0; }

        void addZone (const juce::String& name) const
        {
            auto& z = f.processor->getProgramRecord (0)->add_zone();
            z.set_name (name);
            REQUIRE (z.allocate_samples (1, shortZone, true));
            z.sample_rate = 44100;
            z.view_offset = 0.0;
            z.view_length = 1.0;
            z.select_length = 0.0;
            z.num_cues = 0;
        }

        /** Zone 0 becomes three loud bursts in silence: onsets to find. */
        void giveBursts() const
        {
            auto& z = program().get_zone_unchecked (0);

            for (int ch = 0; ch < z.num_channels; ++ch)
                for (int i = 0; i < z.num_samples; ++i)
                    z.get_channel_data (ch)[i] = (i / 11025) > 0 && i % 11025 < 600 ? 0.9f * std::sin (0.3f * (float) i) : 0.0f;
        }

        void load (SamplerHost::HostedPluginSlot& slot, const juce::String& name) const
        {
            auto& host = f.processor->getSamplerHost();
            host.setScanTimeLimit (hostedfixtures::workingPluginScanLimitMs);
            juce::String error;
            host.loadHostedPlugin (slot, error, hostedfixtures::plugin (name, hostedfixtures::Format::vst3));
            REQUIRE (error == "");
        }

        const CommandCase which;
        EditorWindowFixture f;
        std::unique_ptr<DesktopWindow> window;
    };
}

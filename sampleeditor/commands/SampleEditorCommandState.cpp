/*
 * Takes a snapshot of what the commands depend on, by asking the content, its waveform view, the
 * processor and the plug-in host in turn. Facts become bits for the mask test in has, while on/off
 * settings that only decide ticks are kept as separate flags. Nothing is cached between calls.
 */
#include "sampleeditor/commands/SampleEditorCommandState.h"
#include "sampleeditor/SampleEditorContentComponent.h"
#include "sampleeditor/SampleEditorWaveView.h"
#include "sampleeditor/SampleEditorZoneListBox.h"
#include "processor/Zorna.h"

#include <cmath>

SampleEditorCommandState SampleEditorCommandState::read (const SampleEditorContentComponent& content, Zorna& processor)
{
    SampleEditorCommandState state;
    auto& c = state.conditions;
    // Bits are only ever added to a mask that starts at zero, so a fact that isn't checked counts
    // as not met.
    auto set = [&c] (bool condition, juce::uint32 bit) { if (condition) c |= bit; };

    const auto* program = processor.getProgramRecord (content.getProgramIndex());
    const int zoneIndex = content.getZoneIndex();
    // An index outside the program leaves zone null; the zone bits, allChannels included, then
    // stay clear and both slice flags stay false.
    const Zone* zone = program != nullptr && juce::isPositiveAndBelow (zoneIndex, program->get_num_zones())
                           ? &program->get_zone_unchecked (zoneIndex) : nullptr;

    set (program != nullptr && program->get_num_zones() > 0, hasZones);

    if (zone != nullptr)
    {
        // Also guards the division by num_samples below.
        const bool hasFrames = zone->has_samples() && zone->num_samples > 0;
        c |= zoneShown;
        set (hasFrames, samples);
        set (content.getZoneList().getNumSelectedRows() > 0, listed);
        // select_length is a fraction of the zone, so one frame is 1 / num_samples: in a zone of
        // 1000 frames, 0.001 counts as a selection and 0.0005 doesn't.
        set (hasFrames && std::isfinite (zone->select_length)
                 && zone->select_length >= 1.0 / (double) zone->num_samples, selection);
        set (zone->num_cues > 0, cues);
        set (zone->num_channels > 1, stereo);
        set (zone->mp_num_ticks > 0, beats);
        // A zone without frames has no channel to leave out.
        set (! hasFrames || zone->select_mode == 0, allChannels);
        state.stopAtSliceEnd = zone->cue_stop != 0;
        state.whiteKeysOnly = zone->cue_white != 0;
    }

    // The view's own reading of the zone it shows (1.0 without one, or when too narrow).
    const auto& view = content.getWaveView();
    set (view.getZone() != nullptr && view.getWidth() > 0 && view.getSamplesPerPixel() > 1.0, zoomableIn);

    set (processor.hasClipboardData(), clipboard);
    set (processor.canUndo(), canUndo);
    set (processor.canRedo(), canRedo);
    set (processor.canRepeatLastAction(), canRepeat);

    auto& host = processor.getSamplerHost();
    const bool hasInstrument = host.instrumentSlot.instance != nullptr;
    const bool hasEffect = host.effectSlot.instance != nullptr;
    set (hasInstrument, instrument);
    set (hasEffect, effect);
    // A plug-in that couldn't be restored still has a path, which keeps Unload available to drop
    // it.
    set (hasInstrument || host.instrumentSlot.getMissingPath().isNotEmpty(), instrumentKept);
    set (hasEffect || host.effectSlot.getMissingPath().isNotEmpty(), effectKept);
    // Shown and hidden each get a bit because has can only require bits to be set, never to be
    // clear.
    set (processor.isHostedInstrumentEditorVisible(), instrumentEditorShown);
    set (! processor.isHostedInstrumentEditorVisible(), instrumentEditorHidden);
    set (processor.isHostedEffectEditorVisible(), effectEditorShown);
    set (! processor.isHostedEffectEditorVisible(), effectEditorHidden);

    state.undoEnabled = processor.isUndoEnabled();
    state.staticBuffers = host.isUsingStaticBuffers();
    return state;
}

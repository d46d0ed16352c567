/*
 * Carries a zone edit through prepare, compute and commit, either all within perform or partly
 * ahead of it. The stage records how far it got in step, and finish runs whatever remains before
 * the commit. Finish also resets step, so a redo without a new stage works the edit out again from
 * the zone as it then is. Refusals in finish drop the prepared data and leave the commit undone.
 */
#include "editing/actions/BackgroundEdit.h"
#include "processor/Zorna.h"

#include <new>

namespace
{
    bool computeZoneEditSteps (editing::ZoneEditSteps& steps, const Zone& source, juce::ThreadWithProgressWindow* progress = nullptr)
    {
        return editing::runEditWork (source, [&steps] (const Zone& s, juce::ThreadWithProgressWindow* p)
                                     { return steps.computeEdit (s, p); }, progress);
    }

    bool prepareZoneEditSteps (editing::ZoneEditSteps& steps, Zone& target, bool forWorker)
    {
        try
        {
            return steps.prepareEdit (target, forWorker);
        }
        catch (const std::bad_alloc&)
        {
            // Running out of memory counts as a refused edit, so no exception leaves the stage or
            // the perform.
            return false;
        }
    }
}

bool editing::runEditWork (const Zone& source, const EditWork& work, juce::ThreadWithProgressWindow* progress)
{
    try
    {
        return work (source, progress);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

void editing::StagedZoneEdit::stage (Zorna& processor, const juce::String& title, Zone* target, ZoneEditSteps& steps,
                                     std::function<void (bool)> ready)
{
    step = Step::none;

    if (target == nullptr || ! processor.runsBackgroundWorkInWindow())
    {
        // With step still at none, finish prepares and computes directly on the zone.
        ready (true);
        return;
    }

    // A refused edit is refused again by the perform, which reports it.
    if (! prepareZoneEditSteps (steps, *target, true))
    {
        steps.dropEdit();
        ready (true);
        return;
    }

    sampleId = target->get_sample_id();
    channels = target->num_channels;
    frames = target->num_samples;
    step = Step::prepared;

    // The threshold is 2097152 values: a stereo zone of 1000000 frames edited whole has 2000000
    // and waits for perform, while one of 1100000 frames goes behind the window.
    if (steps.getEditSize() < backgroundEditThreshold)
    {
        ready (true);
        return;
    }

    // The work never reads the zone: a state restore may free its buffers while the window is open.
    auto source = std::make_shared<Zone>();

    // Work that reads no samples gets the empty zone as its source, which saves the copy.
    if (steps.getEditReading() == ZoneReading::readsSamples)
    {
        bool copied = false;

        try
        {
            static_cast<ZoneSettings&> (*source) = *target;
            copied = source->copy_samples (*target);
        }
        catch (const std::bad_alloc&) {}

        if (! copied)
        {
            // The perform still follows; finish sees the failed step, drops the prepared data and
            // commits nothing.
            step = Step::failed;
            ready (true);
            return;
        }
    }

    // The work shares ownership of the copy but holds steps by reference, so the action must
    // outlive the window's work.
    processor.runInBackground (title, [source, &steps] (juce::ThreadWithProgressWindow* progress)
    {
        return computeZoneEditSteps (steps, *source, progress) ? juce::Result::ok() : juce::Result::fail ("The edit could not be completed");
    },
    [this, &steps, done = std::move (ready)] (juce::Result result)
    {
        // A juce::Result carries only a message, so an ended window is told from a failed edit by
        // its text. This must be checked before wasOk, which would treat both alike.
        if (result.getErrorMessage() == Zorna::getEndedWorkText())
        {
            // The editor closed under the window: nothing computed is committed.
            step = Step::none;
            steps.dropEdit();
            done (false);
            return;
        }

        step = result.wasOk() ? Step::computed : Step::failed;
        done (true);   // may delete the action: nothing after it
    });
}

Zone* editing::StagedZoneEdit::finish (Zone* target, ZoneEditSteps& steps)
{
    // Taking the step out here means computed data can be committed once at most.
    const auto staged = std::exchange (step, Step::none);

    const auto refuse = [&steps]() -> Zone*
    {
        steps.dropEdit();
        return nullptr;
    };

    if (target == nullptr || staged == Step::failed)
        return refuse();

    // Nothing was staged, so both steps run now on the live zone; compute is skipped when prepare
    // refuses.
    if (staged == Step::none)
        return prepareZoneEditSteps (steps, *target, false) && computeZoneEditSteps (steps, *target) ? target : refuse();

    // The zone must still hold the sample data the edit was worked out from.
    if (target->get_sample_id() != sampleId || target->num_channels != channels || target->num_samples != frames)
        return refuse();

    // A small edit reads the live zone without a copy, since compute and commit follow each other
    // within the same perform.
    if (staged == Step::prepared && ! computeZoneEditSteps (steps, *target))
        return refuse();

    return target;
}

bool editing::StagedZoneEdit::finishAndCommit (Zorna& processor, int program, int zone, Zone* target, ZoneEditSteps& steps)
{
    auto* committed = finish (target, steps);

    if (committed == nullptr)
        return false;

    // Commits into the zone that finish checked; the views are told afterwards so that they read
    // the new wave.
    steps.commitEdit (*committed);
    processor.notifyZoneWaveChanged (program, zone);
    return true;
}

/*
 * Runs a subclass's apply or revert inside the protection its frame asks for, and records a
 * failure text or a new undo weight after perform.
 */
#include "editing/ActionBase.h"
#include "processor/Zorna.h"

#include <climits>
#include <optional>

bool ActionBase::perform()
{
    resultText.clear();

    if (! runInFrame (&ActionBase::apply))
    {
        if (failureSink != nullptr)
            *failureSink = resultText;

        return false;
    }

    sizeInUnits = 10 + juce::jlimit (0, INT_MAX - 10, getHeldUnits());
    return true;
}

bool ActionBase::undo()
{
    return runInFrame (&ActionBase::revert);
}

bool ActionBase::runInFrame (bool (ActionBase::* step)())
{
    const auto frame = getFrame();

    if (frame == Frame::replacesProgramData)
        processor.fadeOutVoicesForEdit();

    // Lives until the step has returned, keeping processing suspended throughout; a view edit
    // leaves it empty.
    std::optional<Zorna::SuspendProcessingGuard> guard;

    if (frame != Frame::viewOnly)
        guard.emplace (processor);

    if (frame == Frame::replacesProgramData)
        processor.allSoundOff();

    return (this->*step)();
}

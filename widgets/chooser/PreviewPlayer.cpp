/*
 * Forwards starts and stops straight to the processor; the adapter class stays local, so callers
 * hold only the interface.
 */
#include "widgets/chooser/PreviewPlayer.h"
#include "processor/Zorna.h"

namespace
{
    class ProcessorPreviewPlayer final : public PreviewPlayer
    {
    public:
        explicit ProcessorPreviewPlayer (Zorna& p) : processor (p) {}

        void startPreview (const juce::File& file) override     { processor.startPreview (file); }
        void stopPreview() override                             { processor.stopPreview(); }

    private:
        // A reference, not owned: the processor must outlive the player.
        Zorna& processor;
    };
}

std::unique_ptr<PreviewPlayer> PreviewPlayer::forProcessor (Zorna& processor)
{
    return std::make_unique<ProcessorPreviewPlayer> (processor);
}

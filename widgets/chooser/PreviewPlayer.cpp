#include "widgets/chooser/PreviewPlayer.h"
#include "engine/processor/Zorna.h"

namespace
{
    class ProcessorPreviewPlayer final : public PreviewPlayer
    {
    public:
        explicit ProcessorPreviewPlayer (Zorna& p) : processor (p) {}

        void startPreview (const juce::File&) override
        {
            // The processor's prelisten player is not there yet.
        }

        void stopPreview() override
        {
        }

    private:
        Zorna& processor;
    };
}

std::unique_ptr<PreviewPlayer> PreviewPlayer::forProcessor (Zorna& processor)
{
    return std::make_unique<ProcessorPreviewPlayer> (processor);
}

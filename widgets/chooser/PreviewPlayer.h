#pragma once

/*  What the file browser's preview pane asks of the processor's prelisten player:
    play a file on the prelisten bus, and stop. The pane talks to the player only
    through this, so it can be shown with a player of the caller's choosing.
*/

#include <juce_core/juce_core.h>
#include <memory>

class Zorna;

class PreviewPlayer
{
public:
    virtual ~PreviewPlayer() = default;

    /** Replaces what plays by the file; a file no format reads changes nothing. */
    virtual void startPreview (const juce::File&) = 0;

    /** Stops what plays; nothing happens when nothing does. */
    virtual void stopPreview() = 0;

    /** The processor's own prelisten player. */
    static std::unique_ptr<PreviewPlayer> forProcessor (Zorna&);
};

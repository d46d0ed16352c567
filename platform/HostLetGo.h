#pragma once

/*  The host's end of an instance, as the processor hears it: its format wrapper
    tells it at the first of the host's calls that end the instance (a VST2
    effClose, a VST3 component's disconnect or terminate), before anything of
    that ending waits for the plug-in's message thread. A message thread busy
    with a hosted plug-in's load is waited for there; what it does after that
    must no longer reach the host's objects, which the host goes on to free
    (the VST3 edit controller and its parameters, the VST2 callback), and a
    hosted plug-in's check in the scanner program is stopped at once rather
    than waited for.
*/

#include <juce_audio_processors/juce_audio_processors.h>

namespace platform
{

class HostLetGoListener
{
public:
    virtual ~HostLetGoListener() = default;

    /** Any thread; may come more than once. */
    virtual void hostLetsGo() noexcept = 0;
};

/** From the format wrappers. */
inline void tellHostLetsGo (juce::AudioProcessor* processor) noexcept
{
    if (auto* listener = dynamic_cast<HostLetGoListener*> (processor))
        listener->hostLetsGo();
}

} // namespace platform

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testhost
{

struct BounceSettings
{
    double seconds = 3.0;        // how long each round renders
    double sampleRate = 48000.0;
    int blockSize = 8192;
    bool offline = true;         // the render marked as offline (VST2: the process level; VST3: the process mode)
    int rounds = 2;
    juce::MemoryBlock restore;   // when given: restored by each round's worker first, with no settling before
    bool prepareFirst = false;   // with restore: prepared at the settle rate and block after it
    bool settleFirst = false;    // ... and played there until it sounds, before the bounce's prepare
};

// A host that bounces a track as Ardour does: first, on the message thread, it plays
// key 60 in real time at the instance's rate and block size until a block sounds
// (a restored state has settled; prints "bounce: settled ms=T", or fails after two
// minutes). Then, per round, a worker thread releases the plug-in, prepares it at
// the bounce's rate and block size and renders key 60 held (velocity 100) for the
// given time in blocks of that size, while the message thread waits for the worker
// and dispatches nothing (a host's interface thread waiting for the render; with
// the editor open this is the thread that serves it). Prints per round
// "bounce: round=R blocks=N silent=S first-sounding=F" (S: blocks of only zeros; F:
// the first block with sound, -1 for none). A round that has not ended after five
// minutes prints "bounce: round=R hung" and ends the process with exit code 1.
// With a state to restore there is no settling: each round's worker restores the
// state through the plug-in's own state call (VST2: the chunk; VST3: the
// component's state), then prepares and renders at once, as a host that opens a
// project and bounces it right away (the round's line then also says
// "restore-ms=T", the restore's time). With prepareFirst the worker prepares the
// plug-in at the settle rate and block size after the restore, as a host's engine
// does when a project opens ("prepare-ms=T", that prepare's time), and then at
// once for the bounce; with settleFirst it
// plays key 60 in real time at that size between the two until a block sounds
// (the line then also says "settled-ms=T"; two minutes at most).
// Message thread; the instance prepared.
juce::Result bounceFromThread (juce::AudioPluginInstance& instance, const BounceSettings& settings,
                               double settleRate, int settleBlock);

struct ReactivationSettings
{
    juce::Array<std::pair<double, int>> steps;  // rate and block size of each activation, in order
    bool onMessageThread = false;
    juce::File countedFile;       // when given: each line says how many lines it holds
};

// A host that switches a bus as Ardour does on its audio thread: after the message
// thread has played key 60 in real time at the instance's rate and block size until
// a block sounds ("reactivate: settled ms=T", or a failure after two minutes), for
// each step a worker thread (or the message thread itself) deactivates and
// activates the plug-in at the step's rate and block size through the format's
// own calls (VST3: setProcessing, setActive, setupProcessing; VST2: effMainsChanged
// 0 and 1 through JUCE's hosting), timing both, and at once renders key 60 held in
// real time for half a second in blocks of that size, while the message thread
// waits and dispatches nothing. Prints per step "reactivate: rate=R block=B ms=T blocks=N
// silent=S first-sounding=F" (as the bounce's line), with " lines=L" (the counted
// file's lines then) when a file is given. Message thread; the instance prepared.
juce::Result reactivateFromThread (juce::AudioPluginInstance& instance, const ReactivationSettings& settings,
                                   double rate, int settleBlock);

} // namespace testhost

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testhost
{

// A host that restores a project on a worker thread while the plug-in's editor
// shows, as hosts that load in the background do. Like JUCE's VST2 hosting and
// pluginval, it holds one lock around every call into the plug-in: the worker
// for its state calls, and the message thread for each step of its loop, whose
// work includes the editor's idle (a VST2's effEditIdle) and the run loop that
// serves a VST3's editor (its file descriptors and timers).
//
// The worker first takes the plug-in's own state as it is (VST2: the chunk;
// VST3: the component state), then restores `count` times, in turn, pluginState
// and that first state, ending with pluginState, and asks for the state again
// after each restore. It prints, per restore, "restore: N ms=T state=same|different"
// (T: the restore's time, the wait for the lock included; state: whether the
// state asked for right after it is the one restored), then
// "restores: count=N longest-ms=T". A restore that has not returned after
// 30 seconds prints "restore: N hung" and ends the process with exit code 1:
// a plug-in that waits for the message thread under the lock would never return.
// Message thread, with the editor open.
juce::Result restoreFromThread (juce::AudioPluginInstance& instance, const juce::MemoryBlock& pluginState, int count);

} // namespace testhost

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testhost
{

// Replays, `rounds` times, the order in which a plug-in validator (pluginval at
// high strictness) found a host's parameter changes missing from the state it
// saved, with that validator's threads: its steps run on a test thread; a VST3's
// state calls, its prepare and every editor call are handed to the message thread
// (which this call keeps turning) and waited for; parameters are set and blocks
// processed on the test thread itself. Each round:
//   1. reads the state, sets every parameter to a random value, restores the state;
//   2. opens the editor in a window on the desktop and deletes it, twice (a VST3's
//      view gets the host's run loop, served by the message thread);
//   3. sets every parameter to a random value, a VST3's MIDI controller
//      parameters included (the framework's wrapper plays them as controllers);
//   4. prepares at two rates and two block sizes, never releasing, and processes
//      ten blocks at each, a note held;
//   5. reads the state once, then for every parameter: notes its value, sets a
//      random one, restores the state and compares;
//   6. with the editor shown, in one call on the message thread (so nothing
//      serves the plug-in's events in it): processes a block whose MIDI moves
//      controllers 1, 7, 8 and 10, reads the state and notes every parameter's
//      value; then compares as in 5, closing the editor after.
// Elsewhere "every parameter": the automatable ones except the bypass, as the
// validator takes them; the bypass is never set. Prints "validator: round R step S" as each step starts, one
// "validator: not-restored round=R index=I name="..." expected=X actual=Y" for
// each value that came back more than 0.1 away, then
// "validator: parameters=N checked=C not-restored=F". Fails when any did not
// come back; a step that has not ended after 60 seconds prints
// "validator: hung round=R step=S" and ends the process with exit code 1.
// Message thread; needs an X display (prepareDisplay first).
juce::Result replayValidatorOrder (juce::AudioPluginInstance& instance, bool isVst3, juce::int64 seed, int rounds);

// A host's thread that sets and reads the parameters while another plays
// controllers that move them: a thread of the host processes blocks whose MIDI
// moves controllers 1, 7, 8 and 10 to random values under a playing transport,
// while this thread sets every parameter (as --validator-order takes them) to a
// random value and reads it back, `rounds` times, turning the message loop
// between rounds; then the state is read on this thread. Prints
// "controller-moves: blocks=B rounds=R state-bytes=S". Made for ThreadSanitizer:
// the plug-in must tell the host of the moves on no thread of its own while this
// one calls it. Message thread.
juce::Result replayControllerMoves (juce::AudioPluginInstance& instance, bool isVst3, juce::int64 seed, int rounds);

} // namespace testhost

#pragma once

#include <juce_core/juce_core.h>

namespace testhost
{

// How the host of runWithOwnRunLoops takes its instances apart.
struct RunLoopSequence
{
    int removedInstance = 1;   // 1 or 2: the instance that is removed and added back
    bool frameFirst = false;   // a view loses its frame before removed(), as the SDK's editor host does;
                               // otherwise removed() comes first, as in JUCE's hosting
    bool viewLast = false;     // an instance's controller and component are released while its view is attached,
                               // the view removed and released after them
    bool closeNewestFirst = false;   // at the end the instances go newest first, not oldest first
    bool sharedLoop = false;   // the instances share one run loop, as in JUCE's hosting
    bool handlerThread = false;   // a second thread calls the loops' handlers, the main thread all else (Carla's engine),
                                  // and each instance gives the factory a host context of its own
    int cycles = 1;   // times the instance is removed and added back

    // Set: one instance only, its component's state restored from componentState
    // (when given) before its view is made; its editor shows until untilFile exists
    // (a test drives it from outside meanwhile), then the instance is removed.
    juce::File untilFile, componentState;
};

// Hosts two instances of the VST3 plug-in in the bundle as a host does that gives
// each instance an IRunLoop of its own (or, with sharedLoop, one for all) and
// polls the loops itself (JUCE's hosting shares one loop between all instances,
// so it is not used here).
// Each editor is embedded into a top-level window of the host. The sequence: both
// editors shown, one instance removed (its view, its controller, its component,
// or with viewLast the view after them, then its run loop and its window), the
// same plug-in added back as a new
// instance with its editor shown, then both instances removed and the module
// unloaded. Prints "run-loop: ..." lines as it goes. With untilFile, the one
// instance's editor also prints "editor: open x=X y=Y width=W height=H" (its top
// left on the screen) once it shows.
//
// With handlerThread the loops' handlers are called from a thread of the host's
// own, as Carla's engine runner calls them, while the main thread makes every
// other call (the view's calls among them); that thread stops before the
// instances are removed at the end, as a host stops its engine before it quits.
// Each instance then sets a host context of its own on the factory before it
// is made (as Carla does) and the context is retired with the instance.
//
// The run loop of a removed instance (one no other instance shares) is kept, not
// freed, and a call into it ends the process with "run-loop: ... of a removed
// instance" on stderr: where a host would free it, such a call is a use of freed
// memory that may or may not crash.
// Needs an X display; message thread only.
juce::Result runWithOwnRunLoops (const juce::File& bundle, const RunLoopSequence& sequence);

// Restores a state as Carla does: the component's setState, then the same stream
// to the controller's setState, and never setComponentState. The parameter named
// is first set away from its default through the edit controller, the component's
// state saved, the parameter set back to its default, and the state restored.
// Prints "restore: name=... saved=S default=D controller=V edits=E restarts=R":
// V is what the controller (and so the host) shows afterwards, E the edits the
// plug-in reported to the host during the restore, R its restart requests.
// No display needed; message thread only.
juce::Result runCarlaStateRestore (const juce::File& bundle, const juce::String& parameterName);

} // namespace testhost

/*
 * Turns the test host's arguments into an Options structure, or into a message saying what is
 * wrong with them. parseCommandLine splits "--option=value" into two arguments, walks the list
 * once while options take the values they need, and then refuses combinations that do not fit
 * together. Numbers go through parseInteger and parseReal, which refuse text with anything left
 * over. Order matters for editor input, which joins the editor announced last, and repeatable
 * options keep the order given. No plug-in or file is opened here, so names and indices are
 * checked for form, not for existence.
 */
#include "CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace testhost
{

// Reads a decimal whole number that must fill the whole text apart from blanks around it: " -12 "
// gives -12, while "12x", "1.5" and a number beyond 64 bits are refused. On failure it returns
// false and leaves result as it was.
bool parseInteger (const juce::String& text, juce::int64& result)
{
    // strtoll skips blanks before the number but not after it, so without the trim "12 " would
    // stop at the blank and be refused.
    const auto trimmed = text.trim();

    // strtoll turns empty text into 0 with its end pointer at the terminator, which the check
    // below would take for a valid number.
    if (trimmed.isEmpty())
        return false;

    // A named copy is needed because end points into its characters and is read after the
    // conversion.
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure here.
    errno = 0;
    const long long value = std::strtoll (utf8.c_str(), &end, 10);

    // An overflow shows in errno, left-over text in end: for "12x" end points at the x. Text
    // without digits leaves end at its first character and is refused by the same test.
    if (errno != 0 || end == nullptr || *end != '\0')
        return false;

    result = (juce::int64) value;
    return true;
}

// Reads a real number with '.' as the decimal point, plus the words nan, inf, +inf and -inf in
// upper or lower case. On failure result keeps its value. Since infinities and NaN count as
// success, a caller that needs a finite or bounded value has to test for it afterwards.
bool parseReal (const juce::String& text, double& result)
{
    // Lower case lets one comparison cover "NaN" and "nan"; an exponent reads the same either way,
    // as in "1E3" and "1e3".
    const auto trimmed = text.trim().toLowerCase();

    // strtod follows the process locale; these texts always use '.'.
    if (trimmed == "nan")  { result = std::nan ("");     return true; }
    // The special words are matched by hand because stream extraction cannot be relied on to read
    // them.
    if (trimmed == "inf" || trimmed == "+inf")  { result = HUGE_VAL;  return true; }
    if (trimmed == "-inf") { result = -HUGE_VAL; return true; }

    std::istringstream stream (trimmed.toStdString());
    // A new stream takes the global C++ locale, in which a comma may be the decimal point; the
    // classic locale fixes the '.' whatever the process has set.
    stream.imbue (std::locale::classic());
    double value = 0.0;
    stream >> value;

    // fail() catches empty text, text that is no number and values out of range such as "1e999".
    // eof() catches left-overs: "0.5x" yields 0.5 but stops at the x before the end, so it is
    // refused.
    if (stream.fail() || ! stream.eof())
        return false;

    result = value;
    return true;
}

// Returns the usage text, which is also the written reference for the option names, ranges, output
// lines and exit codes. It is separate from the parsing code, so an option or limit changed in
// parseCommandLine has to be changed here by hand too; the 1..8192 of --block, for instance,
// stands in both places.
juce::String getHelpText()
{
    // A raw string literal: line breaks and leading blanks are printed exactly as they stand, and
    // quotes need no escaping. A closing parenthesis directly followed by a double quote would end
    // the literal early, so that pair must not occur inside the text.
    return R"(Usage: zorna_testhost <plug-in> [options]

Loads a VST3 bundle (.vst3) or a VST2 shared object (.so) as a host would, on
the main thread with a running message manager, and exercises it.

Steps run in this order (each only when asked for):
  load, [--crash], [--until-display-lost], [--instances], layouts, load states, program, parameters,
  listings, render, editor, save states, unload.

Inspection
  --buses                 List the audio buses (direction, index, name,
                          channel count, enabled). A disabled bus shows the
                          channel count it had when last enabled. VST2 has
                          no buses: the host groups the output pins.
  --params                List the parameters (index, name, value, text), as
                          the format presents them (a VST3 host also sees
                          the wrapper's bypass and MIDI controller ones).
  --list                  Both of the above.

Bus layouts (repeatable; each request starts from the current layout and an
accepted one stays applied)
  --layout standard       Main stereo, every auxiliary output stereo, no input.
  --layout mono-main      Main output mono.
  --layout with-input     Add a stereo input bus.
  --layout aux-disabled:N Disable output bus N (1..number of outputs - 1).
  --layout aux-Cch:N      Give output bus N C channels (1..8), e.g. aux-6ch:1.
  --layout main-PAIR      Offer the main output as a pair of speakers, through the
  --layout aux-PAIR:N     format's own call (VST2: main output only); PAIR is
                          stereo, centre-lfe, surround, side or centres.
  VST2 can only express the main-bus requests (standard, mono-main,
  with-input); the auxiliary requests are a usage error there.

State
  --load-state FILE           Restore the plug-in state from FILE.
  --load-program-state FILE   Restore the current program's state from FILE
                              (VST2 only: VST3 has no per-program state).
  --until-names-change        After the restore, run the message loop until the
                              parameters' names differ from before it and hold
                              still (a restored program naming its macros: the
                              plug-in tells its host later, from its own message
                              thread), at most a minute; print "param-names:
                              changed", or fail.
  --program N                 Select program N.
  --param INDEX=VALUE         Set a parameter (normalised 0..1); repeatable.
  --random-params SEED         Set each of the plug-in's own automatable
                              parameters (not a VST3 wrapper's program, bypass
                              or MIDI controller ones) to a random value, one
                              after the other in a random order, as a host's
                              automation might (after the --param settings;
                              the same SEED gives the same values and order).
  --reset-params              Set every automatable parameter to the default
                              it reports, as a host's "reset to default" does
                              (after the --param and --random-params settings).
  --save-state FILE           Write the plug-in state to FILE (after rendering).
  --save-program-state FILE   Write the current program's state to FILE
                              (VST2 only).

Rendering
  --render SAMPLES        Render this many samples (required for the options
                          below except --rate and --block).
  --rate HZ               Sample rate (default 44100).
  --block N               Block size 1..8192 (default 512); the last block may
                          be shorter.
  --midi FILE             MIDI events to send, one per line:
                            <sample> note-on <ch> <key> <vel>
                            <sample> note-off <ch> <key> [<vel>]
                            <sample> cc <ch> <number> <value>
                            <sample> bend <ch> <0..16383, centre 8192>
                            <sample> program <ch> <number>
                            <sample> aftertouch <ch> <value>
                            <sample> poly-aftertouch <ch> <key> <value>
                          <sample> counts from the start of the render; ch is
                          1..16; '#' starts a comment.
  --out FILE              Write the output as a 32-bit float WAV file.
  --channels N            Number of output channels written to the WAV file
                          (default: all).
  --tempo BPM             Tempo the play head reports (default 120; nan, inf
                          and values <= 0 are passed on as given).
  --no-playhead           Give the plug-in no play head.

Editor (needs an X display; run under xvfb-run -a without one)
  --editor                Open the plug-in's editor in a top-level window at
                          the top left of the screen, as a host does, after
                          rendering; run the message loop, then close it.
  --after MS              Message-loop time with the editor open before the
                          screenshot is taken and it closes (default 1000).
  --screenshot FILE       Write a PNG of what the editor's window shows; the
                          editor must fit on the screen.
  --drag X1,Y1,X2,Y2      Once the window shows, press the left mouse button at
                          (X1, Y1) of the editor, move to (X2, Y2) and release,
                          through the X server's test extension (repeatable).
  --click X,Y             Click the left mouse button at (X, Y) of the editor
                          (repeatable; clicks and drags run in the given order,
                          before the screenshot).
  --gestures              Print the parameter gestures the plug-in sends the
                          host while its editor is open.
  --until-file FILE       Instead of --after: run the message loop with the
                          editor open until FILE exists (a test drives the
                          editor from outside meanwhile), then close it. Prints
                          "editor: open x=X y=Y width=W height=H" (the
                          editor's top left on the screen and its size) once
                          the plug-in's window shows, painted, and
                          "editor: closed" after.
  --requests DIR          With --until-file: meanwhile act on the files a test
                          puts into DIR, deleting each once done: "hide" hides
                          the host's window and keeps the editor, as a host
                          that closes its plug-in window does (the framework's
                          hosting closes a VST2's editor then; see
                          --keep-hidden-editor) ("editor: hidden"); "show"
                          shows it again ("editor: shown x=X y=Y", the
                          editor's top left once its window shows again: a
                          window manager may place it anew);
                          "state" writes the plug-in's state to DIR/state.bin
                          ("state: saved N bytes").
  --listen                With --until-file: meanwhile play the plug-in as an
                          audio device does (a thread rendering blocks of
                          --block at --rate in real time, no MIDI of the
                          host's) and print "sound: on count=N peak=P" each
                          time its output starts to sound after silence (a
                          note its editor played), "sound: off count=N" each
                          time it has been silent for 100 ms after sounding.
  --keep-hidden-editor    With --until-file, for a VST2: the host opens the
                          plug-in's editor itself, as Carla does, gives it
                          idle time (effEditIdle) only while its window shows,
                          and keeps it open while "hide" hides the window (no
                          effEditClose until the end). A VST3's view stays
                          open while hidden anyway.
  --end-with-editor-open  With --editor, for a VST2: the host opens the
                          plug-in's editor itself (as --keep-hidden-editor
                          does) and, after --after, ends the instance while the
                          editor is still open: effClose with no effEditClose
                          before it; then its window goes. Prints "instance:
                          ended with the editor open ms=T" (how long the end
                          took). With --until-file: once FILE exists,
                          before "editor: closed". For a VST3 see
                          --view-last.
  --quiet-before-end MS   With --end-with-editor-open: before the end, the
                          host gives the editor no idle time for MS, as a host
                          that has gone quiet (default 0).
  --escape-hides          With --until-file: the host takes the Escape key
                          from its window, as Carla does (a grab of the key on
                          its own window, reported as usual otherwise), and
                          hides the window, keeping the editor, when an Escape
                          release reaches it ("editor: hidden by escape");
                          "show" shows it again.
  --reopen-editor         Once the editor has closed, open it again in a new
                          window for another --after; the --drag, --click and
                          --key options that follow belong to this editor
                          (repeatable: the editor opens once more for each).
  --restore-from-thread FILE
                          While the (first) editor shows, restore from a
                          worker thread the plug-in's own state in FILE (a
                          VST2's chunk, a VST3's component state) and the state
                          the plug-in had before, in turn, ending with FILE,
                          under one lock around every call into the plug-in
                          that the message thread holds for each step of its
                          loop (the editor's idle and run loop), as hosts that
                          load in the background do; ask for the state after
                          each restore. Before --after and the screenshot.
  --restores N            How many restores --restore-from-thread makes
                          (default 20).
  --bounce-from-thread S  After loading (and with --editor while the editor
                          shows), play key 60 on the message thread until the
                          plug-in sounds, then twice: a worker thread releases
                          the plug-in, prepares it for the bounce and renders S
                          seconds of key 60 held, marked as offline, while the
                          message thread waits for it and serves nothing, as a
                          host's bounce does.
  --bounce-rate HZ        The bounce's sample rate (default 48000).
  --bounce-block N        The bounce's block size (default 8192).
  --bounce-realtime       The bounce is not marked as offline.
  --bounce-restore FILE   With --bounce-from-thread: no playing until the
                          plug-in sounds; each round's worker first restores
                          the plug-in's state in FILE (VST2: the chunk; VST3:
                          the component's state) and then prepares and renders
                          at once, as a host that opens a project and bounces
                          it right away.
  --bounce-prepare-first  With --bounce-restore: each round's worker prepares
                          the plug-in at --rate and --block after the restore,
                          as the host's engine does when the project opens,
                          and then at once for the bounce.
  --bounce-settle-first   As --bounce-prepare-first, and then plays key 60 in
                          real time at that block size until the plug-in
                          sounds (two minutes at most) before it prepares for
                          the bounce: what the plug-in waited for comes only
                          after its calls have returned.
  --reactivate STEPS      After loading, play key 60 on the message thread
                          until the plug-in sounds; then for each step of the
                          comma-separated list (a block size at --rate, or
                          RATE/BLOCK), a worker thread deactivates and
                          activates the plug-in at them through the format's
                          own calls
                          (VST3: the component's setActive; VST2:
                          effMainsChanged), as a host does when it switches a
                          bus, and at once renders key 60 in real time for
                          half a second, while the message thread waits.
  --reactivate-on-message-thread
                          The message thread itself deactivates, activates and
                          renders for --reactivate.
  --reactivate-count FILE Each --reactivate line also says how many lines FILE
                          holds then (a hosted plug-in's record of its calls).
  --key KEYS              Type a key combination ("ctrl+shift+k", "Return")
                          through the test extension after the clicks and
                          drags (repeatable, in order); then print how often a
                          timer of the host (every 20 ms) fired during --after
                          and after it until it had fired 10 times (a minute
                          at most: a held loop gives none), how many
                          windows of the plug-in's own (its dialogs and menus,
                          not the embedded editor) showed at its end
                          ("editor: windows=N"), and "editor: closed
                          windows=N" once the editor is deleted, with the
                          windows of the plug-in still shown once they have
                          gone (a minute at most).
  --then-windows N        Between input steps: the clicks, drags and keys given
                          before it (since the last --then-windows) are done
                          first, then the message loop runs until the plug-in
                          shows at least N windows of its own (a menu it
                          opened), before the input that follows; fails after
                          60 seconds. Within each step clicks and drags still
                          come before keys. Belongs to the editor, as --key
                          does.
  --wait-windows N        After the clicks, drags and keys, run the message
                          loop until the plug-in shows at least N windows of
                          its own (its dialogs and menus), before --after
                          starts; fails after 60 seconds. When none came
                          within 5 seconds, the clicks, drags and keys are
                          given again, as a person would, up to 5 times
                          (prints "editor: actions given again K"). Belongs
                          to the editor, as --key does.
  --wait-file FILE        As --wait-windows, until FILE exists (something the
                          plug-in does meanwhile has begun).
  --host-resize W,H       Once the plug-in's own window shows, give the editor
                          this size from the host's side, as a user dragging
                          the host window's frame does (a VST3 view hears
                          checkSizeConstraint and onSize, a VST2 editor's
                          window is resized), after the clicks, drags and keys;
                          given again (at most three times) when the plug-in
                          goes back to another size, as a window still opening
                          does. Belongs to the editor, as --key does.
  --frame-resize W,H      As --host-resize, once, while a hand holds the host
                          window's frame as the X server shows a drag of it: the
                          pointer grabbed (as a window manager grabs it) with
                          the left button held on the frame's lower-right
                          corner (through the test extension), until the
                          plug-in's own window has the new size. The host's
                          window can be resized then.
  --late-size SOURCE,MS,W,H
                          Once the plug-in has painted its own window and then
                          MS milliseconds have passed, a size nobody chose:
                          SOURCE "host" gives the editor W x H from the host's
                          side; "wm" has the window manager resize the host's
                          window (which can be resized then) to W x H, which
                          the host passes on. Before --wait-size.
  --opening-size W,H      As each editor's window is made (before the plug-in's
                          own window shows), give the editor this size from
                          the host's side once, as a host passes on the size a
                          window system reports for a window it has not sized
                          yet.
  --window-first          The host's window is on the desktop, with the title
                          bar's buttons, before it takes the editor, as in a
                          host that makes its window first (the window opens
                          where the window manager puts it).
  --wait-size W,H         Once the plug-in's own window shows, run the message
                          loop until the editor, the host's window and the
                          plug-in's own window have all been W x H for a
                          second ("editor: size reached"); fails after a
                          minute. Before --after.

Other
  --instances N           Create and destroy N instances in turn, each
                          rendering one block (--rate, --block, --midi apply).
  --alive K               Keep at most K of them alive at once (default 1).
  --delete-during-load FILE
                          Instead of the steps above: create an instance,
                          prepare it, restore the plug-in's own state in FILE
                          from this thread (a VST2's chunk, a VST3's component
                          state) and delete the instance at once, as a host
                          that closes a project while it opens, or is asked to
                          quit; the restore returns before the plug-ins it
                          hosts are ready when loading them outlasts its wait.
  --rounds N              How many times --delete-during-load does that
                          (default 1).
  --own-run-loops         VST3 only, needs an X display, instead of all the
                          steps above: host two instances (not through
                          JUCE's hosting) as a host that gives each instance
                          a run loop of its own and serves each loop
                          itself; embed both editors into top-level
                          windows of the host, remove one instance (its view,
                          controller, component, then its run loop and
                          window), add it back with its editor shown, then
                          remove both and unload the module. Prints
                          "run-loop: ..." lines. A call of the plug-in into
                          the run loop or frame of a removed instance ends
                          the process (SIGABRT) with a message on stderr.
  --remove-instance N     With --own-run-loops: the instance removed and added
                          back, 1 (default) or 2.
  --frame-first           With --own-run-loops: views lose their frame before
                          removed(), as the VST3 SDK's editor host does (by
                          default removed() comes first, as in JUCE's hosting).
  --view-last             With --own-run-loops: every instance is removed with
                          its view still attached: the controller and the
                          component are disconnected, terminated and released
                          first, and the view is removed and released after
                          them (its frame taken as --frame-first says).
  --until-file FILE       With --own-run-loops: one instance only, its
                          component's state first restored from the
                          --load-state FILE (as the plug-in's getState wrote
                          it) when given; its editor shows until FILE exists
                          (prints "editor: open x=X y=Y width=W height=H",
                          as with --editor), then the instance is removed
                          as the options above say.
  --close-newest-first    With --own-run-loops: at the end, remove the newest
                          instance first (by default the oldest).
  --shared-run-loop       With --own-run-loops: give all instances one run
                          loop, as JUCE's hosting does.
  --validator-order SEED  Needs an X display; instead of the steps above,
                          replay twice, with a validator's threads, the
                          order of its tests in which a host's parameter
                          changes went missing from the saved state: read
                          the state, set every parameter to a random value,
                          restore; open and close the editor twice; set every
                          parameter; prepare and process without releasing;
                          then, for every parameter, set it and restore the
                          state read before, expecting its value back within
                          0.1. A test thread makes the calls; a VST3's state
                          calls, prepares and the editor's go to the message
                          thread (see ValidatorOrder.h). Random values come
                          from SEED. Exit code 1 when a value did not come
                          back or a step hung for 5 minutes.
  --controller-moves SEED Instead of the steps above: a thread of the host
                          plays blocks whose MIDI moves controllers 1, 7, 8
                          and 10 under a playing transport, while the main
                          thread sets every parameter to a random value and
                          reads it, 50 times (a VST3's edit controller hears
                          the sets on that thread); then the main thread reads
                          the state (see ValidatorOrder.h).
  --handler-thread        With --own-run-loops: call the run loops' handlers
                          from a second thread of the host, while the main
                          thread makes the view's and every other call (as
                          Carla's engine does), and give each instance a host
                          context of its own that goes with the instance; at
                          the end the second thread stops before the
                          instances are removed. A call of the plug-in into a
                          removed instance's context ends the process as above.
  --cycles N              With --own-run-loops: remove the instance and add it
                          back N times (default 1).
  --restore-as-carla NAME VST3 only, instead of all the steps above: through a
                          host of its own, set the parameter NAME away from its
                          default through the edit controller, save the
                          component's state, set NAME back to its default,
                          then restore as Carla does (the component's setState,
                          then the controller's, no setComponentState). Prints
                          "restore: ..." (see below).
  --crash                 Install an own SIGSEGV handler, load the plug-in,
                          then raise SIGSEGV.
  --until-display-lost    Load the plug-in, print "loaded: ..." and wait until
                          the process is ended, as a plug-in scanner whose X
                          display goes away (Xlib then exits).
                          With --editor: then open the plug-in's editor in a
                          window, run the message loop until the plug-in's
                          own window shows in it, print "editor: open" and go
                          on running the message loop with the editor open
                          until the process is ended, as a host whose display
                          goes away while a plug-in window shows. --after
                          does not apply; --screenshot, --drag, --click and
                          --gestures are refused.
  --idle-ms MS            Message-loop time given after loading, after state
                          changes and before unloading (default 20).
  --help                  This text.

Output lines (stdout)
  plugin: name="..." format="VST3" instrument=yes midi-in=yes midi-out=yes
          inputs=I outputs=O programs=P parameters=N
  bus: output 0 name="Main" channels=2 enabled=yes
  param: 0 name="..." value=0.5 text="..." default=1 discrete=no boolean=no
          steps=2147483647
  layout: mono-main refused            (or accepted)
  program: 3 name="..."
  state: loaded|saved N bytes file="..."
  program-state: loaded|saved N bytes file="..."
  render: rate=R block=B samples=S channels=C midi-in=M midi-out=M
  level: 0 bus=0 peak=P rms=R nonfinite=0
  wav: file="..." channels=C
  instances: created=N max-alive=K
  run-loop: instance N editor shown served=yes       (--own-run-loops)
  restore: name="Mst Vol" saved=S default=D controller=V edits=E restarts=R
          (--restore-as-carla: V the value the controller shows after the
          restore, E the edits reported to the host, R restart requests)
  restore-with-component-state: controller=V edits=E restarts=R
          (--restore-as-carla: the same restore again, in the SDK's order:
          the component's setState, the controller's setComponentState, then
          its setState)
  run-loop: instance N removed left-registered=R served=yes
          (R: handlers and timers the plug-in left in the removed instance's
          loop, left out when another instance shares it; served: whether the
          plug-in has anything registered with the loop of an instance still
          there, left out when none is)
  run-loop: closed
  editor: width=W height=H
  editor: plug-in window width=W height=H   (the plug-in's own window as the X
                                        server has it, when it showed)
  screenshot: width=W height=H file="..."
  gesture: begin INDEX | value INDEX VALUE | end INDEX
  restore: N ms=T state=same|different (--restore-from-thread; "restore: N hung"
                                        and exit code 1 after 30 s in one)
  restores: count=N longest-ms=T
  delete: round=R restore-ms=T delete-ms=D   (--delete-during-load)
  bounce: settled ms=T                 (--bounce-from-thread: the plug-in sounded)
  bounce: round=R blocks=N silent=S first-sounding=F [restore-ms=T]
                                       [prepare-ms=T] [settled-ms=T]
                                       (S: blocks of only zeros; F: first block
                                        with sound, -1 for none; "bounce: round=R
                                        hung" and exit code 1 after 5 minutes)
  reactivate: settled ms=T [lines=L]   (--reactivate: the plug-in sounded)
  reactivate: rate=R block=B ms=T blocks=N silent=S first-sounding=F [lines=L]
                                       (T: the deactivation and activation)
  validator: round R step S            (--validator-order, as each step starts)
  validator: not-restored round=R index=I name="..." expected=X actual=Y
  validator: parameters=N checked=C not-restored=F
  validator: hung round=R step=S       (and exit code 1)
  controller-moves: blocks=B rounds=R state-bytes=S
  loaded: NAME                         (--until-display-lost)
  editor: open x=X y=Y width=W height=H (--until-display-lost --editor, --until-file)

Exit codes
  0  success
  1  an operation failed (state file, parameter, WAV writing, ...)
  2  bad command line or MIDI event file
  3  the plug-in could not be loaded
  4  the rendered output contains non-finite samples
)";
}

namespace
{
    // Maps the PAIR part of a --layout text to a speaker pair, for the main output and for
    // auxiliary ones alike. The comparison is exact, including case, and an unknown name gives an
    // empty optional, so that each caller decides what to do next.
    std::optional<SpeakerPair> findSpeakerPair (const juce::String& name)
    {
        if (name == "stereo")      return SpeakerPair::leftRight;
        if (name == "centre-lfe")  return SpeakerPair::centreLfe;
        if (name == "surround")    return SpeakerPair::surround;
        if (name == "side")        return SpeakerPair::side;
        if (name == "centres")     return SpeakerPair::centres;
        return {};
    }

    // Parses the value of one --layout option. "aux-6ch:1" becomes kind auxChannels with bus 1 and
    // channels 6, and "main-side" becomes kind pair with bus 0. A failed call may already have
    // written text and bus into request, so the request may be used only when the result is ok.
    juce::Result parseLayout (const juce::String& text, LayoutRequest& request)
    {
        request.text = text;

        // The three names without a variable part are matched whole and return at once; further
        // down they would fail the test for the "aux-" prefix and be reported as unknown.
        if (text == "standard")    { request.kind = LayoutRequest::Kind::standard;  return juce::Result::ok(); }
        if (text == "mono-main")   { request.kind = LayoutRequest::Kind::monoMain;  return juce::Result::ok(); }
        if (text == "with-input")  { request.kind = LayoutRequest::Kind::withInput; return juce::Result::ok(); }

        // Built ahead because three exits below share it: an unknown pair after "main-", text that
        // is not of the form "aux-...:...", and an auxiliary request that matches no form.
        const auto fail = juce::Result::fail ("unknown layout \"" + text + "\" (see --help)");

        if (text.startsWith ("main-"))
        {
            // Five is the length of "main-", so "main-centre-lfe" leaves "centre-lfe". Only the
            // first dash belongs to the prefix; the pair name may hold one of its own.
            const auto pair = findSpeakerPair (text.substring (5));

            if (! pair.has_value())
                return fail;

            request.kind = LayoutRequest::Kind::pair;
            // Bus 0 is the main output, which is why the auxiliary forms below accept numbers from
            // 1.
            request.bus = 0;
            request.pair = *pair;
            return juce::Result::ok();
        }

        // Both the prefix and the colon are required, so "aux-disabled" without a bus number is
        // reported as an unknown layout and not as a bad bus index.
        if (! text.startsWith ("aux-") || ! text.containsChar (':'))
            return fail;

        // Takes what stands between the prefix and the first colon: "6ch" from "aux-6ch:1",
        // "disabled" from "aux-disabled:2".
        const auto what = text.fromFirstOccurrenceOf ("aux-", false, false).upToFirstOccurrenceOf (":", false, false);
        juce::int64 bus = 0;

        // All that follows the first colon must be one number, so "aux-disabled:1:2" is refused
        // because of "1:2". Whether the plug-in has such a bus cannot be known until it is loaded;
        // the test here bounds the number to 1..64.
        if (! parseInteger (text.fromFirstOccurrenceOf (":", false, false), bus) || bus < 1 || bus > 64)
            return juce::Result::fail ("layout \"" + text + "\": bus index must be 1 or more");

        // Set once for the three auxiliary forms below, after the range check has made sure that
        // the number fits an int.
        request.bus = (int) bus;

        if (what == "disabled")
        {
            request.kind = LayoutRequest::Kind::auxDisabled;
            return juce::Result::ok();
        }

        // Pair names are tried before channel counts. The order does not change the outcome, since
        // no pair name ends in "ch", but a new pair name that did would win over a count.
        if (const auto pair = findSpeakerPair (what))
        {
            request.kind = LayoutRequest::Kind::pair;
            request.pair = *pair;
            return juce::Result::ok();
        }

        juce::int64 channels = 0;

        // Removing two characters turns "6ch" into "6". A bare "ch" leaves empty text, which
        // parseInteger refuses, and "0ch" or "9ch" fail the range; all of these fall through to
        // the unknown layout message.
        if (what.endsWith ("ch") && parseInteger (what.dropLastCharacters (2), channels) && channels >= 1 && channels <= 8)
        {
            request.kind = LayoutRequest::Kind::auxChannels;
            request.channels = (int) channels;
            return juce::Result::ok();
        }

        return fail;
    }

    // Drags, clicks, keys and --then-windows belong to the editor last opened.
    std::vector<Options::InputGroup>& currentInput (Options& options)
    {
        // Before the first --reopen-editor this is the list of the first editor, afterwards that
        // of the latest entry: in "--click 1,1 --reopen-editor --click 2,2" the two clicks end up
        // in different lists. Callers use back() on the result, so the list must hold at least one
        // group. Adding a reopened editor can move the lists, so the reference is fetched anew for
        // each option and not kept.
        return options.reopenedEditors.empty() ? options.input : options.reopenedEditors.back().input;
    }

    // Parses the INDEX=VALUE of one --param: "3=0.25" gives index 3 and value 0.25. The setting is
    // written after all checks have passed, so a failed call leaves it untouched.
    juce::Result parseParameter (const juce::String& text, ParameterSetting& setting)
    {
        juce::int64 index = 0;
        double value = 0.0;

        // The first '=' divides the text. In "3=0.5=1" the value part is "0.5=1", which parseReal
        // refuses because of what follows the number.
        if (! text.containsChar ('=')
             || ! parseInteger (text.upToFirstOccurrenceOf ("=", false, false), index)
             || ! parseReal (text.fromFirstOccurrenceOf ("=", false, false), value))
            return juce::Result::fail ("--param expects INDEX=VALUE, got \"" + text + "\"");

        // The upper limit keeps the index well within an int for the cast below. Whether the
        // plug-in has a parameter of that index is not tested here.
        if (index < 0 || index > 1000000)
            return juce::Result::fail ("--param: bad parameter index in \"" + text + "\"");

        // isfinite is needed for NaN, which parseReal accepts: NaN compares false with both 0 and
        // 1, so the two range tests alone would let it through.
        if (! std::isfinite (value) || value < 0.0 || value > 1.0)
            return juce::Result::fail ("--param: value must be between 0 and 1 in \"" + text + "\"");

        setting.index = (int) index;
        setting.value = (float) value;
        return juce::Result::ok();
    }
}

// Fills options from the arguments and stops at the first error. Options that are not given leave
// their field alone, so the caller passes a structure holding the defaults. After a failure the
// structure may be partly filled and should not be used. The combination checks at the end run
// after the whole list is read, so they do not depend on the order of the options.
juce::Result parseCommandLine (int argc, char* argv[], Options& options)
{
    juce::StringArray args;

    // Starts at 1 because argv[0] is the program's own name.
    for (int i = 1; i < argc; ++i)
    {
        // The bytes are decoded as UTF-8 explicitly, so that file names and parameter names with
        // characters beyond ASCII arrive intact; the plain char constructor of juce::String is
        // meant for ASCII text.
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));

        // Accept both "--option value" and "--option=value".
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            // Only the first '=' splits, so "--param=3=0.5" becomes "--param" and "3=0.5", the
            // same two arguments as in the form with a blank. A separate "3=0.5" is left whole
            // because it does not start with two dashes.
            args.add (arg.upToFirstOccurrenceOf ("=", false, false));
            args.add (arg.fromFirstOccurrenceOf ("=", false, false));
        }
        else
        {
            args.add (arg);
        }
    }

    // Records that --cycles or --remove-instance was given. Their values cannot tell: "--cycles 1"
    // stores the same number as the documented default, yet it still has to be refused without
    // --own-run-loops.
    bool sequenceOptionGiven = false;

    // The index also moves inside the body: nextValue steps over the value it takes, so the next
    // round starts at the following option.
    for (int i = 0; i < args.size(); ++i)
    {
        // A copy under its own name, because i moves on when a value is taken and the error
        // messages must still name the option itself.
        const auto arg = args[i];

        // Takes the following argument as the value of the current option. It is taken whatever it
        // looks like, which lets a value start with a dash, as in "--tempo -inf". It fails when
        // the option is the last argument.
        auto nextValue = [&] (juce::String& value) -> juce::Result
        {
            if (i + 1 >= args.size())
                return juce::Result::fail (arg + " needs a value");

            value = args[++i];
            return juce::Result::ok();
        };

        // Takes the following argument as a whole number, both limits included. "--block 9000" is
        // answered with the permitted range 1 to 8192 and the text that was given. A number out of
        // range has already been written to value when the failure is returned, so callers copy it
        // into options only after wasOk().
        auto nextInteger = [&] (juce::int64 minimum, juce::int64 maximum, juce::int64& value) -> juce::Result
        {
            juce::String text;

            // A missing value is reported with its own message before any number is looked at, so
            // the user is not told that an empty text is no number.
            if (auto r = nextValue (text); r.failed())
                return r;

            if (! parseInteger (text, value) || value < minimum || value > maximum)
                return juce::Result::fail (arg + " expects a whole number from " + juce::String (minimum)
                                            + " to " + juce::String (maximum) + ", got \"" + text + "\"");
            return juce::Result::ok();
        };

        // Starts as ok, so a branch that merely sets a flag needs no result of its own. Branches
        // that can fail assign to it, and the single test at the end of the loop body handles them
        // all.
        juce::Result result = juce::Result::ok();
        juce::int64 number = 0;

        // Names are compared whole, one branch per argument. --help is only noted here and reading
        // goes on, so a bad option elsewhere on the line is still reported as an error. Options
        // with a plain text value hand their field straight to nextValue, while numbers and
        // compound values are checked in a local variable or at once after parsing.
        if (arg == "--help" || arg == "-h")         options.showHelp = true;
        else if (arg == "--buses")                  options.listBuses = true;
        else if (arg == "--params")                 options.listParameters = true;
        else if (arg == "--reset-params")           options.resetParameters = true;
        else if (arg == "--until-names-change")     options.untilNamesChange = true;
        else if (arg == "--list")                   options.listBuses = options.listParameters = true;
        else if (arg == "--crash")                  options.crash = true;
        else if (arg == "--own-run-loops")          options.ownRunLoops = true;
        else if (arg == "--frame-first")            options.runLoopSequence.frameFirst = true;
        else if (arg == "--close-newest-first")     options.runLoopSequence.closeNewestFirst = true;
        else if (arg == "--view-last")              options.runLoopSequence.viewLast = true;
        else if (arg == "--shared-run-loop")        options.runLoopSequence.sharedLoop = true;
        else if (arg == "--handler-thread")         options.runLoopSequence.handlerThread = true;
        else if (arg == "--until-display-lost")     options.untilDisplayLost = true;
        else if (arg == "--no-playhead")            options.withPlayHead = false;
        else if (arg == "--load-state")             result = nextValue (options.loadState);
        else if (arg == "--save-state")             result = nextValue (options.saveState);
        else if (arg == "--load-program-state")     result = nextValue (options.loadProgramState);
        else if (arg == "--save-program-state")     result = nextValue (options.saveProgramState);
        else if (arg == "--midi")                   result = nextValue (options.midiFile);
        else if (arg == "--out")                    result = nextValue (options.wavFile);
        else if (arg == "--editor")                 options.editor = true;
        else if (arg == "--window-first")           options.windowFirst = true;
        else if (arg == "--screenshot")             result = nextValue (options.screenshotFile);
        else if (arg == "--gestures")               options.reportGestures = true;
        else if (arg == "--until-file")             result = nextValue (options.untilFile);
        else if (arg == "--requests")               result = nextValue (options.requests);
        else if (arg == "--listen")                 options.listen = true;
        else if (arg == "--keep-hidden-editor")     options.keepHiddenEditor = true;
        else if (arg == "--end-with-editor-open")   options.endWithEditorOpen = true;
        else if (arg == "--escape-hides")           options.escapeHides = true;
        else if (arg == "--reopen-editor")          options.reopenedEditors.emplace_back();
        else if (arg == "--restore-from-thread")    result = nextValue (options.restoreFromThread);
        else if (arg == "--delete-during-load")     result = nextValue (options.deleteDuringLoad);
        else if (arg == "--rounds")
        {
            // The pattern used by most number options: the assignment inside the condition keeps a
            // failure for the test at the end of the loop, and the field is written only when the
            // number was accepted.
            if ((result = nextInteger (1, 1000, number)).wasOk())
                options.deleteRounds = (int) number;
        }
        else if (arg == "--restores")
        {
            if ((result = nextInteger (1, 10000, number)).wasOk())
                options.restores = (int) number;
        }
        else if (arg == "--bounce-from-thread")
        {
            juce::String text;

            // Fractions such as 0.5 are accepted. Zero is refused because the combination checks
            // below read a bounceSeconds of 0 as no bounce requested.
            if ((result = nextValue (text)).wasOk() && (! parseReal (text, options.bounceSeconds) || options.bounceSeconds <= 0.0
                                                          || options.bounceSeconds > 600.0))
                result = juce::Result::fail ("--bounce-from-thread needs a number of seconds above 0, at most 600");
        }
        else if (arg == "--bounce-rate")
        {
            // Whole hertz only, unlike --rate, which also takes a fraction; the field is a double
            // nevertheless, hence the cast.
            if ((result = nextInteger (8000, 384000, number)).wasOk())
                options.bounceRate = (double) number;
        }
        else if (arg == "--bounce-block")
        {
            // The range reaches 65536, beyond the 8192 allowed for --block, so a bounce can use
            // larger blocks than the ordinary rendering.
            if ((result = nextInteger (16, 65536, number)).wasOk())
                options.bounceBlock = (int) number;
        }
        else if (arg == "--bounce-realtime")        options.bounceRealtime = true;
        else if (arg == "--bounce-restore")         result = nextValue (options.bounceRestore);
        else if (arg == "--bounce-prepare-first")   options.bouncePrepareFirst = true;
        else if (arg == "--bounce-settle-first")    options.bouncePrepareFirst = options.bounceSettleFirst = true;
        else if (arg == "--reactivate")
        {
            // Parses a comma-separated list whose items are BLOCK or RATE/BLOCK. "256,48000/512"
            // gives the entries {0, 256} and {48000, 512}, in the order in which the steps are to
            // run.
            juce::String text;

            if ((result = nextValue (text)).wasOk())
            {
                // Items are appended as they pass. A bad item after good ones leaves the good ones
                // in options, which does no harm because the whole parse then fails.
                for (const auto& item : juce::StringArray::fromTokens (text, ",", {}))
                {
                    // A rate of 0 marks an item without one, which runs at --rate. The case needs
                    // its own branch, since upToFirstOccurrenceOf returns the whole text when
                    // there is no slash and would make the block size the rate.
                    const auto rate = item.containsChar ('/') ? item.upToFirstOccurrenceOf ("/", false, false) : juce::String ("0");
                    // Without a slash fromLastOccurrenceOf returns the whole text, so "256" is its
                    // own block size and no second case is needed.
                    const auto block = item.fromLastOccurrenceOf ("/", false, false);

                    // getIntValue would quietly ignore letters after the digits, so the text is
                    // checked first; this also refuses a blank after a comma. containsOnly accepts
                    // empty text, hence the separate isEmpty tests. Subtracting the lower limit
                    // turns the range into one from 0: block 16 gives 0 and passes, 15 gives -1
                    // and fails, and 65536 gives 65520, the inclusive upper limit.
                    if (! rate.containsOnly ("0123456789") || ! block.containsOnly ("0123456789") || rate.isEmpty() || block.isEmpty()
                         || (rate != "0" && ! juce::isPositiveAndNotGreaterThan (rate.getIntValue() - 8000, 384000 - 8000))
                         || ! juce::isPositiveAndNotGreaterThan (block.getIntValue() - 16, 65536 - 16))
                    {
                        result = juce::Result::fail ("--reactivate needs block sizes from 16 to 65536, each optionally after a rate"
                                                     " from 8000 to 384000 and a slash, separated by commas");
                        // Leaves the item loop with the failure still in result, so that a later
                        // good item cannot hide it.
                        break;
                    }

                    options.reactivateSettings.add ({ (double) rate.getIntValue(), block.getIntValue() });
                }
            }
        }
        else if (arg == "--reactivate-on-message-thread") options.reactivateOnMessageThread = true;
        else if (arg == "--reactivate-count")       result = nextValue (options.reactivateCount);
        else if (arg == "--validator-order")
        {
            // The seed starts at 0 because the combination checks below take a value of 0 or more
            // as the sign that the option was given.
            if ((result = nextInteger (0, 0x7fffffff, number)).wasOk())
                options.validatorOrderSeed = number;
        }
        else if (arg == "--controller-moves")
        {
            // As with --validator-order, 0 is a real seed and counts as a request, so the later
            // checks compare with >= 0 and not with > 0.
            if ((result = nextInteger (0, 0x7fffffff, number)).wasOk())
                options.controllerMovesSeed = number;
        }
        else if (arg == "--drag" || arg == "--click")
        {
            juce::String text;
            // A click is stored as a drag that ends where it starts, so both kinds share one list
            // and keep their order relative to each other.
            const bool click = arg == "--click";
            const int count = click ? 2 : 4;

            if ((result = nextValue (text)).wasOk())
            {
                const auto parts = juce::StringArray::fromTokens (text, ",", "");
                juce::int64 v[4] {};
                // The number of parts is settled before any part is read. With a wrong count the
                // loop below does not run at all, so no missing coordinate is looked up.
                bool ok = parts.size() == count;

                // This i hides the argument index of the outer loop, which is meant: nextValue has
                // already moved the outer one on. The loop stops at the first part that is not a
                // whole number from 0 to 100000.
                for (int i = 0; ok && i < count; ++i)
                    ok = parseInteger (parts[i].trim(), v[i]) && v[i] >= 0 && v[i] <= 100000;

                // "10,20" fills v[0] and v[1]; copying them gives the end point, so the stored
                // entry is {10, 20, 10, 20}.
                if (click)
                    v[2] = v[0], v[3] = v[1];

                // The last group is the open one, because --then-windows closes a group by adding
                // a new one behind it.
                auto& mouse = currentInput (options).back().mouse;

                if (ok)
                    mouse.push_back ({ (int) v[0], (int) v[1], (int) v[2], (int) v[3] });
                else
                    result = juce::Result::fail (arg + (click ? " expects X,Y" : " expects X1,Y1,X2,Y2")
                                                 + " (whole numbers), got \"" + text + "\"");
            }
        }
        else if (arg == "--layout")
        {
            juce::String text;
            LayoutRequest request;

            // The && chain runs parseLayout only when there is a value, and result holds the
            // outcome of whichever step came last. The request is local, so one that was half
            // filled by a failed parse is dropped. Accepted ones are appended, which keeps
            // repeated --layout options in the given order.
            if ((result = nextValue (text)).wasOk() && (result = parseLayout (text, request)).wasOk())
                options.layouts.push_back (request);
        }
        else if (arg == "--param")
        {
            juce::String text;
            ParameterSetting setting;

            // Works as for --layout. The same index may be given more than once; both settings are
            // then kept, in the order of the command line.
            if ((result = nextValue (text)).wasOk() && (result = parseParameter (text, setting)).wasOk())
                options.parameters.push_back (setting);
        }
        else if (arg == "--random-params")
        {
            // The upper limit is the largest positive 32-bit integer, the same for the three
            // options that take a seed.
            if ((result = nextInteger (0, 0x7fffffff, number)).wasOk())
                options.randomParametersSeed = number;
        }
        else if (arg == "--quiet-before-end")
        {
            // Milliseconds, ten minutes at most. A given 0 has the same effect as leaving the
            // option out, also for the combination check below.
            if ((result = nextInteger (0, 600000, number)).wasOk())
                options.quietBeforeEndMs = (int) number;
        }
        else if (arg == "--program")
        {
            // Program numbers count from 0. How many the plug-in has is not known yet, so a number
            // that is too high passes here.
            if ((result = nextInteger (0, 100000, number)).wasOk())
                options.program = (int) number;
        }
        else if (arg == "--render")
        {
            // The limit is 4294967296 samples, more than an int can hold: the 1 is widened to 64
            // bits before the shift, and the number is stored without a cast to int. The minimum
            // is 1 because a renderSamples of 0 means that no rendering was asked for.
            if ((result = nextInteger (1, (juce::int64) 1 << 32, number)).wasOk())
                options.renderSamples = number;
        }
        else if (arg == "--block")
        {
            // The limits are the ones the help text promises for --block.
            if ((result = nextInteger (1, 8192, number)).wasOk())
                options.blockSize = (int) number;
        }
        else if (arg == "--channels")
        {
            // At least 1, since the check after the loop takes a channelsToWrite above 0 as the
            // sign that the option was given.
            if ((result = nextInteger (1, 1024, number)).wasOk())
                options.channelsToWrite = (int) number;
        }
        else if (arg == "--instances")
        {
            // At least 1, because an instances value of 0 stands for the option not being given in
            // the checks below.
            if ((result = nextInteger (1, 10000, number)).wasOk())
                options.instances = (int) number;
        }
        else if (arg == "--alive")
        {
            // May exceed --instances without an error, as it is merely an upper bound on how many
            // exist at once.
            if ((result = nextInteger (1, 1000, number)).wasOk())
                options.alive = (int) number;
        }
        else if (arg == "--restore-as-carla")       result = nextValue (options.restoreAsCarla);
        else if (arg == "--cycles")
        {
            // The count goes into the settings of the run-loop sequence and not into options
            // itself, like the other options that need --own-run-loops.
            if ((result = nextInteger (1, 1000, number)).wasOk())
                options.runLoopSequence.cycles = (int) number;

            // Set even when the number was refused; that makes no difference, because the failure
            // ends the parse at the bottom of the loop.
            sequenceOptionGiven = true;
        }
        else if (arg == "--remove-instance")
        {
            // One or two, since the sequence hosts two instances and counts them from 1.
            if ((result = nextInteger (1, 2, number)).wasOk())
                options.runLoopSequence.removedInstance = (int) number;

            sequenceOptionGiven = true;
        }
        else if (arg == "--idle-ms")
        {
            // Zero is allowed and asks for no message-loop time; the upper limit is one minute.
            if ((result = nextInteger (0, 60000, number)).wasOk())
                options.idleMs = (int) number;
        }
        else if (arg == "--key")
        {
            juce::String text;

            if ((result = nextValue (text)).wasOk())
            {
                // The combination is kept as text without its outer blanks; whether it names a
                // real key is not tested here. Blank text is refused at once, since it could not
                // stand for any key.
                if (text.trim().isEmpty())
                    result = juce::Result::fail ("--key expects a key combination");
                else
                    currentInput (options).back().keys.add (text.trim());
            }
        }
        else if (arg == "--then-windows")
        {
            // Closes the current group of input and opens the next. "--click 5,5 --then-windows 1
            // --key Return" gives one group with the click and thenWindows 1, followed by a second
            // one with the key. Given as the last input option it leaves an empty group at the
            // end, which adds no mouse or key input.
            if ((result = nextInteger (1, 100, number)).wasOk())
            {
                auto& input = currentInput (options);
                // The count has to be set before the new group is added, because from then on
                // back() means the new one.
                input.back().thenWindows = (int) number;
                input.emplace_back();
            }
        }
        else if (arg == "--wait-windows")
        {
            // The conditional yields the field itself, not a copy, so the assignment goes to the
            // first editor or to the one reopened last. The minimum is 1 because 0 means no wait.
            if ((result = nextInteger (1, 100, number)).wasOk())
                (options.reopenedEditors.empty() ? options.waitWindows : options.reopenedEditors.back().waitWindows) = (int) number;
        }
        else if (arg == "--wait-file")
        {
            juce::String text;

            // Goes to the editor announced last, by the same choice as for --wait-windows. The
            // file need not exist yet, since its appearance is what is waited for.
            if ((result = nextValue (text)).wasOk())
                (options.reopenedEditors.empty() ? options.waitFile : options.reopenedEditors.back().waitFile) = text;
        }
        else if (arg == "--late-size")
        {
            juce::String text;

            if ((result = nextValue (text)).wasOk())
            {
                // The four parts are the source, the delay in milliseconds, the width and the
                // height: "wm,500,800,600" stores {500, 800, 600} and sets
                // lateSizeFromWindowManager.
                const auto parts = juce::StringArray::fromTokens (text, ",", "");
                juce::int64 delay = 0, w = 0, h = 0;

                // The order within the condition matters: the count is tested before parts are
                // indexed, and the three parseInteger calls fill delay, w and h before these are
                // compared with their limits. The source must be written in lower case and without
                // blanks around it.
                if (parts.size() != 4 || (parts[0] != "host" && parts[0] != "wm") || ! parseInteger (parts[1], delay)
                     || ! parseInteger (parts[2], w) || ! parseInteger (parts[3], h)
                     || delay < 0 || delay > 600000 || w < 1 || h < 1 || w > 16384 || h > 16384)
                    result = juce::Result::fail (arg + " expects host|wm,MILLISECONDS,WIDTH,HEIGHT, got \"" + text + "\"");
                else
                {
                    // One late size is kept for the whole run, so a second --late-size replaces
                    // the first, together with its source.
                    options.lateSize = std::array<int, 3> { (int) delay, (int) w, (int) h };
                    options.lateSizeFromWindowManager = parts[0] == "wm";
                }
            }
        }
        else if (arg == "--host-resize" || arg == "--frame-resize" || arg == "--opening-size" || arg == "--wait-size")
        {
            // Four options share the syntax W,H and its limits and differ in where the size is
            // stored. --opening-size and --wait-size have one field for the whole run, while the
            // two resize options store theirs with the editor announced last.
            juce::String text;

            if ((result = nextValue (text)).wasOk())
            {
                const auto parts = juce::StringArray::fromTokens (text, ",", "");
                juce::int64 w = 0, h = 0;

                // parts[0] and parts[1] are read only after the count is known to be 2. A size of
                // 0 is refused in either direction, and 16384 is the largest one accepted.
                if (parts.size() != 2 || ! parseInteger (parts[0], w) || ! parseInteger (parts[1], h)
                     || w < 1 || h < 1 || w > 16384 || h > 16384)
                    result = juce::Result::fail (arg + " expects WIDTH,HEIGHT from 1 to 16384, got \"" + text + "\"");
                else if (arg == "--opening-size")
                    options.openingSize = std::array<int, 2> { (int) w, (int) h };
                else if (arg == "--wait-size")
                    options.waitSize = std::array<int, 2> { (int) w, (int) h };
                else
                {
                    (options.reopenedEditors.empty() ? options.hostResize : options.reopenedEditors.back().hostResize)
                        = std::array<int, 2> { (int) w, (int) h };
                    // One flag serves all editors and stays set once --frame-resize has been seen;
                    // a later --host-resize replaces the size but does not clear it.
                    options.hostResizeByHand = options.hostResizeByHand || arg == "--frame-resize";
                }
            }
        }
        else if (arg == "--after")
        {
            // One time for the whole run, also for reopened editors; 0 is allowed and ten minutes
            // is the most.
            if ((result = nextInteger (0, 600000, number)).wasOk())
                options.afterMs = (int) number;
        }
        else if (arg == "--rate")
        {
            juce::String text;

            // The range is written as a negated "inside" test on purpose of NaN: both comparisons
            // are false for it, so the negation refuses it, where "below 1000 or above 1536000"
            // would let it pass. Infinity fails the upper limit.
            if ((result = nextValue (text)).wasOk()
                 && (! parseReal (text, options.sampleRate) || ! (options.sampleRate >= 1000.0 && options.sampleRate <= 1536000.0)))
                result = juce::Result::fail ("--rate expects a sample rate from 1000 to 1536000 Hz, got \"" + text + "\"");
        }
        else if (arg == "--tempo")
        {
            juce::String text;

            // No range is tested here, since the play head is meant to report odd tempos as well:
            // nan, inf, 0 and negative numbers go through, and only text that is no number fails.
            if ((result = nextValue (text)).wasOk() && ! parseReal (text, options.tempo))
                result = juce::Result::fail ("--tempo expects a number, got \"" + text + "\"");
        }
        else if (arg.startsWith ("-"))
        {
            // Reached by arguments that start with a dash and match no option above. Values do not
            // get here, because their option has already taken them. A plug-in path that starts
            // with a dash has to be written with a directory in front, such as "./-name.so".
            result = juce::Result::fail ("unknown option " + arg + " (see --help)");
        }
        else if (options.pluginPath.isEmpty())
        {
            // The first argument that is neither an option nor an option's value is the plug-in;
            // it may stand anywhere on the line.
            options.pluginPath = arg;
        }
        else
        {
            // Both names are quoted in the message, which helps when a path with a blank in it was
            // not quoted and arrived as two arguments.
            result = juce::Result::fail ("only one plug-in file can be given (\"" + options.pluginPath
                                          + "\" and \"" + arg + "\")");
        }

        // The one place where failures of the branches above leave the function, so the first bad
        // option is the one reported.
        if (result.failed())
            return result;
    }

    // Asking for help needs no plug-in and skips the combination checks, so "--help" alone
    // succeeds. It has to stand before the test for a missing path.
    if (options.showHelp)
        return juce::Result::ok();

    // From here on the rules concern the whole set of options. They run in a fixed order, and the
    // first one broken gives the message.
    if (options.pluginPath.isEmpty())
        return juce::Result::fail ("no plug-in file given (see --help)");

    // The inner test makes an exception for --midi with --instances, where every instance renders
    // one block of its own. "--instances 3 --midi FILE" therefore passes without --render, while
    // "--instances 3 --out FILE" is refused, as is --channels.
    if (options.renderSamples == 0 && (options.wavFile.isNotEmpty() || options.midiFile.isNotEmpty() || options.channelsToWrite > 0))
        if (options.instances == 0 || options.wavFile.isNotEmpty() || options.channelsToWrite > 0)
            return juce::Result::fail ("--out, --channels and --midi need --render SAMPLES");

    // The picture shows the editor's window, so there is nothing to take without one.
    if (options.screenshotFile.isNotEmpty() && ! options.editor)
        return juce::Result::fail ("--screenshot needs --editor");

    // Input is spread over groups, so it is summed up in three flags before the rules below ask
    // for it.
    bool mouse = false, keys = false, thenWindows = false;

    // Only the first editor's groups are looked at. Input for a reopened editor needs no look,
    // since --reopen-editor has a rule of its own below that demands --editor and excludes
    // --until-display-lost.
    for (const auto& group : options.input)
    {
        mouse = mouse || ! group.mouse.empty();
        keys = keys || ! group.keys.isEmpty();
        thenWindows = thenWindows || group.thenWindows > 0;
    }

    // Gathers the options that wait for or size the editor's windows, because the next two rules
    // treat them alike. --frame-resize needs no term of its own: for the first editor it fills
    // hostResize, as --host-resize does.
    const bool waits = options.waitWindows > 0 || thenWindows || options.waitFile.isNotEmpty() || options.hostResize.has_value()
                        || options.openingSize.has_value() || options.waitSize.has_value() || options.windowFirst
                        || options.lateSize.has_value();

    // All of these act on an open editor or report on it. A new option of this kind has to be
    // added to waits or to this condition, and to the message, which lists the names by hand.
    if ((mouse || keys || options.reportGestures || waits) && ! options.editor)
        return juce::Result::fail ("--drag, --click, --key, --then-windows, --wait-windows, --wait-file, --host-resize, --frame-resize, --late-size, --opening-size, --wait-size, --window-first and --gestures need --editor");

    // With --until-display-lost the editor merely stays open until the process is ended, so steps
    // that drive, resize or picture it have no place there.
    if (options.untilDisplayLost && (options.screenshotFile.isNotEmpty() || mouse || options.reportGestures || waits))
        return juce::Result::fail ("--screenshot, --drag, --click, --then-windows, --wait-windows, --wait-file, --host-resize, --frame-resize, --late-size, --opening-size, --wait-size, --window-first and --gestures cannot be combined with --until-display-lost");

    // A reopened editor follows the closing of an earlier one. That takes a first editor, and one
    // that closes, which it does not under --until-display-lost.
    if (! options.reopenedEditors.empty() && (! options.editor || options.untilDisplayLost))
        return juce::Result::fail ("--reopen-editor needs --editor and cannot be combined with --until-display-lost");

    // --until-file serves two modes. With --own-run-loops no --editor is needed, and that mode is
    // kept apart from --until-display-lost by a rule further down, so this test can leave it out.
    if (options.untilFile.isNotEmpty() && ! options.ownRunLoops && (! options.editor || options.untilDisplayLost))
        return juce::Result::fail ("--until-file needs --editor or --own-run-loops and cannot be combined with --until-display-lost");

    // These four act while the host waits for the file to appear, so without --until-file there
    // would be no time in which they could work.
    if ((options.requests.isNotEmpty() || options.listen || options.keepHiddenEditor || options.escapeHides) && options.untilFile.isEmpty())
        return juce::Result::fail ("--requests, --listen, --keep-hidden-editor and --escape-hides need --until-file");

    // The instance ends while its editor is open, which leaves no plug-in for a reopened editor to
    // belong to.
    if (options.endWithEditorOpen && (! options.editor || options.untilDisplayLost || ! options.reopenedEditors.empty()))
        return juce::Result::fail ("--end-with-editor-open needs --editor and cannot be combined with --until-display-lost or --reopen-editor");

    // The quiet time comes just before the end forced by --end-with-editor-open. Testing for more
    // than 0 means that an explicit "--quiet-before-end 0" passes without that option.
    if (options.quietBeforeEndMs > 0 && (! options.endWithEditorOpen || options.untilFile.isNotEmpty()))
        return juce::Result::fail ("--quiet-before-end needs --end-with-editor-open and cannot be combined with --until-file");

    // The restores run while the first editor shows and before its waiting time, so they need an
    // editor in the ordinary sequence.
    if (options.restoreFromThread.isNotEmpty() && (! options.editor || options.untilDisplayLost))
        return juce::Result::fail ("--restore-from-thread needs --editor and cannot be combined with --until-display-lost");

    // --instances creates and destroys plug-ins in turn, with no single instance whose editor
    // could be shown.
    if (options.editor && options.instances > 0)
        return juce::Result::fail ("--editor cannot be combined with --instances");

    // --delete-during-load replaces the ordinary steps, so options that ask for some of those
    // steps contradict it.
    if (options.deleteDuringLoad.isNotEmpty() && (options.editor || options.instances > 0))
        return juce::Result::fail ("--delete-during-load cannot be combined with --editor or --instances");

    // bounceSeconds doubles as the sign of --bounce-from-thread, which is why that option refuses
    // 0.
    if (options.bounceRestore.isNotEmpty() && options.bounceSeconds <= 0.0)
        return juce::Result::fail ("--bounce-restore needs --bounce-from-thread");

    // One flag covers two options, because --bounce-settle-first sets bouncePrepareFirst along
    // with its own flag.
    if (options.bouncePrepareFirst && options.bounceRestore.isEmpty())
        return juce::Result::fail ("--bounce-prepare-first and --bounce-settle-first need --bounce-restore");

    // An empty list means that --reactivate was not given; the two options only modify how its
    // steps run or what is printed for them.
    if ((options.reactivateOnMessageThread || options.reactivateCount.isNotEmpty()) && options.reactivateSettings.isEmpty())
        return juce::Result::fail ("--reactivate-on-message-thread and --reactivate-count need --reactivate");

    // Both --reactivate and --bounce-from-thread play the plug-in until it sounds and then run
    // rounds of their own, so they are not mixed in one run.
    if (! options.reactivateSettings.isEmpty() && (options.editor || options.bounceSeconds > 0.0))
        return juce::Result::fail ("--reactivate cannot be combined with --editor or --bounce-from-thread");

    // A reference used as a short name; the settings stay in options.
    const auto& sequence = options.runLoopSequence;

    // The switches can be tested directly, since they are set only by their options. The two
    // numeric options go through sequenceOptionGiven, so that even a value equal to the default is
    // refused without --own-run-loops.
    if ((sequenceOptionGiven || sequence.frameFirst || sequence.closeNewestFirst || sequence.sharedLoop || sequence.handlerThread
          || sequence.viewLast)
         && ! options.ownRunLoops)
        return juce::Result::fail ("--remove-instance, --cycles, --frame-first, --view-last, --close-newest-first, --shared-run-loop and --handler-thread need --own-run-loops");

    // --own-run-loops runs instead of the ordinary steps and shows the editors in windows of its
    // own, so the options that choose another course for the run are refused. --until-file is not
    // among them, as it has a meaning in this mode too.
    if (options.ownRunLoops && (options.editor || options.instances > 0 || options.crash || options.untilDisplayLost))
        return juce::Result::fail ("--own-run-loops cannot be combined with --editor, --instances, --crash or --until-display-lost");

    // In this mode a state is restored only in the form with one instance, which --until-file
    // selects; with two instances the file would go unused.
    if (options.ownRunLoops && options.loadState.isNotEmpty() && options.untilFile.isEmpty())
        return juce::Result::fail ("--load-state with --own-run-loops needs --until-file");

    // A seed of 0 or more means that the option was given. The replay makes its own sequence of
    // calls, so no other mode may be chosen beside it.
    if (options.validatorOrderSeed >= 0 && (options.editor || options.instances > 0 || options.crash
                                             || options.untilDisplayLost || options.ownRunLoops))
        return juce::Result::fail ("--validator-order cannot be combined with --editor, --instances, --crash, --until-display-lost or --own-run-loops");

    // This rule also excludes --validator-order, which is enough to keep the two apart: the rule
    // above need not name --controller-moves in return.
    if (options.controllerMovesSeed >= 0 && (options.validatorOrderSeed >= 0 || options.editor || options.instances > 0
                                              || options.crash || options.untilDisplayLost || options.ownRunLoops))
        return juce::Result::fail ("--controller-moves cannot be combined with --validator-order, --editor, --instances, --crash, --until-display-lost or --own-run-loops");

    // Compares with 1, the documented default, so "--alive 1" without --instances passes as having
    // no effect.
    if (options.alive > 1 && options.instances == 0)
        return juce::Result::fail ("--alive needs --instances");

    // The options agree with each other at this point. What depends on the plug-in, such as
    // whether a bus, program or parameter exists or a format supports a request, is left to the
    // code that uses them.
    return juce::Result::ok();
}

} // namespace testhost

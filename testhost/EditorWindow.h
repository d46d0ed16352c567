#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

struct _XDisplay;

namespace testhost
{

// A new connection to the display DISPLAY names, or null without one. A server on a
// loaded machine may refuse a connection for a moment: it is asked again for up to
// 30 s before the display counts as missing.
_XDisplay* openDisplay();

// Makes the window-manager atoms JUCE names on every new window exist before
// anything in the process connects to the display: on a bare X server (xvfb-run)
// nobody has made them yet. Keeps its connection for the process's life, since the
// server forgets atoms once no client is left. Fails without a display.
juce::Result prepareDisplay();

struct EditorWindowSettings
{
    int afterMs = 1000;        // message-loop time with the window open
    juce::File screenshot;     // none: no picture
    bool reportGestures = false;                 // print the parameter gestures the plug-in sends
    // Input in steps, in order: a step's left-button drags (a click where both ends
    // meet; in the editor's coordinates), then its key combinations ("ctrl+shift+k"),
    // then, with thenWindows, the loop runs until the plug-in shows at least that
    // many windows of its own (what the input opened) before the next step.
    struct InputStep
    {
        std::vector<juce::Line<int>> mouse;
        juce::StringArray keys;
        int thenWindows = 0;
    };

    std::vector<InputStep> input;
    int waitWindows = 0;                         // then run the loop until the plug-in shows at least this many windows of its own
    juce::File waitFile;                         // and until this file exists (none: no wait)
    std::optional<juce::Point<int>> hostResize;  // then the host's window gives the editor this size
    bool hostResizeByHand = false;               // with the mouse held on the host window's frame meanwhile
    std::optional<juce::Point<int>> openingSize; // the size the editor is given once as the host's window is made
    std::optional<juce::Point<int>> waitSize;    // run the loop until the editor, the host's window and the plug-in's are this size
    bool windowFirst = false;                    // the host's window is on the desktop before it takes the editor

    // A size nobody chose, given once the plug-in's window has been painted and
    // then the delay has passed: by the host to the editor, or by the window
    // manager to the host's window (which the host passes on to the editor).
    struct LateSize
    {
        bool fromWindowManager = false;
        int delayMs = 0;
        juce::Point<int> size;
    };

    std::optional<LateSize> lateSize;

    // Runs on the message thread with the window open, after the mouse actions and
    // keys and before the message-loop time (--restore-from-thread); its failure
    // ends the editor's showing with it.
    std::function<juce::Result()> whileOpen;

    // Set: after the message-loop time (and the picture) the host ends the instance
    // through this while the editor is still open, and takes its window away after
    // it: a VST2's editor is then opened by the host itself (KeptVst2Editor.h) and
    // gets no effEditClose. Prints "instance: ended with the editor open ms=T".
    std::function<void()> endInstance;
    int quietBeforeEndMs = 0;   // before that, the host gives the editor no idle time for this long
};

// Opens the plug-in's editor (createEditorIfNeeded) in a top-level window as a host
// does, runs the message loop for settings.afterMs, optionally writes a PNG of what
// the window shows, then closes the editor. Prints "editor: ..." and "screenshot: ...".
// With mouse actions, the mouse is pressed, moved and released through the X server's
// test extension (as a user's hand would, into the plug-in's own window) once the
// window shows; with reportGestures, "gesture: begin|value|end INDEX [VALUE]" lines
// say what the plug-in told the host meanwhile. Keys are typed through the test
// extension after their step's mouse actions. With either, "host timer: ticks=N" says how
// often a timer of the host fired (every 20 ms) while the message loop ran for
// settings.afterMs and then until it had fired 10 times (a minute at most),
// "editor: windows=N" how many windows of the plug-in's own (its dialogs and
// menus) showed then, and "editor: closed windows=N" follows once the
// editor is deleted, with how many of them still showed once they had gone (a
// minute at most). Before the mouse actions, the keys and the picture the message
// loop runs until the plug-in's own window shows inside the host's, painted;
// before the keys, until the keys would reach a window of the plug-in's; after
// them, until the windows and the file asked for are there (each with a generous
// limit, so that a loaded machine only makes them slower).
// Message thread only; needs prepareDisplay first.
juce::Result showEditor (juce::AudioPluginInstance& instance, const EditorWindowSettings& settings);

// What the host does while its editor shows until a file exists (--until-file).
struct EditorSessionSettings
{
    // A folder the test drives the host through: the host acts on a file named
    // "hide" (hides its window, keeping the editor, as a host that closes its plug-in
    // window does; prints "editor: hidden"), "show" (shows it again; "editor: shown")
    // or "state" (writes the plug-in's state to "state.bin" beside it; "state:
    // saved N bytes"), and deletes the file once done. None: no requests.
    juce::File requests;
    // A VST2's editor opened by the host itself and kept open while "hide" hides
    // its window, without idle calls then, as Carla does (KeptVst2Editor.h); the
    // framework's hosting closes it instead. A VST3's view stays open either way.
    bool keepHiddenEditor = false;
    // Plays Carla's part with Escape: the key is grabbed on the host's own window
    // (on a connection of its own, so the X server hands it to the host whenever
    // the focus is inside that window and no grab further out takes it), and an
    // Escape release that reaches the host hides the window, keeping the editor
    // ("editor: hidden by escape").
    bool escapeHides = false;
    // Plays the plug-in meanwhile as an audio device would (LiveAudio.h) and prints
    // "sound: on count=N peak=P" each time it starts to sound.
    bool listen = false;
    double sampleRate = 44100.0;
    int blockSize = 512;
    // Set: once the file exists, the host ends the instance through this with the
    // editor still open, as EditorWindowSettings::endInstance says, and prints
    // "instance: ended with the editor open ms=T" before "editor: closed".
    std::function<void()> endInstance;
};

// Opens the plug-in's editor in a top-level window as showEditor does, runs the
// message loop until the plug-in's own window is mapped inside it, prints
// "editor: open x=X y=Y" (where the editor's top left is on the screen) and then
// keeps running the message loop with the editor open until stopFile exists; then
// it closes the editor and prints "editor: closed". Without a stopFile it returns
// only when the editor cannot be opened: for a host whose display is taken away
// while a plug-in window shows (Xlib then ends the process).
// Message thread only; needs prepareDisplay first.
juce::Result showEditorUntil (juce::AudioPluginInstance& instance, const juce::File& stopFile = {},
                              const EditorSessionSettings& session = {});

} // namespace testhost
